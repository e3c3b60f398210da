#pragma once

namespace qn
{
// The last stage of every host block: smoothed volume with a drive curve above 0 dB, a DC
// blocker, suppression of non-finite samples and a peak limiter with a ceiling of about -1 dBFS.
class OutputStage
{
public:
    // Resets every state for a new stream at sampleRate (Hz).
    void prepare(double sampleRate);

    // Runs over n samples in place. right may equal left (one-channel buffer); the right result then
    // is the one that stays. volumeDb is the "volume" value (-36 .. 6 dB, clamped).
    void process(float* left, float* right, int n, double sampleRate, float volumeDb, bool limitOn);

    float outputGain = 1.0f;
    float targetGain = 1.0f;
    float lastVolume = 0.0f; // dB
    bool gainReady = false;
    float volumeCoeff = 0.001f;
    float drive = 0.0f;
    float driveCoeff = 0.004f;
    float limiterGain = 1.0f;
    float dcIn[2] = {0.0f, 0.0f};
    float dcOut[2] = {0.0f, 0.0f};

    static constexpr float kLimiterCeiling = 0.891f; // about -1 dBFS

private:
    void limitStep(float yl, float yr, float release); // one sample's gain update
    void limit(float* left, float* right, int n, float release);
};
} // namespace qn
