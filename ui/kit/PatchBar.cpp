/*
 * Turns clicks on the bar's buttons into calls on the patch store, and the store's notices into
 * the name shown. The menu is built afresh from the folders each time it opens, together with a
 * list of paths; the id that comes back later is looked up in that same list. Loads run inside the
 * store's morph, while saving goes through a dialog that is made on first use and then kept. The
 * constructor migrates old patches before it reads the name and subscribes to the store.
 */
#include "ui/kit/PatchBar.h"

#include <algorithm>
#include <limits>

namespace tessel::ui
{
namespace
{
// Menu ids follow this order, so the list is sorted by full path rather than left in the order of
// the directory scan. The search does not descend; addFolder() does that itself.
juce::Array<juce::File> sortedChildren(const juce::File& folder, int what, const juce::String& pattern)
{
    auto list = folder.findChildFiles(what, false, pattern);
    std::sort(list.begin(), list.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName() < b.getFullPathName(); });
    return list;
}

// Whether a menu holds anything but section headers.
bool hasEntries(const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSectionHeader)
            return true;
    return false;
}
} // namespace

PatchBar::PatchBar(Theme& t, family::PatchStore& s, juce::Component& parent)
    : theme(t), store(s), dialogParent(&parent), look(t), name(t, {}), save(t, "save"), resetBtn(t, "reset")
{
    reveal = [](const juce::File& folder) { folder.revealToUser(); };

    name.justification = juce::Justification::centredLeft;
    name.setTooltip("choose a patch");
    save.setTooltip("save these settings as a patch");
    resetBtn.setTooltip("every setting back to its default");
    name.onClick = [this] { showMenu(); };
    save.onClick = [this] { askName(); };
    resetBtn.onClick = [this] { reset(); };
    addAndMakeVisible(name);
    addAndMakeVisible(save);
    addChildComponent(resetBtn);

    // The menu and the save dialog look into the folder: older releases' patches first move in.
    store.migrateOldPatches();
    refreshName();
    store.addListener(this);
}

PatchBar::~PatchBar()
{
    store.removeListener(this);
    // The dialog lives in the parent's child list; it leaves it when it is destroyed here.
    saveWindow.reset();
}

void PatchBar::setShowReset(bool show)
{
    showReset = show;
    resetBtn.setVisible(show);
    // Showing the button does not change the bar's own size, so the layout has to be run by hand.
    resized();
}

void PatchBar::resized()
{
    const int w = getWidth(), h = getHeight();
    int rest = w;
    if (showReset)
    {
        resetBtn.setBounds(w - 34, 0, 34, h);
        // The button's 34 px and a 6-px gap. At a width of 200, reset starts at 166, save covers
        // 126 to 160 and the name 0 to 120.
        rest = w - 40;
    }
    save.setBounds(rest - 34, 0, std::min(rest, 34), h);
    name.setBounds(0, 0, rest - 40, h);
}

void PatchBar::refreshName()
{
    // "bass/deep/Sub" shows as "Sub"; a name without a slash is shown whole.
    const auto shown = store.current().fromLastOccurrenceOf("/", false, false);
    if (shown == lastName)
        return;
    lastName = shown;
    name.text = shown;
    name.repaint();
}

void PatchBar::addFolder(juce::PopupMenu& menu, const juce::File& folder, const juce::String& prefix,
                         juce::StringArray& paths, int depth, const juce::String& current)
{
    // The patches folder is depth 0, so folders six levels below it are still listed; deeper ones
    // come back empty and the caller drops them.
    if (depth > maxDepth)
        return;
    for (const auto& sub : sortedChildren(folder, juce::File::findDirectories, "*"))
    {
        const auto subName = sub.getFileName();
        if (subName.startsWithChar('.'))
            continue;
        juce::PopupMenu subMenu;
        // The sub-menu is filled before it is known to be worth adding. Each path is added
        // together with an item, so a dropped sub-menu has left no path behind and the ids stay in
        // step.
        addFolder(subMenu, sub, prefix + subName + "/", paths, depth + 1, current);
        if (hasEntries(subMenu))
            menu.addSubMenu(subName, subMenu);
    }
    for (const auto& file : sortedChildren(folder, juce::File::findFiles, "*.patch"))
    {
        if (paths.size() > std::numeric_limits<int>::max() - firstUserId)
            return;
        const auto relative = prefix + file.getFileNameWithoutExtension();
        paths.add(relative);
        // paths already holds this file, hence the -1: the first user patch gets id 10000 and is
        // paths[0].
        menu.addItem(paths.size() + firstUserId - 1, file.getFileNameWithoutExtension(), true,
                     relative == current);
    }
}

