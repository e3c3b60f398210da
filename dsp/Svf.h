#pragma once

#include "dsp/Simd.h"

namespace mirel
{

// Two-pole state-variable filter in zero-delay-feedback form.
class Svf
{
public:
    struct Outputs
    {
        float lp;
        float bp;
        float hp;
    };

    void Init()
    {
        g_ = 0.0f;
        r_ = 1.0f;
        h_ = 1.0f;
        s1_ = 0.0f;
        s2_ = 0.0f;
    }

    // f: cutoff as a fraction of the sample rate (0..0.5); r: damping = 1 / resonance.
    void SetFrequencyAndDamping(float f, float r)
    {
        // Polynomial approximation of tan(pi f).
        g_ = f * (3.14159265358979f + f * f * (10.108047f + f * f * 55.787388f));
        r_ = r;
        h_ = 1.0f / (1.0f + r_ * g_ + g_ * g_);
    }

    void SetFrequencyAndResonance(float f, float resonance) { SetFrequencyAndDamping(f, 1.0f / resonance); }

    Outputs Process(float x)
    {
        const float hp = (x - r_ * s1_ - g_ * s1_ - s2_) * h_;
        const float bp = g_ * hp + s1_;
        s1_ = g_ * hp + bp;
        const float lp = g_ * bp + s2_;
        s2_ = g_ * bp + lp;
        return {lp, bp, hp};
    }

    float g() const { return g_; }
    float r() const { return r_; }
    float h() const { return h_; }

private:
    float g_ = 0.0f;
    float r_ = 1.0f;
    float h_ = 1.0f;
    float s1_ = 0.0f; // first integrator state
    float s2_ = 0.0f; // second integrator state
};

// Two channels of Svf in lanes 0 (left) and 1 (right) of a vector: the same recursion lane by
// lane, with half the instructions and registers of two filters.
struct StereoSvf
{
    struct Outputs
    {
        tarnlib::Float4 lp, bp, hp;
    };

    tarnlib::Float4 g, r, h; // Svf's coefficients
    tarnlib::Float4 s1, s2;  // its integrator states

    void Init()
    {
        SetCoefficients(Svf{});
        s1 = s2 = tarnlib::Float4{};
    }

    // The coefficients of an Svf set up as wanted; the states stay.
    void SetCoefficients(const Svf& svf)
    {
        g = tarnlib::Splat(svf.g());
        r = tarnlib::Splat(svf.r());
        h = tarnlib::Splat(svf.h());
    }

    Outputs Process(tarnlib::Float4 x)
    {
        const tarnlib::Float4 hp = (x - r * s1 - g * s1 - s2) * h;
        const tarnlib::Float4 bp = g * hp + s1;
        s1 = g * hp + bp;
        const tarnlib::Float4 lp = g * bp + s2;
        s2 = g * bp + lp;
        return {lp, bp, hp};
    }
};

} // namespace mirel
