#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace qn
{
class SoundReader;
}

namespace qn::render
{
// The render's input at the render's rate, fed block by block: a sound file read as the render
// goes (what SoundReader reads), the built-in source, or silence. When the render runs at another
// rate the input is resampled on the way, in pieces, giving exactly what resampling the whole
// input at once would: memory stays the same whatever the length and the rates.
class InputAudio
{
public:
    InputAudio();
    ~InputAudio();

    // INPUT: empty on success, else the one-line error (a truncated file, a bad sample rate or
    // an unsupported encoding named as such).
    juce::String open(const juce::File& file);
    void use(juce::AudioBuffer<float> audio, double rate);
    // Silence at rate, of no length until setLength.
    void useSilence(int channels, double rate);
    void setLength(juce::int64 frames);

    // From now on the input comes at this rate (before the first read).
    void resampleTo(double rate);

    int channels() const { return numChannels; }
    double rate() const { return outputRate; }
    juce::int64 length() const;

    // Frames [start, start + count) into block from offset, one block channel per input channel.
    // Each call starts where the last one ended. Empty on success, else the one-line error.
    juce::String read(juce::int64 start, int count, juce::AudioBuffer<float>& block, int offset);

private:
    // count source frames from start into out (at the source's rate), silence past its end.
    bool readSource(juce::int64 start, int count, float* const* out);

    struct Resampler;
    std::unique_ptr<SoundReader> reader;
    juce::AudioBuffer<float> audio; // the built-in source
    juce::File file;
    int numChannels = 0;
    juce::int64 sourceLength = 0;
    double sourceRate = 0.0, outputRate = 0.0;
    std::unique_ptr<Resampler> resampler;
};
} // namespace qn::render
