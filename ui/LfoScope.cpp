/*
 * Polls one LFO, repaints as little as it can and draws the waveform with a moving dot. read()
 * turns the processor's values into a Reading, update() compares that with the one kept in shown
 * and requests repaints, and paint() draws from shown. Box and trace go into a cached still whose
 * key leaves out phase and output, while the dot is drawn over it on each paint. dotOf() and
 * paint() work out the same margins separately, so a change to one has to be made in the other.
 */
#include "ui/LfoScope.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/core/LfoShapes.h"
#include "ui/kit/Contrast.h"
#include "ui/kit/Riso.h"

#include <cmath>
#include <cstring>

namespace qn::ui
{

using tessel::ui::StillImage;

namespace
{
// The spans subtract 11, twice this margin: a scope 92 wide has its trace from 5.5 to 86.5.
constexpr float kLeft = 5.5f; // the trace's first point

// Feeds the float's exact bits to the cache key, so even the smallest change of shape gives a
// different key.
juce::uint64 bitsOf(float f)
{
    juce::uint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
} // namespace

LfoScope::LfoScope(tessel::ui::Theme& t, QuorlenProcessor& p, int index)
    : theme(t), processor(p), lfo(juce::jlimit(0, 3, index))
{
    setInterceptsMouseClicks(false, false);
    // Opaque: its still carries the page under its rounded corners.
    setOpaque(true);
    // Parameter ids count LFOs from 1, so index 2 looks up LFO 3. An id the parameters don't know
    // yields a null pointer, which read() replaces with a default. The pointers belong to the
    // processor's parameters, so the processor must outlive the scope.
    const int n = lfo + 1;
    namespace ids = qn::ids;
    shapeValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::shape));
    depthValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::depth));
    uniValue = processor.parameters.getRawParameterValue(ids::lfo(n, ids::LfoPart::uni));
}

float LfoScope::traceValue(float shape, int p, bool unipolar, float depth)
{
    // Spreads the position over frames 0 to 17: 0.5 gives s = 8.5, an even blend of frames 8 and
    // 9. At 1, i is 17 and f is 0, so no frame 18 is asked for. A shape that isn't finite counts
    // as 0.
    const float s = juce::jlimit(0.0f, 1.0f, std::isfinite(shape) ? shape : 0.0f) * 17.0f;
    const int i = std::min((int)s, 17);
    const float f = s - (float)i;
    const float phase = (float)p / (float)(points - 1);
    // Without a noise record the random shapes draw fixed hashed curves; 17 is the stepped noise.
    float v = tessel::lfo::frameValue(i, phase, nullptr);
    if (i < 17 && f > 0.0f)
        v += f * (tessel::lfo::frameValue(i + 1, phase, nullptr) - v);
    // Maps -1 .. 1 onto 0 .. 1, or 0 .. -1 for negative depth: 0.5 becomes 0.75 or -0.75. Only the
    // sign of depth counts, not its size.
    if (unipolar)
        v = (v + 1.0f) * 0.5f * (depth < 0.0f ? -1.0f : 1.0f);
    return juce::jlimit(-1.0f, 1.0f, v);
}

juce::Colour LfoScope::dotInk(const tessel::ui::Palette& pal, int lfo)
{
    // The dot runs along the trace's wide shadow: in the accent unless that is the shadow's own
    // colour (LFO 3's amber is the yellow) or the box's.
    const auto accent = pal.lfoAccent[(size_t)juce::jlimit(0, 3, lfo)];
    return tessel::ui::inkOver(accent, {pal.yellow, pal.controlFill},
                               {pal.keyInk, pal.lfoText[(size_t)juce::jlimit(0, 3, lfo)]});
}

LfoScope::Reading LfoScope::read() const
{
    auto& bank = processor.lfoBank;
    Reading r;
    r.shape = shapeValue != nullptr ? bank.value(shapeValue) : 0.0f;
    const float depth = depthValue != nullptr ? bank.value(depthValue) : 1.0f;
    r.uni = uniValue != nullptr && uniValue->load(std::memory_order_relaxed) > 0.5f;
    r.downward = r.uni && depth < 0.0f;
    r.phase = juce::jlimit(0.0f, 1.0f, bank.phaseShown[(size_t)lfo].load(std::memory_order_relaxed));
    float out = bank.outShown[(size_t)lfo].load(std::memory_order_relaxed);
    // The trace is halved for a unipolar LFO too, so here a published value of 2 puts the dot at
    // full height, or at full depth when downward.
    if (r.uni)
        out = 0.5f * out * (r.downward ? -1.0f : 1.0f);
    r.out = juce::jlimit(-1.0f, 1.0f, std::isfinite(out) ? out : 0.0f);
    // jlimit lets a NaN through because its comparisons all fail, so phase still needs this check
    // after clamping.
    if (!std::isfinite(r.phase))
        r.phase = 0.0f;
    return r;
}

