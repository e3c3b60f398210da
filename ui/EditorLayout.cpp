/*
 * Holds the tooltip wording for the editor's controls, looked up by parameter id. One table has
 * the general texts, and a second has only those that read differently for the delay. Both are
 * built on first use and not changed afterwards, and both lookups give an empty string for an id
 * they do not have.
 */
#include "ui/EditorLayout.h"

#include <map>

namespace qn::ui::layout
{

juce::String tooltipFor(const juce::String& id)
{
    // Built by a lambda run once, so the LFO texts can be added in a loop before the map becomes
    // const.
    static const auto tips = []
    {
        std::map<juce::String, juce::String> map{
            {ids::time, "where in the buffer grains read from. 0 is the newest audio"},
            {ids::size, "grain length. the centre is shortest. left plays backwards, right plays forwards"},
            {ids::shape, "grain envelope, from clicky to smooth"},
            {ids::pitch, "transposes the grains, landing on the notes of the chord"},
            {ids::timeRnd, "scatters the time of each grain. right is even, left is clustered"},
            {ids::sizeRnd, "scatters the size of each grain. right is even, left is clustered"},
            {ids::shapeRnd, "scatters the shape of each grain. right is even, left is clustered"},
            {ids::pitchRnd, "scatters the pitch of each grain across the notes of the chord"},
            {ids::chord,
             "the notes grains are allowed to land on, counted from the pitch of the incoming audio"},
            {ids::mode, "grains, or a delay with taps and a pitch shifter"},
            {ids::density, "how often grains start. left is regular, right is random, the centre is off"},
            {ids::rate, "speed of the grain clock, or its note value when synced"},
            {ids::quality, "the character of the recording buffer"},
            {ids::source, "record in stereo, or the left channel only for twice the buffer"},
            {ids::gain, "input level going into the buffer. the tape qualities saturate when pushed"},
            {ids::feedback, "sends the output back into the buffer"},
            {ids::dryWet, "balance between the input and the grains"},
            {ids::reverb, "reverb amount"},
            {ids::volume, "output level. above 0 db adds warm drive"},
        };
        // Adds three entries for each of the four LFOs. With n = 3 the shape entry reads "lfo 3
        // wave shape" and the depth entry "how far lfo 3 moves its knobs".
        for (int n = 1; n <= 4; ++n)
        {
            const auto lfo = "lfo " + juce::String(n);
            map[ids::lfo(n, ids::LfoPart::shape)] = lfo + " wave shape";
            map[ids::lfo(n, ids::LfoPart::rate)] = lfo + " rate, or a note division when synced";
            map[ids::lfo(n, ids::LfoPart::depth)] = "how far " + lfo + " moves its knobs";
        }
        return map;
    }();
    // Uses find because operator[] would insert missing ids and cannot be called on a const map.
    const auto it = tips.find(id);
    return it != tips.end() ? it->second : juce::String();
}

// An empty result means that the delay has no wording of its own for this control, not that the
// control has no tooltip: feedback is missing here but has a text in tooltipFor. Size is listed
// even though the delay ignores it, so that its tip says so.
juce::String delayTooltipFor(const juce::String& id)
{
    // A control whose meaning changes with the mode needs an entry here as well as in the general
    // table; the two are not linked.
    static const std::map<juce::String, juce::String> tips{
        {ids::pitch, "transposes the repeats, landing on the notes of the chord"},
        {ids::size, "not used by the delay"},
        {ids::sizeRnd,
         "the tone of the repeats. left is darker, right is brighter, the centre leaves them be"},
        {ids::timeRnd, "lets the delay time drift at random. right drifts quickly, left slowly"},
        {ids::shapeRnd, "lets the envelope drift at random. right drifts quickly, left slowly"},
        {ids::pitchRnd,
         "lets the pitch of the repeats drift across the notes of the chord. right drifts quickly, "
         "left slowly"},
        {ids::chord,
         "the notes the repeats are allowed to land on, counted from the pitch of the incoming audio"},
        {ids::rate, "shortens or lengthens every repeat, or sets the note value of the delay when synced"},
        {ids::dryWet, "balance between the input and the repeats"},
    };
    const auto it = tips.find(id);
    return it != tips.end() ? it->second : juce::String();
}

} // namespace qn::ui::layout
