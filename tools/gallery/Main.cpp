// quorlen-gallery OUT_DIR [--scale N] [--settings FILE]: renders the editor kit's sheet in the
// dark and the light palette to OUT_DIR/gallery-dark.png and OUT_DIR/gallery-light.png.
#include "GallerySheet.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr
        << "usage: quorlen-gallery OUT_DIR [--scale N] [--settings FILE]\n"
           "  --scale N        pixels per design unit, 1 to 8 (default 2)\n"
           "  --settings FILE  family settings with palette overrides (default: none, the stock palettes)\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File outDir, settings;
    float scale = 2.0f;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String(argv[++i]).getFloatValue();
        else if (arg == "--settings" && i + 1 < argc)
            settings = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        else if (arg.startsWith("-") || outDir != juce::File())
            return usage();
        else
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile(arg);
    }
    if (outDir == juce::File() || !(scale >= 1.0f && scale <= 8.0f))
        return usage();
    if (!outDir.createDirectory())
    {
        std::cerr << "quorlen-gallery: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }
    // Without a settings file the stock palettes are shown: point at a file that does not exist.
    if (settings == juce::File())
        settings =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile("quorlen-gallery-" + juce::String::toHexString(juce::Random().nextInt64()))
                .getChildFile("family.settings");

    tessel::ui::Theme theme(settings);
    for (const bool light : {false, true})
    {
        theme.setLight(light);
        qn::gallery::GallerySheet sheet(theme);
        sheet.setBounds(0, 0, qn::gallery::GallerySheet::width, qn::gallery::GallerySheet::height);
        const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, scale);

        const auto file = outDir.getChildFile(light ? "gallery-light.png" : "gallery-dark.png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
        {
            std::cerr << "quorlen-gallery: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
