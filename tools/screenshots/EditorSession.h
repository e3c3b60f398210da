#pragma once

#include "plugin/QuorlenProcessor.h"
#include "ui/QuorlenEditor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace qn::screenshots
{

// A processor playing the built-in source with its editor open, on a simulated clock: audio in
// 512-sample blocks at 48 kHz and an editor frame every 33 ms of audio, so a render shows what a
// listener would see after that much playing.
class EditorSession
{
public:
    EditorSession();
    ~EditorSession();

    QuorlenProcessor& processor() { return proc; }
    QuorlenEditor& editor() { return *view; }

    // Sets a parameter by id to a plain value, as a host would (one gesture).
    void set(const juce::String& id, float plainValue);
    void loadFactoryPatch(const juce::String& name);

    // A left click in the middle of the view with that component id (a knob: on its face).
    void clickOn(const juce::String& id);

    // Opens the text field of the knob with that component id, as a double click on its caption.
    void openTextField(const juce::String& id);

    // Plays seconds of audio, ticking the editor as its timer would.
    void play(double seconds);

    // Shows the tooltip of the view with that component id, as if the pointer rested on it.
    void showTooltip(const juce::String& id);

    // Puts a view on the editor's page for the rest of the session (pictures of menus).
    void addToPage(std::unique_ptr<juce::Component> view, juce::Point<int> at);

    // The whole editor at size x size px.
    juce::Image render(int size);

private:
    QuorlenProcessor proc;
    std::unique_ptr<QuorlenEditor> view;
    std::vector<std::unique_ptr<juce::Component>> onPage;
    juce::AudioBuffer<float> source, block;
    juce::String tipOf; // the view whose tooltip shows
    int sourcePos = 0;
    double clockMs = 0.0, nextFrameMs = 0.0;
};

} // namespace qn::screenshots
