#pragma once

#include "family/Updates.h"
#include "plugin/QuorlenPatches.h"
#include "ui/CachedPanel.h"
#include "ui/EditorRoot.h"
#include "ui/LfoScope.h"
#include "ui/LinksOverlay.h"
#include "ui/MiniKnob.h"
#include "ui/SoundDrop.h"
#include "ui/Visualizer.h"
#include "ui/kit/DropView.h"
#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/KnobView.h"
#include "ui/kit/PageSwitch.h"
#include "ui/kit/PalettePanel.h"
#include "ui/kit/Panel.h"
#include "ui/kit/PatchBar.h"
#include "ui/kit/PolaritySwitch.h"
#include "ui/kit/SegView.h"
#include "ui/kit/SignatureView.h"
#include "ui/kit/SmallButton.h"
#include "ui/kit/Theme.h"
#include "ui/kit/TitleView.h"
#include "ui/kit/UpdateLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class QuorlenProcessor;

// The plug-in's editor: every view on one 560 x 560 design page (the root), scaled as a whole to
// a square window of 420 to 1400 px. Controls are bound to the processor's parameters; a 33 ms
// timer keeps mode twins, buttons, LFO boxes and modulated knobs in step with the processor.
// Everything that must outlive the editor (pages, size, light flag, links) lives in the processor.
// A sound file dropped on the visualiser loads into the recording (SoundDrop).
//
// Views are found in the tree by their component ids (ui/ViewIds.h).
class QuorlenEditor : public juce::AudioProcessorEditor, public qn::ui::SoundDrop, private juce::Timer
{
public:
    static constexpr int frameMs = 33;
    // After this many frames without a change the frames slow to quietFrameMs, until something
    // changes again (a frame that repaints, the mouse, a hover, a drop).
    static constexpr int framesBeforeQuiet = 30;
    static constexpr int quietFrameMs = 250;
    static constexpr int tooltipDelayMs = 2000;
    // The window edge at which tooltips have the kit's own size; they grow with larger windows.
    static constexpr int tooltipNativeSize = 784;
    static constexpr float dimmedAlpha = 0.38f; // the size knob in delay mode

    explicit QuorlenEditor(QuorlenProcessor& processor);
    ~QuorlenEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // One frame of the editor's part of the timer (tests and renders call it directly, and tick
    // the visualiser with their own clock). Returns whether anything was repainted.
    bool tick() { return frame(); }
    // Whether the frames run slowly, nothing having changed for a while or the window not showing.
    bool isQuiet() const { return getTimerInterval() == quietFrameMs; }
    // Whether the window can be seen: the editor and everything it sits in are visible and the
    // window is not minimised. While it cannot, the timer draws nothing and runs slowly.
    bool isOnScreen() const;

    // Flips the light/dark choice for this instance and the family, and restyles everything.
    void toggleLight();

    // Shows on each LFO box the knobs and scope of the LFO of its current page.
    void showPages();

    // Limits the editor to the display it is on (or the one under the mouse, or the nearest, or
    // the main one), less what the host's window puts around it.
    static void keepOnScreen(juce::AudioProcessorEditor& editor);
    // The same for a given usable display area and the room the window takes around the editor
    // (title bar, menu bar, borders); the largest size is the editor's own unless given. Returns
    // false when nothing could be decided.
    static bool fitToArea(juce::AudioProcessorEditor& editor, juce::Rectangle<int> userArea,
                          juce::BorderSize<int> chrome = {defaultChrome, 0, 0, 0}, int largest = 0);
    // What the window around the editor takes of the display: the host window's frame and
    // whatever the host puts beside the editor inside it. Until the editor is in a window, or
    // when its window is embedded in a host's that the editor cannot see, a title bar's worth
    // above, or, once shown, as much as lies above the editor on the display.
    static juce::BorderSize<int> chromeAround(const juce::Component& editor, juce::Rectangle<int> userArea);
    static constexpr int defaultChrome = 30;

    juce::Component& page() { return root; }
    qn::ui::Visualizer& visualiser() { return *visual; }
    tessel::ui::Theme& getTheme() { return theme; }
    int assignedLfo() const { return assignLfo; }
    QuorlenPatches& patchStore() { return patches; }
    tessel::ui::PatchBar& patchBar() { return *bar; }
    tessel::ui::PalettePanel& paletteEditor() { return *palette; }
    tessel::ui::UpdateLink& updateLink() { return *update; }

    // The signature's click: opens the palette editor, refilled from the family file as it is
    // now, or closes it.
    void togglePalette();

