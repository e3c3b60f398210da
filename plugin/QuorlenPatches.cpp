#include "plugin/QuorlenPatches.h"

#include "plugin/QuorlenProcessor.h"

namespace
{
// Dense dirty-tape grains an octave up on a minor 7 chord; LFO 1 moves the reverb over eight bars.
const char* const kBergen = R"patch(<?xml version="1.0" encoding="UTF-8"?>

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
)patch";
} // namespace

QuorlenPatches::QuorlenPatches(QuorlenProcessor& processor, juce::File dataRoot)
    : PatchStore(processor.parameters, processor.stateLock, "quorlen", std::move(dataRoot))
{
    shipped.push_back({"bergen", kBergen});
    auto& bank = processor.lfoBank;
    onCapture = [&bank](juce::ValueTree& state)
    { state.setProperty("lfoLinks", bank.assignmentsToString(), nullptr); };
    // A patch without links (or "init") removes every link.
    onApply = [&bank](const juce::ValueTree& patch)
    { bank.assignmentsFromString(patch.getProperty("lfoLinks").toString()); };
}

QuorlenPatches::~QuorlenPatches() = default;
