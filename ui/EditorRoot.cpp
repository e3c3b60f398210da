#include "ui/EditorRoot.h"

#include "ui/CachedPanel.h"
#include "ui/LinksOverlay.h"
#include "ui/kit/Riso.h"

#include <cmath>
#include <cstring>

namespace qn::ui
{

namespace riso = tessel::ui::riso;
using tessel::ui::StillImage;

namespace
{
juce::uint64 bitsOf(float f)
{
    juce::uint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

juce::uint64 mixRect(juce::uint64 key, juce::Rectangle<int> r)
{
    key = StillImage::mix(key, (juce::uint64)(juce::uint32)r.getX() << 32 | (juce::uint32)r.getY());
    return StillImage::mix(key, (juce::uint64)(juce::uint32)r.getWidth() << 32 | (juce::uint32)r.getHeight());
}

} // namespace

EditorRoot::EditorRoot(tessel::ui::Theme& t) : theme(t)
{
    setOpaque(true);
}

void EditorRoot::childrenChanged()
{
    // The editor lays every card directly on the page, so the page's own children are where the
    // shadows and cards come from; looking for them on every frame would cost more than the frame.
    paperParts.clear();
    for (auto* child : getChildren())
        if (dynamic_cast<tessel::ui::Panel*>(child) != nullptr ||
            dynamic_cast<LinksOverlay*>(child) != nullptr)
            paperParts.emplace_back(child);
}

juce::uint64 EditorRoot::paperKey() const
{
    const auto& p = theme.palette;
    auto key = StillImage::mix(StillImage::seed, p.light ? 1u : 0u);
    for (const auto& c : {p.paper, p.dotScreen, p.label, p.panel, p.keyInk, p.text})
        key = StillImage::mix(key, c.getARGB());
    for (const auto& part : paperParts)
    {
        auto* c = part.getComponent();
        if (c == nullptr || !c->isVisible())
            continue;
        key = mixRect(key, c->getBounds());
        if (auto* panel = dynamic_cast<const tessel::ui::Panel*>(c))
            key = StillImage::mix(StillImage::mix(key, panel->shadowColour().getARGB()),
                                  (juce::uint64)panel->getTitle().hashCode64());
    }
    return key;
}

juce::uint64 EditorRoot::grainKey() const
{
    return StillImage::mix(StillImage::seed ^ 0x9e3779b97f4a7c15ull, theme.palette.light ? 1u : 0u);
}

juce::uint64 EditorRoot::layersKey() const
{
    return StillImage::mix(paperKey(), grainKey());
}

juce::AffineTransform EditorRoot::deviceTransform(float physicalScale) const
{
    // The page's own scale, times whatever the display adds (1 on a plain screen).
    const auto t = getTransform();
    const float own = std::sqrt(std::abs(t.getDeterminant()));
    const float display = own > 0.0f ? physicalScale / own : 1.0f;
    return std::abs(display - 1.0f) < 1.0e-3f ? t : t.scaled(display);
}

void EditorRoot::paintUnder(juce::Graphics& g)
{
    riso::pageBackground(g, *this, theme.palette);
    // The cards lie directly on the paper (nothing comes between), so they are part of it, and
    // so are the dashes between the knobs on them.
    for (auto* child : getChildren())
        if (auto* card = dynamic_cast<CachedPanel*>(child); card != nullptr && card->isVisible())
        {
            juce::Graphics::ScopedSaveState save(g);
            g.addTransform(juce::AffineTransform::translation(card->getPosition().toFloat()));
            StillImage::drawAsLayer(g, card->getWidth(), card->getHeight(),
                                    [card](juce::Graphics& lg) { card->paintCard(lg); });
        }
    for (auto* child : getChildren())
        if (auto* links = dynamic_cast<LinksOverlay*>(child); links != nullptr && links->isVisible())
        {
            juce::Graphics::ScopedSaveState save(g);
            g.addTransform(juce::AffineTransform::translation(links->getPosition().toFloat()));
            g.reduceClipRegion(links->getLocalBounds());
            links->paintDashes(g);
        }
}

const juce::Image& EditorRoot::underLayer(float physicalScale)
{
    const auto t = deviceTransform(physicalScale);
    const auto size = getLocalBounds().toFloat().transformedBy(t).getSmallestIntegerContainer();
    const auto key = mixRect(StillImage::mix(paperKey(), bitsOf(t.mat00)), size);
    if (!paper.image.isValid() || key != paper.key)
    {
        paper.image = tessel::ui::opaqueImage(size.getWidth(), size.getHeight());
        juce::Graphics lg(paper.image);
        lg.addTransform(t);
        paintUnder(lg);
        paper.key = key;
        ++paper.renders;
    }
    return paper.image;
}

const juce::Image& EditorRoot::grainLayer(float physicalScale)
{
    const auto t = deviceTransform(physicalScale);
    const auto size = getLocalBounds().toFloat().transformedBy(t).getSmallestIntegerContainer();
    const auto key = mixRect(StillImage::mix(grainKey(), bitsOf(t.mat00)), size);
    if (!grain.image.isValid() || key != grain.key)
    {
        grain.image = juce::Image(juce::Image::ARGB, size.getWidth(), size.getHeight(), true,
                                  juce::SoftwareImageType());
        juce::Graphics lg(grain.image);
        lg.addTransform(t);
        riso::pageGrain(lg, *this, theme.palette);
        grain.key = key;
        ++grain.renders;
    }
    return grain.image;
}

void EditorRoot::blit(juce::Graphics& g, const juce::Image& layer, float physicalScale,
                      const std::vector<juce::Rectangle<int>>& leaveOut)
{
    // Drawn in units of half a device pixel: whole device pixels are then exact whatever the
    // rounding of the page's scale (an edge at n - 0.5 units rounds to n), so the areas left out
    // are exactly the pixels the views' own stills cover.
    const auto toDevice = deviceTransform(physicalScale);
    juce::Graphics::ScopedSaveState save(g);
    g.addTransform(juce::AffineTransform::scale(0.5f).followedBy(toDevice.inverted()));
    const auto halves = [](juce::Rectangle<int> r, int grow)
    {
        return juce::Rectangle<int>(2 * r.getX() - grow, 2 * r.getY() - grow, 2 * r.getWidth() + 2 * grow,
                                    2 * r.getHeight() + 2 * grow);
    };
    for (const auto& r : leaveOut)
        g.excludeClipRegion(halves(r, 1));
    if (g.isClipEmpty())
        return;
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);

