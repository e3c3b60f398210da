#pragma once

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

    float ProcessLowPass(float x) { return Process(x).lp; }

    float ProcessHighPass(float x) { return Process(x).hp; }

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

} // namespace mirel
