#include "ui/kit/Theme.h"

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
    light = isLight;
    palette = paletteFor(isLight);
}

bool Theme::resetColours()
{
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
    if (sans == nullptr)
        return juce::Font(height);
    return juce::Font(sans).withHeight(height);
}

juce::Font Theme::titleFont(float height) const
{
    if (serif == nullptr)
        return juce::Font("Times New Roman", "Italic", height);
    return juce::Font(serif).withHeight(height);
}

} // namespace tessel::ui
