#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tessel::ui
{

// An opaque RGB image with four bytes a pixel: a page layer copies into a still row by row, and a
// still lands in a window's back buffer (RGB or ARGB, four bytes a pixel) as a plain copy of each
// pixel, without blending.
juce::Image opaqueImage(int width, int height);

// How often pictures were copied from cached layers, for the benchmarks.
struct LayerStats
{
    static inline int draws = 0;
};

// The page a view sits on, as device-resolution layers: what lies under every view (paper, dot
// screen, shadows, cards) and the print grain laid over everything. A view that repaints often
// composes its own still picture from these, so each of its pixels is one copy plus what moves.
class PageLayers
{
public:
    virtual ~PageLayers() = default;

    virtual juce::Component& pageComponent() = 0;
    // Page coordinates to device pixels at the scale the page is painted at.
    virtual juce::AffineTransform deviceTransform(float physicalScale) const = 0;
    // The layers at that transform, each covering the whole page. under is opaque.
    virtual const juce::Image& underLayer(float physicalScale) = 0;
    virtual const juce::Image& grainLayer(float physicalScale) = 0;
    // Changes whenever the pixels of either layer change.
    virtual juce::uint64 layersKey() const = 0;
    // Whether the view may carry the grain over its area itself: it is shown at full opacity
    // and nothing is painted over that part of it (or beside it, in a pixel it shares), so the
    // page leaves the area out, to the whole device pixels it touches.
    virtual bool grainsItself(const juce::Component& view, juce::Rectangle<int> area) const = 0;
};

// A view with an area whose grain it draws itself (asked for by the page's grain pass).
class SelfGrained
{
public:
    virtual ~SelfGrained() = default;
    // In the view's coordinates; empty when the view has no such area now.
    virtual juce::Rectangle<int> selfGrainedArea() const = 0;
};

// A view's still picture: the page under an area of the view, the view's own still drawing and
// the grain, composed once at whole device pixels and then only copied. It is composed again when
// the caller's key, the page's layers, the scale or the view's place on the page change. Outside
// a page (no PageLayers ancestor, or covered, or faded) it draws directly each time.
class StillImage
{
public:
    using Render = std::function<void(juce::Graphics&)>;

    // Draws the still of area (view coordinates); render paints the view's still part in view
    // coordinates. Returns true when the grain over the area is the still's (then marks drawn
    // over it carry their own grain, see GrainedInk).
    bool draw(juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area, juce::uint64 key,
              const Render& render);

    // Draws a still part of a view of the given size the way a cached layer of it lands: rendered
    // at the nearest whole number of device pixels and placed on the nearest device pixel (so
    // the part looks as it always has), into g in the view's coordinates.
    static void drawAsLayer(juce::Graphics& g, int width, int height, const Render& render);

    int renders() const { return count; }
    void reset() { image = {}; }

    // Folds a value into a key (FNV-1a step).
    static juce::uint64 mix(juce::uint64 key, juce::uint64 value) { return (key ^ value) * 0x100000001b3ull; }
    static constexpr juce::uint64 seed = 0xcbf29ce484222325ull;

private:
    juce::Image image;
    juce::uint64 current = 0;
    juce::Point<int> origin; // device pixel of the image's top left
    int count = 0;
};

// Paint for what moves over a still: solid colours, and colours printed through an alpha mask,
// with the page's grain already laid over them. Marks painted with it onto a still that carries
// the grain show exactly what painting them under the page's grain shows (a mark of alpha a over
// the still S' = G over S gives a (G over c) + (1 - a) S' = G over (a c + (1 - a) S)), in one
// blend per pixel. Without the grain (a view the page grains) they are the plain colours.
class GrainedInk
{
public:
    // At the start of each paint: where the view lands in device pixels, and whether its marks
    // carry the grain (what StillImage::draw returned).
    void begin(juce::Graphics& g, juce::Component& view, bool grained);
    // Sets the fill to the colour; its alpha becomes the opacity.
    void colour(juce::Graphics& g, juce::Colour c);
    // Sets the fill to the colour through the mask (any size; it is resampled to the view's device
    // size once). maskId names the mask within the view's own set; its alpha becomes the opacity.
    void ink(juce::Graphics& g, const juce::Image& mask, int maskId, juce::Colour c);
    // Forgets every image (new masks).
    void clear() { images.clear(); }

private:
    struct Entry
    {
        juce::uint64 key = 0;
        juce::Image image;
    };
    const juce::Image& image(const juce::Image* mask, int maskId, juce::Colour opaque);

    std::vector<Entry> images;
    PageLayers* page = nullptr;
    juce::Component* owner = nullptr;
    bool withGrain = false;
    float scale = 1.0f;
    int width = 1, height = 1;    // device pixels the view covers
    juce::Point<int> origin;      // the device pixel its top left lands on
    juce::AffineTransform toView; // image pixels to view coordinates
    juce::uint64 placement = 0;
};

// The page layers an ancestor of the view offers, or nullptr.
PageLayers* pageOf(const juce::Component& view);

} // namespace tessel::ui
