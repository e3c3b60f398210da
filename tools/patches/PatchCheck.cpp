/*
 * Plays test sources through plugin instances and turns the resulting audio into comparable
 * numbers. renderAll() loads each patch into a processor of its own on the calling thread, then
 * lets worker threads run renderOne() on them. measureAll() reduces each buffer to a Measures, and
 * distance() folds the differences from terms() into one figure. Patches and sources are matched
 * by index throughout, so their order must stay the same from rendering to comparison.
 */
#include "PatchCheck.h"

#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "tools/render/DefaultSource.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace qn::patches
{
namespace
{
// The Hann window, the bin spacing (48000 / 2048 = 23.4 Hz) and the hop all follow from this
// order, while the onset thresholds in measure() are plain numbers that would need tuning again.
constexpr int kFftOrder = 11; // 2048 points, 43 ms at 48 kHz
constexpr int kFftSize = 1 << kFftOrder;
// Half a window, 1024 samples or 21.3 ms, is the time step of the onset and motion measures.
constexpr int kHop = kFftSize / 2;

// Takes a power, not an amplitude, hence the factor 10. The floor of 1e-12 makes silence -120 dB
// instead of minus infinity.
double toDb(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-12));
}

// The renderer's timing: the engine's start-up runs on silence first and the reported latency is
// dropped, so output sample n belongs to input sample n.
juce::AudioBuffer<float> renderOne(QuorlenProcessor& processor, const juce::AudioBuffer<float>& input)
{
    // The input must have two channels, since channels 0 and 1 are both read below.
    constexpr int block = 512;
    processor.setRateAndBufferSizeDetails(kRate, block);
    processor.prepareToPlay(kRate, block);
    // Read after prepareToPlay(), because a processor may settle its latency there.
    const int latency = processor.getLatencySamples();
    // Half a second of silence plus the latency and a margin. With a latency of 256 samples this
    // would be 24000 + 256 + 128 = 24384.
    const juce::int64 preRoll = (juce::int64)std::ceil(0.5 * kRate) + latency + 128;
    const juce::int64 total = (juce::int64)(kRenderSeconds * kRate);
    const juce::int64 length = input.getNumSamples();

    juce::AudioBuffer<float> out(2, (int)total), buffer(2, block);
    out.clear();
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < preRoll + latency + total; pos += block)
    {
        // Negative during the pre-roll. The pre-roll need not be a multiple of the block, so the
        // bounds are checked per sample and the source may begin in the middle of a block.
        const juce::int64 inputPos = pos - preRoll;
        buffer.clear();
        for (int k = 0; k < block; ++k)
            if (inputPos + k >= 0 && inputPos + k < length)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, k, input.getSample(c, (int)(inputPos + k)));
        processor.processBlock(buffer, midi);
        // What leaves the processor now belongs to input from latency samples ago. The loop runs
        // latency samples longer so that the end of the render is still collected.
        const juce::int64 outputPos = inputPos - latency;
        for (int k = 0; k < block; ++k)
            if (outputPos + k >= 0 && outputPos + k < total)
                for (int c = 0; c < 2; ++c)
                    out.setSample(c, (int)(outputPos + k), buffer.getSample(c, k));
    }
    return out;
}
} // namespace

// The seconds tell measure() where playing ends and ringing on begins. The last vowel of the
// phrase stops at 3.82 + 0.45 = 4.27 s, so 4.5 covers it.
std::vector<Source> checkSources()
{
    std::vector<Source> sources;
    sources.push_back({"built-in", qn::render::makeDefaultSource(), 6.0});
    sources.push_back({"phrase", makePhrase(), 4.5});
    return sources;
}

