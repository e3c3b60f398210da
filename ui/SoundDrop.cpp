/*
 * Turns file drags over the owner into a preview on the picture, and a drop into a load through
 * the processor. A move hit-tests the pointer first, then builds the preview from a probe result
 * kept between moves. Leaving or dropping forgets the probed path, so the next drag reads the file
 * again even if it is the same one.
 */
#include "ui/SoundDrop.h"

#include "plugin/QuorlenProcessor.h"
#include "ui/Visualizer.h"

namespace qn::ui
{
SoundDrop::SoundDrop(juce::Component& o, QuorlenProcessor& p) : owner(o), processor(p) {}

bool SoundDrop::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Any file: one that cannot load is still told why when it is dropped.
    return visual != nullptr && !files.isEmpty();
}

bool SoundDrop::overPicture(int x, int y) const
{
    // Drag positions arrive in the owner's coordinates, so they are converted before the bounds
    // test.
    return visual != nullptr && visual->isVisible() &&
           visual->getLocalBounds().contains(visual->getLocalPoint(&owner, juce::Point<int>(x, y)));
}

void SoundDrop::fileDragMove(const juce::StringArray& files, int x, int y)
{
    if (!overPicture(x, y))
    {
        if (visual != nullptr)
            visual->hideDropPreview();
        return;
    }
    if (files[0] != probedPath)
    {
        probedPath = files[0];
        probed = SoundFile::probe(juce::File(probedPath));
    }
    if (!probed.ok())
    {
        visual->showDropPreview(-1.0f, probed.problem);
        return;
    }
    // The lower bound keeps the division below finite when the buffer length is 0. A 6 s file over
    // a 4 s buffer gives 1.5 and the "last 4.0 s" text.
    const float seconds = std::max(processor.engine.bufferSeconds(), 0.001f);
    const bool longer = probed.seconds > seconds;
    visual->showDropPreview((float)(probed.seconds / seconds),
                            longer ? "drop to load its last " + juce::String(seconds, 1) + " s"
                                   : "drop to load " + juce::String(probed.seconds, 1) + " s");
}

void SoundDrop::fileDragExit(const juce::StringArray&)
{
    if (visual != nullptr)
        visual->hideDropPreview();
    probedPath = {};
}

void SoundDrop::filesDropped(const juce::StringArray& files, int x, int y)
{
    const bool onPicture = overPicture(x, y);
    fileDragExit(files);
    if (!onPicture || files.isEmpty())
        return;
    visual->showNotice(processor.loadSound(juce::File(files[0])).message);
}
} // namespace qn::ui
