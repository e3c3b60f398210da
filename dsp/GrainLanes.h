#pragma once

#include "dsp/DspMath.h"
#include "dsp/Grain.h"
#include "dsp/Simd.h"

#include <cstdint>

// Eight grains per vector where the CPU has AVX2, chosen at run time on x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define MIREL_WIDE_LANES 1
#else
#define MIREL_WIDE_LANES 0
#endif

namespace mirel
{

// How the recording moves during a block that has not been written yet.
struct LineMotion
{
    static constexpr int kMaxSamples = 32;
    int32_t head[kMaxSamples];       // write position after the write of sample t
    int32_t writes[kMaxSamples + 1]; // writes before sample t; writes[n] for the whole block
};

// Renders the sounding grains of a pool four or eight at a time, one grain per vector lane, sample
// by sample through a run of a block whose writes have not happened yet
// (DelayGranularPlayer::RenderAhead). Every lane does exactly the arithmetic of DelayGrain::Render,
// and each sample's sum is taken in pool order, so the result is the same to the bit at either
// width.
class GrainLanes
{
public:
    static constexpr int kMaxLanes = 32;
    static constexpr int kMaxSamples = LineMotion::kMaxSamples;
    static constexpr int kSlack = 8;

    // Whether this CPU can take eight lanes per vector (AVX2 on x86-64).
    static bool WideSupported() { return MIREL_WIDE_LANES && tarnlib::EightLanesSupported(); }

    // Eight lanes per vector where the CPU has them (the default), else four.
    void SetWide(bool wide) { wide_ = wide && WideSupported(); }
    bool Wide() const { return wide_; }

    // grains: the sounding grains in pool order (count <= kMaxLanes), each clear of the writes of
    // the run (DelayGrain::ClearOfWrites). Adds samples s .. e - 1 to left[t], right[t], which have
    // room for kSlack more entries past e (zeros are added there); with null sums see RenderApart.
    template <typename Line>
    void Render(DelayGrain* const* grains, int count, const Line* line, const LineMotion& motion, int s,
                int e, float* left, float* right)
    {
#if MIREL_WIDE_LANES
        if (wide_)
        {
            RenderWide(grains, count, line, motion, s, e, left, right);
            return;
        }
#endif
        RenderLanes<4>(grains, count, line, motion, s, e, left, right);
    }

    // Render of the grains of the previous Render or RenderAgain call, continuing from the state
    // that call left in the lanes (no copy from the grains): nothing else may have changed those
    // grains since, and those still sounding (Sounding() of them) must be clear of the writes.
    template <typename Line>
    void RenderAgain(const Line* line, const LineMotion& motion, int s, int e, float* left, float* right)
    {
        Render(nullptr, count_, line, motion, s, e, left, right);
    }

    // How many of the grains of the last call still sound.
    int Sounding() const
    {
        int n = 0;
        for (int i = 0; i < count_; ++i)
            n += live_[i];
        return n;
    }

    // Render without the sums: lane i's contribution to sample t (s <= t < e) is left in
    // LeftOf(t - s)[i] and RightOf(t - s)[i] until the next call.
    template <typename Line>
    void RenderApart(DelayGrain* const* grains, int count, const Line* line, const LineMotion& motion, int s,
                     int e)
    {
        Render(grains, count, line, motion, s, e, nullptr, nullptr);
    }
    const float* LeftOf(int k) const
    {
        return contributionLeft_[k];
    }
    const float* RightOf(int k) const
    {
        return contributionRight_[k];
    }

private:
#if MIREL_WIDE_LANES
    // The one function built for AVX2 (without FMA, so every operation rounds as before): the loop
    // and every helper that takes eight lanes are inlined into it, so no code for that target can
    // end up in a symbol the baseline path uses.
    template <typename Line>
    __attribute__((target("avx2"), noinline)) void RenderWide(DelayGrain* const* grains, int count,
                                                              const Line* line, const LineMotion& motion,
                                                              int s, int e, float* left, float* right)
    {
        RenderLanes<8>(grains, count, line, motion, s, e, left, right);
    }
#endif

