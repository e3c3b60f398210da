#pragma once

#include "dsp/Grain.h"
#include "dsp/GrainLanes.h"
#include "dsp/HostHooks.h"
#include "dsp/Parameters.h"
#include "dsp/Random.h"
#include "dsp/TriggerGenerator.h"

#include <cmath>
#include <cstdint>

namespace mirel
{

// A fixed pool of grains and the order in which they are reused. After each start the next
// candidates are pre-faded so that a grain is silent by the time it is needed again: no allocation,
// no queue.
template <typename G, int N> class GranularPlayer
{
public:
    static_assert(N >= 4, "stealing pre-fades four candidates");

    GranularPlayer() = default;
    // order points into this object's own pool.
    GranularPlayer(const GranularPlayer&) = delete;
    GranularPlayer& operator=(const GranularPlayer&) = delete;

    void Init(float sr)
    {
        ++changes;
        for (int i = 0; i < N; ++i)
        {
            grains[i].Init(sr);
            order[i] = &grains[i];
        }
        longFade = static_cast<int32_t>(0.1f * sr);
        shortFade = static_cast<int32_t>(0.005f * sr);
        minInterval = static_cast<int32_t>(0.025f * sr);
        maxLength = 4.0f * sr;
        sampleRate = sr;
        samplePeriod = 1.0f / sr;
        sinceStart = 1;
    }

    int ActiveCount() const
    {
        int n = 0;
        for (int i = 0; i < N; ++i)
            n += grains[i].active() ? 1 : 0;
        return n;
    }

    // Re-plans stealing after a start. Grains faster than every 25 ms use the pool round-robin and
    // pre-fade the next four; slower ones reuse the grains closest to their natural end. Every
    // grain is stolen the same way whatever singleGrain says: this system never sets it.
    void SortGrainList(bool singleGrain)
    {
        (void)singleGrain;
        ++changes;
        if (sinceStart < minInterval)
        {
            G* started = order[0];
            for (int i = 0; i < N - 1; ++i)
                order[i] = order[i + 1];
            order[N - 1] = started;
            order[0]->FadeOut(sinceStart > shortFade ? shortFade : sinceStart + 1);
            order[1]->FadeOut(shortFade);
            order[2]->FadeOut(sinceStart <= shortFade ? shortFade : sinceStart + 1);
            order[3]->FadeOut(longFade);
        }
        else
        {
            SelectFourClosestToTheirEnd();
            order[0]->FadeOut(shortFade);
            order[1]->FadeOut(shortFade);
            order[2]->FadeOut(sinceStart < longFade ? sinceStart : longFade);
            order[3]->FadeOut(sinceStart > longFade ? sinceStart : longFade);
        }
        sinceStart = 0;
    }

    G grains[N];
    G* order[N];          // order[0] is the grain the next start uses
    uint32_t changes = 0; // code that changes grains directly (not through the player) increments it
    int32_t longFade;     // 100 ms, samples
    int32_t shortFade;    // 5 ms
    int32_t minInterval;  // 25 ms: starts closer than this use the pool round-robin
    float maxLength;      // 4 s: the longest grain, samples
    float sampleRate;     // Hz
    float samplePeriod;   // s
    int32_t sinceStart;   // samples since the last start

protected:
    void CountSample()
    {
        if (sinceStart < INT32_MAX)
            ++sinceStart;
    }

private:
    // Partial sort: order[0..3] become the four grains with the smallest remaining, ascending
    // (ties keep their earlier order); the rest follow in no particular order. Deterministic, so a
    // render is the same on every platform.
    void SelectFourClosestToTheirEnd()
    {
        for (int i = 1; i < 4; ++i)
            for (int j = i; j > 0 && G::Compare(order[j], order[j - 1]); --j)
                Swap(j, j - 1);
        for (int i = 4; i < N; ++i)
        {
            if (!G::Compare(order[i], order[3]))
                continue;
            Swap(i, 3);
            for (int j = 3; j > 0 && G::Compare(order[j], order[j - 1]); --j)
                Swap(j, j - 1);
        }
    }

    void Swap(int i, int j)
    {
        G* t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
};

// The grain mode of the core: 32 grains reading from a recording line.
class DelayGranularPlayer : public GranularPlayer<DelayGrain, 32>
{
public:
    // One sample: starts a grain when the trigger fires, then adds every grain to *out (which the
    // caller clears).
    template <typename Line>
    void Render(const Line* line, const TriggerGenerator::Output& trigger, const Parameters& parameters,
                Frame<float>* out)
    {
        lanesHold_ = false;
        if (trigger.trigger)
            StartGrain(line, line->frozen, trigger, parameters);
        // A local sum stays in registers: *out might alias grain fields as far as the compiler knows.
        Frame<float> sum{0.0f, 0.0f};
        for (DelayGrain& g : grains)
            g.Render<HEAD_CROSSING_FADE, true>(line, &sum);
        out->l += sum.l;
        out->r += sum.r;
        CountSample();
    }

    // Largest block RenderAhead takes.
    static constexpr int kMaxAhead = LineMotion::kMaxSamples;

    struct Ahead
    {
        int rendered; // samples 0 .. rendered - 1 are in out
        bool started; // the grain of sample `rendered` has already been started
        int apart;    // samples from `rendered` on whose grains clear of the writes are rendered already
    };

    // Renders as much of an n-sample block (n <= kMaxAhead) as it can before the block is written
    // to the line: the grains only read what was recorded before the block, and the recording
    // moves in a known way (freeze[t] is the freeze input of sample t's write). Adds samples
    // 0 .. rendered - 1 to out exactly as Render would after each write. The rest of the block,
    // which is only ever left when a grain comes close to the write head or the oldest sample, is
    // for Render to do after each write (without the start of sample `rendered` when `started`).
    template <typename Line>
    Ahead RenderAhead(const Line* line, const TriggerGenerator::Output* triggers, const bool* freeze,
                      const Parameters& parameters, int n, Frame<float>* out)
    {
        apartLength_ = 0;
        if (changed_ != changes)
            lanesHold_ = false;
        LineMotion motion;
        {
            int32_t h = line->head;
            motion.writes[0] = 0;
            for (int t = 0; t < n; ++t)
            {
                const bool writes = !freeze[t];
                if (writes)
                    h = h == 0 ? Line::kLength - 1 : h - 1;
                motion.head[t] = h;
                motion.writes[t + 1] = motion.writes[t] + (writes ? 1 : 0);
            }
        }
        const int writes = motion.writes[n];
        float left[kMaxAhead + GrainLanes::kSlack]; // sums of whole vectors of samples
        float right[kMaxAhead + GrainLanes::kSlack];
        for (int t = 0; t < n + GrainLanes::kSlack; ++t)
            left[t] = right[t] = 0.0f;

        Ahead ahead = {0, false, 0};
        int s = 0;
        while (s < n)
        {
            int e = s + 1;
            while (e < n && !triggers[e].trigger)
                ++e;
            const int count = e - s;
            // A start changes nothing the other grains read, so it can come first.
            if (triggers[s].trigger)
                StartGrain(line, freeze[s], triggers[s], parameters);
            DelayGrain* sounding[GrainLanes::kMaxLanes];
            int active = 0;
            bool clear = true;
            for (DelayGrain& g : grains)
            {
                if (!g.active())
                    continue;
                clear = clear && g.template ClearOfWrites<Line>(count, writes);
                sounding[active++] = &g;
            }
            if (!clear)
            {
                ahead.started = triggers[s].trigger;
                ahead.apart = PlanApart(sounding, active, line, motion, s, e, writes);
                break;
            }
            if (active > 0)
            {
                // Between starts the lanes keep the grains' state from one block to the next.
                if (lanesHold_ && lanes_.Sounding() == active)
                    lanes_.RenderAgain(line, motion, s, e, left, right);
                else
                    lanes_.Render(sounding, active, line, motion, s, e, left, right);
                lanesHold_ = true;
                changed_ = changes;
            }
            for (int k = 0; k < count; ++k)
                CountSample();
            s = e;
        }
        ahead.rendered = s;
        for (int t = 0; t < s; ++t)
        {
            out[t].l += left[t];
            out[t].r += right[t];
        }
        return ahead;
    }

    // Render for the samples RenderAhead left, after each write. The grains that were clear of the
    // writes up to the next start have already been rendered into the lanes; only the others are
    // rendered here, and every grain's contribution is summed in pool order as Render sums it.
    template <typename Line>
    void RenderAfterWrite(const Line* line, const TriggerGenerator::Output& trigger,
                          const Parameters& parameters, Frame<float>* out)
    {
        if (apartNext_ >= apartLength_)
        {
            apartLength_ = 0;
            Render(line, trigger, parameters, out);
            return;
        }
        lanesHold_ = false;
        // No start falls inside the planned samples: its first start was RenderAhead's.
        const float* laneLeft = lanes_.LeftOf(apartNext_);
        const float* laneRight = lanes_.RightOf(apartNext_);
        Frame<float> sum{0.0f, 0.0f};
        for (int j = 0; j < apartCount_; ++j)
        {
            const int entry = apart_[j];
            if (entry >= 0)
            {
                sum.l += laneLeft[entry];
                sum.r += laneRight[entry];
            }
            else
            {
                grains[~entry].Render<HEAD_CROSSING_FADE, true>(line, &sum);
            }
        }
        out->l += sum.l;
        out->r += sum.r;
        CountSample();
        ++apartNext_;
    }

    void Init(float sr)
    {
        GranularPlayer::Init(sr);
        apartLength_ = 0;
        lanesHold_ = false;
    }

    // RenderAhead with eight grains per vector where the CPU has them (the default), else four;
    // the output is the same.
    void UseWideLanes(bool wide) { lanes_.SetWide(wide); }
    bool WideLanes() const { return lanes_.Wide(); }

private:
    GrainLanes lanes_; // scratch of RenderAhead
    // The lanes hold the current state of the sounding grains: only RenderAhead's lanes have
    // changed them since the lanes last loaded them.
    bool lanesHold_ = false;
    uint32_t changed_ = 0; // `changes` when lanesHold_ was last set
    // The samples s .. s + apartLength_ - 1 that RenderAhead left (up to the next start): the
    // sounding grains in pool order, each a lane of lanes_ (its index) or rendered after the write
    // (~ its index in grains). apartNext_ counts the samples done.
    int apart_[GrainLanes::kMaxLanes];
    int apartCount_ = 0;
    int apartLength_ = 0;
    int apartNext_ = 0;

    // The sounding grains (pool order) of the run s .. e - 1 where some are not clear of the block's
    // writes: the clear ones are rendered now, the others after each write. Returns the samples
    // planned (0 when no grain is clear).
    template <typename Line>
    int PlanApart(DelayGrain* const* sounding, int active, const Line* line, const LineMotion& motion, int s,
                  int e, int writes)
    {
        DelayGrain* clear[GrainLanes::kMaxLanes];
        int lanes = 0;
        for (int j = 0; j < active; ++j)
        {
            DelayGrain* g = sounding[j];
            if (g->template ClearOfWrites<Line>(e - s, writes))
            {
                apart_[j] = lanes;
                clear[lanes++] = g;
            }
            else
            {
                apart_[j] = ~static_cast<int>(g - grains);
            }
        }
        if (lanes == 0)
            return 0; // every grain after each write: Render
        lanes_.RenderApart(clear, lanes, line, motion, s, e);
        lanesHold_ = false;
        apartCount_ = active;
        apartLength_ = e - s;
        apartNext_ = 0;
        return apartLength_;
    }

    static float RandomizationWeight(const RandomizedParameter& p)
    {
        if (p.cvConnected)
            return -p.amount > 0.0f ? -p.amount : 0.0f;
        return p.amount < 0.0f ? -p.amount : p.amount;
    }

    // The order of the steps fixes the order of the random draws.
    template <typename Line>
    void StartGrain(const Line* line, bool frozen, const TriggerGenerator::Output& trigger,
                    const Parameters& parameters)
    {
        constexpr float kThird = 0.33333331f; // just below 1/3 in float
        const float s = parameters.size.value(nullptr, 0, 1.0f, true);
        const int n = ActiveCount();
        float randomness = 1.0f - trigger.regularity + RandomizationWeight(parameters.time) +
                           RandomizationWeight(parameters.size) + RandomizationWeight(parameters.shape) +
                           RandomizationWeight(parameters.pitch);
        randomness = randomness < 1.0f ? randomness : 1.0f;
        // A lone regular grain without randomisation sits in the centre; randomness and density
        // widen the stereo scatter.
        const float uA = tarnlib::Random::GetFloat();
        const float uB = tarnlib::Random::GetFloat();
        float spread = uB * static_cast<float>(n + 1) * 0.5f * randomness;
        spread = spread < 1.0f ? spread : 1.0f;
        const float pan = 0.5f + (uA - 0.5f) * spread;
        const float t = parameters.time.value(nullptr, 0, 1.0f, true);
        const float gain = 1.0f / std::sqrt(static_cast<float>(n + 1));
        float ratio = parameters.pitch.pitch_value();
        if (s < kThird)
            ratio = -ratio; // the left third of the size knob plays backwards
        // Size 1/3 gives the shortest grain (4 s / 512), both ends the longest (4 s); the factor
        // 1.025 makes the minimum a short flat spot.
        float x = s < kThird ? 3.0f * s * (2.0f - 3.0f * s) : 1.0f - 1.5f * (s - kThird);
        x = 1.025f * x < 1.0f ? 1.025f * x : 1.0f;
        const float length = maxLength * std::exp2(-9.0f * x);
        const float h = parameters.shape.value(nullptr, 0, 1.0f, true);
        // Start ages from 257 samples (t = 0) to length - 257 (t = 1), clear of the head fade.
        constexpr float L = static_cast<float>(Line::kLength);
        lanesHold_ = false;
        order[0]->template Start<Line>(frozen, (L - 514.0f) * t + 257.0f, ratio, length, h, gain, pan,
                                       trigger.subsample);
        if (HostHooks* hooks = host_hooks)
            hooks->PublishGrain(t, ratio, length * samplePeriod, gain, pan);
        SortGrainList(parameters.singleGrain);
    }
};

} // namespace mirel
