// Costs of the open editor: opening it (in a fresh process, and with the page textures already
// made), one frame idle and over a playing texture at four window sizes, and the CPU an open
// editor takes over 10 s of its 33 ms timer. Frames paint exactly what the timer marks dirty, the
// way a Linux window does: into an ARGB back buffer (as the framework keeps one where the X server
// has shared memory, the usual case), each dirty area cleared first, through the software renderer.
//
// For instruction counts run one size with a fixed number of frames under callgrind, counting
// only the editor's work (its ticks and the paint, not the audio between frames):
//   QUORLEN_BENCH_FRAMES=60 valgrind --tool=callgrind --toggle-collect='*editorFrame*' \
//     build/bench/quorlen_bench_plugin --benchmark_filter='BM_EditorFrame/1/784/'
// and divide the total by the frames.
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/QuorlenEditor.h"
#include "ui/kit/Still.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kSize = 784;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A temporary home, so the editor reads stock palettes and writes no user files.
struct FreshHome
{
    FreshHome()
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("quorlen-bench-" + juce::String::toHexString(juce::Random().nextInt64()));
        dir.createDirectory();
        setenv("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }
    ~FreshHome() { dir.deleteRecursively(); }
    juce::File dir;
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

double openAndPaint(QuorlenProcessor& processor, juce::Image& frame)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    {
        juce::Graphics g(frame);
        editor->paintEntireComponent(g, true);
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    editor.reset();
    return seconds;
}

// The first open in a process pays for the page's textures, so each run is a fresh process: this
// program again, told through the environment to open one editor, write the time and exit.
void BM_EditorOpenCold(benchmark::State& state)
{
    if (const char* out = std::getenv("QUORLEN_BENCH_OPEN_ONCE"))
    {
        FreshHome home;
        double seconds = 0.0;
        {
            QuorlenProcessor processor;
            juce::Image frame(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
            seconds = openAndPaint(processor, frame);
        }
        juce::File(juce::String::fromUTF8(out)).replaceWithText(juce::String(seconds, 6));
        std::_Exit(0);
    }
    for (auto _ : state)
    {
        const auto result = juce::File::createTempFile(".txt");
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv("QUORLEN_BENCH_OPEN_ONCE", result.getFullPathName().toRawUTF8(), 1);
            execl("/proc/self/exe", "/proc/self/exe", "--benchmark_filter=^BM_EditorOpenCold/",
                  (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double seconds = result.loadFileAsString().getDoubleValue();
        result.deleteFile();
        if (!(seconds > 0.0))
        {
            state.SkipWithError("the child process did not report");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetLabel("fresh process: grain tile, dot tiles, ink masks, first paint at 784 px");
}
BENCHMARK(BM_EditorOpenCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EditorOpenCached(benchmark::State& state)
{
    FreshHome home;
    QuorlenProcessor processor;
    juce::Image frame(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    openAndPaint(processor, frame); // the process-wide tiles exist from here on
    for (auto _ : state)
        benchmark::DoNotOptimize(openAndPaint(processor, frame));
    state.SetLabel("textures cached: construction and first paint at 784 px");
}
BENCHMARK(BM_EditorOpenCached)->Unit(benchmark::kMillisecond);

// The window's back buffer.
juce::Image windowImage(int size)
{
    return juce::Image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
}

// An open editor, idle (nothing sounding, no links) or over a playing texture: 32+ grains in the
// picture, four knobs on LFOs, both scopes running.
class Scene
{
public:
    Scene(bool playingIn, int size) : playing(playingIn)
    {
        processor.setRateAndBufferSizeDetails(kRate, kBlock);
        processor.prepareToPlay(kRate, kBlock);
        editor.reset(dynamic_cast<QuorlenEditor*>(processor.createEditorIfNeeded()));
        editor->setSize(size, size);
        editor->setVisible(true); // as in a window: repaints travel up to the editor
        recorder = new RepaintRecorder(*editor);
        editor->setCachedComponentImage(recorder);
        if (!playing)
            return;
        set(qn::ids::sync, 0.0f);
        set(qn::ids::density, 100.0f);
        set(qn::ids::size, -20.0f);
        set(qn::ids::dryWet, 100.0f);
        set(qn::ids::quality, 3.0f);
        processor.lfoBank.assignmentsFromString("time:1 size:2 reverb:1 feedback:2");
        for (int b = 0; b < (int)(2.0 * kRate / kBlock); ++b)
        {
            play(1);
            editor->visualiser().tick(clock);
        }
    }

    void set(const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
    }

    // Audio between two frames: what the audio thread does meanwhile (not counted as the editor's).
    void between()
    {
        if (!playing)
            return;
        const int blocks = (int)std::lround(QuorlenEditor::frameMs * 0.001 * kRate / kBlock);
        play(blocks);
    }

    // One timer frame: the editor's and the visualiser's ticks, then a paint of exactly what they
    // asked to repaint, as a window's repaint manager would do it: one paint of the whole list of
    // dirty areas.
    __attribute__((noinline)) void editorFrame(juce::Image& image) { frame(image); }
    // The same, not counted under callgrind (warming up; it counts itself so that the compiler
    // cannot fold the two into one).
    __attribute__((noinline)) void settlingFrame(juce::Image& image)
    {
        frame(image);
        ++settled;
    }
    int settled = 0;

    void frame(juce::Image& image)
    {
        recorder->dirty.clear();
        editor->tick();
        editor->visualiser().tick(clock);
        if (recorder->dirty.isEmpty())
            return;
        ++paints;
        areas += recorder->dirty.getNumRectangles();

        juce::Graphics g(image);
        g.reduceClipRegion(recorder->dirty);
        editor->paintEntireComponent(g, true);
    }

    // Collects the areas the editor's views ask to repaint (in the editor's coordinates).
    struct RepaintRecorder : juce::CachedComponentImage
    {
        explicit RepaintRecorder(juce::Component& c) : owner(c) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override
        {
            dirty.add(owner.getLocalBounds());
            return true;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            dirty.add(area.getIntersection(owner.getLocalBounds()));
            return true;
        }
        void releaseResources() override {}
        juce::Component& owner;
        juce::RectangleList<int> dirty;
    };
    RepaintRecorder* recorder = nullptr; // owned by the editor

    int marks() const { return (int)editor->visualiser().model().marks().size(); }

    FreshHome home;
    QuorlenProcessor processor;
    std::unique_ptr<QuorlenEditor> editor;
    const bool playing;
    double clock = 0.0;
    long paints = 0, areas = 0;

private:
    void play(int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    block.setSample(ch, i, 0.3f * (random.nextFloat() - 0.5f));
            processor.processBlock(block, midi);
            clock += 1000.0 * kBlock / kRate;
        }
    }

    juce::AudioBuffer<float> block{2, kBlock};
    juce::Random random{7};
};

// The average frame over many: every third one the ink boils, every sixth the readouts refresh.
// Counters per frame: paints (0 or 1: whether the window painted at all), areas (dirty
// rectangles painted), layerDraws (copies from cached layers and stills).
void BM_EditorFrame(benchmark::State& state)
{
    const int size = (int)state.range(1);
    Scene scene(state.range(0) != 0, size);
    auto image = windowImage(size);
    {
        juce::Graphics g(image);
        scene.editor->paintEntireComponent(g, true);
    }
    // Long enough for every ink mask to have been printed in every colour once.
    for (int settle = 0; settle < 16; ++settle)
    {
        scene.between();
        scene.settlingFrame(image);
    }
    scene.paints = scene.areas = 0;
    const int draws = tessel::ui::LayerStats::draws;
    long frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.between();
        state.ResumeTiming();
        scene.editorFrame(image);
        benchmark::ClobberMemory();
        ++frames;
    }
    const double n = (double)std::max(frames, 1L);
    state.counters["paints"] = (double)scene.paints / n;
    state.counters["areas"] = (double)scene.areas / n;
    state.counters["layerDraws"] = (double)(tessel::ui::LayerStats::draws - draws) / n;
    state.SetLabel(
        state.range(0) != 0
            ? (juce::String(scene.marks()) + " grain marks, 4 knobs on LFOs, 2 scopes").toStdString()
            : "idle: nothing sounding, no links");
}

void frameCases(benchmark::internal::Benchmark* b)
{
    for (const int playing : {1, 0})
        for (const int size : {560, 588, 784, 1400})
            b->Args({playing, size});
    b->Unit(benchmark::kMillisecond);
    // A fixed count for instruction counts under callgrind.
    if (const char* frames = std::getenv("QUORLEN_BENCH_FRAMES"))
        b->Iterations(std::max(1, std::atoi(frames)));
}
BENCHMARK(BM_EditorFrame)->Apply(frameCases);

// A whole window repainted, for comparison (resizing, palette switch).
void BM_EditorFullRepaint(benchmark::State& state)
{
    Scene scene(true, kSize);
    auto image = windowImage(kSize);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        scene.editor->paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorFullRepaint)->Unit(benchmark::kMillisecond);

// CPU of an open editor over 10 s of its 33 ms frames at 784 px, in real time; playing: the
// texture of the frame benchmark (audio not counted), else an idle instance with nothing sounding.
void BM_EditorTenSeconds(benchmark::State& state)
{
    Scene scene(state.range(0) != 0, kSize);
    auto image = windowImage(kSize);
    double share = 0.0;
    for (auto _ : state)
    {
        double editorCpu = 0.0;
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int f = 0; f < 300; ++f)
        {
            scene.between();
            const double cpu = cpuSeconds();
            scene.editorFrame(image);
            editorCpu += cpuSeconds() - cpu;
            next += std::chrono::milliseconds(QuorlenEditor::frameMs);
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = editorCpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["core"] = share;
    state.SetLabel(state.range(0) != 0 ? "playing texture" : "idle");
}
BENCHMARK(BM_EditorTenSeconds)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace
