#include "ui/PixelLayer.h"

namespace qn::ui
{

void PixelLayer::draw(juce::Graphics& g, const juce::Component& owner, juce::uint64 key, const Render& render)
{
    const int w = owner.getWidth(), h = owner.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::jmax(1, juce::roundToInt((float)w * scale));
    const int ph = juce::jmax(1, juce::roundToInt((float)h * scale));
    key = mix(mix(key, (juce::uint64)pw), (juce::uint64)ph);
    if (!image.isValid() || key != current)
    {
        image = juce::Image(juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
        juce::Graphics lg(image);
        lg.addTransform(juce::AffineTransform::scale((float)pw / (float)w, (float)ph / (float)h));
        render(lg);
        current = key;
        ++count;
    }
    // Undoes the context's scale, so the copy lands pixel for pixel: the renderer's plain blit, at
    // the nearest whole pixel when the view sits between two (it was rendered at its own origin).
    juce::Graphics::ScopedSaveState save(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(image, juce::AffineTransform::scale((float)w / (float)pw, (float)h / (float)ph));
}

} // namespace qn::ui
