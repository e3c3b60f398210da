/*
 * Draws the two halves of a switch and reports a press on the unlit half, leaving its own state to
 * the owner.
 */
#include "ui/kit/PolaritySwitch.h"

#include "ui/kit/SegView.h"

namespace tessel::ui
{

PolaritySwitch::PolaritySwitch(Theme& t) : theme(t)
{
    setWantsKeyboardFocus(false);
}

void PolaritySwitch::paint(juce::Graphics& g)
{
    const auto& p = theme.palette;
    const auto area = getLocalBounds().toFloat();
    const float half = area.getWidth() * 0.5f;
    SegView::paintTrack(g, area, p);
    SegView::paintFace(g, area, half, uni ? 0.0f : 1.0f, p);

    g.setFont(theme.font(typeSize::small));
    const auto lit = theme.legible(p.onAccent, p.teal), unlit = theme.legible(p.segmentText, p.controlFill);
    g.setColour(uni ? lit : unlit);
    g.drawText("uni", area.withWidth(half), juce::Justification::centred, false);
    g.setColour(uni ? unlit : lit);
    g.drawText("bi", area.withTrimmedLeft(half), juce::Justification::centred, false);
}

void PolaritySwitch::mouseDown(const juce::MouseEvent& e)
{
    // Splits at the same middle as paint(): at 40 px wide, 19.9 is "uni" and 20 is "bi".
    const bool side = e.position.x < (float)getWidth() * 0.5f;
    // uni stays unchanged here, so the picture moves only once the owner has set it.
    if (side != uni && onChange)
        onChange(side);
}

} // namespace tessel::ui
