#include "ui/kit/KnobBase.h"

#include "family/ReducedMotion.h"
#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Riso.h"

#include <cmath>
#include <cstring>

namespace tessel::ui
{

namespace
{
// Knob angle of a normalised value, radians clockwise from 12 o'clock: 270 degrees of travel.
float angleOf(float normalised)
{
    return juce::degreesToRadians(juce::jlimit(0.0f, 1.0f, normalised) * 270.0f - 135.0f);
}

juce::uint64 faceBits(float f)
{
    juce::uint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Caption and readout are wider than the knob; they may spill this far on either side.
constexpr int overhang = 8;
constexpr float captionStripTop = 45.0f; // clicks below this line type a value
constexpr int fieldHeight = 13;
} // namespace

KnobBase::KnobBase(Theme& t, juce::RangedAudioParameter& p, const juce::String& text, const Geometry& g)
    : caption(text), theme(t), parameter(p), geometry(g),
      attachment(p, [this](float) { repaintWithOverhang(); })
{
    setPaintingIsUnclipped(true);
    setWantsKeyboardFocus(false);
    setRepaintsOnMouseActivity(false);
}

KnobBase::~KnobBase()
{
    // A knob destroyed mid-gesture (editor closed while dragging) still closes it for the host.
    endGlide();
    endDrag();
    field.reset();
}

juce::Rectangle<float> KnobBase::faceBounds() const
{
    return {((float)getWidth() - geometry.face) * 0.5f, geometry.faceTop, geometry.face, geometry.face};
}

bool KnobBase::inCaptionStrip(juce::Point<float> p) const
{
    return p.x >= 0.0f && p.x < (float)getWidth() && p.y > captionStripTop && p.y < (float)getHeight();
}

bool KnobBase::hitTest(int x, int y)
{
    if (field != nullptr && field->getBounds().contains(x, y))
        return true;
    const auto face = faceBounds();
    if (y > geometry.hitTop && y <= geometry.hitBottom && (float)x >= face.getX() - 4.0f &&
        (float)x <= face.getRight() + 4.0f)
        return true;
    return inCaptionStrip({(float)x, (float)y});
}

int KnobBase::currentLfo() const
{
    const int n = lfoIndex ? lfoIndex() : 0;
    return n >= 1 && n <= 4 ? n : 0;
}

juce::String KnobBase::readoutText() const
{
    return parameter.getCurrentValueAsText();
}

juce::Colour KnobBase::valueArcColour(int) const
{
    return {};
}

void KnobBase::paint(juce::Graphics& g)
{
    // Unclipped painting is asked for by every repaint whose bounding box touches the knob, with
    // the parent's whole region as the clip (on the scaled page the visualiser's and a scope's
    // repaints together span most knobs, and every fill would be clipped against all of it).
    // Clip to the knob and its overhang, and skip it when the region misses both.
    if (!g.reduceClipRegion(getLocalBounds().expanded(overhang, 0)))
        return;
    const auto& p = theme.palette;
    const float w = (float)getWidth();
    const int n = currentLfo();
    const auto accent = n > 0 ? p.lfoAccent[(size_t)n - 1] : juce::Colour();
    const auto face = faceBounds();
    const float value = parameter.getValue();
    const auto arcColour = valueArcColour(n);
    const auto captionColour = theme.legible(
        n > 0 ? p.lfoText[(size_t)n - 1] : p.label.interpolatedWith(p.strongText, hover), p.panel);
    const bool readout = !isTyping() && hover > 0.01f;
    const auto readoutColour =
        theme
            .legible(n > 0 ? p.lfoText[(size_t)n - 1] : p.value.interpolatedWith(p.strongText, hover),
                     p.panel)
            .withMultipliedAlpha(hover);
    const auto text = readout ? readoutText() : juce::String();

    // Everything but the modulation arc changes only with the value, the LFO link and the hover.
    const auto still = [&](juce::Graphics& sg)
    {
        sg.setFont(theme.font(geometry.captionFont));
        sg.setColour(captionColour);
        sg.drawText(caption, juce::Rectangle<float>(-6.0f, 0.0f, w + 12.0f, 10.0f),
                    juce::Justification::centred, false);
        riso::knob(sg, face, value, p, accent, hover, arcColour);
        if (readout)
        {
            sg.setColour(readoutColour);
            sg.setFont(theme.font(typeSize::small));
            sg.drawText(text, juce::Rectangle<float>(-8.0f, 48.0f, w + 16.0f, 9.0f),
                        juce::Justification::centred, false);
        }
    };
    // The caption and readout reach past the face; a repaint of the face alone skips them.
    const auto area = faceArea();
    if (!area.expanded(1).contains(g.getClipBounds())) // (bounds of a scaled region round outward)
    {
        juce::Graphics::ScopedSaveState save(g);
        g.excludeClipRegion(area.reduced(1));
        still(g);
    }

    // On a page the face (with the bits of caption and readout that reach into its pixels) is a
    // still that carries its own grain; the modulation arc around it is what moves.
    auto key = StillImage::mix(StillImage::seed, faceBits(value));
    key = StillImage::mix(StillImage::mix(key, faceBits(hover)), (juce::uint64)(text + caption).hashCode64());
    for (const auto& c : {accent, arcColour, captionColour, readoutColour, p.panel, p.keyInk, p.teal})
        key = StillImage::mix(key, c.getARGB());
    const bool ownGrain = faceStill.draw(g, *this, area, key, still);

    drawnModulation = -1.0f;
    if (n > 0 && modulated)
    {
        drawnModulation = modulated();
        juce::Path arc;
        arc.addCentredArc(face.getCentreX(), face.getCentreY(), geometry.arcRadius, geometry.arcRadius, 0.0f,
                          angleOf(value), angleOf(drawnModulation), true);
        juce::Graphics::ScopedSaveState save(g);
        arcInk.begin(g, *this, ownGrain);
        arcInk.colour(g, accent);
        g.strokePath(arc,
                     juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Rectangle<int> KnobBase::faceArea() const
{
    // Room for the modulation arc's stroke (1.5 px) and its antialiased edge.
    const auto face = faceBounds();
    const float reach = juce::jmax(geometry.arcRadius + 1.5f, geometry.face * 0.5f + 1.0f);
    return juce::Rectangle<float>(face.getCentreX() - reach, face.getCentreY() - reach, 2.0f * reach,
                                  2.0f * reach)
        .getSmallestIntegerContainer()
        .getIntersection(getLocalBounds());
}

juce::Rectangle<int> KnobBase::selfGrainedArea() const
{
    // While typing, the text field lies over the bottom of the face.
    return pageOf(*this) != nullptr && field == nullptr ? faceArea() : juce::Rectangle<int>();
}

bool KnobBase::followModulation()
{
    if (!isVisible())
        return false;
    const float now = currentLfo() > 0 && modulated ? modulated() : -1.0f;
    if (now == drawnModulation)
        return false;
    repaint(faceArea());
    return true;
}

void KnobBase::repaintWithOverhang()
{
    // Unclipped painting reaches past the bounds; the parent repaints that margin too.
    if (auto* parent = getParentComponent())
        parent->repaint(getBoundsInParent().expanded(overhang, 0));
    else
        repaint();
}

void KnobBase::setNormalised(float normalised, bool partOfGesture)
{
    // Through the range, so stepped parameters snap; the attachment skips unchanged values.
    const float plain = parameter.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised));
    if (partOfGesture)
        attachment.setValueAsPartOfGesture(plain);
    else
        attachment.setValueAsCompleteGesture(plain);
}

void KnobBase::endGlide()
{
    if (!glide.active)
        return;
    glide.active = false;
    attachment.endGesture();
}

void KnobBase::endDrag()
{
    if (!dragging)
        return;
    dragging = false;
    attachment.endGesture();
}

bool KnobBase::isHot() const
{
    return dragging || isTyping() || isMouseOver(true);
}

void KnobBase::updateHot()
{
    const bool hot = isHot();
    if (hot == hoverShown)
        return;
    hoverShown = hot;
    hotChanged(hot);
}

void KnobBase::animate()
{
    if (!isTimerRunning())
        startTimer(Motion::tickMs);
}

void KnobBase::mouseDown(const juce::MouseEvent& e)
{
    consumed = false;
    clickOnCaption = inCaptionStrip(e.position);
    endDrag(); // a press without its release (lost mouse-up) must not leave a gesture open
    // In assign mode the whole knob, caption strip included, only links and unlinks.
    if (assignClick && assignClick())
    {
        consumed = true;
        repaintWithOverhang();
        return;
    }
    endGlide();
    dragStart = parameter.getValue();
    attachment.beginGesture();
    dragging = true;
    updateHot();
    animate();
}

void KnobBase::mouseDrag(const juce::MouseEvent& e)
{
    if (consumed || !dragging)
        return;
    const float perPixel = e.mods.isShiftDown() ? finePerPixel : dragPerPixel;
    // In screen pixels, so that a hand movement turns the knob as far at every window size.
    const auto local = e.getEventRelativeTo(this);
    const float dy =
        std::round(localPointToGlobal(local.position).y - localPointToGlobal(local.mouseDownPosition).y);
    setNormalised(dragStart - dy * perPixel, true);
}

void KnobBase::mouseUp(const juce::MouseEvent&)
{
    if (consumed)
        return;
    endDrag();
    updateHot();
    animate();
}

void KnobBase::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (consumed)
        return;
    // The framework sends this after the second release, so no drag is open; should one be (a
    // double click delivered before its release), it closes rather than nest a second gesture.
    endDrag();
    if (clickOnCaption)
        startTyping();
    else
        resetToDefault();
}

void KnobBase::resetToDefault()
{
    endDrag();
    const float target = juce::jlimit(0.0f, 1.0f, parameter.getDefaultValue());
    const float current = parameter.getValue();
    if (!family::ReducedMotion::reduced() && std::abs(target - current) >= glideThreshold)
    {
        if (!glide.active)
            attachment.beginGesture();
        glide = {true, current, target, 0.0f};
        updateHot();
        animate();
        return;
    }
    endGlide();
    setNormalised(target, false);
}

void KnobBase::startTyping()
{
    if (field != nullptr)
        return;
    endDrag();
    field = std::make_unique<juce::TextEditor>();
    styleTextEditor(*field, theme);
    field->setJustification(juce::Justification::centred);
    field->setIndents(1, 1);
    field->setBorder({});
    fieldOpenedWith = readoutText();
    field->setText(fieldOpenedWith, false);
    field->setBounds(0, getHeight() - fieldHeight, getWidth(), fieldHeight);
    field->onReturnKey = [this] { endTyping(true); };
    field->onEscapeKey = [this] { endTyping(false); };
    field->onFocusLost = [this] { endTyping(true); };
    addAndMakeVisible(*field);
    field->selectAll();
    field->grabKeyboardFocus();
    updateHot();
    animate();
    repaintWithOverhang();
}

void KnobBase::endTyping(bool commit)
{
    // Hiding the field loses its focus, which would end typing a second time.
    if (field == nullptr || endingTyping)
        return;
    endingTyping = true;
    const auto text = field->getText().trim();
    // Untouched text would only round the value to what the readout shows.
    if (commit && text.isNotEmpty() && text != fieldOpenedWith.trim())
    {
        // The readout's own units first, then the parameter's reading, which keeps the value for
        // text that is none.
        const auto own = readoutValue(text);
        const float value = juce::jlimit(0.0f, 1.0f, own ? *own : parameter.getValueForText(text));
        if (std::isfinite(value) && value != parameter.getValue())
        {
            endGlide();
            setNormalised(value, false);
        }
    }
    field->setVisible(false);
    // The field is still inside its own callback here; it goes on the next message-loop turn.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<KnobBase>(this)]
        {
            if (auto* knob = safe.getComponent())
            {
                knob->field.reset();
                knob->endingTyping = false;
                knob->repaintWithOverhang();
            }
        });
    updateHot();
    animate();
}

void KnobBase::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Sideways scrolling turns the knob too: some systems make Shift and the wheel scroll sideways.
    const float delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (delta == 0.0f || !std::isfinite(delta))
        return;
    const float notches = wheel.isSmooth ? delta / notchDelta : (delta > 0.0f ? 1.0f : -1.0f);
    const float current = parameter.getValue();
    float target =
        juce::jlimit(0.0f, 1.0f, current + notches * (e.mods.isShiftDown() ? fineWheelStep : wheelStep));
    // A notch moves a stepped parameter ("chord") by one step at least.
    const auto& range = parameter.getNormalisableRange();
    if (!wheel.isSmooth && range.interval > 0.0f &&
        parameter.convertTo0to1(parameter.convertFrom0to1(target)) == current)
        target = parameter.convertTo0to1(parameter.convertFrom0to1(current) +
                                         (notches > 0.0f ? range.interval : -range.interval));
    endGlide();
    // Inside a drag the step joins the drag's gesture instead of nesting a second one.
    setNormalised(target, dragging);
}

void KnobBase::mouseEnter(const juce::MouseEvent&)
{
    updateHot();
    animate();
}

void KnobBase::mouseExit(const juce::MouseEvent&)
{
    updateHot();
    animate();
}

void KnobBase::timerCallback()
{
    updateHot();
    const float before = hover;
    hover = Motion::step(hover, hoverShown ? 1.0f : 0.0f, Motion::step90ms);

    if (glide.active)
    {
        glide.phase += Motion::step260ms;
        const float u = 1.0f - juce::jlimit(0.0f, 1.0f, glide.phase);
        const float value =
            glide.phase >= 1.0f ? glide.to : glide.from + (glide.to - glide.from) * (1.0f - u * u * u);
        setNormalised(value, true);
        if (glide.phase >= 1.0f)
            endGlide();
        repaintWithOverhang();
        return;
    }
    if (hover != before)
        repaintWithOverhang();
    else
        stopTimer();
}

} // namespace tessel::ui
