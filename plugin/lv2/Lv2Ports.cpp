#include "plugin/lv2/Lv2Ports.h"

#include "plugin/core/LfoShapes.h"

#include <cmath>
#include <map>

namespace qn::lv2
{
namespace
{
// Units of the parameters whose plain value is in one; the others are plain numbers.
const std::map<juce::String, juce::String>& units()
{
    static const std::map<juce::String, juce::String> table = {
        {"time", "pc"},   {"shape", "pc"}, {"feedback", "pc"}, {"dryWet", "pc"},
        {"reverb", "pc"}, {"gain", "db"},  {"volume", "db"},   {"pitch", "semitone12TET"}};
    return table;
}

// Six decimals: a default of 0 dB comes back from the skewed range as 3.6e-7.
float tidy(float v)
{
    return (float)(std::round((double)v * 1e6) / 1e6);
}

bool isLfoShape(const juce::String& id)
{
    return id.startsWith("lfo") && id.endsWith("Shape");
}
} // namespace

std::vector<ControlPort> describeParameters(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<ControlPort> ports;
    for (auto* p : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        const auto& range = ranged->getNormalisableRange();
        ControlPort port;
        port.symbol = ranged->getParameterID();
        port.name = ranged->getName(1024);
        port.minimum = range.start;
        port.maximum = range.end;
        port.defaultValue = tidy(ranged->convertFrom0to1(ranged->getDefaultValue()));
        if (const auto unit = units().find(port.symbol); unit != units().end())
            port.unit = unit->second;

        // Switches are toggles; choices and whole-numbered steps are named lists.
        if (dynamic_cast<juce::AudioParameterBool*>(ranged) != nullptr)
            port.toggled = true;
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged))
        {
            port.integer = port.enumeration = true;
            for (int i = 0; i < choice->choices.size(); ++i)
                port.scalePoints.push_back({(float)i, choice->choices[i]});
        }
        else if (range.interval == 1.0f)
        {
            port.integer = port.enumeration = true;
            for (float v = range.start; v <= range.end; v += 1.0f)
                port.scalePoints.push_back({v, ranged->getText(ranged->convertTo0to1(v), 1024)});
        }
        else if (range.interval > 0.0f)
            port.rangeSteps = (int)std::lround((range.end - range.start) / range.interval) + 1;

        // The shape slides through its waveforms, so every name marks a place on a continuous range.
        if (isLfoShape(port.symbol))
            for (int k = 0; k < tessel::lfo::kShapeCount; ++k)
                port.scalePoints.push_back(
                    {(float)k / (float)(tessel::lfo::kShapeCount - 1), tessel::lfo::frameName(k)});
        ports.push_back(std::move(port));
    }
    return ports;
}
} // namespace qn::lv2
