// quorlen-gallery OUT_DIR [--scale N] [--settings FILE]: renders the editor kit's sheet and the
// controls sheet in the dark and the light palette to OUT_DIR/gallery-{dark,light}.png and
// OUT_DIR/controls-{dark,light}.png.
#include "ControlSheet.h"
#include "GallerySheet.h"

#include "plugin/QuorlenProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <iostream>

namespace
{
// Snapshots the sheet at the scale into OUT_DIR/name-variant.png; false on a write error.
bool render(qn::gallery::Sheet& sheet, int height, float scale, const juce::File& outDir, const char* name,
            bool light)
{
    sheet.setBounds(0, 0, qn::gallery::Sheet::width, height);
    const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, scale);
    const auto file = outDir.getChildFile(juce::String(name) + (light ? "-light.png" : "-dark.png"));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::cerr << "quorlen-gallery: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "\n";
    return true;
}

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

    // The sheets pose animations mid-way by ticking them; a reduced-motion desktop would jump.
    ::setenv("TESSEL_REDUCE_MOTION", "0", 1);

    tessel::ui::Theme theme(settings);
    QuorlenProcessor processor; // real parameters for the controls
    for (const bool light : {false, true})
    {
        theme.setLight(light);
        qn::gallery::GallerySheet kit(theme);
        if (!render(kit, qn::gallery::GallerySheet::height, scale, outDir, "gallery", light))
            return 1;
        qn::gallery::ControlSheet controls(theme, processor);
        if (!render(controls, qn::gallery::ControlSheet::height, scale, outDir, "controls", light))
            return 1;
    }
    return 0;
}