    // Adds the contributions of samples 0 .. samples - 1 to left[k], right[k]: per sample, the
    // lanes in pool order, W samples at a time from rows of W lanes transposed. Lanes past the
    // last group of W add nothing (a sum that starts at +0 never becomes -0, so adding a zero of
    // either sign leaves it as it is), and the sums past the last sample add zeros.
    template <int W> TARNLIB_INLINE void Sum(int count, int samples, float* left, float* right)
    {
        using F = typename tarnlib::Vectors<W>::Float;
        const int lanes = (count + W - 1) & ~(W - 1);
        const int rows = (samples + W - 1) & ~(W - 1);
        for (int k = samples; k < rows; ++k)
            for (int o = 0; o < lanes; o += W)
            {
                tarnlib::StoreAs(contributionLeft_[k] + o, tarnlib::SplatAs<F>(0.0f));
                tarnlib::StoreAs(contributionRight_[k] + o, tarnlib::SplatAs<F>(0.0f));
            }
        for (int k = 0; k < rows; k += W)
        {
            F sumLeft = tarnlib::SplatAs<F>(0.0f);
            F sumRight = tarnlib::SplatAs<F>(0.0f);
            for (int o = 0; o < lanes; o += W)
            {
                F r[W];
                F c[W];
                for (int j = 0; j < W; ++j)
                    r[j] = tarnlib::LoadAs<F>(contributionLeft_[k + j] + o);
                tarnlib::TransposeRows(r, c);
                for (int i = 0; i < W; ++i)
                    sumLeft += c[i];
                for (int j = 0; j < W; ++j)
                    r[j] = tarnlib::LoadAs<F>(contributionRight_[k + j] + o);
                tarnlib::TransposeRows(r, c);
                for (int i = 0; i < W; ++i)
                    sumRight += c[i];
            }
            tarnlib::StoreAs(left + k, tarnlib::LoadAs<F>(left + k) + sumLeft);
            tarnlib::StoreAs(right + k, tarnlib::LoadAs<F>(right + k) + sumRight);
        }
    }

