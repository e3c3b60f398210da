/*
 * Moves registered parameter values toward their live atomics once per chunk, and fades the output
 * around switch changes. Registration fills two vectors kept sorted by source pointer, so a lookup
 * is a binary search. Each step resets on a new sample rate, then moves the continuous values,
 * then advances the fade that guards the switches. applyFade uses the gains that step has just
 * left, so it has to follow step for the same chunk.
 */
#include "plugin/core/Glide.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessel::dsp
{
namespace
{
constexpr double kSmoothSeconds = 0.02;  // one-pole time constant: 63.2 % of a jump after 20 ms
constexpr double kFadeSeconds = 0.003;   // a full fade out (or in) takes 3 ms
constexpr float kSnapRelative = 1.0e-6f; // closer than this (relative plus absolute) is settled
constexpr float kSnapAbsolute = 1.0e-7f;

float current(const std::atomic<float>* source)
{
    return source->load(std::memory_order_relaxed);
}
} // namespace

const Glide::Item* Glide::find(const std::vector<Item>& items, const std::atomic<float>* source)
{
    // std::less gives a total order even for pointers into unrelated objects, which the built-in
    // comparison does not promise. The sort must use the same order or the search misses items.
    const auto less = std::less<const std::atomic<float>*>();
    auto it =
        std::lower_bound(items.begin(), items.end(), source,
                         [&](const Item& item, const std::atomic<float>* s) { return less(item.source, s); });
    return it != items.end() && it->source == source ? &*it : nullptr;
}

bool Glide::contains(const std::vector<Item>& items, const std::atomic<float>* source)
{
    return find(items, source) != nullptr;
}

void Glide::sortBySource(std::vector<Item>& items)
{
    const auto less = std::less<const std::atomic<float>*>();
    std::sort(items.begin(), items.end(),
              [&](const Item& a, const Item& b) { return less(a.source, b.source); });
}

void Glide::addContinuous(const std::atomic<float>* source)
{
    if (source == nullptr || contains(continuous, source) || contains(switches, source))
        return;
    continuous.emplace_back(source, current(source));
    sortBySource(continuous);
}

void Glide::addSwitch(const std::atomic<float>* source)
{
    if (source == nullptr || contains(switches, source))
        return;
    // Erasing keeps the remaining items in order, so only the switches need sorting again.
    continuous.erase(std::remove_if(continuous.begin(), continuous.end(),
                                    [source](const Item& item) { return item.source == source; }),
                     continuous.end());
    switches.emplace_back(source, current(source));
    sortBySource(switches);
}

float Glide::valueOf(const std::atomic<float>* source) const
{
    if (source == nullptr)
        return 0.0f;
    if (const Item* item = find(continuous, source))
        return item->value.load(std::memory_order_relaxed);
    if (const Item* item = find(switches, source))
        return item->value.load(std::memory_order_relaxed);
    return current(source);
}

void Glide::reset(double sampleRate)
{
    // Keeps the rate as passed rather than the 48000 fallback, so an unusable rate such as 0.5
    // does not reset again on each chunk.
    resetRate = sampleRate;
    glideRate = sampleRate > 1.0 ? sampleRate : 48000.0;
    for (auto* set : {&continuous, &switches})
        for (auto& item : *set)
            if (std::isfinite(current(item.source)))
                item.value.store(current(item.source), std::memory_order_relaxed);
    fadeState = FadeState::idle;
    fade = fadeStart = 1.0f;
    applyPending = false;
}

void Glide::step(int len, double sampleRate)
{
    if (sampleRate != resetRate)
        reset(sampleRate);
    len = std::max(len, 0);

    // The share of the distance left after the chunk: 64 samples at 48 kHz give exp(-64 / 960),
    // about 0.935, so a value covers some 6.5 % of the way.
    const float k = (float)std::exp(-(double)len / (glideRate * kSmoothSeconds));
    for (auto& item : continuous)
    {
        const float target = current(item.source);
        const float value = item.value.load(std::memory_order_relaxed);
        float next = value + (1.0f - k) * (target - value);
        if (!std::isfinite(target))
            next = value; // a non-finite parameter is not followed
        else if (!std::isfinite(value) ||
                 std::fabs(target - value) < std::fabs(target) * kSnapRelative + kSnapAbsolute)
            next = target; // a smoother stuck at nan or inf would never come back
        item.value.store(next, std::memory_order_relaxed);
    }
    stepSwitches(len);
}

void Glide::stepSwitches(int len)
{
    // Runs one chunk after the fade reached 0, so the chunk that fades out still uses the old
    // values and the new ones start from silence. All switches change together here.
    if (applyPending)
    {
        for (auto& item : switches)
            if (std::isfinite(current(item.source)))
                item.value.store(current(item.source), std::memory_order_relaxed);
        applyPending = false;
        fadeState = FadeState::fadingIn;
    }

    // For 64 samples at 48 kHz this is 64 / 144, about 0.44, so the gain falls 1, 0.56, 0.11, 0
    // over three chunks.
    const float stepSize = (float)(len / (glideRate * kFadeSeconds));
    fadeStart = fade;

    // Only an idle fade looks for changes; a switch moved during the fade in waits until the gain
    // is back at 1.
    if (fadeState == FadeState::idle)
    {
        for (const auto& item : switches)
            if (std::isfinite(current(item.source)) &&
                item.value.load(std::memory_order_relaxed) != current(item.source))
            {
                fadeState = FadeState::fadingOut;
                break;
            }
    }

    if (fadeState == FadeState::fadingOut)
    {
        fade = std::max(fade - stepSize, 0.0f);
        if (fade <= 0.0f)
            applyPending = true;
    }
    else if (fadeState == FadeState::fadingIn)
    {
        fade = std::min(fade + stepSize, 1.0f);
        if (fade >= 1.0f)
            fadeState = FadeState::idle;
    }
}

void Glide::applyFade(float* left, float* right, int len) const
{
    if (!fading() || len <= 0 || left == nullptr)
        return;
    const float inc = (fade - fadeStart) / (float)len;
    for (int j = 1; j <= len; ++j)
    {
        // Counting from 1 lands the last sample on the end gain, and the next chunk continues one
        // increment further.
        const float g = fadeStart + (float)j * inc;
        const float gain = g * g * (3.0f - 2.0f * g);
        left[j - 1] *= gain;
        if (right != nullptr && right != left)
            right[j - 1] *= gain;
    }
}
} // namespace tessel::dsp
