#pragma once

#include "plugin/QuorlenProcessor.h"
#include "plugin/lv2/PortBridge.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <memory>

namespace qn::lv2
{
// The host's transport as the processor asks for it: the last position the host sent, moved on
// by every block while it rolls (hosts send a new one only when something changes).
class Transport : public juce::AudioPlayHead
{
public:
    void set(double bpm, double beat, double beatUnit, bool rolling);
    void advance(int samples, double sampleRate);
    juce::Optional<PositionInfo> getPosition() const override;

private:
    bool known = false, playing = false;
    double tempo = 120.0, quarters = 0.0;
};

// Keeps the output on the wet signal while enabled and on the input, delayed by the reported
// latency so the host's compensation still lines it up, while bypassed; a change fades over 10 ms.
class Bypass
{
public:
    void prepare(double sampleRate, int latency); // allocates
    // out = the wet signal faded against the delayed dry one; out may be any buffer.
    void process(const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                 float* outR, int n, bool enabled);

private:
    std::vector<float> delayL, delayR;
    size_t position = 0;
    float gain = 1.0f, step = 0.0f; // gain 1 is the wet signal
};

// One plug-in instance: the processor, its ports and the host's features. The editor reaches it
// through the instance-access feature.
class Instance
{
public:
    Instance(double sampleRate, const LV2_Feature* const* features);
    ~Instance();

    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t samples);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    QuorlenProcessor& processor() { return *quorlen; }
    PortBridge& bridge() { return *ports; }

private:
    void readTransport();

    juce::ScopedJuceInitialiser_GUI juceInit;
    // Runs the framework's messages while no editor is open; an open editor runs them instead.
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    std::unique_ptr<QuorlenProcessor> quorlen;
    std::unique_ptr<PortBridge> ports;
    Transport transport;
    Bypass bypass;
    juce::AudioBuffer<float> work, dry; // the processor's block, and the input it started as
    juce::MidiBuffer midi;

    double rate;
    int maxBlock = 1024; // the largest block the processor runs; host blocks are cut to it

    std::array<const float*, kParameterCount> controls{};
    const float *inL = nullptr, *inR = nullptr, *enabled = nullptr, *freeWheeling = nullptr;
    float *outL = nullptr, *outR = nullptr, *latency = nullptr;
    const void* transportEvents = nullptr;

    const LV2_URID_Map* map = nullptr;
    LV2_URID stateKey = 0, atomString = 0, atomObject = 0, atomBlank = 0, atomFloat = 0, atomDouble = 0,
             atomInt = 0, atomLong = 0, timePosition = 0, timeBpm = 0, timeBeat = 0, timeBeatUnit = 0,
             timeSpeed = 0;
};
} // namespace qn::lv2