    // Render with W lanes per vector.
    template <int W, typename Line>
    TARNLIB_INLINE void RenderLanes(DelayGrain* const* grains, int count, const Line* line,
                                    const LineMotion& motion, int s, int e, float* left, float* right)
    {
        using F = typename tarnlib::Vectors<W>::Float;
        using I = typename tarnlib::Vectors<W>::Int;
        using tarnlib::Float4;
        using tarnlib::Load4;
        using tarnlib::Select;
        constexpr int32_t L = Line::kLength;
        constexpr int32_t kEnd = L * 1024;
        constexpr int32_t kFadeReach = 256 * 1024;

        const int samples = e - s;
        const int lanes = (count + W - 1) & ~(W - 1);
        if (grains != nullptr)
        {
            count_ = count;
            for (int i = 0; i < count; ++i)
            {
                const DelayGrain& g = *grains[i];
                grain_[i] = grains[i];
                position_[i] = g.position;
                increment_[i] = g.increment;
                state_[i] = g.state;
                phase_[i] = g.phase;
                slope_[i] = g.slopes[g.state];
                curve_[i] = g.curve;
                level_[i] = g.level;
                fade_[i] = g.fade;
                gainLeft_[i] = g.gainLeft;
                gainRight_[i] = g.gainRight;
                live_[i] = 1;
            }
            // Padding up to a whole vector of either width.
            for (int i = count; i < ((count + 7) & ~7); ++i)
                Silence(i);
        }
        // Silent lanes (padding, or grains that fell silent before) follow the first sounding
        // grain's reads and add nothing.
        int first = 0;
        while (first < lanes && live_[first] == 0)
            ++first;
        if (first == lanes)
            return;            // nothing sounds
        bool nearEnds = false; // elsewhere the head fade is smooth(1) = 1 exactly
        for (int i = 0; i < lanes; ++i)
        {
            if (live_[i] == 0)
            {
                position_[i] = position_[first];
                increment_[i] = increment_[first];
                continue;
            }
            const int32_t position = position_[i];
            const int32_t increment = increment_[i];
            const int64_t reach =
                (increment > 512 ? increment : 1024 - static_cast<int64_t>(increment)) * samples;
            nearEnds = nearEnds || position - reach < kFadeReach || position + reach > kEnd - kFadeReach;
            // The read position moves by -increment per sample: fetch what the next run reads.
            int64_t ahead =
                (static_cast<int64_t>(motion.head[s]) * 1024 + position - int64_t{2} * samples * increment) >>
                10;
            ahead += ahead < 0 ? L : 0;
            ahead -= ahead >= L ? L : 0;
            ahead -= ahead >= L ? L : 0;
            if (ahead >= 0 && ahead < L)
                line->Prefetch(static_cast<int>(ahead));
        }
        if constexpr (kDecodesRuns<Line>)
            DecodeRuns(line, motion, s, e, lanes);
        for (int o = 0; o < lanes; o += W)
        {
            bool fading = false;
            for (int i = o; i < o + W; ++i)
                fading = fading || fade_[i] != 0.0f;
            fading_[o / W] = fading;
            Summarise(o, W);
        }

        // Per group of lanes: the four Hermite points of each channel, then the two samples.
        F taps[kMaxLanes / W][8];
        F sampled[kMaxLanes / W][2];
        for (int t = s; t < e; ++t)
        {
            const int k = t - s;
            const int32_t written = (motion.writes[t + 1] - motion.writes[t]) * 1024;
            const int32_t head = motion.head[t];
            // Three passes over the groups, so that the long chains of several groups (loads,
            // interpolation) are in flight at once.
            for (int o = 0; o < lanes; o += W)
            {
                const I p = tarnlib::LoadAs<I>(position_ + o) - tarnlib::LoadAs<I>(increment_ + o) + written;
                tarnlib::StoreAs(position_ + o, p);
                // The four positions of each lane's Hermite read, decoded together. Clear of the
                // writes, the age is at least 2: the position is 1 .. 2 L - 2 before wrapping.
                I q = head + (p >> 10) - 1;
                q -= (q >= L) & L;
                if constexpr (kDecodesRuns<Line>)
                {
                    Float4 points[W], unused;
                    for (int m = 0; m < W; ++m)
                    {
                        const int i = o + m;
                        if (runStart_[i] >= 0)
                            points[m] = Load4(run_[runOf_[i]] + q[m] - runStart_[i]);
                        else
                            line->LoadTaps(q[m], &points[m], &unused);
                    }
                    tarnlib::Columns(points, taps[o / W]);
                }
                else
                {
                    line->LoadTaps(q, taps[o / W]);
                }
            }
            for (int o = 0; o < lanes; o += W)
            {
                constexpr float kUnscale = 1.0f / Line::kTapScale;
                const F fraction =
                    __builtin_convertvector(tarnlib::LoadAs<I>(position_ + o) & 1023, F) * (1.0f / 1024.0f);
                const F* x = taps[o / W];
                F* sample = sampled[o / W];
                sample[0] = InterpolateHermite(x[0], x[1], x[2], x[3], fraction) * kUnscale;
                if constexpr (Line::kChannels == 2)
                    sample[1] = InterpolateHermite(x[4], x[5], x[6], x[7], fraction) * kUnscale;
            }
            for (int o = 0; o < lanes; o += W)
            {
                // Grain::NextEnvelope: the segments the group's grains are in evaluated, each lane
                // taking its own (silent lanes take any).
                const F phase = tarnlib::LoadAs<F>(phase_ + o);
                const F curve = tarnlib::LoadAs<F>(curve_ + o);
                F envelope = tarnlib::SplatAs<F>(1.0f);
                const uint8_t segments = segments_[o / W];
                if (segments == kDecay)
                {
                    envelope = Grain::DecayShape(phase, curve);
                }
                else if (segments == kAttack)
                {
                    envelope = Grain::AttackShape(phase, curve);
                }
                else if (segments != kSustain)
                {
                    const I state = tarnlib::LoadAs<I>(state_ + o);
                    envelope = Select(state == 0, Grain::AttackShape(phase, curve),
                                      Select(state == 2, Grain::DecayShape(phase, curve), envelope));
                }
                const F advanced = phase + tarnlib::LoadAs<F>(slope_ + o);
                tarnlib::StoreAs(phase_ + o, advanced);
                I settle = advanced >= 1.0f;
                F level = tarnlib::LoadAs<F>(level_ + o); // stays above 0 while a grain is not being stolen
                if (fading_[o / W])
                {
                    level -= tarnlib::LoadAs<F>(fade_ + o);
                    tarnlib::StoreAs(level_ + o, level);
                    settle |= level <= 0.0f;
                    level = tarnlib::Keep(level > 0.0f, level);
                }
                if (nearEnds)
                {
                    // Fade over the last 256 samples before meeting the write head from either side.
                    const I p = tarnlib::LoadAs<I>(position_ + o);
                    const I d = Select(p < kEnd / 2, p, p - kEnd);
                    const I magnitude = Select(d < 0, -d, d);
                    const F distance = __builtin_convertvector(magnitude, F) * (1.0f / (1024.0f * 256.0f));
                    envelope =
                        Smoothstep(Select(distance < 1.0f, distance, tarnlib::SplatAs<F>(1.0f))) * envelope;
                }
                const F v = envelope * level;
                const F* sample = sampled[o / W];
                tarnlib::StoreAs(contributionLeft_[k] + o, sample[0] * v * tarnlib::LoadAs<F>(gainLeft_ + o));
                tarnlib::StoreAs(contributionRight_[k] + o,
                                 sample[Line::kChannels - 1] * v * tarnlib::LoadAs<F>(gainRight_ + o));
                if (tarnlib::Any(settle))
                    Settle(o, W, tarnlib::Bits(settle));
            }
        }

        for (int i = 0; i < count; ++i)
        {
            if (live_[i] == 0)
                continue; // written back when it fell silent
            DelayGrain& g = *grain_[i];
            g.position = position_[i];
            g.phase = phase_[i];
            g.state = state_[i];
            g.level = level_[i];
            g.remaining -= samples;
        }

        if (left != nullptr)
            Sum<W>(count, samples, left + s, right + s);
    }

private:
    // 12-bit mono, whose four positions take two or three words with a field each to pick:
    // cheaper to decode the positions a grain's run passes over once, and read them from there.
    template <typename Line>
    static constexpr bool kDecodesRuns = Line::kResolution == RESOLUTION_LINEAR_12&& Line::kChannels == 1;
    static constexpr int kMaxRun = 64; // positions decoded per grain and run

