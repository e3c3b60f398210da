#pragma once

#include "family/PatchStore.h"
#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/SaveWindow.h"
#include "ui/kit/SmallButton.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessel::ui
{

// The strip that shows the current patch and offers the patch menu, saving and resetting. All
// loading and saving is the store's; the bar itself only reveals folders in the file browser. The
// name follows the store's notices.
class PatchBar : public juce::Component, private family::PatchStore::Listener
{
public:
    // dialogParent is the component the save dialog covers (the editor's page).
    PatchBar(Theme& theme, family::PatchStore& store, juce::Component& dialogParent);
    ~PatchBar() override;

    // Shows the reset button at the right end.
    void setShowReset(bool show);
    bool showsReset() const { return showReset; }

    // Replaces the reset button's default (a morph to "init"); unset in this editor.
    std::function<void()> onReset;

    // Opens a folder in the system's file browser (tests replace it).
    std::function<void(const juce::File&)> reveal;

    // The patch menu as it is now: "factory", then "yours" with the patches folder's tree (to
    // depth 6, hidden and empty folders left out), then the folders to reveal. paths receives the
    // user patches in item order: item firstUserId + i loads paths[i].
    juce::PopupMenu buildMenu(juce::StringArray& paths);

    // What choosing menu item id does; ids that name nothing load nothing.
    void handleMenuResult(int id, const juce::StringArray& paths);

    // Lists folder into menu: sub-folders as sub-menus, then its patch files, each sorted by path.
    // prefix is the folder's name relative to the patches folder ("" or ending in "/").
    static void addFolder(juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                          juce::StringArray& paths, int depth, const juce::String& current);

    void showMenu(); // the name button
    void askName();  // the save button
    void reset();    // the reset button

    // The name shown: the current patch's last path segment.
    void refreshName();

    SmallButton& nameButton() { return name; }
    SmallButton& saveButton() { return save; }
    SmallButton& resetButton() { return resetBtn; }
    SaveWindow* dialog() { return saveWindow.get(); }
    KitLookAndFeel& menuLook() { return look; }

    void resized() override;

    static constexpr int maxDepth = 6;
    // Item ids: factory patches from 1, the folders to reveal from firstExtraFolderId with the
    // patches folder last, then the user's patches, the one list without a bound, from
    // firstUserId to the end of the range.
    static constexpr int firstExtraFolderId = 9000;
    static constexpr int patchesFolderId = 9999;
    static constexpr int firstUserId = 10000;

private:
    void currentPatchChanged(const juce::String&) override { refreshName(); }
    void openFolder(const juce::File& folder);

    Theme& theme;
    family::PatchStore& store;
    juce::Component::SafePointer<juce::Component> dialogParent;
    KitLookAndFeel look;
    SmallButton name, save, resetBtn;
    bool showReset = false;
    std::unique_ptr<SaveWindow> saveWindow;
    juce::String lastName;

    JUCE_DECLARE_NON_COPYABLE(PatchBar)
};

} // namespace tessel::ui
