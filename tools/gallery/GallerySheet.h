#pragma once

#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/Panel.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qn::gallery
{

// One sheet of every kit primitive on the page background, laid out in the editor's 560-px
// design space: cards with each shadow colour, knobs, boxes and buttons, a popup menu, a
// tooltip, text fields, the print textures and both typefaces.
class GallerySheet : public juce::Component
{
public:
    explicit GallerySheet(tessel::ui::Theme& theme);
    ~GallerySheet() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    static constexpr int width = 560;
    static constexpr int height = 640;

private:
    using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>)>;
    tessel::ui::Panel& addPanel(const juce::String& title, int shadowIndex, juce::Rectangle<int> bounds);
    void addDrawing(juce::Component& parent, juce::Rectangle<int> bounds, Painter painter);

    void buildKnobs(tessel::ui::Panel& panel);
    void buildBoxes(tessel::ui::Panel& panel);
    void buildMenu(tessel::ui::Panel& panel);
    void buildTips(tessel::ui::Panel& panel);
    void buildPrint(tessel::ui::Panel& panel);

    tessel::ui::Theme& theme;
    tessel::ui::KitLookAndFeel look;
    std::unique_ptr<juce::LookAndFeel> focusedLook;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

} // namespace qn::gallery