    // At unit scale on whole pixels: the renderer's plain copy. In tiles, and only those the
    // region touches: the renderer clips a copy by cutting the whole region out of the copied
    // area, and a frame's region (a picture, knob faces, dots) is a few pieces spread over the page.
    constexpr int tile = 64;
    const auto b = g.getClipBounds();
    const auto area =
        juce::Rectangle<int>(b.getX() / 2, b.getY() / 2, b.getWidth() / 2 + 2, b.getHeight() / 2 + 2)
            .getIntersection(layer.getBounds());
    for (int y = area.getY() / tile * tile; y < area.getBottom(); y += tile)
        for (int x = area.getX() / tile * tile; x < area.getRight(); x += tile)
        {
            const auto part = juce::Rectangle<int>(x, y, tile, tile).getIntersection(layer.getBounds());
            if (part.isEmpty())
                continue;
            juce::Graphics::ScopedSaveState inTile(g);
            if (!g.reduceClipRegion(halves(part, -1).expanded(1)) || g.isClipEmpty())
                continue;
            g.drawImageTransformed(
                layer.getClippedImage(part),
                juce::AffineTransform::translation(part.getPosition().toFloat()).scaled(2.0f));
            ++tessel::ui::LayerStats::draws;
        }
}

void EditorRoot::collectSelfGrained(const juce::Component& parent, juce::Rectangle<int> clip,
                                    const juce::AffineTransform& toDevice,
                                    std::vector<juce::Rectangle<int>>& out) const
{
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible())
            continue;
        const auto bounds = getLocalArea(&parent, child->getBounds());
        if (!bounds.intersects(clip))
            continue;
        if (auto* own = dynamic_cast<const tessel::ui::SelfGrained*>(child))
        {
            const auto area = own->selfGrainedArea();
            const auto onPage = getLocalArea(child, area);
            if (!area.isEmpty() && onPage.intersects(clip) && grainsItself(*child, area))
                out.push_back(onPage.toFloat().transformedBy(toDevice).getSmallestIntegerContainer());
        }
        collectSelfGrained(*child, clip, toDevice, out);
    }
}

std::vector<juce::Rectangle<int>> EditorRoot::selfGrained(juce::Graphics& g, float physicalScale) const
{
    std::vector<juce::Rectangle<int>> out;
    collectSelfGrained(*this, g.getClipBounds(), deviceTransform(physicalScale), out);
    return out;
}

void EditorRoot::paint(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    blit(g, underLayer(scale), scale, selfGrained(g, scale));
}

bool EditorRoot::grainsItself(const juce::Component& view, juce::Rectangle<int> area) const
{
    // Nothing of the view's own is drawn over the area...
    for (auto* child : view.getChildren())
        if (child->isVisible() && child->getBounds().intersects(area))
            return false;
    // ...it is shown at full opacity, and nothing later in the page covers any of it.
    const auto onPage = getLocalArea(&view, area);
    for (const juce::Component* c = &view; c != this; c = c->getParentComponent())
    {
        auto* parent = c->getParentComponent();
        if (parent == nullptr || !c->isVisible() || c->getAlpha() < 1.0f || c->isTransformed())
            return false;
        for (int i = parent->getIndexOfChildComponent(c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            auto* later = parent->getChildComponent(i);
            if (later->isVisible() && getLocalArea(parent, later->getBounds()).intersects(onPage.expanded(1)))
                return false;
        }
    }
    return true;
}

void EditorRoot::paintOverChildren(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    blit(g, grainLayer(scale), scale, selfGrained(g, scale));
}

} // namespace qn::ui
