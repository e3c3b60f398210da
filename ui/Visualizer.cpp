#include "ui/Visualizer.h"

#include "engine/SoundSnapshot.h"
#include "family/ReducedMotion.h"
#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/kit/Contrast.h"
#include "ui/kit/Riso.h"

#include <algorithm>
#include <cmath>

namespace qn::ui
{

namespace riso = tessel::ui::riso;
using Model = VisualizerModel;

namespace
{
constexpr float kPitchY = 73.0f;  // 0 semitones
constexpr float kOctave = 25.2f;  // px per octave of the pitch axis (2.1 per semitone)
constexpr float kLevelY = 157.0f; // centre of the level strip
constexpr float kBarPitch = 2.4567308f;
constexpr float kBarWidth = 2.7567308f;
constexpr float kStripTop = 140.0f, kStripBottom = 176.0f;
constexpr int kMaxTaps = 16;

// The inks of the moving marks, each standing apart from what it lies on (palettes can be edited
// until two roles coincide): grains, taps and the write head lie on the panel, the strip's bars
// on their scope fill, the play lines on the grains.
struct MarkInks
{
    juce::Colour teal, violet, lines, bars, head;
};
MarkInks marksFor(const tessel::ui::Palette& pal, bool frozen)
{
    // Asked several times a frame, with the palette of the last frame.
    thread_local std::array<juce::uint32, 8> lastKey{};
    thread_local MarkInks last;
    const std::array<juce::uint32, 8> key{pal.teal.getARGB(),  pal.violet.getARGB(), pal.keyInk.getARGB(),
                                          pal.panel.getARGB(), pal.value.getARGB(),  pal.scopeFill.getARGB(),
                                          pal.muted.getARGB(), frozen ? 1u : 2u};
    if (key == lastKey)
        return last;
    using tessel::ui::inkOver;
    MarkInks m;
    m.teal = inkOver(pal.teal, {pal.panel}, {pal.keyInk, pal.value});
    m.violet = inkOver(pal.violet, {pal.panel}, {m.teal, pal.keyInk});
    m.lines = inkOver(pal.keyInk, {m.teal, m.violet}, {pal.panel, pal.value});
    m.bars = inkOver(pal.teal, {pal.scopeFill}, {pal.keyInk, pal.value});
    m.head = inkOver(frozen ? pal.muted : pal.teal, {pal.panel}, {pal.keyInk, pal.value});
    lastKey = key;
    last = m;
    return m;
}

juce::Path roundedRect(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

void dashedLine(juce::Graphics& g, juce::Line<float> line, float thickness)
{
    const float dashes[] = {1.5f, 2.5f};
    g.drawDashedLine(line, dashes, 2, thickness);
}

// A horizontal lens from x0 to x1 on y, bulging by ±bulge, fullest at 20 % and 65 % of its length.
void addLens(juce::Path& p, float x0, float x1, float y, float bulge)
{
    const float len = x1 - x0;
    p.startNewSubPath(x0, y);
    // The control points lie off the curve: with both at the same height the edge rises to three
    // quarters of bulge, so a bulge of 10 gives a lens 7.5 px high on either side of y.
    p.cubicTo(x0 + 0.2f * len, y - bulge, x0 + 0.65f * len, y - bulge, x1, y);
    p.cubicTo(x0 + 0.65f * len, y + bulge, x0 + 0.2f * len, y + bulge, x0, y);
    p.closeSubPath();
}
} // namespace

Visualizer::Visualizer(tessel::ui::Theme& t, QuorlenProcessor& p) : theme(t), processor(p)
{
    setInterceptsMouseClicks(false, false);
    // Opaque: the card carries the page behind its rounded corners, so the page is not copied
    // under the whole picture every frame only to be covered.
    setOpaque(true);
    modeValue = processor.parameters.getRawParameterValue(qn::ids::mode);
    pitchValue = processor.parameters.getRawParameterValue(qn::ids::pitch);
    startTimer(frameMs);
}

Visualizer::~Visualizer()
{
    // The Timer base is destroyed after the members, so the timer is stopped here, before the
    // state that tick uses goes away.
    stopTimer();
}

void Visualizer::knobHover(const juce::String& id, bool hot)
{
    if (onActivity)
        onActivity();
    if (hot)
        state.setHighlight(id, true);
    else
        state.clearHighlight(id);
}

void Visualizer::showDropPreview(float fraction, const juce::String& caption)
{
    if (onActivity)
        onActivity();
    dropAt = fraction < 0.0f ? -1.0f : juce::jlimit(0.0f, 1.0f, fraction);
    dropText = caption;
    repaint();
}

void Visualizer::hideDropPreview()
{
    dropAt = -2.0f;
    dropText = {};
    repaint();
}

void Visualizer::showNotice(const juce::String& text)
{
    if (onActivity)
        onActivity();
    noticeText = text;
    noticeAge = 0.0f;
    repaint();
}

bool Visualizer::delayMode() const
{
    return modeValue != nullptr && modeValue->load(std::memory_order_relaxed) > 0.5f;
}

void Visualizer::timerCallback()
{
    tick(juce::Time::getMillisecondCounterHiRes());
}

bool Visualizer::tick(double nowMs)
{
    const float dt = lastTickMs < 0.0 ? 0.0f : (float)((nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;

    Model::Inputs in;
    in.frozen = processor.frozenShown.load(std::memory_order_acquire);
    in.inputPeak = processor.inputPeak.exchange(0.0f, std::memory_order_acq_rel);
    in.bufferSeconds = processor.engine.bufferSeconds();
    in.reducedMotion = tessel::family::ReducedMotion::reduced();

    const int mask = state.maskIndex();
    const bool hadMarks = !state.marks().empty(), hadNotice = noticeText.isNotEmpty();
    const float highlight = state.highlightAmount(), frozen = state.frozenAmount();
    const auto levels = state.levelHistory();
    // Opened onto a frozen recording (restored with the project, or a loaded sound) that this
    // picture never saw coming in: the strip shows the recording itself, read once.
    if (!recordingRead && in.frozen &&
        std::all_of(levels.begin(), levels.end(), [](float v) { return v == 0.0f; }))
    {
        const auto snapshot = processor.engine.saveFrozenBuffer();
        if (!snapshot.empty())
        {
            recordingRead = true;
            state.showRecording(mirelport::SoundSnapshot::peaks(snapshot, Model::levelCount));
        }
    }

    mirelport::Grain fresh[Model::grainsPerTick];
    const int n = processor.engine.readGrains(fresh, Model::grainsPerTick, grainCursor);
    state.addGrains(fresh, n, in.bufferSeconds);
    state.advance(dt, in);
    if (noticeText.isNotEmpty() && (noticeAge += juce::jlimit(0.0f, 0.1f, dt)) > noticeSeconds)
        noticeText = {};

    // Repaint only what changes: marks drift and fade, bars scroll, taps move, a notice fades,
    // and the ink boils every third frame while there is ink that moves (marks, taps, a level
    // strip that is not flat and still, a drop preview). An idle picture is left alone. The strip
    // changes in steps of a bar and costs most, so it follows at half the frame rate.
    const bool delay = delayMode();
    float times[kMaxTaps], tapLevels[kMaxTaps];
    const bool taps = delay && processor.engine.readTaps(times, tapLevels, kMaxTaps) > 0;
    const auto& now = state.levelHistory();
    const bool flatStrip = std::all_of(now.begin(), now.end(), [](float v) { return v == 0.0f; });
    const bool boiled = state.maskIndex() != mask;
    const bool marksMove = hadMarks || !state.marks().empty();
    const bool whole = delay != shownDelay || in.frozen != shownFrozen ||
                       state.highlightAmount() != highlight || state.frozenAmount() != frozen || taps ||
                       dropAt >= 0.0f;
    const bool top = marksMove || hadNotice;
    stripPending = stripPending || now != levels || (boiled && !in.frozen && !flatStrip);
    shownDelay = delay;
    shownFrozen = in.frozen;
    const bool stripTurn = ++frames % 2 == 0;
    if (whole)
    {
        repaint();
        stripPending = false;
        return true;
    }
    if (top)
    {
        // Where the marks were and are (they drift, fade and boil in place), or the whole upper
        // part while a notice shows.
        const auto area = marksArea();
        repaint(hadNotice ? juce::Rectangle<int>(0, 0, getWidth(), stripTop) : area.getUnion(marksShown));
        marksShown = area;
    }
    if (stripPending && stripTurn)
    {
        repaint(0, stripTop, getWidth(), getHeight() - stripTop);
        stripPending = false;
        return true;
    }
    return top || stripPending;
}

juce::Rectangle<int> Visualizer::marksArea() const
{
    juce::Rectangle<float> area;
    for (const auto& m : state.marks())
    {
        // A lens bulges by at most 1.05 times its thickness, an afterglow by its thickness; the
        // line and the play-position dot lie inside; one unit more for antialiasing.
        const auto r = juce::Rectangle<float>(m.left() - 2.0f, m.y - 1.05f * m.thickness - 2.5f,
                                              m.length + 4.0f, 2.1f * m.thickness + 5.0f);
        area = area.isEmpty() ? r : area.getUnion(r);
    }
    return area.getSmallestIntegerContainer().getIntersection({0, 0, getWidth(), stripTop});
}

void Visualizer::resized()
{
    masks = InkMasks::make(getWidth(), getHeight());
    ink.clear();
    outline = riso::rough(roundedRect(getLocalBounds().toFloat().reduced(0.5f), 3.0f));
}

void Visualizer::inkThrough(juce::Graphics& g, const juce::Path& path, int maskIndex, juce::Colour colour)
{
    const auto& mask = masks[(size_t)(maskIndex & 3)];
    if (path.isEmpty() || !mask.isValid() || colour.isTransparent())
        return;
    ink.ink(g, mask, maskIndex & 3, colour);
    g.fillPath(path);
}

void Visualizer::paintBody(juce::Graphics& g, bool delay)
{
    const auto& pal = theme.palette;
    // The page around the corners: paper and its dot screen, in step with the page's own.
    g.fillAll(pal.paper);
    g.setFillType(
        juce::FillType(riso::dotTile(pal.dotScreen, 2.4f, 0.5f),
                       juce::AffineTransform::scale(0.25f).translated(-(float)getX(), -(float)getY())));
    g.fillRect(getLocalBounds());
    g.setColour(pal.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    g.setColour(pal.keyInk);
    g.strokePath(outline,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour(theme.legible(pal.value, pal.panel));
    g.setFont(theme.font(tessel::ui::typeSize::small));
    g.drawText(delay ? "taps" : "grains", juce::Rectangle<float>(8, 5, 60, 10),
               juce::Justification::centredLeft);
    g.drawText("buffer", juce::Rectangle<float>(8, 132, 60, 10), juce::Justification::centredLeft);

    g.setColour(pal.grid);
    dashedLine(g, {12.0f, 128.0f, Model::headX, 128.0f}, 0.5f);
}

void Visualizer::paint(juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const bool delay = delayMode();
    const int part = state.highlightedPart();
    const float hl = state.highlightAmount();

    using tessel::ui::StillImage;
    auto key = StillImage::mix(StillImage::seed, delay ? 1u : 0u);
    for (const auto& c : {pal.paper, pal.dotScreen, pal.panel, pal.keyInk, pal.value, pal.grid})
        key = StillImage::mix(key, c.getARGB());
    const bool ownGrain =
        body.draw(g, *this, getLocalBounds(), key,
                  [this, delay](juce::Graphics& lg)
                  {
                      StillImage::drawAsLayer(lg, getWidth(), getHeight(),
                                              [this, delay](juce::Graphics& bg) { paintBody(bg, delay); });
                  });
    ink.begin(g, *this, ownGrain);

    if (part == Model::pitchPart && hl > 0.0f)
    {
        ink.colour(g, pal.label.withMultipliedAlpha(hl));
        dashedLine(g, {12.0f, kPitchY, Model::headX, kPitchY}, 0.5f);
        ink.colour(g, pal.grid.withMultipliedAlpha(hl));
        dashedLine(g, {12.0f, kPitchY - kOctave, Model::headX, kPitchY - kOctave}, 0.5f);
        dashedLine(g, {12.0f, kPitchY + kOctave, Model::headX, kPitchY + kOctave}, 0.5f);
    }

    // A repaint of one part skips the other's fills (a scaled region is only known by its bounds,
    // which round outward by up to a unit).
    const auto clip = g.getClipBounds();
    if (delay)
        paintTaps(g);
    else if (clip.getY() < stripTop - 1)
        paintGrains(g, part == Model::bufferPart ? 1.0f - 0.35f * hl : 1.0f);

    if (clip.getBottom() > stripTop + 1)
        paintLevels(g);

    if (part == Model::bufferPart && hl > 0.0f)
    {
        ink.colour(g, pal.teal.withMultipliedAlpha(0.7f * hl));
        g.fillRect(12.0f, 139.0f, Model::spanPx, 1.0f);
        g.fillRect(12.0f, 175.0f, Model::spanPx, 1.0f);
    }

    ink.colour(g, marksFor(pal, processor.frozenShown.load(std::memory_order_relaxed)).head);
    g.drawLine(Model::headX + 0.5f, kStripTop, Model::headX + 0.5f, kStripBottom, 1.0f);

    paintDrop(g);
}

void Visualizer::paintDrop(juce::Graphics& g)
{
    const auto& pal = theme.palette;
    g.setFont(theme.font(tessel::ui::typeSize::small));
    if (dropAt >= 0.0f)
    {
        // The part of the recording the sound will fill: its end at the write head.
        const float width = std::max(Model::spanPx * dropAt, 2.0f);
        const juce::Rectangle<float> band(Model::headX - width, 18.0f, width, kStripBottom + 2.0f - 18.0f);
        inkThrough(g, roundedRect(band, 2.0f), state.maskIndex() + 3, pal.teal.withMultipliedAlpha(0.35f));
        ink.colour(g, pal.teal);
        const float dashes[] = {3.0f, 2.0f};
        juce::Path dashed;
        juce::PathStrokeType(1.0f).createDashedStroke(dashed, roundedRect(band, 2.0f), dashes, 2);
        g.fillPath(dashed);
    }
    if (dropAt >= -1.0f && dropText.isNotEmpty())
    {
        ink.colour(g, dropAt >= 0.0f ? pal.keyInk : pal.muted);
        g.drawText(dropText, juce::Rectangle<float>(Model::headX - 300.0f, 5.0f, 300.0f, 10.0f),
                   juce::Justification::centredRight);
    }
    if (noticeText.isNotEmpty())
    {
        const float alpha = juce::jlimit(0.0f, 1.0f, (noticeSeconds - noticeAge) / 0.5f);
        const float w =
            std::min(theme.font(tessel::ui::typeSize::small).getStringWidthFloat(noticeText) + 16.0f, 500.0f);
        const juce::Rectangle<float> box((getWidth() - w) * 0.5f, 98.0f, w, 16.0f);
        ink.colour(g, pal.panel.withMultipliedAlpha(alpha));
        g.fillRoundedRectangle(box, 3.0f);
        ink.colour(g, pal.keyInk.withMultipliedAlpha(alpha));
        g.strokePath(riso::rough(roundedRect(box.reduced(0.5f), 3.0f)), juce::PathStrokeType(0.8f));
        g.drawText(noticeText, box.reduced(8.0f, 0.0f), juce::Justification::centred, true);
    }
}

void Visualizer::paintGrains(juce::Graphics& g, float overall)
{
    const auto& pal = theme.palette;
    const int mask = state.maskIndex();
    const auto inks = marksFor(pal, false);
    const auto colourOf = [&inks](const Model::Mark& m) { return m.pitch > 0.05f ? inks.violet : inks.teal; };

    // Afterglow: each ended grain fades on its own, so each gets its own alpha.
    for (const auto& m : state.marks())
    {
        if (m.live())
            continue;
        const float fade = 0.55f * (1.0f - (m.age - m.life) / Model::afterglow) * overall;
        juce::Path glow;
        glow.addEllipse(m.left(), m.y - m.thickness, m.length, 2.0f * m.thickness);
        inkThrough(g, glow, mask + 2, colourOf(m).withMultipliedAlpha(juce::jlimit(0.0f, 1.0f, fade)));
    }

    // Live grains share one alpha, so each colour goes through the mask in one pass.
    juce::Path teal, violet;
    for (const auto& m : state.marks())
        if (m.live())
            addLens(m.pitch > 0.05f ? violet : teal, m.left(), m.left() + m.length, m.y, 1.4f * m.thickness);
    inkThrough(g, teal, mask, inks.teal.withMultipliedAlpha(0.95f * overall));
    inkThrough(g, violet, mask, inks.violet.withMultipliedAlpha(0.95f * overall));

    const float line =
        0.75f + (state.highlightedPart() == Model::grainsPart ? 0.9f * state.highlightAmount() : 0.0f);
    ink.colour(g, inks.lines.withMultipliedAlpha(overall));
    for (const auto& m : state.marks())
    {
        if (!m.live())
            continue;
        const float left = m.left();
        g.drawLine(left, m.y, left + m.length, m.y, line);
        const float played = m.length * juce::jlimit(0.0f, 1.0f, m.age / m.life);
        const float px = m.reverse ? left + m.length - played : left + played;
        g.fillRect(px - 1.5f, m.y - 1.5f, 3.0f, 3.0f);
    }
}

void Visualizer::paintTaps(juce::Graphics& g)
{
    float times[kMaxTaps], levels[kMaxTaps];
    const int n = processor.engine.readTaps(times, levels, kMaxTaps);
    if (n <= 0)
        return;
    const float seconds = std::max(processor.engine.bufferSeconds(), 0.001f);
    const float pitch = pitchValue != nullptr ? processor.lfoBank.value(pitchValue) : 0.0f;
    const float y = kPitchY - 1.05f * juce::jlimit(-24.0f, 24.0f, pitch);

    juce::Path lenses, stems;
    for (int i = 0; i < n; ++i)
    {
        if (!(levels[i] >= 0.004f) || !(times[i] > 0.0f))
            continue;
        const float x = Model::headX - Model::spanPx * std::min(times[i] / seconds, 1.0f);
        const float e = 44.0f * std::min(levels[i], 1.0f) + 3.0f;
        lenses.startNewSubPath(x, y - e);
        lenses.cubicTo(x + 8.0f, y - 0.4f * e, x + 8.0f, y + 0.4f * e, x, y + e);
        lenses.cubicTo(x - 8.0f, y + 0.4f * e, x - 8.0f, y - 0.4f * e, x, y - e);
        lenses.closeSubPath();
        stems.startNewSubPath(x, y - e);
        stems.lineTo(x, kStripBottom);
    }
    const auto& pal = theme.palette;
    const auto inks = marksFor(pal, false);
    inkThrough(g, lenses, state.maskIndex(), inks.teal.withAlpha((juce::uint8)0xf2));
    ink.colour(g, inks.lines);
    g.strokePath(stems, juce::PathStrokeType(0.75f));
}

void Visualizer::paintLevels(juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const int part = state.highlightedPart();
    const float dim = (part == Model::grainsPart || part == Model::pitchPart)
                          ? 1.0f - 0.35f * state.highlightAmount()
                          : 1.0f;
    const float frozen = state.frozenAmount();
    const auto& levels = state.levelHistory();

    juce::RectangleList<float> bars;
    bars.ensureStorageAllocated(Model::levelCount);
    for (int i = 0; i < Model::levelCount; ++i)
    {
        const float base = 0.4f + 0.6f * (float)i / (float)Model::levelCount;
        const float e = (base + (1.0f - base) * frozen) * (15.0f * levels[(size_t)i] + 1.5f);
        bars.addWithoutMerging({12.0f + kBarPitch * (float)i, kLevelY - e, kBarWidth, 2.0f * e});
    }

    auto shadow = bars;
    shadow.offsetAll(1.6f, 1.1f);
    ink.colour(g, pal.accentShadow.withMultipliedAlpha(0.85f * dim));
    g.fillRectList(shadow);
    ink.colour(g, pal.scopeFill);
    g.fillRectList(bars);

    juce::Path strip;
    for (const auto& r : bars)
        strip.addRectangle(r);
    const bool frozenNow = processor.frozenShown.load(std::memory_order_relaxed);
    inkThrough(g, strip, frozenNow ? 1 : state.maskIndex() + 1,
               marksFor(pal, frozenNow).bars.withMultipliedAlpha(0.9f * dim));
}

} // namespace qn::ui
