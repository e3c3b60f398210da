/*
 * Looks up the tooltip of a control by its parameter id in one fixed table.
 */
#include "ui/EditorLayout.h"

#include <map>

namespace qn::ui::layout
{

juce::String tooltipFor(const juce::String& id)
{
    // Built on the first call and kept until the program ends, so later calls only search it. The
    // keys must match the processor's parameter ids: a changed id is no error here, it just ends
    // in an empty tooltip. The switch buttons, and the delay-mode twins that have a text of their
    // own, take it from the tables in EditorLayout.h instead.
    static const std::map<juce::String, juce::String> tips{
        {"time", "where in the buffer grains read from. 0 is the newest audio"},
        {"size", "grain length. the centre is shortest. left plays backwards, right plays forwards"},
        {"shape", "grain envelope, from clicky to smooth"},
        {"pitch", "transposes the grains, landing on the notes of the chord"},
        {"timeRnd", "scatters the time of each grain. right is even, left is clustered"},
        {"sizeRnd", "scatters the size of each grain. right is even, left is clustered"},
        {"shapeRnd", "scatters the shape of each grain. right is even, left is clustered"},
        {"pitchRnd", "scatters the pitch of each grain across the notes of the chord"},
        {"chord", "the notes grains are allowed to land on, counted from the pitch of the incoming audio"},
        {"mode", "grains, or a delay with taps and a pitch shifter"},
        {"density", "how often grains start. left is regular, right is random, the centre is off"},
        {"rate", "speed of the grain clock, or its note value when synced"},
        {"quality", "the character of the recording buffer"},
        {"source", "record in stereo, or the left channel only for twice the buffer"},
        {"gain", "input level going into the buffer. the tape qualities saturate when pushed"},
        {"feedback", "sends the output back into the buffer"},
        {"dryWet", "balance between the input and the grains"},
        {"reverb", "reverb amount"},
        {"volume", "output level. above 0 db adds warm drive"},
        {"lfo1Shape", "lfo 1 wave shape"},
        {"lfo2Shape", "lfo 2 wave shape"},
        {"lfo1Rate", "lfo 1 rate, or a note division when synced"},
        {"lfo2Rate", "lfo 2 rate, or a note division when synced"},
        {"lfo1Depth", "how far lfo 1 moves its knobs"},
        {"lfo2Depth", "how far lfo 2 moves its knobs"},
    };
    // A miss gives an empty string: "lfo1Rate" finds its text and "lfo3Rate" does not, so callers
    // can pass either without checking.
    const auto it = tips.find(id);
    return it != tips.end() ? it->second : juce::String();
}

} // namespace qn::ui::layout
