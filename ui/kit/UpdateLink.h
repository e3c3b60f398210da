#pragma once

#include "family/Updates.h"
#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessel::ui
{

// The footer's "update available" link: hidden until the shared check reports a newer version,
// then a click opens the maker's downloads page. That page is always the address this link was
// built with, never one from the feed.
class UpdateLink : public juce::Component,
                   public juce::SettableTooltipClient,
                   private family::Updates::Listener
{
public:
    // updates may be empty (the check is off): the link then never shows.
    UpdateLink(Theme& theme, std::shared_ptr<family::Updates> updates, juce::URL downloadsPage);
    ~UpdateLink() override;

    // Right-aligns the link's text against the anchor's right edge, leaving room for the
    // signature beside it.
    void placeBeside(int right, int y, int height);

    // Swaps the check it shows (renders show a notice without a network call).
    void setUpdates(std::shared_ptr<family::Updates> check);

    // Shows what the check knows now; at construction and whenever the check tells of an answer.
    void refresh();

    const juce::String& getText() const { return text; }
    bool isHovered() const { return hovered; }
    const juce::URL& downloadsPage() const { return page; }

    // Opens the page; the default launches the system browser (tests replace it).
    std::function<void(const juce::URL&)> openPage;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    static constexpr float fontHeight = typeSize::small;

private:
    void updatesAnswered() override { refresh(); }

    Theme& theme;
    std::shared_ptr<family::Updates> updates;
    const juce::URL page;
    juce::String text;
    bool hovered = false;
    int anchorRight = 0, anchorY = 0, anchorHeight = 0;

    JUCE_DECLARE_NON_COPYABLE(UpdateLink)
};

} // namespace tessel::ui
