/*
 * Turns grain starts and input peaks into the marks, level bars and fades of the picture, and
 * moves them on with time. Marks are appended by addGrains, then age and drift in advance until
 * their afterglow is over. The highlight setters only choose the target that advance fades
 * towards.
 */
#include "ui/VisualizerModel.h"

#include "plugin/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace qn::ui
{

namespace
{
// Lands exactly on the target once it is within one step, so it never overshoots. At 33 ms a tick
// the highlight steps by 0.033 / 0.09, going 0, 0.37, 0.73, 1.
float stepToward(float value, float target, float step, bool jump)
{
    if (jump || std::abs(target - value) <= step)
        return target;
    return value + (target > value ? step : -step);
}
} // namespace

int VisualizerModel::partOf(const juce::String& id)
{
    namespace ids = qn::ids;
    if (id == ids::pitch || id == ids::chord)
        return pitchPart;
    if (id == ids::size || id == ids::shape || id == ids::density || id == ids::rate)
        return grainsPart;
    if (id == ids::time || id == ids::gain)
        return bufferPart;
    return none;
}

VisualizerModel::Mark VisualizerModel::markFor(const mirelport::Grain& g, float bufferSeconds)
{
    const float px = spanPx / std::max(bufferSeconds, 0.001f);
    Mark m;
    m.pitch = g.semitones;
    // A transposed grain covers 2^(semitones / 12) times its duration of buffer. With a 4 s buffer
    // px is 127.75, so 0.25 s at +12 gives 63.9 px.
    m.length = juce::jlimit(8.0f, 120.0f, px * g.duration * std::exp2(g.semitones / 12.0f));
    m.thickness = 3.0f + 8.0f * juce::jlimit(0.0f, 1.0f, g.gain);
    m.y = std::max(73.0f - 2.1f * juce::jlimit(-24.0f, 24.0f, g.semitones), 18.0f);
    m.reverse = g.reversed;
    m.x = headX - spanPx * g.position;
    // A reversed mark extends left from x and must not pass x 12; a forward one extends right and
    // must end by the write head.
    m.x = m.reverse ? std::max(m.x, m.length + 12.0f) : std::min(m.x, headX - m.length);
    m.life = juce::jlimit(0.12f, 4.0f, g.duration);
    return m;
}

void VisualizerModel::addGrains(const mirelport::Grain* in, int count, float bufferSeconds)
{
    count = std::min(count, grainsPerTick);
    for (int i = 0; i < count; ++i)
    {
        const auto& g = in[i];
        // The readout is written by the audio thread; a torn or odd record is skipped, not drawn.
        if (!std::isfinite(g.position) || !std::isfinite(g.semitones) || !std::isfinite(g.duration) ||
            !std::isfinite(g.gain))
            continue;
        grains.push_back(markFor(g, bufferSeconds));
    }
}

void VisualizerModel::showRecording(const std::vector<float>& peaks)
{
    // As a bar of the live history is made from the loudest input of its stretch.
    for (size_t i = 0; i < levels.size() && i < peaks.size(); ++i)
        levels[i] =
            std::isfinite(peaks[i]) ? std::min(std::sqrt(std::max(peaks[i], 0.0f)) * 1.2f, 1.0f) : 0.0f;
}

void VisualizerModel::advance(float dt, const Inputs& in)
{
    dt = juce::jlimit(0.0f, 0.1f, std::isfinite(dt) ? dt : 0.0f);
    // The floor keeps barSeconds above zero; at zero the loop below would never end.
    const float seconds = std::max(in.bufferSeconds, 0.001f);

    highlight = stepToward(highlight, highlightOn ? 1.0f : 0.0f, dt / 0.09f, in.reducedMotion);
    frozen = stepToward(frozen, in.frozen ? 1.0f : 0.0f, dt / 0.14f, in.reducedMotion);

    // The level history scrolls with the recording: one bar per 1/208 of the buffer.
    peak = std::max(peak, std::isfinite(in.inputPeak) ? in.inputPeak : 0.0f);
    if (in.frozen)
    {
        // Input heard while frozen is dropped, so it cannot show up in the first bar after
        // release.
        peak = 0.0f;
    }
    else
    {
        accumulator += dt;
        const float barSeconds = seconds / (float)levelCount;
        // The remainder carries over to the next tick. A 4 s buffer has 19.2 ms bars, so one 33 ms
        // tick can push two.
        while (accumulator >= barSeconds)
        {
            accumulator -= barSeconds;
            std::rotate(levels.begin(), levels.begin() + 1, levels.end());
            levels.back() = std::min(std::sqrt(peak) * 1.2f, 1.0f);
            peak = 0.0f;
        }
    }

    // Marks scroll left with the recording, except while it is held.
    const float drift = in.frozen ? 0.0f : dt * spanPx / seconds;
    for (auto& m : grains)
    {
        m.age += dt;
        m.x -= drift;
    }
    grains.erase(std::remove_if(grains.begin(), grains.end(),
                                [](const Mark& m) { return m.age > m.life + afterglow; }),
                 grains.end());
    // New marks go to the back, so trimming the front drops the oldest.
    if (grains.size() > (size_t)maxMarks)
        grains.erase(grains.begin(), grains.end() - maxMarks);

    if (++frame % 3 == 0)
        mask = (mask + 1) % 4;
}

void VisualizerModel::setHighlight(const juce::String& part, bool on)
{
    highlightPart = part;
    highlightOn = on;
}

void VisualizerModel::clearHighlight(const juce::String& id)
{
    // A late leave from one knob must not switch off another that has become hot since. The id
    // stays set so the fade-out still knows its part.
    if (highlightPart == id)
        highlightOn = false;
}

} // namespace qn::ui
