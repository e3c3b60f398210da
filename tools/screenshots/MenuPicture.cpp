/*
 * Lays out a menu's top level once, in the constructor, as a column of rows inside the look's
 * border, and paints those stored rows through the same look. The look is held by reference and
 * must outlive the picture.
 */
#include "MenuPicture.h"

namespace qn::screenshots
{

MenuPicture::MenuPicture(const juce::PopupMenu& menu, juce::LookAndFeel& l, int highlightedId)
    : look(l), highlighted(highlightedId)
{
    const int border = look.getPopupMenuBorderSizeWithOptions(options);
    int width = 0, y = border;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator, -1, w, h, options);
        // A header whose ideal size is 100 x 20 becomes 125 x 30.
        if (item.isSectionHeader) // as the framework sizes its header rows
        {
            h += h / 2;
            w += w / 4;
        }
        rows.push_back({item, {border, y, 0, h}});
        width = juce::jmax(width, w);
        y += h;
    }
    // The widest item is known only after the loop, so rows start with width 0 and are widened
    // here.
    for (auto& row : rows)
        row.area.setWidth(width);
    setSize(width + 2 * border, y + border);
}

void MenuPicture::paint(juce::Graphics& g)
{
    look.drawPopupMenuBackgroundWithOptions(g, getWidth(), getHeight(), options);
    for (const auto& row : rows)
    {
        if (row.item.isSectionHeader)
            look.drawPopupMenuSectionHeaderWithOptions(g, row.area, row.item.text, options);
        else
            look.drawPopupMenuItemWithOptions(
                g, row.area, row.item.itemID == highlighted && !row.item.isSeparator, row.item, options);
    }
}

} // namespace qn::screenshots
