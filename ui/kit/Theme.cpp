/*
 * Loads the two typefaces and builds the palette from the family settings, then answers the views'
 * requests for fonts and readable inks. Both constructors end in build, which reloads the settings
 * before reading the variant and its colours. The page scale is shared state: it sets the smallest
 * font height and the contrast that legible demands.
 */
#include "ui/kit/Theme.h"

#include "ui/kit/Contrast.h"

#include <cmath>

#include "BinaryData.h"

namespace tessel::ui
{

juce::Typeface::Ptr loadEmbeddedTypeface(const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}

Theme::Theme() : family(family::FamilySettings::shared())
{
    build();
}

Theme::Theme(const juce::File& settingsFile) : family(family::FamilySettings::shared(settingsFile))
{
    build();
}

void Theme::build()
{
    sans = loadEmbeddedTypeface("TesselSans_ttf");
    serif = loadEmbeddedTypeface("TesselSerifItalic_ttf");
    family->reload();
    light = family->light();
    palette = paletteFor(light);
}

Palette Theme::paletteFor(bool isLight) const
{
    Palette p = Palette::defaults(isLight);
    const auto& store = family->properties();
    // Only tokens with a stored key replace their default. The roles are derived after the loop so
    // that they follow the overrides.
    for (int i = 0; i < tokenCount; ++i)
    {
        const auto key = colourKey(isLight, i);
        if (store.containsKey(key))
            tokenColour(p, i) = juce::Colour(parseStoredColour(store.getValue(key)));
    }
    p.deriveRoles();
    return p;
}

void Theme::setLight(bool isLight)
{
    // Changes this theme alone; the choice is not written to the settings here.
    light = isLight;
    palette = paletteFor(isLight);
}

bool Theme::resetColours()
{
    // palette is not rebuilt here, so the old colours stay in use until setLight is called.
    return family->reloadAndWrite(
        [](family::FamilySettings& s)
        {
            for (int token = 0; token < tokenCount; ++token)
                for (bool variant : {false, true})
                    s.remove(colourKey(variant, token));
        });
}

juce::Font Theme::font(float height) const
{
    // At scale 0.5 the floor is 8 / 0.5 = 16 units, so a height of 8.47 becomes 16; at scale 1 it
    // stays 8.47.
    height = juce::jmax(height, minTextPx / scale);
    if (sans == nullptr)
        return juce::Font(height);
    return juce::Font(sans).withHeight(height);
}

void Theme::setPageScale(float pixelsPerUnit)
{
    // Refusing NaN, infinities and values up to 0.05 keeps the division in font() bounded.
    scale = std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0.05f ? pixelsPerUnit : 1.0f;
}

juce::Colour Theme::legible(juce::Colour ink, juce::Colour ground) const
{
    const float needed = scale < 1.0f ? 7.0f : 4.5f;
    if (contrastRatio(ink, ground) >= needed)
        return ink;
    // Toward whichever of the strongest text, black and white stands furthest from the ground.
    auto target = palette.strongText;
    for (const auto c : {juce::Colours::black, juce::Colours::white})
        if (contrastRatio(c, ground) > contrastRatio(target, ground))
            target = c;
    // Tries mixes in steps of a tenth and takes the first that passes, so the ink moves no further
    // than needed.
    for (int step = 1; step <= 10; ++step)
    {
        const auto mixed = ink.interpolatedWith(target, (float)step / 10.0f);
        if (contrastRatio(mixed, ground) >= needed)
            return mixed;
    }
    // Even the full target fell short, so it is used anyway, with the ink's own alpha.
    return target.withAlpha(ink.getAlpha());
}

juce::Font Theme::titleFont(float height) const
{
    if (serif == nullptr)
        return juce::Font("Times New Roman", "Italic", height);
    return juce::Font(serif).withHeight(height);
}

} // namespace tessel::ui