    // For each lane, the positions its reads use over samples s .. e - 1, decoded, unless the run
    // wraps around the end of the memory or is too long (then the lane reads directly). The read
    // position moves by exactly -increment per sample whatever the writes do, so the first and
    // the last read bound the run.
    template <typename Line>
    void DecodeRuns(const Line* line, const LineMotion& motion, int s, int e, int lanes)
    {
        constexpr int32_t L = Line::kLength;
        const int samples = e - s;
        const int32_t writes = motion.writes[e] - motion.writes[s];
        int first = -1;
        for (int i = 0; i < lanes; ++i)
        {
            runOf_[i] = i;
            if (live_[i] == 0)
                continue; // below
            first = first < 0 ? i : first;
            const int32_t inc = increment_[i];
            const int32_t first = position_[i] - inc + (motion.writes[s + 1] - motion.writes[s]) * 1024;
            const int32_t last = position_[i] - samples * inc + writes * 1024;
            const int32_t unwound = motion.head[s] * 1024 + first;
            const int q0 = Line::QuadStart(motion.head[s], first >> 10);
            const int qLast = Line::QuadStart(motion.head[e - 1], last >> 10);
            const bool contiguous = qLast - q0 == ((unwound - (samples - 1) * inc) >> 10) - (unwound >> 10);
            const int lowest = q0 < qLast ? q0 : qLast;
            const int span = (q0 < qLast ? qLast - q0 : q0 - qLast) + 4;
            if (!contiguous || span > kMaxRun || lowest + span > L + 4)
            {
                runStart_[i] = -1;
                continue;
            }
            line->DecodeRun(lowest, span, run_[i], nullptr);
            runStart_[i] = lowest;
        }
        for (int i = 0; i < lanes; ++i)
        {
            if (live_[i] != 0)
                continue;
            // Silent lanes read what the first sounding lane reads.
            runOf_[i] = first;
            runStart_[i] = runStart_[first];
        }
    }

