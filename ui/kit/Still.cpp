/*
 * Keeps the unmoving part of a view as one cached picture at device resolution, and supplies the
 * paint for marks drawn over it. StillImage::draw folds the caller's key, the page's layers, the
 * grain choice and the device area into one key; while that holds, painting is a single copy,
 * otherwise under layer, view drawing and grain are composed again in that order. Its result tells
 * GrainedInk::begin whether marks must carry grain, and begin has to run in each paint before
 * colour or ink. Both classes place the view through viewToDevice, so the grain in the marks lines
 * up with the grain in the still.
 */
#include "ui/kit/Still.h"

#include <cmath>
#include <cstring>

namespace tessel::ui
{

namespace
{
// RGB pixels four bytes apart, as a window's back buffer lays them out.
class WindowLikePixels : public juce::ImagePixelData
{
public:
    // lineStride is taken from the base class's width, already clamped to at least 1, so a 0 by 0
    // request still gets one row of 4 bytes.
    WindowLikePixels(int w, int h)
        : ImagePixelData(juce::Image::RGB, juce::jmax(1, w), juce::jmax(1, h)), lineStride(4 * width)
    {
        pixels.allocate((size_t)lineStride * (size_t)height, true);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // With a width of 10 the lineStride is 40, so x = 2, y = 3 starts at byte 8 + 120 = 128,
        // and size is what remains of the block from there.
        const auto offset = (size_t)x * 4 + (size_t)y * (size_t)lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t)height * (size_t)lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        // Equal widths give equal strides, so the whole block can be copied at once.
        auto* copy = new WindowLikePixels(width, height);
        std::memcpy(copy->pixels, pixels, (size_t)lineStride * (size_t)height);
        return Ptr(copy);
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        // Images created through this type are ordinary software images, not instances of this
        // class.
        return std::make_unique<juce::SoftwareImageType>();
    }

private:
    juce::HeapBlock<juce::uint8> pixels;
    const int lineStride;
};

// Copies the part of `from` under `area` (device pixels) to the top left of `to`.
void copyPixels(const juce::Image& from, juce::Rectangle<int> area, juce::Image& to)
{
    // Only the overlap is copied. If area starts at x = -3, part starts at 0 and at.x is 3, so
    // columns 0 to 2 of `to` keep what they held.
    const auto part = area.getIntersection(from.getBounds());
    if (part.isEmpty())
        return;
    const juce::Image::BitmapData src(from, part.getX(), part.getY(), part.getWidth(), part.getHeight());
    const auto at = part.getPosition() - area.getPosition();
    juce::Image::BitmapData dst(to, at.x, at.y, part.getWidth(), part.getHeight(),
                                juce::Image::BitmapData::writeOnly);
    // Rows may be copied as raw bytes only when both stride and format agree; otherwise each pixel
    // is converted through its colour.
    if (src.pixelStride == dst.pixelStride && src.pixelFormat == dst.pixelFormat)
    {
        for (int y = 0; y < part.getHeight(); ++y)
            std::memcpy(dst.getLinePointer(y), src.getLinePointer(y),
                        (size_t)(part.getWidth() * src.pixelStride));
        return;
    }
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            dst.setPixelColour(x, y, src.getPixelColour(x, y));
}

juce::AffineTransform viewToDevice(PageLayers& page, const juce::Component& view, float scale)
{
    // Only the view's origin is mapped to the page, so this holds for a view that is merely
    // shifted there, not scaled or rotated against it.
    const auto at = page.pageComponent().getLocalPoint(&view, juce::Point<int>()).toFloat();
    return juce::AffineTransform::translation(at).followedBy(page.deviceTransform(scale));
}
} // namespace

juce::Image opaqueImage(int width, int height)
{
    return juce::Image(new WindowLikePixels(width, height));
}

PageLayers* pageOf(const juce::Component& view)
{
    return view.findParentComponentOfClass<PageLayers>();
}

