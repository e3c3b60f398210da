#pragma once

#include "plugin/SoundFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorlenProcessor;

namespace qn::ui
{
class Visualizer;

// Sound files dropped on the visualiser load into the recording. The visualiser takes no mouse
// events, so the editor around it is the drop target and passes on only what lands on the
// picture: while a file hovers there the picture shows where it will land (or why it cannot), a
// drop loads it through the processor and a short notice says what happened. Message thread.
class SoundDrop : public juce::FileDragAndDropTarget
{
public:
    // owner: the component whose coordinates the drag events come in (the editor).
    SoundDrop(juce::Component& owner, QuorlenProcessor& processor);

    // The picture to drop on; before this nothing is accepted.
    void attachVisualiser(Visualizer& visualiser) { visual = &visualiser; }

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override { fileDragMove(files, x, y); }
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    bool overPicture(int x, int y) const;

    juce::Component& owner;
    QuorlenProcessor& processor;
    Visualizer* visual = nullptr;
    // The file under the drag, read once per drag rather than on every move.
    juce::String probedPath;
    SoundFile::Probe probed;
};
} // namespace qn::ui
