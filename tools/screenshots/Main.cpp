// quorlen-screenshots OUT_DIR: plays the built-in source through the plug-in and renders the whole
// editor to PNG files: both palettes; grains sounding, delay taps, frozen, a knob hovered and an LFO
// in assign mode at 784 px, and the grain scene at 560 and 1400 px; then the patch menu, the
// save dialog asking for a name and asking to replace, the palette editor and the update notice.
#include "EditorSession.h"
#include "MenuPicture.h"
#include "plugin/ParameterIds.h"
#include "ui/ViewIds.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: quorlen-screenshots OUT_DIR\n";
    return 2;
}

// Writes to a ".part" file beside the target and renames it at the end, so a failed write leaves
// an earlier picture of that name untouched.
bool writePng(const juce::Image& image, const juce::File& file)
{
    const auto temp = file.getSiblingFile(file.getFileName() + ".part");
    {
        // The inner scope closes and flushes the stream before the file is moved.
        juce::FileOutputStream out(temp);
        juce::PNGImageFormat png;
        // The stream opens an existing file at its end, so it is rewound and truncated to drop
        // what an interrupted run left there.
        if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk() ||
            !png.writeImageToStream(image, out))
            return false;
    }
    return temp.moveFileTo(file);
}

// One picture subject: setUp brings a fresh session to the wanted state, then the same state is
// rendered at each size. The name becomes part of the file name.
struct Scene
{
    const char* name;
    std::function<void(qn::screenshots::EditorSession&)> setUp;
    std::vector<int> sizes;
};
} // namespace

