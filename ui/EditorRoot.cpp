#include "ui/EditorRoot.h"

#include "ui/kit/Panel.h"
#include "ui/kit/Riso.h"

namespace qn::ui
{

namespace riso = tessel::ui::riso;

namespace
{
juce::uint64 mixShadows(juce::uint64 key, const juce::Component& root, const juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible())
            continue;
        if (auto* panel = dynamic_cast<const tessel::ui::Panel*>(child))
        {
            const auto r = root.getLocalArea(&parent, panel->getBounds());
            key = PixelLayer::mix(key, (juce::uint64)(juce::uint32)r.getX() << 32 | (juce::uint32)r.getY());
            key = PixelLayer::mix(key, (juce::uint64)(juce::uint32)r.getWidth() << 32 |
                                           (juce::uint32)r.getHeight());
            key = PixelLayer::mix(key, panel->shadowColour().getARGB());
        }
        key = mixShadows(key, root, *child);
    }
    return key;
}
} // namespace

EditorRoot::EditorRoot(tessel::ui::Theme& t) : theme(t)
{
    setOpaque(true);
}

juce::uint64 EditorRoot::paperKey() const
{
    auto key = PixelLayer::mix(PixelLayer::seed, theme.palette.light ? 1u : 0u);
    key = PixelLayer::mix(key, theme.palette.paper.getARGB());
    key = PixelLayer::mix(key, theme.palette.dotScreen.getARGB());
    return mixShadows(key, *this, *this);
}

void EditorRoot::paint(juce::Graphics& g)
{
    paper.draw(g, *this, paperKey(),
               [this](juce::Graphics& lg) { riso::pageBackground(lg, *this, theme.palette); });
}

void EditorRoot::paintOverChildren(juce::Graphics& g)
{
    const auto key = PixelLayer::mix(PixelLayer::seed, theme.palette.light ? 1u : 0u);
    grain.draw(g, *this, key, [this](juce::Graphics& lg) { riso::pageGrain(lg, *this, theme.palette); });
}

} // namespace qn::ui
