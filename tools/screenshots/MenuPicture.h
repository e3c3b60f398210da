#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qn::screenshots
{

// A popup menu drawn the way its window draws it (background, section headers, separators and
// items at their ideal sizes, through the given look), as a component on the page. A real menu
// window needs a desktop, which renders do not have. Top level only; submenus show as arrows.
class MenuPicture : public juce::Component
{
public:
    MenuPicture(const juce::PopupMenu& menu, juce::LookAndFeel& look, int highlightedId);

    void paint(juce::Graphics& g) override;

private:
    struct Row
    {
        juce::PopupMenu::Item item;
        juce::Rectangle<int> area;
    };

    juce::LookAndFeel& look;
    juce::PopupMenu::Options options;
    std::vector<Row> rows;
    int highlighted;
};

} // namespace qn::screenshots