// Works in passes over one stereo render: sample sums for peak, level and width, short windows for
// the first audible moment, the last second for the tail, then spectra for centroid, pitch
// classes, onsets and motion. Level, centroid, pitch classes and motion use the playing part;
// peak, width and onsets use the whole render.
Measures measure(const juce::AudioBuffer<float>& render, double sourceSeconds)
{
    Measures m;
    const int n = render.getNumSamples();
    const float* l = render.getReadPointer(0);
    const float* r = render.getReadPointer(1);
    const int playing = std::min(n, (int)(sourceSeconds * kRate));

    double sum = 0.0, mid = 0.0, side = 0.0;
    for (int k = 0; k < n; ++k)
    {
        m.peak = std::max(m.peak, (double)std::max(std::fabs(l[k]), std::fabs(r[k])));
        const double a = l[k], b = r[k];
        if (k < playing)
            sum += 0.5 * (a * a + b * b);
        // Mid is (a + b) / 2 and side (a - b) / 2, squared. Sound in one channel alone gives both
        // the same energy and so a width of 0.5.
        mid += 0.25 * (a + b) * (a + b);
        side += 0.25 * (a - b) * (a - b);
    }
    m.levelDb = toDb(sum / std::max(playing, 1));
    // Near silence the ratio would be noise or a division by zero, so it counts as mono.
    m.width = mid + side > 1e-12 ? side / (mid + side) : 0.0;

    // Windows of 2400 samples move by 1200, so heardAt is a multiple of 25 ms. The loop stops at
    // the first window that is loud enough.
    const int window = (int)(0.05 * kRate);
    for (int start = 0; start + window <= n && m.heardAt < 0.0; start += window / 2)
    {
        double e = 0.0;
        for (int k = start; k < start + window; ++k)
            e += 0.5 * ((double)l[k] * l[k] + (double)r[k] * r[k]);
        if (toDb(e / window) >= kHeardDb)
            m.heardAt = start / kRate;
    }
    const int tailFrom = std::max(0, n - (int)kRate);
    double tail = 0.0;
    for (int k = tailFrom; k < n; ++k)
        tail += 0.5 * ((double)l[k] * l[k] + (double)r[k] * r[k]);
    m.tailDb = std::max(-60.0, toDb(tail / std::max(n - tailFrom, 1)) - m.levelDb);

    // Short-time spectra of both channels.
    juce::dsp::FFT fft(kFftOrder);
    // The JUCE transform works in place and needs twice its size as room. It overwrites the buffer
    // with magnitudes, which is why work is cleared and filled again for each channel.
    std::vector<float> hann(kFftSize), work(2 * kFftSize);
    for (int k = 0; k < kFftSize; ++k)
        hann[(size_t)k] = 0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * k / kFftSize);
    const int bins = kFftSize / 2;
    std::vector<double> total((size_t)bins, 0.0), previous((size_t)bins, 0.0);
    std::vector<double> flux, levels;
    for (int start = 0; start + kFftSize <= n; start += kHop)
    {
        std::vector<double> power((size_t)bins, 0.0);
        for (const float* channel : {l, r})
        {
            std::fill(work.begin(), work.end(), 0.0f);
            for (int k = 0; k < kFftSize; ++k)
                work[(size_t)k] = channel[start + k] * hann[(size_t)k];
            fft.performFrequencyOnlyForwardTransform(work.data(), true);
            for (int b = 0; b < bins; ++b)
                power[(size_t)b] += (double)work[(size_t)b] * work[(size_t)b];
        }
        double f = 0.0, frame = 0.0;
        for (int b = 1; b < bins; ++b)
        {
            // The logarithm compresses the magnitudes, so a rise in a quiet band counts beside a
            // loud one. Only rises are added to the flux; falling bins add nothing.
            const double y = std::log1p(100.0 * std::sqrt(power[(size_t)b]) / kFftSize);
            f += std::max(0.0, y - previous[(size_t)b]);
            previous[(size_t)b] = y;
            frame += power[(size_t)b];
            // Only frames lying wholly in the playing part shape the centroid and the pitch
            // classes, so the tail does not colour them.
            if (start + kFftSize <= playing)
                total[(size_t)b] += power[(size_t)b];
        }
        flux.push_back(f);
        // Undoes the transform's scaling: 0.375 is the mean square of a Hann window, and 0.5
        // accounts for summing just the positive frequencies.
        const double frameDb = toDb(frame / ((double)kFftSize * kFftSize * 0.375 * 0.5));
        levels.push_back(frameDb);
    }

    double weight = 0.0, octaves = 0.0;
    for (int b = 1; b < bins; ++b)
    {
        const double hz = b * kRate / kFftSize;
        if (hz < 30.0 || hz > 16000.0)
            continue;
        weight += total[(size_t)b];
        // Averages octaves rather than hertz: equal power at 500 and 2000 Hz gives a centroid at
        // 1000 Hz, not 1250.
        octaves += total[(size_t)b] * std::log2(hz);
        if (hz >= 100.0 && hz <= 4000.0)
        {
            // Adding 9 puts A at 9 and C at 0. Bin 5 at 117.2 Hz is 23 semitones below 440 Hz, so
            // the note is -14; the double remainder below turns that into 10, A sharp.
            const int note = (int)std::lround(12.0 * std::log2(hz / 440.0)) + 9; // from C
            m.chroma[(size_t)(((note % 12) + 12) % 12)] += total[(size_t)b];
        }
    }
    m.centroid = weight > 0.0 ? octaves / weight : 0.0;
    const double chromaSum = std::accumulate(m.chroma.begin(), m.chroma.end(), 0.0);
    for (auto& c : m.chroma)
        c = chromaSum > 0.0 ? c / chromaSum : 0.0;

    // Onsets: peaks of the spectral rise above its local average, at least 40 ms apart, in
    // frames loud enough to hear.
    int onsets = 0, last = -100;
    const int frames = (int)flux.size();
    // The first and last frames have no neighbour on one side and cannot be peaks.
    for (int t = 1; t + 1 < frames; ++t)
    {
        double local = 0.0;
        int count = 0;
        for (int u = std::max(0, t - 8); u <= std::min(frames - 1, t + 8); ++u, ++count)
            local += flux[(size_t)u];
        local /= count;
        // Strict on the left and not on the right, so two equal frames in a row count once.
        const bool peak = flux[(size_t)t] > flux[(size_t)t - 1] && flux[(size_t)t] >= flux[(size_t)t + 1];
        // The fixed 2.0 keeps small ripples in steady sound from counting. Two hops are 42.7 ms,
        // the spacing promised above.
        if (peak && flux[(size_t)t] > 1.5 * local + 2.0 && levels[(size_t)t] > -50.0 && t - last >= 2)
        {
            ++onsets;
            last = t;
        }
    }
    m.onsetRate = onsets / (n / kRate);

    double mean = 0.0, square = 0.0;
    int counted = 0;
    // Skips the first half second, so the initial attack does not pass for movement, and stops
    // where the source does.
    for (int t = 0; t < frames; ++t)
        if ((t * kHop) >= (int)(0.5 * kRate) && t * kHop + kFftSize <= playing)
        {
            // The floor of -70 dB keeps pauses of digital silence from dominating the spread.
            const double v = std::max(levels[(size_t)t], -70.0);
            mean += v;
            square += v * v;
            ++counted;
        }
    if (counted > 1)
    {
        mean /= counted;
        // Rounding can take the variance of a steady level slightly below zero, which the square
        // root must not see.
        m.motionDb = std::sqrt(std::max(0.0, square / counted - mean * mean));
    }
    return m;
}

