// The cost of one animation frame of each editor control: what a 16 ms hover fade, press or
// slide repaints, at the default 784-px window (design space scaled by 1.4).
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/MiniKnob.h"
#include "ui/kit/KnobView.h"
#include "ui/kit/SegView.h"
#include "ui/kit/SmallButton.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr float windowScale = 784.0f / 560.0f;

struct Bench
{
    // The settings path lies in a subfolder of the temp directory, so the theme is not pointed at
    // a user's own settings.
    Bench()
        : theme(juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("quorlen-bench-absent")
                    .getChildFile("family.settings"))
    {
    }
    // The id must exist: getParameter returns null for an unknown one, and the result is
    // dereferenced unchecked.
    juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }

    tessel::ui::Theme theme;
    QuorlenProcessor processor;
};

// The image is allocated once, outside the timing, and is not cleared between frames, so each
// paint lands on top of the last.
void paintFrames(benchmark::State& state, juce::Component& c)
{
    // The 24 extra pixels leave 12 on each side, matching the shift below. A control of 200 by 14
    // gets a frame of 304 by 22.
    juce::Image frame(juce::Image::ARGB, juce::roundToInt((float)c.getWidth() * windowScale) + 24,
                      juce::roundToInt((float)c.getHeight() * windowScale) + 2, true,
                      juce::SoftwareImageType());
    for (auto _ : state)
    {
        // A new context per frame keeps the transform from accumulating. Scaling comes before the
        // shift, so x = 10 lands at 26.
        juce::Graphics g(frame);
        g.addTransform(juce::AffineTransform::scale(windowScale).translated(12.0f, 0.0f));
        c.paintEntireComponent(g, false);
        benchmark::ClobberMemory();
    }
}

// A knob as it fades in: readout shown, driven by an LFO (its arc drawn) or not.
void BM_KnobFrame(benchmark::State& state)
{
    Bench b;
    const bool mini = state.range(0) != 0, modulated = state.range(1) != 0;
    std::unique_ptr<tessel::ui::KnobBase> knob;
    if (mini)
        knob = std::make_unique<qn::ui::MiniKnob>(b.theme, b.param(qn::ids::timeRnd), "random");
    else
        knob = std::make_unique<tessel::ui::KnobView>(b.theme, b.param(qn::ids::time), "time");
    knob->setSize(mini ? qn::ui::MiniKnob::width : tessel::ui::KnobView::width, tessel::ui::KnobView::height);
    if (modulated)
    {
        knob->lfoIndex = [] { return 2; };
        knob->modulated = [] { return 0.8f; };
    }
    // Nothing dispatches timer messages between these calls and the painting, so one tick is run
    // by hand. The loop then repaints the state that this tick left.
    knob->startTyping(); // hot, so the readout fades in
    knob->endTyping(false);
    knob->timerCallback();
    paintFrames(state, *knob);
    state.SetLabel(std::string(mini ? "mini knob" : "knob") + (modulated ? ", modulated" : ""));
}
BENCHMARK(BM_KnobFrame)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

void BM_SegViewFrame(benchmark::State& state)
{
    Bench b;
    // Declared after the Bench, so the control is destroyed while the theme and the processor's
    // parameter it was given still exist.
    tessel::ui::SegView view(b.theme, b.param(qn::ids::quality));
    view.setSize(200, 14);
    paintFrames(state, view);
}
BENCHMARK(BM_SegViewFrame)->Unit(benchmark::kMicrosecond);

void BM_SmallButtonFrame(benchmark::State& state)
{
    Bench b;
    tessel::ui::SmallButton button(b.theme, "freeze");
    button.setSize(34, tessel::ui::SmallButton::height);
    button.on = true;
    paintFrames(state, button);
}
BENCHMARK(BM_SmallButtonFrame)->Unit(benchmark::kMicrosecond);
} // namespace
