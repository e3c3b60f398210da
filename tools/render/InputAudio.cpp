#include "InputAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace qn::render
{
namespace
{
juce::String wavFormatName(int tag, int bits)
{
    const auto width = juce::String(bits) + "-bit ";
    switch (tag)
    {
    case 0x0001:
        return width + "integer PCM";
    case 0x0003:
        return width + "float";
    case 0x0006:
        return width + "A-law";
    case 0x0007:
        return width + "mu-law";
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
    case 0x0055:
        return "MPEG audio";
    default:
        return "format tag 0x" + juce::String::toHexString(tag).paddedLeft('0', 4);
    }
}

juce::String aiffCompressionName(const juce::String& type, int bits)
{
    const auto width = juce::String(bits) + "-bit ";
    if (type.equalsIgnoreCase("none") || type == "sowt" || type == "twos")
        return width + "integer PCM";
    if (type.equalsIgnoreCase("fl32") || type.equalsIgnoreCase("fl64"))
        return type.substring(2) + "-bit float";
    if (type.equalsIgnoreCase("ulaw"))
        return "8-bit mu-law";
    if (type.equalsIgnoreCase("alaw"))
        return "8-bit A-law";
    if (type == "ima4")
        return "IMA ADPCM";
    return "compression '" + type + "'";
}
} // namespace

juce::String describeEncoding(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    char riff[4] = {}, kind[4] = {};
    in.read(riff, 4);
    in.readInt(); // whole size; the chunks are walked instead
    in.read(kind, 4);
    const juce::String head(riff, 4), type(kind, 4);
    const bool wav = (head == "RIFF" || head == "RF64" || head == "BW64") && type == "WAVE";
    const bool aiff = head == "FORM" && (type == "AIFF" || type == "AIFC");
    while ((wav || aiff) && !in.isExhausted())
    {
        char id[4] = {};
        if (in.read(id, 4) != 4)
            break;
        const juce::int64 size = wav ? (juce::uint32)in.readInt() : (juce::uint32)in.readIntBigEndian();
        const auto start = in.getPosition();
        const juce::String name(id, 4);
        if (wav && name == "fmt ")
        {
            int tag = (juce::uint16)in.readShort();
            in.skipNextBytes(12); // channels, rate, byte rate, block alignment
            const int bits = (juce::uint16)in.readShort();
            if (tag == 0xfffe && size >= 40) // extensible: the tag is the start of the sub-format
            {
                in.skipNextBytes(8);
                tag = (juce::uint16)in.readShort();
            }
            return wavFormatName(tag, bits);
        }
        if (aiff && name == "COMM")
        {
            in.skipNextBytes(6); // channels, frames
            const int bits = (juce::uint16)in.readShortBigEndian();
            in.skipNextBytes(10); // the extended-precision rate
            char compression[4] = {'N', 'O', 'N', 'E'};
            if (type == "AIFC")
                in.read(compression, 4);
            return aiffCompressionName(juce::String(compression, 4), bits);
        }
        if (!in.setPosition(start + size + (size & 1)))
            break;
    }
    return {};
}

juce::String readInputAudio(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    if (file.isDirectory())
        return "INPUT is a folder: " + file.getFullPathName();
    if (!file.existsAsFile())
        return "input file not found: " + file.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        if (const auto encoding = describeEncoding(file); encoding.isNotEmpty())
            return "unsupported encoding " + encoding + " in " + file.getFullPathName() +
                   " (readable: 8- to 32-bit integer PCM and 32-bit float)";
        return "not a readable WAV or AIFF file: " + file.getFullPathName();
    }
    if (reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0)
        return "unsupported sample rate " + juce::String(reader->sampleRate) + " Hz in " +
               file.getFullPathName();
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "INPUT has " + juce::String(reader->numChannels) +
               " channels; give a mono or stereo file: " + file.getFullPathName();
    constexpr juce::int64 maxFrames = (juce::int64)3600 * 192000;
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxFrames)
        return "input is empty or longer than an hour: " + file.getFullPathName();
    const int channels = (int)reader->numChannels;
    audio.setSize(channels, (int)reader->lengthInSamples);
    if (!reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, channels > 1))
        return "could not read the audio of " + file.getFullPathName();
    rate = reader->sampleRate;
    return {};
}
} // namespace qn::render
