#include "ui/LfoScope.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/core/LfoShapes.h"
#include "ui/kit/Riso.h"

#include <cmath>

namespace qn::ui
{

LfoScope::LfoScope(tessel::ui::Theme& t, QuorlenProcessor& p, int index)
    : theme(t), processor(p), lfo(juce::jlimit(0, 3, index))
{
    setInterceptsMouseClicks(false, false);
    const int n = lfo + 1;
    namespace ids = qn::ids;
    shapeValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::shape));
    depthValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::depth));
    uniValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::uni));
}

float LfoScope::traceValue(float shape, int p, bool unipolar, float depth)
{
    const float s = juce::jlimit(0.0f, 1.0f, std::isfinite(shape) ? shape : 0.0f) * 17.0f;
    const int i = std::min((int)s, 17);
    const float f = s - (float)i;
    const float phase = (float)p / (float)(points - 1);
    // Without a noise record the random shapes draw fixed hashed curves; 17 is the stepped noise.
    float v = tessel::lfo::frameValue(i, phase, nullptr);
    if (i < 17 && f > 0.0f)
        v += f * (tessel::lfo::frameValue(i + 1, phase, nullptr) - v);
    if (unipolar)
        v = (v + 1.0f) * 0.5f * (depth < 0.0f ? -1.0f : 1.0f);
    return juce::jlimit(-1.0f, 1.0f, v);
}

void LfoScope::resized()
{
    juce::Path body;
    body.addRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 1.5f);
    outline = tessel::ui::riso::rough(body);
}

void LfoScope::paint(juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const float w = (float)getWidth(), h = (float)getHeight();
    const float x0 = 5.5f, span = std::max(w - 11.0f, 0.0f);
    const float amp = std::max(h - 15.0f, 0.0f), centre = amp * 0.5f + 7.5f;
    auto key = PixelLayer::seed;
    for (const auto& c : {pal.controlFill, pal.keyInk, pal.grid})
        key = PixelLayer::mix(key, c.getARGB());
    body.draw(g, *this, key,
              [&](juce::Graphics& lg)
              {
                  lg.setColour(pal.controlFill);
                  lg.fillRoundedRectangle(getLocalBounds().toFloat(), 1.5f);
                  lg.setColour(pal.keyInk);
                  lg.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved,
                                                              juce::PathStrokeType::rounded));
                  const float dashes[] = {2.0f, 1.5f};
                  lg.setColour(pal.grid);
                  lg.drawDashedLine({x0, centre + 0.5f, x0 + span, centre + 0.5f}, dashes, 2, 1.0f);
              });

    auto& bank = processor.lfoBank;
    const float shape = shapeValue != nullptr ? bank.value(shapeValue) : 0.0f;
    const float depth = depthValue != nullptr ? bank.value(depthValue) : 1.0f;
    const bool uni = uniValue != nullptr && uniValue->load(std::memory_order_relaxed) > 0.5f;

    juce::Path trace;
    for (int p = 0; p < points; ++p)
    {
        const float x = x0 + span * (float)p / (float)(points - 1);
        const float y = centre - 0.5f * amp * traceValue(shape, p, uni, depth);
        if (p == 0)
            trace.startNewSubPath(x, y);
        else
            trace.lineTo(x, y);
    }
    g.setColour(pal.yellow);
    g.strokePath(trace,
                 juce::PathStrokeType(3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 juce::AffineTransform::translation(1.0f, 1.0f));
    const auto accent = pal.lfoAccent[(size_t)lfo];
    g.setColour(accent);
    g.strokePath(trace,
                 juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float phase =
        juce::jlimit(0.0f, 1.0f, bank.phaseShown[(size_t)lfo].load(std::memory_order_relaxed));
    float out = bank.outShown[(size_t)lfo].load(std::memory_order_relaxed);
    if (uni)
        out = 0.5f * out * (depth < 0.0f ? -1.0f : 1.0f);
    out = juce::jlimit(-1.0f, 1.0f, std::isfinite(out) ? out : 0.0f);
    g.fillEllipse(x0 + (w - 11.0f) * phase - 2.5f, centre - 0.5f * amp * out - 2.5f, 5.0f, 5.0f);
}

} // namespace qn::ui