bool StillImage::draw(juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area, juce::uint64 key,
                      const Render& render)
{
    area = area.getIntersection(view.getLocalBounds());
    if (area.isEmpty())
        return false;
    auto* page = pageOf(view);
    // Without a page there is nothing to cache from: render runs on every call, clipped to area,
    // and the false result leaves the grain out of the marks.
    if (page == nullptr)
    {
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(area);
        render(g);
        return false;
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto toDevice = viewToDevice(*page, view, scale);
    // From page coordinates, as the page computes the area it leaves out.
    const auto exact =
        page->pageComponent().getLocalArea(&view, area).toFloat().transformedBy(page->deviceTransform(scale));
    // Rounded outwards so partly touched pixels belong to the still: an exact span of 10.4 to 30.2
    // becomes 10 to 31, 21 pixels wide.
    const auto outer = exact.getSmallestIntegerContainer();
    const bool grained = page->grainsItself(view, area);

    key = mix(mix(key, page->layersKey()), grained ? 1u : 0u);
    key = mix(mix(key, (juce::uint64)(juce::uint32)outer.getX() << 32 | (juce::uint32)outer.getY()),
              (juce::uint64)(juce::uint32)outer.getWidth() << 32 | (juce::uint32)outer.getHeight());
    // reset() drops the image but leaves current alone, so an unchanged key is not enough to skip
    // composing.
    if (!image.isValid() || key != current)
    {
        // A buffer of the right size is used again, since the opaque under layer is copied over
        // the old picture.
        if (image.getWidth() != outer.getWidth() || image.getHeight() != outer.getHeight())
            image = opaqueImage(outer.getWidth(), outer.getHeight());
        copyPixels(page->underLayer(scale), outer, image);
        {
            juce::Graphics lg(image);
            // Shifts device pixel outer.getPosition() to the image's (0, 0). The transform comes
            // before the clip because area is in view coordinates.
            lg.addTransform(toDevice.translated((float)-outer.getX(), (float)-outer.getY()));
            lg.reduceClipRegion(area);
            render(lg);
        }
        if (grained)
        {
            juce::Graphics lg(image);
            // The grain layer covers the whole page, so it is drawn at a negative offset to bring
            // the part over this view to the image's corner. It goes last, over the view's
            // drawing.
            lg.drawImageAt(page->grainLayer(scale), -outer.getX(), -outer.getY());
        }
        current = key;
        origin = outer.getPosition();
        ++count;
    }

    // Lands at unit scale on whole pixels: the renderer's plain copy.
    juce::Graphics::ScopedSaveState save(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setOpacity(1.0f);
    // g already maps view to device, so the inverse cancels that and leaves only the shift to
    // origin.
    g.drawImageTransformed(
        image, juce::AffineTransform::translation(origin.toFloat()).followedBy(toDevice.inverted()));
    ++LayerStats::draws;
    return grained;
}

void StillImage::drawAsLayer(juce::Graphics& g, int width, int height, const Render& render)
{
    if (width <= 0 || height <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A width of 33 at scale 1.25 is 41.25 pixels and becomes 41. The content is then drawn at
    // 41/33 and placed at 33/41, so layer pixels match device pixels one to one.
    const int pw = juce::jmax(1, juce::roundToInt((float)width * scale));
    const int ph = juce::jmax(1, juce::roundToInt((float)height * scale));
    juce::Image layer(juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
    {
        juce::Graphics lg(layer);
        lg.addTransform(juce::AffineTransform::scale((float)pw / (float)width, (float)ph / (float)height));
        render(lg);
    }
    juce::Graphics::ScopedSaveState save(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(layer,
                           juce::AffineTransform::scale((float)width / (float)pw, (float)height / (float)ph));
}

void GrainedInk::begin(juce::Graphics& g, juce::Component& view, bool grained)
{
    owner = &view;
    page = pageOf(view);
    // True only with a page, so code guarded by withGrain can use page without a null check.
    withGrain = grained && page != nullptr;
    scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    width = juce::jmax(1, juce::roundToInt((float)view.getWidth() * scale));
    height = juce::jmax(1, juce::roundToInt((float)view.getHeight() * scale));
    // Pixel for pixel from the rounded device position of the view's origin (rounded as the
    // renderer rounds a copy, in 1/256 px), so nothing is resampled and the grain under each pixel
    // is the page's grain there.
    toView = juce::AffineTransform::scale((float)view.getWidth() / (float)width,
                                          (float)view.getHeight() / (float)height);
    origin = {};
    if (page != nullptr)
    {
        const auto at = viewToDevice(*page, view, scale);
        // Adding 128, half of 256, before the shift rounds to the nearest pixel: 10.4 gives 2662 +
        // 128 = 2790 and so 10, while 10.5 gives 2816 and so 11.
        origin = {((int)(at.getTranslationX() * 256.0f) + 128) >> 8,
                  ((int)(at.getTranslationY() * 256.0f) + 128) >> 8};
        toView = juce::AffineTransform::translation(origin.toFloat()).followedBy(at.inverted());
    }
    // Marks land on the nearest whole pixel rather than being resampled.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    // Size, position and the layers' key go into every image key, so a view that moves gets new
    // images with the grain of its new place.
    placement = StillImage::mix(
        StillImage::mix(StillImage::seed, (juce::uint64)(juce::uint32)width << 32 | (juce::uint32)height),
        (juce::uint64)(juce::uint32)origin.x << 32 | (juce::uint32)origin.y);
    placement = StillImage::mix(placement, withGrain ? page->layersKey() : 0u);
}

// Returns a reference into images, which the next call may invalidate by adding or erasing an
// entry, so callers use it at once. The key holds maskId but not the mask's pixels: a new mask
// under an old id needs clear() first.
const juce::Image& GrainedInk::image(const juce::Image* mask, int maskId, juce::Colour opaque)
{
    // Solid colours pass -1 and masks 0 or more, so after adding 1 the value 0 stands for "no
    // mask" and differs from mask 0.
    const auto key =
        StillImage::mix(StillImage::mix(placement, opaque.getARGB()), (juce::uint64)(maskId + 1));
    for (const auto& e : images)
        if (e.key == key)
            return e.image;
    if (images.size() >= 24)
        images.erase(images.begin()); // sizes, palettes or the page changed a few times

    juce::Image out(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (mask != nullptr)
    {
        juce::Graphics g(out);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setColour(juce::Colours::white);
        // The last argument fills the mask's alpha with the white brush, so only its alpha
        // matters, not its colours.
        g.drawImage(*mask, 0, 0, width, height, 0, 0, mask->getWidth(), mask->getHeight(), true);
    }
    const juce::Image* grain = withGrain ? &page->grainLayer(scale) : nullptr;
    std::unique_ptr<juce::Image::BitmapData> grainBits;
    if (grain != nullptr)
        grainBits = std::make_unique<juce::Image::BitmapData>(*grain, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData bits(out, juce::Image::BitmapData::readWrite);
    const juce::uint32 r = opaque.getRed(), gr = opaque.getGreen(), b = opaque.getBlue();
    for (int y = 0; y < height; ++y)
    {
        auto* px = reinterpret_cast<juce::PixelARGB*>(bits.getLinePointer(y));
        // Grain layer pixels are page device pixels, so origin indexes them directly. Pixels
        // beyond the layer's edges keep the plain colour.
        const int gy = origin.y + y;
        const bool grainRow = grainBits != nullptr && gy >= 0 && gy < grainBits->height;
        for (int x = 0; x < width; ++x)
        {
            // The colour with the grain over it (opaque), then scaled by the mask (premultiplied).
            juce::uint32 cr = r, cg = gr, cb = b;
            const int gx = origin.x + x;
            if (grainRow && gx >= 0 && gx < grainBits->width)
            {
                const auto gp = *reinterpret_cast<const juce::PixelARGB*>(grainBits->getPixelPointer(gx, gy));
                // The grain is premultiplied, so its channels are added unscaled; 127 rounds the
                // division. With grain alpha 51 and red 0, a red of 200 becomes (200 * 204 + 127)
                // / 255 = 160, and a mask alpha of 128 then stores 80.
                const juce::uint32 keep = 255u - gp.getAlpha();
                cr = gp.getRed() + (cr * keep + 127u) / 255u;
                cg = gp.getGreen() + (cg * keep + 127u) / 255u;
                cb = gp.getBlue() + (cb * keep + 127u) / 255u;
            }
            const juce::uint32 a = mask != nullptr ? px[x].getAlpha() : 255u;
            px[x].setARGB((juce::uint8)a, (juce::uint8)((cr * a + 127u) / 255u),
                          (juce::uint8)((cg * a + 127u) / 255u), (juce::uint8)((cb * a + 127u) / 255u));
        }
    }
    images.push_back({key, std::move(out)});
    return images.back().image;
}

void GrainedInk::colour(juce::Graphics& g, juce::Colour c)
{
    if (!withGrain)
    {
        g.setColour(c);
        return;
    }
    // The image is made from the opaque colour and the alpha applied as opacity, so a fading mark
    // reuses one cached image. The opacity must follow the fill, which would otherwise replace it.
    g.setFillType(juce::FillType(image(nullptr, -1, c.withAlpha((juce::uint8)255)), toView));
    g.setOpacity(c.getFloatAlpha());
}

void GrainedInk::ink(juce::Graphics& g, const juce::Image& mask, int maskId, juce::Colour c)
{
    // Masks take this path even without grain; image() then leaves the colour plain. Negative ids
    // are raised to 0 to stay clear of the solid colours' -1.
    g.setFillType(juce::FillType(image(&mask, juce::jmax(0, maskId), c.withAlpha((juce::uint8)255)), toView));
    g.setOpacity(c.getFloatAlpha());
}

} // namespace tessel::ui