// Renders each scene in both palettes: 13 scenes with 17 sizes between them give 34 pictures.
// Returns 2 for wrong arguments and 1 when the folder or a picture could not be written. One
// failed picture does not stop the others.
int main(int argc, char** argv)
{
    // A leading dash is taken for an option, so "-h" prints the usage instead of creating a folder
    // of that name.
    if (argc != 2 || juce::String(argv[1]).startsWith("-"))
        return usage();
    // A relative path is resolved against the working directory; an absolute one is used as given.
    const auto outDir =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    // Stock palettes and no user patches: the pictures show what a fresh installation shows.
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("quorlen-screenshots-" + juce::String::toHexString(juce::Random().nextInt64()));
    home.createDirectory();
    // Must come before JUCE starts and before the first session, so that anything looking up the
    // home folder finds the private one. The random suffix keeps runs at the same time apart.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        // Lives in its own block so that the sessions and then JUCE are gone before the home
        // folder is deleted.
        juce::ScopedJuceInitialiser_GUI juceInit;
        if (!outDir.createDirectory())
        {
            std::cerr << "quorlen-screenshots: cannot create " << outDir.getFullPathName() << "\n";
            // This return skips the cleanup at the end of main, so the folder is removed here.
            home.deleteRecursively();
            return 1;
        }

        using Session = qn::screenshots::EditorSession;
        // Order inside a setUp matters: the editor is only ticked during play, so changes that
        // need frames to show are followed by another play.
        const std::vector<Scene> scenes = {
            {"grains",
             [](Session& s)
             {
                 s.set(qn::ids::sync, 0.0f); // free running: a steady cloud of grains
                 s.set(qn::ids::density, 70.0f);
                 s.play(6.0);
             },
             {420, 560, 784, 1400}},
            {"lfo3",
             [](Session& s)
             {
                 // Both boxes on page b, LFO 3 moving two knobs.
                 for (auto& page : s.processor().lfoPages)
                     page.store(1);
                 // The pages were stored in the processor directly, so the editor is told to show
                 // them.
                 s.editor().showPages();
                 s.set(qn::ids::lfo(3, qn::ids::LfoPart::rate), 0.35f);
                 s.set(qn::ids::lfo(3, qn::ids::LfoPart::depth), 0.6f);
                 // Each pair is a knob's parameter id and the number of the LFO that moves it.
                 s.processor().lfoBank.assignmentsFromString("feedback:3 reverb:3");
                 s.play(2.3);
             },
             {420, 784}},
            {"tooltip",
             [](Session& s)
             {
                 s.play(2.0);
                 const auto id = qn::ui::viewIds::box(1, qn::ui::viewIds::BoxPart::polarity);
                 s.showTooltip(id);
             },
             {420}},
            {"delay",
             [](Session& s)
             {
                 s.set(qn::ids::mode, 1.0f);
                 s.set(qn::ids::density, 30.0f);
                 s.set(qn::ids::feedback, 40.0f);
                 s.play(4.0);
             },
             {784}},
            {"frozen",
             [](Session& s)
             {
                 s.play(3.0);
                 // Freezing comes after three seconds of playing, so the buffer already holds
                 // sound; the second play then shows it frozen.
                 s.set(qn::ids::freeze, 1.0f);
                 s.play(1.5);
             },
             {784}},
            {"hover",
             [](Session& s)
             {
                 s.play(3.0);
                 // There is no real pointer, so the visualiser is told of the hover directly. The
                 // 0.3 s after it are 29 blocks, about 309 ms, which gives it several frames to
                 // respond.
                 s.editor().visualiser().knobHover(qn::ids::pitch, true);
                 s.play(0.3);
             },
             {784}},
            {"assign",
             [](Session& s)
             {
                 s.play(2.0);
                 // The assign button has to be clicked first: it puts the LFO in assign mode, in
                 // which the two knob clicks that follow are made.
                 s.clickOn(qn::ui::viewIds::box(1, qn::ui::viewIds::BoxPart::assign));
                 s.clickOn(qn::ids::feedback);
                 s.clickOn(qn::ids::dryWet);
                 s.play(1.0);
             },
             {784}},
            {"typing",
             [](Session& s)
             {
                 // Text fields open in every unit a readout speaks: a waveform, a note division,
                 // hz, a percentage, a delay time and the grain clock's note value.
                 s.set(qn::ids::mode, 1.0f);
                 s.set(qn::ids::sync, 1.0f);
                 s.set(qn::ids::lfo(1, qn::ids::LfoPart::sync), 1.0f);
                 s.play(2.0);
                 s.set(qn::ids::sync, 0.0f); // the delay time reads in ms when free running
                 // A short play gives the readouts a few frames after the sync change, before the
                 // fields open on them.
                 s.play(0.1);
                 for (const juce::String id :
                      {qn::ids::lfo(1, qn::ids::LfoPart::shape), qn::ids::lfo(1, qn::ids::LfoPart::rate),
                       qn::ids::lfo(2, qn::ids::LfoPart::rate), qn::ids::lfo(2, qn::ids::LfoPart::depth),
                       qn::ui::viewIds::twin(qn::ids::density)})
                     s.openTextField(id);
             },
             {784}},
            {"menu",
             [](Session& s)
             {
                 auto& store = s.editor().patchStore();
                 // These go into the private home, so the user's own patches are not touched.
                 for (const char* name : {"pads/warm", "pads/glass", "drones/low", "lead"})
                     store.save(name);
                 store.setCurrent("pads/warm");
                 s.play(2.0);
                 auto& bar = s.editor().patchBar();
                 juce::StringArray paths;
                 const auto menu = bar.buildMenu(paths);
                 const auto& name = bar.nameButton();
                 // The picture is a child of the page, so the button's bounds are converted to
                 // page coordinates. Its bottom left corner makes the menu hang below the button.
                 const auto below =
                     s.editor().page().getLocalArea(&name, name.getLocalBounds()).getBottomLeft();
                 // The pointer rests on "bergen".
                 s.addToPage(std::make_unique<qn::screenshots::MenuPicture>(menu, bar.menuLook(), 2), below);
             },
             {784}},
            {"save",
             [](Session& s)
             {
                 s.play(2.0);
                 auto& bar = s.editor().patchBar();
                 // The dialog has to be open before its field can be filled. The false below sets
                 // the text without sending a change message.
                 bar.askName();
                 bar.dialog()->field().setText("pads/night", false);
             },
             {784}},
            {"replace",
             [](Session& s)
             {
                 auto& store = s.editor().patchStore();
                 // Saved here so that the name is taken whether or not the menu scene ran before.
                 store.save("lead");
                 // Makes another patch current, so the name typed below belongs to a patch other
                 // than the current one.
                 store.setCurrent("bergen");
                 s.play(2.0);
                 auto& bar = s.editor().patchBar();
                 bar.askName();
                 bar.dialog()->field().setText("lead", false);
                 bar.dialog()->confirm(); // asks before replacing
             },
             {784}},
            {"palette",
             [](Session& s)
             {
                 s.play(2.0);
                 // Opened after playing, so the palette editor appears over a scene with sound in
                 // it.
                 s.editor().togglePalette();
             },
             {784}},
            {"update",
             [](Session& s)
             {
                 // A check of today that found a newer release, from the cache: no network call.
                 const auto cache = tessel::family::Updates::defaultCacheFile();
                 // The private home starts out empty and writing the file does not create its
                 // folder.
                 cache.getParentDirectory().createDirectory();
                 cache.replaceWithText("{\"day\": " + juce::String(tessel::family::Updates::today()) +
                                       ", \"latest\": {\"quorlen\": \"1.0.1\"}}");
                 auto settings = QuorlenEditor::updateSettings();
                 settings.feedUrl = {};
                 // Built only now, after the cache file is in place for it to find.
                 s.editor().updateLink().setUpdates(std::make_shared<tessel::family::Updates>(settings));
                 s.play(2.0);
             },
             {784}},
        };

        for (const bool light : {false, true})
            for (const auto& scene : scenes)
            {
                // A new session for each scene and palette, so parameters, clock and page contents
                // do not carry over.
                Session session;
                session.loadFactoryPatch("bergen");
                // Compares with the palette the session came up in instead of assuming one, so it
                // toggles only when needed.
                if (session.processor().light.load() != light)
                    session.editor().toggleLight();
                scene.setUp(session);
                for (const int size : scene.sizes)
                {
                    // For example "dark-grains-784.png".
                    const auto file = outDir.getChildFile(juce::String(light ? "light-" : "dark-") +
                                                          scene.name + "-" + juce::String(size) + ".png");
                    // No audio is played between sizes, so the pictures of a scene show the same
                    // moment.
                    if (!writePng(session.render(size), file))
                    {
                        std::cerr << "quorlen-screenshots: cannot write " << file.getFullPathName() << "\n";
                        status = 1;
                        // The failure is kept in status for the exit code while the remaining
                        // sizes and scenes still render.
                        continue;
                    }
                    std::cout << file.getFullPathName() << "\n";
                }
            }
    }
    home.deleteRecursively();
    return status;
}