juce::PopupMenu PatchBar::buildMenu(juce::StringArray& paths)
{
    look.refresh();
    const auto current = store.current();
    paths.clear();

    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    menu.addSectionHeader("factory");
    const auto factory = store.factoryNames();
    // JUCE reports 0 when nothing is chosen, so ids start at 1. The bound keeps them below 9000,
    // where the folder ids begin.
    for (int i = 0; i < factory.size() && i + 1 < firstExtraFolderId; ++i)
        menu.addItem(i + 1, factory[i], true, factory[i] == current);

    // Built apart so that the "yours" header appears only when something stands under it.
    juce::PopupMenu yours;
    addFolder(yours, store.folder(), "", paths, 0, current);
    if (hasEntries(yours))
    {
        menu.addSectionHeader("yours");
        for (juce::PopupMenu::MenuItemIterator it(yours); it.next();)
            menu.addItem(it.getItem());
    }

    menu.addSeparator();
    menu.addItem(patchesFolderId, "show patches folder");
    // Ids 9000 to 9998 leave room for 999 extra folders before the id of the patches folder.
    for (size_t j = 0; j < store.extraFolders.size() && firstExtraFolderId + (int)j < patchesFolderId; ++j)
        menu.addItem(firstExtraFolderId + (int)j, "show " + store.extraFolders[j].first + " folder");
    return menu;
}

void PatchBar::showMenu()
{
    juce::StringArray paths;
    auto menu = buildMenu(paths);
    // The choice arrives after this method has returned, so the callback holds its own copy of
    // paths, the only list that fits this menu's ids.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&name),
                       [bar = juce::Component::SafePointer<PatchBar>(this), paths](int id)
                       {
                           // The bar may be gone by the time a choice arrives.
                           if (bar != nullptr)
                               bar->handleMenuResult(id, paths);
                       });
}

void PatchBar::handleMenuResult(int id, const juce::StringArray& paths)
{
    // The load callbacks capture this reference instead of the bar, so they do not depend on the
    // bar's lifetime.
    auto& s = store;
    // A dismissed menu gives 0, which matches none of the branches.
    if (id >= 1 && id < firstExtraFolderId)
    {
        const int index = id - 1;
        if (index < s.factoryNames().size())
            s.morph([&s, index] { s.loadFactory(index); });
    }
    else if (id >= firstExtraFolderId && id < patchesFolderId)
    {
        const auto j = (size_t)(id - firstExtraFolderId);
        if (j < s.extraFolders.size())
            openFolder(s.extraFolders[j].second);
    }
    else if (id == patchesFolderId)
        openFolder(s.folder());
    else if (id >= firstUserId)
    {
        const int index = id - firstUserId;
        if (index < paths.size())
        {
            const auto path = paths[index];
            s.morph([&s, path] { s.load(path); });
        }
    }
}

void PatchBar::openFolder(const juce::File& folder)
{
    // createDirectory() also succeeds for a folder that exists, so a missing one is made first and
    // one that cannot be made is not revealed.
    if (folder.createDirectory() && reveal)
        reveal(folder);
}

void PatchBar::reset()
{
    if (onReset)
    {
        onReset();
        return;
    }
    auto& s = store;
    s.morph([&s] { s.loadInit(); });
}

void PatchBar::askName()
{
    // The safe pointer turns null once the parent is deleted; there is then nothing to put the
    // dialog on.
    if (dialogParent == nullptr)
        return;
    if (saveWindow == nullptr)
    {
        saveWindow = std::make_unique<SaveWindow>(theme, *dialogParent);
        auto& s = store;
        saveWindow->clean = [](const juce::String& typed) { return family::PatchStore::cleanName(typed); };
        // Saving over the current patch is not reported as a clash; only the file of another patch
        // is.
        saveWindow->exists = [&s](const juce::String& n)
        { return s.fileFor(n).existsAsFile() && n != s.current(); };
        saveWindow->onSave = [&s](const juce::String& n) { s.save(n); };
    }
    const auto current = store.current();
    const bool factory = store.factoryNames().contains(current);
    // For a factory patch the dialog opens with an empty name; a user patch offers its own,
    // folders included.
    saveWindow->open(factory ? juce::String() : current);
}

} // namespace tessel::ui