    // Which envelope segments the sounding grains of a group are in: a set of these bits.
    static constexpr uint8_t kAttack = 1;
    static constexpr uint8_t kSustain = 2;
    static constexpr uint8_t kDecay = 4;

    // The group of lanes o .. o + width - 1.
    void Summarise(int o, int width)
    {
        uint8_t present = 0;
        for (int i = o; i < o + width; ++i)
            present |= live_[i] != 0 ? static_cast<uint8_t>(1 << state_[i]) : 0;
        segments_[o / width] = present != 0 ? present : kSustain;
    }

    // The rare per-lane work after a step: a segment change (the overshoot carries into the next
    // segment) and the grain falling silent, which writes its final state back at once.
    // settled: bit m for lane o + m of the group of lanes o .. o + width - 1.
    void Settle(int o, int width, int settled)
    {
        for (int m = 0; m < width; ++m)
        {
            if ((settled >> m & 1) == 0)
                continue;
            const int i = o + m;
            int32_t st = state_[i];
            float ph = phase_[i];
            if (ph >= 1.0f)
            {
                ++st;
                if (st <= 2)
                {
                    const float next = grain_[i]->slopes[st]; // only sounding lanes settle
                    ph = (ph - 1.0f) / slope_[i] * next;
                    slope_[i] = next;
                }
                state_[i] = st;
                phase_[i] = ph;
            }
            if (level_[i] <= 0.0f || st > 2)
            {
                DelayGrain& g = *grain_[i];
                g.position = position_[i];
                g.phase = ph;
                g.state = st;
                g.level = level_[i];
                g.remaining = 0;
                Silence(i);
            }
        }
        Summarise(o, width);
    }

    // A lane that adds nothing and never settles: no gain, a held envelope, full level.
    void Silence(int i)
    {
        state_[i] = 1;
        phase_[i] = 0.0f;
        slope_[i] = 0.0f;
        curve_[i] = 0.0f;
        level_[i] = 1.0f;
        fade_[i] = 0.0f;
        gainLeft_[i] = 0.0f;
        gainRight_[i] = 0.0f;
        live_[i] = 0;
    }

    // One entry per lane: the grains of the last call (count_ of them, then padding).
    DelayGrain* grain_[kMaxLanes];
    int count_ = 0;
    alignas(32) int32_t position_[kMaxLanes];
    alignas(32) int32_t increment_[kMaxLanes];
    alignas(32) int32_t state_[kMaxLanes];
    int32_t live_[kMaxLanes]; // 1 while the lane's grain sounds
    alignas(32) float phase_[kMaxLanes];
    alignas(32) float slope_[kMaxLanes]; // of the current segment
    alignas(32) float curve_[kMaxLanes];
    alignas(32) float level_[kMaxLanes];
    alignas(32) float fade_[kMaxLanes];
    alignas(32) float gainLeft_[kMaxLanes];
    alignas(32) float gainRight_[kMaxLanes];
    // Decoded runs, times the line's kTapScale: lane i reads run_[runOf_[i]] from position
    // runStart_[i] on, or directly when that is -1.
    float run_[kMaxLanes][kMaxRun];
    int runStart_[kMaxLanes];
    int runOf_[kMaxLanes];
    bool fading_[kMaxLanes / 4];      // per group of lanes: a grain of the group is being stolen
    uint8_t segments_[kMaxLanes / 4]; // Summarise
    bool wide_ = WideSupported();
    // Per sample of the run (rounded up to whole vectors, which kMaxSamples is), per lane.
    static_assert(kMaxSamples % 8 == 0, "whole vectors of samples");
    alignas(32) float contributionLeft_[kMaxSamples][kMaxLanes];
    alignas(32) float contributionRight_[kMaxSamples][kMaxLanes];
};

} // namespace mirel
