#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qn
{
// The frames an uncompressed WAV or AIFF file really holds. Its header may declare an audio chunk
// larger than the file (a recording cut short, a writer that never came back to fix the size);
// the framework's readers trust the header and deliver the missing part as silence, hours of it.
class AudioFileFrames
{
public:
    // The reader's length, clamped to the whole frames between the start of the file's audio
    // chunk and its end; other formats keep the reader's length.
    static juce::int64 present(const juce::File& file, const juce::AudioFormatReader& reader);
};
} // namespace qn
