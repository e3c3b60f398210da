#pragma once

#include "plugin/core/Glide.h"
#include "plugin/core/LfoOscillator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>

namespace tessel::lfo
{
// The plug-in's four LFOs and their links to parameters. Every parameter is read through `value`:
// the glided base value plus the swing of the LFO it is linked to, within the parameter's
// normalised range. Links are message-thread data; they reach the audio thread through a table
// staged under a spin lock, which the audio thread tries once per block and never waits for.
class Bank
{
public:
    static constexpr int kMaxLfos = 4;
    static constexpr int kMaxTargets = 64;

    // Binds the tree, looks up the LFOs' own parameters, seeds the noise and registers every
    // continuous float parameter (range step below 0.999) with the glide.
    explicit Bank(juce::AudioProcessorValueTreeState& tree, int lfoCount = kMaxLfos);

    // The editor's label of LFO n (1 … 4): its box and page, "1a", "2a", "1b", "2b".
    static juce::String pageName(int n);

    int lfoCount() const { return count; }

    // --- links (message thread, or a host's state thread) ---
    // Links id to LFO n (replacing a link to another LFO), or removes the link when it is to n.
    void toggle(const juce::String& id, int n);
    // Removes every link to LFO n.
    void clear(int n);
    // Publishes the links to the audio thread.
    void rebuild();
    // The LFO (1 … 4) id is linked to, 0 when none.
    int linkOf(const juce::String& id) const;
    std::map<juce::String, int> links() const;
    // Link text: items "id:n" in id order, separated by one space.
    juce::String assignmentsToString() const;
    void assignmentsFromString(const juce::String& text);

    // --- audio thread ---
    // Takes over the staged link table when it changed and the lock is free; once per block.
    void takeOverLinks();
    // Advances the LFOs over one chunk of len samples at sampleRate Hz, with the host tempo
    // (beats per minute), transport state and the chunk's song position in quarter notes.
    void advance(int len, double sampleRate, double bpm, bool playing, double ppq);

    // The glided and modulated plain value of a parameter (audio thread; message thread for
    // display). Not snapped to the parameter's step.
    float value(const std::atomic<float>* handle) const;
    // The parameter's current normalised value (0 … 1) plus its LFO's shown swing, for knobs.
    float modulatedNorm(const juce::String& id) const;

    tessel::dsp::Glide glide;

    // Published per chunk for the editor.
    std::array<std::atomic<float>, kMaxLfos> outShown{};   // LFO output, unipolar offset included
    std::array<std::atomic<float>, kMaxLfos> phaseShown{}; // 0 … 1
    std::array<std::atomic<float>, kMaxLfos> depthShown{}; // -1 … 1
    std::atomic<int> linkVersion{0};                       // incremented on every publish

private:
    struct Target
    {
        const std::atomic<float>* handle = nullptr;
        float start = 0.0f, end = 1.0f, skew = 1.0f;
        int32_t lfo = 0; // 0 … 3
    };
    // The audio thread's copy; its fields are read for display on the message thread too.
    struct LiveTarget
    {
        std::atomic<const std::atomic<float>*> handle{nullptr};
        std::atomic<float> start{0.0f}, end{1.0f}, skew{1.0f};
        std::atomic<int32_t> lfo{0};
    };
    struct Lfo
    {
        const std::atomic<float>* shapeParam = nullptr;
        const std::atomic<float>* rateParam = nullptr;
        const std::atomic<float>* syncParam = nullptr;
        const std::atomic<float>* depthParam = nullptr;
        const std::atomic<float>* uniParam = nullptr;
        LfoOscillator oscillator;
    };

    bool isParameter(const juce::String& id) const;

    juce::AudioProcessorValueTreeState& tree;
    const int count;
    std::array<Lfo, kMaxLfos> lfos;

    // Guards `linkMap` between the message thread and a host's state thread; never audio.
    juce::CriticalSection linksLock;
    std::map<juce::String, int> linkMap; // id → LFO 1 … 4, in code-point order

    std::array<Target, kMaxTargets> stagedTargets{};
    int stagedCount = 0;
    juce::SpinLock stageLock;

    std::array<LiveTarget, kMaxTargets> targets{};
    std::atomic<int> liveCount{0};
    int liveVersion = 0;

    std::array<std::atomic<float>, kMaxLfos> modOut{};   // -1 … 2, the value `value` applies
    std::array<std::atomic<float>, kMaxLfos> modDepth{}; // -1 … 1

    JUCE_DECLARE_NON_COPYABLE(Bank)
};
} // namespace tessel::lfo
