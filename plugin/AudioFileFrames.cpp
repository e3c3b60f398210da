/*
 * Finds how many frames a WAV or AIFF file can hold by walking its chunks to the audio and
 * dividing the bytes from there to the end of the file by the frame size. Whenever no such chunk
 * is found, the reader's length stands.
 */
#include "plugin/AudioFileFrames.h"

namespace qn
{
namespace
{
// Where the sample data of a WAV ("data") or AIFF ("SSND") file starts, or -1.
juce::int64 audioDataStart(juce::InputStream& in)
{
    char head[12] = {};
    if (in.read(head, 12) != 12)
        return -1;
    const juce::String riff(head, 4), kind(head + 8, 4);
    const bool wav = (riff == "RIFF" || riff == "RF64" || riff == "BW64") && kind == "WAVE";
    const bool aiff = riff == "FORM" && (kind == "AIFF" || kind == "AIFC");
    if (!wav && !aiff)
        return -1;
    for (juce::int64 at = 12; in.setPosition(at);)
    {
        char id[4] = {};
        if (in.read(id, 4) != 4)
            return -1;
        // The size is read unsigned, so a chunk of 2 GB or more cannot turn negative and move the
        // walk backwards.
        const juce::int64 size = wav ? (juce::uint32)in.readInt() : (juce::uint32)in.readIntBigEndian();
        const juce::String name(id, 4);
        if (wav && name == "data")
            return at + 8;
        if (aiff && name == "SSND") // offset and block size, then the offset's padding
            return at + 16 + (juce::uint32)in.readIntBigEndian();
        // Chunks start on even offsets: one at 12 with size 5 puts the next at 12 + 8 + 5 + 1 =
        // 26.
        at += 8 + size + (size & 1);
    }
    return -1;
}
} // namespace

juce::int64 AudioFileFrames::present(const juce::File& file, const juce::AudioFormatReader& reader)
{
    const juce::int64 bytesPerFrame = (juce::int64)reader.numChannels * (reader.bitsPerSample / 8);
    juce::FileInputStream in(file);
    if (bytesPerFrame <= 0 || !in.openedOk())
        return reader.lengthInSamples;
    const auto start = audioDataStart(in);
    if (start < 0)
        return reader.lengthInSamples;
    // Division drops a partial last frame: 1000 bytes with audio from 44 at 4 bytes a frame give
    // 956 / 4 = 239. Chunks behind the audio are counted too, which the minimum below caps.
    const auto frames = std::max<juce::int64>(0, in.getTotalLength() - start) / bytesPerFrame;
    return std::min(reader.lengthInSamples, frames);
}
} // namespace qn