    // The update check's settings for this build: the feed address, the cache beside the family
    // settings, the installed version and the product's key.
    static tessel::family::Updates::Settings updateSettings();

private:
    struct LfoBox
    {
        std::unique_ptr<tessel::ui::PageSwitch> page;
        std::unique_ptr<tessel::ui::PolaritySwitch> polarity;
        std::unique_ptr<tessel::ui::SmallButton> sync, assign, clear;
    };
    struct Twin
    {
        tessel::ui::KnobView* granular = nullptr;
        tessel::ui::KnobView* delay = nullptr;
    };

    // The timer: the visualiser's frame, the editor's, and the frame rate that follows them.
    void timerCallback() override;
    bool frame();
    // Back to full frame rate.
    void wake();
    void mouseMove(const juce::MouseEvent&) override { wake(); }
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override { wake(); }
    void mouseDrag(const juce::MouseEvent&) override { wake(); }
    void mouseUp(const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }
    // In a window (or another one) the room around the editor is known: fit again.
    void parentHierarchyChanged() override;

    tessel::ui::KnobView& knob(const juce::String& id, const juce::String& caption, int x, int y);
    qn::ui::MiniKnob& miniKnob(const juce::String& id, int x);
    template <typename Knob> void installHooks(Knob& k, const juce::String& id);
    tessel::ui::SmallButton& button(const juce::String& text, juce::Rectangle<int> bounds,
                                    const juce::String& tip);

    void buildHeader();
    void buildFooter();
    void buildPanels();
    void buildControls();
    void buildLfoBoxes();
    void choosePage(int box, int page);
    int shownLfo(int box) const; // 1..4
    bool updateMode(bool force);

    bool isDelayMode() const;
    float plain(const juce::String& id) const;
    juce::RangedAudioParameter* parameter(const juce::String& id) const;
    void setParameter(const juce::String& id, float plainValue);
    void toggleParameter(const juce::String& id);

    QuorlenProcessor& processor;

    // Declared first so that they outlive every view that reads them.
    tessel::ui::Theme theme;
    tessel::ui::KitLookAndFeel look;
    QuorlenPatches patches;

    // Only while the pointer is over the editor: the tooltip window polls the pointer's position
    // several times a second, a round trip to the window system each time.
    std::unique_ptr<juce::TooltipWindow> tooltips;
    qn::ui::EditorRoot root;

    // Header and footer: the title view (layout::title) and the patch bar (layout::patchBar) go
    // into the root before the visualiser; the signature view (layout::signature), the update link
    // (right edge at layout::updateLinkRight) and the palette editor (layout::paletteEditor, hidden
    // until opened, over the visualiser) right after it, before the panels.
    std::unique_ptr<tessel::ui::TitleView> title;
    std::unique_ptr<tessel::ui::PatchBar> bar;
    std::unique_ptr<qn::ui::Visualizer> visual;
    std::unique_ptr<tessel::ui::SignatureView> signature;
    std::shared_ptr<tessel::family::Updates> updates; // none outside a plug-in host or with the check off
    std::unique_ptr<tessel::ui::UpdateLink> update;
    std::unique_ptr<tessel::ui::PalettePanel> palette;

    std::vector<std::unique_ptr<tessel::ui::Panel>> panels; // in the order of layout::panels
    tessel::ui::Panel* grainsPanel = nullptr;
    tessel::ui::Panel* delayPanel = nullptr;
    std::array<tessel::ui::Panel*, 2> lfoPanels{}; // the cards of the two LFO boxes
    std::unique_ptr<qn::ui::LinksOverlay> links;

    std::vector<std::unique_ptr<tessel::ui::KnobView>> knobs;
    std::vector<std::unique_ptr<qn::ui::MiniKnob>> miniKnobs;
    std::array<Twin, 4> twins; // time, shape, pitch, density
    tessel::ui::KnobView* sizeKnob = nullptr;
    std::vector<std::unique_ptr<tessel::ui::SmallButton>> buttons; // sync, seed, freeze, limit
    std::unique_ptr<tessel::ui::SegView> modeSelector, sourceSelector;
    std::unique_ptr<tessel::ui::DropView> qualitySelector;

    std::array<LfoBox, 2> boxes;
    std::array<std::array<tessel::ui::KnobView*, 3>, 4> lfoKnobs{}; // LFO 1..4: shape, rate, depth
    std::array<std::unique_ptr<qn::ui::LfoScope>, 4> scopes;        // LFO 1..4

    int assignLfo = 0; // LFO 1..4 in assign mode, 0 when off
    int lastMode = -1;
    int lastLinksVersion = -1;
    int tickCount = 0;
    int quietFrames = 0;
    bool offScreen = false;   // the last timer found the window hidden or minimised
    bool fittedShown = false; // fitted to the display once shown in its window
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlenEditor)
};
