// quorlen-icon OUT_DIR: draws the application icon with the editor kit in its dark palette (a
// knob on a paper card under the print grain, the serif "q" of the title) and writes it as
// OUT_DIR/NxN/apps/quorlen.png for each size of the desktop's icon theme.
#include "ui/kit/Palette.h"
#include "ui/kit/Riso.h"
#include "ui/kit/Theme.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
constexpr float design = 64.0f; // the icon is drawn in a 64 x 64 space, scaled as a whole

juce::Image draw(int size, const juce::Typeface::Ptr& serif)
{
    const auto palette = tessel::ui::Palette::defaults(false);
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const float scale = (float)size / design;

    juce::Path card;
    card.addRoundedRectangle(2.0f, 2.0f, 60.0f, 60.0f, 11.0f);
    card.applyTransform(juce::AffineTransform::scale(scale));
    g.reduceClipRegion(card);
    g.setColour(palette.paper);
    g.fillPath(card);
    tessel::ui::riso::fillDots(g, image.getBounds().toFloat(), palette.dotScreen, 2.4f * scale, 0.5f * scale);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(scale));
        tessel::ui::riso::panelShadow(g, {10.0f, 10.0f, 44.0f, 44.0f}, palette.keyInk, 22.0f);
        tessel::ui::riso::knob(g, {10.0f, 10.0f, 44.0f, 44.0f}, 0.68f, palette);
        if (serif != nullptr)
        {
            // The title's misregistration: a pink print under the ink, a little off.
            const juce::Font font(juce::Font(serif).withHeight(30.0f));
            const juce::Rectangle<float> glyph(12.0f, 8.0f, 40.0f, 40.0f);
            g.setFont(font);
            g.setColour(palette.pink);
            g.drawText("q", glyph.translated(1.2f, 1.0f), juce::Justification::centred, false);
            g.setColour(palette.keyInk);
            g.drawText("q", glyph, juce::Justification::centred, false);
        }
    }
    // The grain at the screen's resolution, as the editor lays it over its page.
    g.setFillType(
        juce::FillType(tessel::ui::riso::grainTile(palette.light), juce::AffineTransform::scale(0.5f)));
    g.fillPath(card);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: quorlen-icon OUT_DIR\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto outDir =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const auto serif = tessel::ui::loadEmbeddedTypeface("TesselSerifItalic_ttf");
    for (const int size : {48, 64, 128, 256})
    {
        const auto name = juce::String(size) + "x" + juce::String(size);
        const auto file = outDir.getChildFile(name).getChildFile("apps").getChildFile("quorlen.png");
        const auto part = file.getSiblingFile("quorlen.png.part");
        bool ok = file.getParentDirectory().createDirectory().wasOk();
        if (ok)
        {
            part.deleteFile();
            juce::FileOutputStream out(part);
            juce::PNGImageFormat png;
            ok = out.openedOk() && png.writeImageToStream(draw(size, serif), out);
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
        if (!ok || !part.moveFileTo(file))
        {
            std::cerr << "quorlen-icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
