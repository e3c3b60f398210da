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

// A page of the gallery in the editor's design space: the paper, a misregistered title, cards
// and whatever children a sheet adds to them, with the print grain over everything.
class Sheet : public juce::Component
{
public:
    Sheet(tessel::ui::Theme& theme, const juce::String& title);
    ~Sheet() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    static constexpr int width = 560;

protected:
    using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>)>;

    tessel::ui::Panel& addPanel(const juce::String& title, int shadowIndex, juce::Rectangle<int> bounds);
    // A child that paints whatever it is given, in its own coordinates.
    void addDrawing(juce::Component& parent, juce::Rectangle<int> bounds, Painter painter);
    // A small label in the caption style.
    void addLabel(juce::Component& parent, juce::Rectangle<int> bounds, const juce::String& text,
                  juce::Justification justification = juce::Justification::centred);
    // Places a child on parent and keeps it for the sheet's lifetime.
    template <typename C>
    C& place(juce::Component& parent, std::unique_ptr<C> child, juce::Rectangle<int> bounds)
    {
        auto& c = *child;
        c.setBounds(bounds);
        parent.addAndMakeVisible(c);
        owned.push_back(std::move(child));
        return c;
    }

    void caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification j = juce::Justification::centred) const;

    tessel::ui::Theme& theme;
    tessel::ui::KitLookAndFeel look;
    // Draws every text field as focused, which a window-less render cannot otherwise show.
    std::unique_ptr<juce::LookAndFeel> focusedLook;

private:
    juce::String title;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

} // namespace qn::gallery