std::vector<std::vector<Measures>>
measureAll(const std::vector<std::vector<juce::AudioBuffer<float>>>& renders,
           const std::vector<Source>& sources)
{
    std::vector<std::vector<Measures>> measures(renders.size());
    for (size_t p = 0; p < renders.size(); ++p)
        for (size_t s = 0; s < sources.size() && s < renders[p].size(); ++s)
            measures[p].push_back(measure(renders[p][s], sources[s].seconds));
    return measures;
}

// Each term is a signed difference in its unit; peak and heardAt take no part. The values are
// returned by position, so their order must match the fields of Terms.
Terms terms(const Measures& a, const Measures& b)
{
    double dot = 0.0, na = 0.0, nb = 0.0;
    for (size_t k = 0; k < 12; ++k)
    {
        dot += a.chroma[k] * b.chroma[k];
        na += a.chroma[k] * a.chroma[k];
        nb += b.chroma[k] * b.chroma[k];
    }
    // If either side has no energy in the pitch range there is nothing to compare, and the term
    // becomes 0.
    const double cosine = na > 0.0 && nb > 0.0 ? dot / std::sqrt(na * nb) : 1.0;
    // Compares rates by ratio, with 0.5 added so that a rate of 0 stays finite. Rates of 4 and 2.5
    // give log2(4.5 / 3) = 0.585, one unit.
    auto onsets = [](double rate) { return std::log2(0.5 + rate); };
    return {(a.levelDb - b.levelDb) / kUnits.levelDb,
            (a.centroid - b.centroid) / kUnits.centroid,
            (onsets(a.onsetRate) - onsets(b.onsetRate)) / kUnits.onsets,
            (a.width - b.width) / kUnits.width,
            (std::max(a.tailDb, -40.0) - std::max(b.tailDb, -40.0)) / kUnits.tailDb,
            (a.motionDb - b.motionDb) / kUnits.motionDb,
            (1.0 - cosine) / kUnits.chroma};
}

