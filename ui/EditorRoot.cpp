#include "ui/EditorRoot.h"

#include "ui/kit/Panel.h"
#include "ui/kit/Riso.h"

namespace qn::ui
{

namespace riso = tessel::ui::riso;

namespace
{
void collectShadows(juce::Component& root, juce::Component& parent, std::vector<juce::Rectangle<int>>& bounds,
                    std::vector<juce::uint32>& colours)
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible())
            continue;
        if (auto* panel = dynamic_cast<tessel::ui::Panel*>(child))
        {
            bounds.push_back(root.getLocalArea(&parent, panel->getBounds()));
            colours.push_back(panel->shadowColour().getARGB());
        }
        collectShadows(root, *child, bounds, colours);
    }
}
} // namespace

EditorRoot::EditorRoot(tessel::ui::Theme& t) : theme(t)
{
    setOpaque(true);
}

EditorRoot::Key EditorRoot::paperKey(int w, int h) const
{
    Key key;
    key.width = w;
    key.height = h;
    key.light = theme.palette.light;
    key.colours = {theme.palette.paper.getARGB(), theme.palette.dotScreen.getARGB()};
    collectShadows(const_cast<EditorRoot&>(*this), const_cast<EditorRoot&>(*this), key.shadows, key.colours);
    return key;
}

void EditorRoot::draw(juce::Graphics& g, Layer& layer, Key key, bool isPaper)
{
    if (!(layer.key == key) || !layer.image.isValid())
    {
        layer.image = juce::Image(juce::Image::ARGB, key.width, key.height, true, juce::SoftwareImageType());
        juce::Graphics lg(layer.image);
        lg.addTransform(juce::AffineTransform::scale((float)key.width / (float)getWidth(),
                                                     (float)key.height / (float)getHeight()));
        if (isPaper)
            riso::pageBackground(lg, *this, theme.palette);
        else
            riso::pageGrain(lg, *this, theme.palette);
        layer.key = std::move(key);
        ++layer.renders;
    }
    // Undoes the context's scale, so the copy lands pixel for pixel (the renderer's plain blit).
    g.drawImageTransformed(layer.image, juce::AffineTransform::scale((float)getWidth() / (float)layer.key.width,
                                                                     (float)getHeight() / (float)layer.key.height));
}

void EditorRoot::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax(1, juce::roundToInt((float)getWidth() * scale));
    const int h = juce::jmax(1, juce::roundToInt((float)getHeight() * scale));
    draw(g, paper, paperKey(w, h), true);
}

void EditorRoot::paintOverChildren(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    Key key;
    key.width = juce::jmax(1, juce::roundToInt((float)getWidth() * scale));
    key.height = juce::jmax(1, juce::roundToInt((float)getHeight() * scale));
    key.light = theme.palette.light;
    draw(g, grain, std::move(key), false);
}

} // namespace qn::ui