juce::Rectangle<float> LfoScope::dotOf(const Reading& r) const
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const float amp = std::max(h - 15.0f, 0.0f), centre = amp * 0.5f + 7.5f;
    // In a 92 x 44 scope amp is 29 and centre 22, so phase 0.5 with output 1 centres the dot at
    // (46, 7.5). The 2.5 steps back from there to the corner of the 5 x 5 box.
    return {kLeft + (w - 11.0f) * r.phase - 2.5f, centre - 0.5f * amp * r.out - 2.5f, 5.0f, 5.0f};
}

juce::Rectangle<float> LfoScope::dotBounds() const
{
    return dotOf(hasShown ? shown : read());
}

bool LfoScope::update()
{
    const auto now = read();
    bool repainted = false;
    if (isVisible() && hasShown)
    {
        if (!now.sameTrace(shown))
        {
            repaint();
            repainted = true;
        }
        else if (now.phase != shown.phase || now.out != shown.out)
        {
            // One pixel around each dot for its antialiased edge.
            repaint(dotOf(shown).expanded(1.0f).getSmallestIntegerContainer());
            repaint(dotOf(now).expanded(1.0f).getSmallestIntegerContainer());
            repainted = true;
        }
    }
    else if (isVisible())
    {
        repaint();
        repainted = true;
    }
    // Stored only after the old dot's place has been used above. A hidden scope also keeps its
    // reading up to date, but requests no repaint.
    shown = now;
    hasShown = true;
    return repainted;
}

void LfoScope::resized()
{
    juce::Path box;
    box.addRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 1.5f);
    // The outline depends on size alone, so it is built here and reused whenever the still is
    // rendered.
    outline = tessel::ui::riso::rough(box);
    repaint();
}

void LfoScope::paint(juce::Graphics& g)
{
    // A paint of the whole scope shows the LFO as it is now; a paint of the dot's places shows
    // what update() saw, since those are the places it asked to repaint.
    if (!hasShown || g.getClipBounds().contains(getLocalBounds()))
    {
        // Storing the fresh reading lets the next update() erase the dot where it was really
        // drawn. Doing this in a partial paint could move the dot outside the clipped area.
        shown = read();
        hasShown = true;
    }
    const auto& pal = theme.palette;
    const auto accent = pal.lfoAccent[(size_t)lfo];
    const float w = (float)getWidth(), h = (float)getHeight();
    const float span = std::max(w - 11.0f, 0.0f);
    const float amp = std::max(h - 15.0f, 0.0f), centre = amp * 0.5f + 7.5f;

    auto key = StillImage::mix(StillImage::seed, bitsOf(shown.shape));
    // Polarity and direction take separate bits: 0 for bipolar, 1 for unipolar upward, 3 for
    // unipolar downward. Whatever else comes to affect the still's look must join the key, or an
    // outdated picture could be reused.
    key = StillImage::mix(key, (shown.uni ? 1u : 0u) | (shown.downward ? 2u : 0u));
    for (const auto& c : {pal.controlFill, pal.keyInk, pal.grid, pal.yellow, accent})
        key = StillImage::mix(key, c.getARGB());
    const auto trace = shown;
    const bool ownGrain = body.draw(
        g, *this, getLocalBounds(), key,
        [&](juce::Graphics& lg)
        {
            StillImage::drawAsLayer(
                lg, getWidth(), getHeight(),
                [&](juce::Graphics& bg)
                {
                    bg.setColour(pal.controlFill);
                    bg.fillRoundedRectangle(getLocalBounds().toFloat(), 1.5f);
                    bg.setColour(pal.keyInk);
                    bg.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved,
                                                                juce::PathStrokeType::rounded));
                    const float dashes[] = {2.0f, 1.5f};
                    bg.setColour(pal.grid);
                    bg.drawDashedLine({kLeft, centre + 0.5f, kLeft + span, centre + 0.5f}, dashes, 2, 1.0f);
                });

            // traceValue() needs just the direction, so the sign stands in for the real depth,
            // which the key doesn't hold.
            const float depth = trace.downward ? -1.0f : 1.0f;
            juce::Path path;
            for (int p = 0; p < points; ++p)
            {
                const float x = kLeft + span * (float)p / (float)(points - 1);
                const float y = centre - 0.5f * amp * traceValue(trace.shape, p, trace.uni, depth);
                if (p == 0)
                    path.startNewSubPath(x, y);
                else
                    path.lineTo(x, y);
            }
            // The wide shadow goes down first, shifted by (1, 1), so that the thin accent line
            // stays on top.
            lg.setColour(pal.yellow);
            lg.strokePath(
                path, juce::PathStrokeType(3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                juce::AffineTransform::translation(1.0f, 1.0f));
            lg.setColour(accent);
            lg.strokePath(path, juce::PathStrokeType(1.3f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        });

    // Needs the result of body.draw(), so the still has to be drawn before the dot.
    ink.begin(g, *this, ownGrain);
    ink.colour(g, dotInk(pal, lfo));
    g.fillEllipse(dotOf(shown));
}

} // namespace qn::ui
