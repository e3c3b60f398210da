/*
 * Keeps the built-in patches as one constant table and hands it out through a single function as a
 * pointer and a count. Nothing is parsed here, so a misspelt parameter id or broken XML still
 * compiles and can only show once a patch is loaded. Each text's presetName repeats its entry's
 * name, so rename both together. An lfoLinks attribute holds "id:n" items separated by spaces, the
 * form lfo::Bank::assignmentsFromString reads. Each raw string opens with the XML declaration
 * right behind its delimiter, because XML allows nothing, not even a line break, before a
 * declaration.
 */
#include "plugin/FactoryPatches.h"

// The factory patches: each a starting point for one thing the effect does. The texts name only
// the parameters that differ from "init" ("bergen" keeps the complete text it always had).
namespace qn
{
namespace
{
// clang-format off
const FactoryPatch kLibrary[] = {
{"init", "Every knob at its default: sparse short grains over the dry signal, a plain start.", 1.5, nullptr},

{"bergen", "Dense dirty-tape grains an octave up on a minor 7 chord, LFO 1 moving the reverb over "
 "eight bars; fully wet, it reads seconds back, so it is silent while the recording fills.", 7.0,
R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="bergen" lfoLinks="reverb:1">
  <PARAM id="chord" value="8.0"/>
  <PARAM id="density" value="100.0"/>
  <PARAM id="dryWet" value="100.0"/>
  <PARAM id="feedback" value="57.60000228881836"/>
  <PARAM id="freeze" value="0.0"/>
  <PARAM id="gain" value="3.576278686523438e-7"/>
  <PARAM id="lfo1Depth" value="1.0"/>
  <PARAM id="lfo1Rate" value="0.0"/>
  <PARAM id="lfo1Shape" value="0.7800000309944153"/>
  <PARAM id="lfo1Sync" value="1.0"/>
  <PARAM id="lfo2Depth" value="0.5"/>
  <PARAM id="lfo2Rate" value="0.449999988079071"/>
  <PARAM id="lfo2Shape" value="0.0"/>
  <PARAM id="lfo2Sync" value="0.0"/>
  <PARAM id="lfo3Depth" value="0.5"/>
  <PARAM id="lfo3Rate" value="0.449999988079071"/>
  <PARAM id="lfo3Shape" value="0.0"/>
  <PARAM id="lfo3Sync" value="0.0"/>
  <PARAM id="lfo4Depth" value="0.5"/>
  <PARAM id="lfo4Rate" value="0.449999988079071"/>
  <PARAM id="lfo4Shape" value="0.0"/>
  <PARAM id="lfo4Sync" value="0.0"/>
  <PARAM id="limit" value="1.0"/>
  <PARAM id="mode" value="0.0"/>
  <PARAM id="pitch" value="12.0"/>
  <PARAM id="pitchRnd" value="-100.0"/>
  <PARAM id="quality" value="0.0"/>
  <PARAM id="rate" value="0.5379999876022339"/>
  <PARAM id="reverb" value="48.79999923706055"/>
  <PARAM id="seed" value="0.0"/>
  <PARAM id="shape" value="50.0"/>
  <PARAM id="shapeRnd" value="38.40000534057617"/>
  <PARAM id="size" value="22.79999160766602"/>
  <PARAM id="sizeRnd" value="90.0"/>
  <PARAM id="source" value="0.0"/>
  <PARAM id="sync" value="1.0"/>
  <PARAM id="time" value="47.80000305175781"/>
  <PARAM id="timeRnd" value="-75.59999847412109"/>
  <PARAM id="volume" value="3.576278686523438e-7"/>
</quorlen>
)patch"},
{"haze",
 "Slow texture: soft half-second grains from the last seconds, some an octave away, in reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="haze">
  <PARAM id="chord" value="1.0"/>
  <PARAM id="density" value="30.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="pitchRnd" value="15.0"/>
  <PARAM id="reverb" value="60.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="72.0"/>
  <PARAM id="sizeRnd" value="30.0"/>
  <PARAM id="time" value="15.0"/>
  <PARAM id="timeRnd" value="40.0"/>
</quorlen>
)patch"},
{"rewind",
 "Reversed third-of-a-second grains that swell in, read from just behind the playing.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="rewind">
  <PARAM id="density" value="45.0"/>
  <PARAM id="dryWet" value="85.0"/>
  <PARAM id="reverb" value="35.0"/>
  <PARAM id="shape" value="92.0"/>
  <PARAM id="size" value="-78.0"/>
  <PARAM id="time" value="12.0"/>
  <PARAM id="timeRnd" value="30.0"/>
</quorlen>
)patch"},
{"swarm",
 "Fast texture: a dense swarm of tiny grains scattered over the last seconds, slightly detuned.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="swarm">
  <PARAM id="chord" value="0.0"/>
  <PARAM id="density" value="92.0"/>
  <PARAM id="dryWet" value="85.0"/>
  <PARAM id="pitchRnd" value="12.0"/>
  <PARAM id="shape" value="40.0"/>
  <PARAM id="size" value="10.0"/>
  <PARAM id="time" value="6.0"/>
  <PARAM id="timeRnd" value="70.0"/>
</quorlen>
)patch"},
{"drizzle",
 "Sparse percussive droplets an octave up on a major chord, vintage digital, in reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="drizzle">
  <PARAM id="chord" value="5.0"/>
  <PARAM id="density" value="50.0"/>
  <PARAM id="dryWet" value="75.0"/>
  <PARAM id="pitch" value="12.0"/>
  <PARAM id="pitchRnd" value="45.0"/>
  <PARAM id="quality" value="2.0"/>
  <PARAM id="reverb" value="50.0"/>
  <PARAM id="shape" value="33.0"/>
  <PARAM id="size" value="4.0"/>
  <PARAM id="timeRnd" value="50.0"/>
</quorlen>
)patch"},
{"buzz",
 "Tiny grains on a regular 84 Hz clock: the playing comes out as a pitched, buzzing ring.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="buzz">
  <PARAM id="chord" value="0.0"/>
  <PARAM id="density" value="-92.0"/>
  <PARAM id="dryWet" value="95.0"/>
  <PARAM id="reverb" value="10.0"/>
  <PARAM id="shape" value="33.0"/>
  <PARAM id="size" value="3.0"/>
  <PARAM id="time" value="2.0"/>
</quorlen>
)patch"},
{"halo",
 "Shimmer: smooth grains an octave up, some two, over a long reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="halo">
  <PARAM id="chord" value="1.0"/>
  <PARAM id="density" value="70.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="pitch" value="12.0"/>
  <PARAM id="pitchRnd" value="40.0"/>
  <PARAM id="reverb" value="65.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="60.0"/>
  <PARAM id="timeRnd" value="30.0"/>
</quorlen>
)patch"},
{"quartz",
 "Glassy gated grains a fifth up on a sus4 chord, vintage digital.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="quartz">
  <PARAM id="chord" value="4.0"/>
  <PARAM id="density" value="80.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="pitch" value="7.0"/>
  <PARAM id="pitchRnd" value="50.0"/>
  <PARAM id="quality" value="2.0"/>
  <PARAM id="reverb" value="40.0"/>
  <PARAM id="shape" value="20.0"/>
  <PARAM id="size" value="25.0"/>
</quorlen>
)patch"},
{"bloom",
 "A dense major 9 cloud of long soft grains with some feedback and a big reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="bloom">
  <PARAM id="chord" value="10.0"/>
  <PARAM id="density" value="90.0"/>
  <PARAM id="dryWet" value="85.0"/>
  <PARAM id="feedback" value="25.0"/>
  <PARAM id="pitchRnd" value="60.0"/>
  <PARAM id="reverb" value="70.0"/>
  <PARAM id="shape" value="70.0"/>
  <PARAM id="size" value="70.0"/>
</quorlen>
)patch"},
{"dusk",
 "A dark minor 9 cloud an octave down, clean tape.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="dusk">
  <PARAM id="chord" value="11.0"/>
  <PARAM id="density" value="65.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="pitch" value="-12.0"/>
  <PARAM id="pitchRnd" value="50.0"/>
  <PARAM id="quality" value="1.0"/>
  <PARAM id="reverb" value="55.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="65.0"/>
</quorlen>
)patch"},
{"prism",
 "Fast bright sparkle two octaves up on a 6/9 chord.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="prism">
  <PARAM id="chord" value="12.0"/>
  <PARAM id="density" value="85.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="pitch" value="24.0"/>
  <PARAM id="pitchRnd" value="35.0"/>
  <PARAM id="reverb" value="40.0"/>
  <PARAM id="shape" value="33.0"/>
  <PARAM id="size" value="20.0"/>
</quorlen>
)patch"},
{"glacier",
 "A pad of long overlapping grains from across the recording; press freeze to hold it.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="glacier">
  <PARAM id="chord" value="1.0"/>
  <PARAM id="density" value="80.0"/>
  <PARAM id="dryWet" value="90.0"/>
  <PARAM id="feedback" value="30.0"/>
  <PARAM id="pitchRnd" value="20.0"/>
  <PARAM id="reverb" value="60.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="85.0"/>
  <PARAM id="time" value="25.0"/>
  <PARAM id="timeRnd" value="50.0"/>
</quorlen>
)patch"},
{"amber",
 "Dirty-tape pad of long reversed grains on a minor chord, mono for a 32 s recording; freeze holds it.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="amber">
  <PARAM id="chord" value="6.0"/>
  <PARAM id="density" value="70.0"/>
  <PARAM id="dryWet" value="85.0"/>
  <PARAM id="pitchRnd" value="15.0"/>
  <PARAM id="quality" value="0.0"/>
  <PARAM id="reverb" value="40.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="-90.0"/>
  <PARAM id="source" value="1.0"/>
  <PARAM id="time" value="4.0"/>
  <PARAM id="timeRnd" value="10.0"/>
</quorlen>
)patch"},
{"wash",
 "Feedback wash: long grains fed back into the recording, an octave apart, in a long reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="wash">
  <PARAM id="chord" value="1.0"/>
  <PARAM id="density" value="70.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="feedback" value="70.0"/>
  <PARAM id="pitchRnd" value="10.0"/>
  <PARAM id="quality" value="2.0"/>
  <PARAM id="reverb" value="75.0"/>
  <PARAM id="shape" value="67.0"/>
  <PARAM id="size" value="70.0"/>
  <PARAM id="time" value="20.0"/>
  <PARAM id="timeRnd" value="40.0"/>
</quorlen>
)patch"},
{"cassette",
 "Tape-worn: driven dirty tape with feedback, grains wobbling in pitch on LFO 1.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="cassette" lfoLinks="pitch:1">
  <PARAM id="density" value="35.0"/>
  <PARAM id="dryWet" value="85.0"/>
  <PARAM id="feedback" value="45.0"/>
  <PARAM id="gain" value="6.0"/>
  <PARAM id="lfo1Depth" value="0.04"/>
  <PARAM id="lfo1Rate" value="0.3"/>
  <PARAM id="quality" value="0.0"/>
  <PARAM id="reverb" value="5.0"/>
  <PARAM id="size" value="55.0"/>
  <PARAM id="time" value="5.0"/>
  <PARAM id="volume" value="4.0"/>
</quorlen>
)patch"},
{"grit",
 "Digital grit: a hard regular stutter of short gated grains, driven, with feedback.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="grit">
  <PARAM id="density" value="-70.0"/>
  <PARAM id="dryWet" value="70.0"/>
  <PARAM id="feedback" value="40.0"/>
  <PARAM id="gain" value="6.0"/>
  <PARAM id="quality" value="2.0"/>
  <PARAM id="shape" value="0.0"/>
  <PARAM id="size" value="8.0"/>
  <PARAM id="volume" value="3.0"/>
</quorlen>
)patch"},
{"echo",
 "Free-running delay: a dark single echo of about 0.4 s with a few repeats.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="echo">
  <PARAM id="density" value="-67.0"/>
  <PARAM id="dryWet" value="60.0"/>
  <PARAM id="feedback" value="40.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="reverb" value="10.0"/>
  <PARAM id="shape" value="10.0"/>
  <PARAM id="sizeRnd" value="-50.0"/>
  <PARAM id="time" value="40.0"/>
</quorlen>
)patch"},
{"spool",
 "Tape echo: dirty-tape repeats about 0.55 s apart, low-passed, fading slowly.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="spool">
  <PARAM id="density" value="-72.0"/>
  <PARAM id="feedback" value="55.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="quality" value="0.0"/>
  <PARAM id="shape" value="10.0"/>
  <PARAM id="sizeRnd" value="-40.0"/>
  <PARAM id="time" value="12.0"/>
</quorlen>
)patch"},
{"dotted",
 "Clocked delay on the host tempo: dotted-eighth echoes with long feedback.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="dotted">
  <PARAM id="density" value="0.0"/>
  <PARAM id="dryWet" value="55.0"/>
  <PARAM id="feedback" value="72.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="rate" value="0.375"/>
  <PARAM id="reverb" value="0.0"/>
  <PARAM id="shape" value="10.0"/>
  <PARAM id="sync" value="1.0"/>
  <PARAM id="time" value="0.0"/>
</quorlen>
)patch"},
{"chime",
 "Clocked taps shifted a fifth up on the beat's subdivisions, in reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="chime">
  <PARAM id="dryWet" value="65.0"/>
  <PARAM id="feedback" value="45.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="pitch" value="7.0"/>
  <PARAM id="reverb" value="55.0"/>
  <PARAM id="shape" value="60.0"/>
  <PARAM id="sync" value="1.0"/>
  <PARAM id="time" value="0.0"/>
</quorlen>
)patch"},
{"ladder",
 "Pitch-shifting delay: each repeat an octave higher, spiralling up into reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="ladder">
  <PARAM id="chord" value="1.0"/>
  <PARAM id="density" value="-73.0"/>
  <PARAM id="dryWet" value="55.0"/>
  <PARAM id="feedback" value="60.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="pitch" value="12.0"/>
  <PARAM id="reverb" value="50.0"/>
  <PARAM id="shape" value="10.0"/>
  <PARAM id="time" value="40.0"/>
</quorlen>
)patch"},
{"wander",
 "Delay taps whose pitch wanders through a minor chord, with a second echo and reverb.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="wander">
  <PARAM id="chord" value="6.0"/>
  <PARAM id="density" value="64.0"/>
  <PARAM id="dryWet" value="75.0"/>
  <PARAM id="feedback" value="35.0"/>
  <PARAM id="mode" value="1.0"/>
  <PARAM id="pitchRnd" value="60.0"/>
  <PARAM id="reverb" value="60.0"/>
  <PARAM id="shape" value="10.0"/>
  <PARAM id="sizeRnd" value="30.0"/>
  <PARAM id="time" value="40.0"/>
</quorlen>
)patch"},
{"orbit",
 "Movement: four LFOs drift time, size, pitch and reverb at different slow rates.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="orbit" lfoLinks="pitch:3 reverb:4 size:2 time:1">
  <PARAM id="density" value="65.0"/>
  <PARAM id="dryWet" value="80.0"/>
  <PARAM id="lfo1Rate" value="0.2"/>
  <PARAM id="lfo2Rate" value="0.3"/>
  <PARAM id="lfo2Shape" value="0.058823529411764705"/>
  <PARAM id="lfo3Depth" value="0.3"/>
  <PARAM id="lfo3Rate" value="0.25"/>
  <PARAM id="lfo3Shape" value="0.9411764705882353"/>
  <PARAM id="lfo4Rate" value="0.15"/>
  <PARAM id="size" value="40.0"/>
</quorlen>
)patch"},
{"steps",
 "Tempo-synced pattern: sixteenth-note grains stepping through a minor chord every bar.",
 1.5, R"patch(<?xml version="1.0" encoding="UTF-8"?>

<quorlen presetName="steps" lfoLinks="pitch:1">
  <PARAM id="chord" value="6.0"/>
  <PARAM id="density" value="-100.0"/>
  <PARAM id="dryWet" value="90.0"/>
  <PARAM id="lfo1Rate" value="0.2"/>
  <PARAM id="lfo1Shape" value="0.47058823529411764"/>
  <PARAM id="lfo1Sync" value="1.0"/>
  <PARAM id="rate" value="0.79"/>
  <PARAM id="reverb" value="45.0"/>
  <PARAM id="shape" value="33.0"/>
  <PARAM id="size" value="20.0"/>
  <PARAM id="sync" value="1.0"/>
</quorlen>
)patch"},
};
// clang-format on
} // namespace

// Returns a view, not a copy: the pointer and the strings behind it have static storage, so a
// caller frees nothing and may keep them for as long as this module stays loaded. The entries hold
// only literals and numbers, so the table is initialised at compile time and can be read even from
// another file's static initialiser, and from several threads without a lock. Valid indices run
// from 0 to count - 1, and begin() and end() let a range-based for loop walk the entries in table
// order. Code that walks them must expect the null xml of "init" before treating the field as
// text.
FactoryLibrary factoryLibrary()
{
    // The count follows from the array's size, so adding or removing an entry needs no change
    // here. With 8-byte pointers an entry takes 32 bytes, three pointers and a double, and the 25
    // entries take 800, so 800 / 32 = 25. This works only where kLibrary is visible as an array:
    // on a plain pointer the same division would give 8 / 32 = 0. The braces fill FactoryLibrary
    // in the order its fields are declared, patches and then count, so the two must keep that
    // order.
    return {kLibrary, sizeof(kLibrary) / sizeof(kLibrary[0])};
}
} // namespace qn