// Two patches that differ over one source by 4 dB in level and 0.1 in width, and in nothing else,
// are sqrt(2) apart.
double distance(const std::vector<Measures>& a, const std::vector<Measures>& b)
{
    double sum = 0.0;
    for (size_t s = 0; s < std::min(a.size(), b.size()); ++s)
    {
        const auto t = terms(a[s], b[s]);
        for (double v : {t.level, t.centroid, t.onsets, t.width, t.tail, t.motion, t.chroma})
            sum += v * v;
    }
    return std::sqrt(sum);
}

// A library entry without text becomes an empty string, which renderAll() takes as the init patch.
std::vector<Patch> factoryPatches()
{
    std::vector<Patch> list;
    for (const auto& p : factoryLibrary())
        list.push_back({p.name, p.xml != nullptr ? juce::String::fromUTF8(p.xml) : juce::String()});
    return list;
}

std::vector<std::vector<juce::AudioBuffer<float>>> renderAll(const std::vector<Patch>& patches,
                                                             const std::vector<Source>& sources)
{
    struct Job
    {
        // Held by pointer so the processor keeps its address while the job is moved into the list,
        // as the store still refers to it.
        std::unique_ptr<QuorlenProcessor> processor;
        const Source* source;
        juce::AudioBuffer<float> out;
    };
    // Filled completely before a thread starts and not resized after that, so workers can hold on
    // to its elements.
    std::vector<Job> jobs;
    for (const auto& patch : patches)
        for (const auto& source : sources)
        {
            auto processor = std::make_unique<QuorlenProcessor>();
            QuorlenPatches store(*processor);
            if (patch.xml.isEmpty())
                store.loadInit();
            else
                store.loadText(patch.name, patch.xml);
            jobs.push_back({std::move(processor), &source, {}});
        }

    // Each fetch_add hands out a different index, so no two workers touch the same job, and a
    // thread that finishes early takes the next one.
    std::atomic<size_t> next{0};
    // hardware_concurrency() may return 0, which still has to give one thread.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(
            [&]
            {
                for (size_t j; (j = next.fetch_add(1)) < jobs.size();)
                    jobs[j].out = renderOne(*jobs[j].processor, jobs[j].source->audio);
            });
    // Joining comes before the buffers are read below; it also makes the workers' writes visible
    // here.
    for (auto& w : workers)
        w.join();

    std::vector<std::vector<juce::AudioBuffer<float>>> result(patches.size());
    // Jobs were queued source by source within each patch. With two sources, job 5 belongs to
    // patch 5 / 2 = 2 and is its second source.
    for (size_t j = 0; j < jobs.size(); ++j)
        result[j / sources.size()].push_back(std::move(jobs[j].out));
    return result;
}
} // namespace qn::patches
