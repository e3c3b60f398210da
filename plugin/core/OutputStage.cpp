#include "plugin/core/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace qn
{
void OutputStage::prepare(double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    limiterGain = 1.0f;
    driveCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.005))); // 5 ms
    volumeCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.02))); // 20 ms
    gainReady = false;
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
    drive = 0.0f;
}

namespace
{
// y = x - x[n-1] + 0.9995 y[n-1]. A state that went non-finite (a sample beyond float range) would
// silence the channel for good, so it starts again from rest instead.
inline float blockDc(float x, float& in, float& out)
{
    const float y = x - in + 0.9995f * out;
    in = x;
    out = y;
    if (!std::isfinite(y) || !std::isfinite(x))
    {
        in = out = 0.0f;
        return 0.0f;
    }
    return y;
}
} // namespace

void OutputStage::process(float* left, float* right, int n, double sampleRate, float volumeDb, bool limitOn)
{
    if (!std::isfinite(volumeDb))
        volumeDb = 0.0f;
    volumeDb = std::clamp(volumeDb, -36.0f, 6.0f);
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const float release = static_cast<float>(std::exp(-1.0 / (rate * 0.12))); // 120 ms
    const float target = std::pow(10.0f, volumeDb / 20.0f);
    const float driveTarget = std::clamp(volumeDb / 6.0f, 0.0f, 1.0f);

    if (volumeDb != lastVolume)
    {
        lastVolume = volumeDb;
        targetGain = target;
    }
    if (!gainReady)
    {
        outputGain = targetGain; // the first block after preparing starts at the right level
        gainReady = true;
    }

    const bool sameChannel = left == right;
    // Smoothers that have settled (a step no longer changes them) stay put for the whole block,
    // and an idle drive does nothing: the plain loop then skips their per-sample chains, and the
    // limiter runs as a second pass.
    const bool gainSettled = outputGain + volumeCoeff * (targetGain - outputGain) == outputGain;
    const bool driveIdle = drive + driveCoeff * (driveTarget - drive) == drive && !(drive > 0.0005f);
    if (gainSettled && driveIdle && !sameChannel)
    {
        const float gain = outputGain;
        for (int k = 0; k < n; ++k)
        {
            left[k] = blockDc(gain * left[k], dcIn[0], dcOut[0]);
            right[k] = blockDc(gain * right[k], dcIn[1], dcOut[1]);
        }
        if (limitOn)
            limit(left, right, n, release);
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        outputGain += volumeCoeff * (targetGain - outputGain);
        float l = outputGain * left[k];
        float r = outputGain * right[k];

        drive += driveCoeff * (driveTarget - drive);
        if (drive > 0.0005f)
        {
            // Asymmetric tanh with unity slope at zero: the bias b tilts it, c restores the slope,
            // t0 removes the offset. Full blend at a quarter of the drive range.
            const float b = 0.3f * drive;
            const float t0 = std::tanh(b);
            const float c = 1.0f / (1.0f - t0 * t0);
            const float m = std::min(4.0f * drive, 1.0f);
            l += m * ((std::tanh(l + b) - t0) * c - l);
            r += m * ((std::tanh(r + b) - t0) * c - r);
        }

        float yl = blockDc(l, dcIn[0], dcOut[0]);
        float yr = blockDc(r, dcIn[1], dcOut[1]);

        if (limitOn)
        {
            limitStep(yl, yr, release);
            yl *= limiterGain;
            yr *= limiterGain;
        }

        if (sameChannel)
            left[k] = yr;
        else
        {
            left[k] = yl;
            right[k] = yr;
        }
    }
}

void OutputStage::limitStep(float yl, float yr, float release)
{
    const float p = std::max(std::fabs(yl), std::fabs(yr));
    const float want = p > kLimiterCeiling ? kLimiterCeiling / p : 1.0f;
    if (want < limiterGain)
        limiterGain = want; // instant attack
    else
        limiterGain += (1.0f - release) * (1.0f - limiterGain);
}

void OutputStage::limit(float* left, float* right, int n, float release)
{
    // At rest (gain exactly 1) with no sample above the ceiling the gain stays exactly 1, and
    // multiplying by it would change nothing.
    if (limiterGain == 1.0f)
    {
        float p = 0.0f;
        for (int k = 0; k < n; ++k)
            p = std::max(p, std::max(std::fabs(left[k]), std::fabs(right[k])));
        if (!(p > kLimiterCeiling))
            return;
    }
    for (int k = 0; k < n; ++k)
    {
        limitStep(left[k], right[k], release);
        left[k] *= limiterGain;
        right[k] *= limiterGain;
    }
}
} // namespace qn
