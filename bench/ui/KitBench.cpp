// Costs of the editor kit's drawing: the one-off grain tiles, roughening a knob ring, and whole
// frames of a page at the default editor size (the editor repaints at 30 frames a second).
#include "ui/kit/Panel.h"
#include "ui/kit/Riso.h"
#include "ui/kit/Theme.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace riso = tessel::ui::riso;

namespace
{
void BM_GrainTile(benchmark::State& state)
{
    const bool light = state.range(0) != 0;
    for (auto _ : state)
    {
        auto tile = riso::makeGrainTile(light);
        benchmark::DoNotOptimize(tile);
    }
    state.SetLabel(light ? "light" : "dark");
}
BENCHMARK(BM_GrainTile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RoughKnobRing(benchmark::State& state)
{
    juce::Path ring;
    ring.addEllipse(juce::Rectangle<float>(100.0f, 40.0f, 30.0f, 30.0f).reduced(0.5f));
    for (auto _ : state)
    {
        auto path = riso::rough(ring);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_RoughKnobRing)->Unit(benchmark::kMicrosecond);

class Knob : public juce::Component
{
public:
    Knob(tessel::ui::Theme& t, float v) : theme(t), value(v) {}
    void paint(juce::Graphics& g) override
    {
        riso::knob(g, getLocalBounds().toFloat(), value, theme.palette);
    }

private:
    tessel::ui::Theme& theme;
    float value;
};

class Page : public juce::Component
{
public:
    Page(tessel::ui::Theme& t, int knobs) : theme(t), panel(t, "grains")
    {
        setBounds(0, 0, 560, 560); // the design space, scaled as a whole to the window
        panel.setBounds(16, 48, 528, 300);
        addAndMakeVisible(panel);
        for (int i = 0; i < knobs; ++i)
        {
            auto& k = *this->knobs.emplace_back(std::make_unique<Knob>(theme, (float)i / 23.0f));
            k.setBounds(24 + 64 * (i % 8), 40 + 80 * (i / 8), 30, 30);
            panel.addAndMakeVisible(k);
        }
    }
    void paint(juce::Graphics& g) override { riso::pageBackground(g, *this, theme.palette); }
    void paintOverChildren(juce::Graphics& g) override { riso::pageGrain(g, *this, theme.palette); }

private:
    tessel::ui::Theme& theme;
    tessel::ui::Panel panel;
    std::vector<std::unique_ptr<Knob>> knobs;
};

// One full repaint at the default 784-px window: 560-px design space at scale 1.4.
void BM_PageFrame(benchmark::State& state)
{
    const auto settings = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("quorlen-bench-absent")
                              .getChildFile("family.settings");
    tessel::ui::Theme theme(settings);
    theme.setLight(state.range(1) != 0);
    Page page(theme, (int)state.range(0));
    juce::Image frame(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    {
        juce::Graphics warm(frame); // tiles are made once per process, not per frame
        warm.addTransform(juce::AffineTransform::scale(1.4f));
        page.paintEntireComponent(warm, false);
    }
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        g.addTransform(juce::AffineTransform::scale(784.0f / 560.0f));
        page.paintEntireComponent(g, false);
        benchmark::ClobberMemory();
    }
    state.SetLabel(
        (juce::String(state.range(0)) + " knobs, " + (state.range(1) ? "light" : "dark")).toStdString());
}
BENCHMARK(BM_PageFrame)->Args({0, 0})->Args({24, 0})->Args({24, 1})->Unit(benchmark::kMillisecond);

// The two full-window textures of a frame on their own, at the same 784-px size.
void BM_PageTexture(benchmark::State& state)
{
    const auto palette = tessel::ui::Palette::defaults(false);
    const bool grain = state.range(0) != 0;
    const juce::Rectangle<float> page(0.0f, 0.0f, 560.0f, 560.0f);
    juce::Image frame(juce::Image::ARGB, 784, 784, true, juce::SoftwareImageType());
    const auto tile = riso::grainTile(palette.light);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        g.addTransform(juce::AffineTransform::scale(784.0f / 560.0f));
        if (grain)
        {
            g.setFillType(juce::FillType(tile, juce::AffineTransform::scale(0.5f)));
            g.fillRect(page);
        }
        else
        {
            riso::fillDots(g, page, palette.dotScreen);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(grain ? "grain" : "dot screen");
}
BENCHMARK(BM_PageTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
