#pragma once

#include <atomic>
#include <vector>

namespace tessel::dsp
{
// De-zippers parameter changes on the audio thread. Continuous parameters follow their targets
// through a 20 ms one-pole smoother; switch parameters (which make the engine reconfigure) are
// held back until the output has faded to silence, taken over there, and the output fades back in.
//
// Registration happens on the message thread before audio starts; `step` and `applyFade` run on
// the audio thread. `valueOf` may also be called from the message thread for display.
class Glide
{
public:
    struct Item
    {
        Item(const std::atomic<float>* src, float v) : source(src), value(v) {}
        Item(const Item& other) : source(other.source), value(other.value.load(std::memory_order_relaxed)) {}
        Item& operator=(const Item& other)
        {
            source = other.source;
            value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }

        const std::atomic<float>* source; // the parameter's plain value (the framework's handle)
        std::atomic<float> value;         // plain units; relaxed so display reads never tear
    };

    // Registers a smoothed item starting at the parameter's current value. A null source or one
    // already registered in either set is ignored.
    void addContinuous(const std::atomic<float>* source);
    // Registers a faded switch; a source registered as continuous moves over to the switches.
    void addSwitch(const std::atomic<float>* source);

    // The glided value of a continuous item, the held value of a switch, else the parameter's
    // current value (0 for a null source).
    float valueOf(const std::atomic<float>* source) const;

    // Advances one chunk of len samples (1 … 64) at sampleRate Hz: resets everything when the
    // rate changed since the last reset, moves the smoothers, advances the switch fade.
    void step(int len, double sampleRate);

    // Multiplies one chunk by the smoothstep of the linear fade from the chunk's start gain to
    // its end gain. Does nothing outside a fade. right may be null or equal to left.
    void applyFade(float* left, float* right, int len) const;

    bool fading() const { return fadeStart < 1.0f || fade < 1.0f; }
    float fadeGainAtStart() const { return fadeStart; } // 0 … 1, linear
    float fadeGainAtEnd() const { return fade; }        // 0 … 1, linear

    int continuousCount() const { return (int)continuous.size(); }
    int switchCount() const { return (int)switches.size(); }

private:
    enum class FadeState
    {
        idle,
        fadingOut,
        fadingIn
    };

    static const Item* find(const std::vector<Item>& items, const std::atomic<float>* source);
    static bool contains(const std::vector<Item>& items, const std::atomic<float>* source);
    static void sortBySource(std::vector<Item>& items);
    void reset(double sampleRate);
    void stepSwitches(int len);

    std::vector<Item> continuous; // ordered by source pointer
    std::vector<Item> switches;   // ordered by source pointer
    double glideRate = 48000.0;   // Hz, the rate the time constants are computed for
    double resetRate = 0.0;       // Hz; 0 so the first chunk always resets
    FadeState fadeState = FadeState::idle;
    float fade = 1.0f;      // linear gain at the end of the current chunk
    float fadeStart = 1.0f; // linear gain at its start
    bool applyPending = false;
};
} // namespace tessel::dsp
