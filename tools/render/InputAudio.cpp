/*
 * Loads a WAV or AIFF file into a float buffer, or returns one line saying why it can't.
 * readInputAudio lets the JUCE readers try first; when they give no reader, readHeader walks the
 * file's chunks itself and its facts pick the most specific error. Those facts serve the messages
 * alone and do not affect loaded samples. The caller's rate is written only on success, while the
 * buffer may already be resized when reading fails.
 */
#include "InputAudio.h"

#include "plugin/AudioFileFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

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

// readHeader tests the returned text to decide whether the encoding is readable, so "integer PCM"
// and "32-bit float" must stay worded as it expects. "fl32" loses its first two letters and
// becomes "32-bit float".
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

juce::String truncated(const juce::File& file)
{
    return "truncated file: it ends before its format and audio are complete: " + file.getFullPathName();
}

// An 80-bit extended-precision number, as AIFF stores its sample rate.
double extendedToDouble(const uint8_t (&b)[10])
{
    // The top bit of the first byte is the sign; the next 15 bits are the exponent, biased by
    // 16383.
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    juce::uint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | b[i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    // The mantissa is an integer with 63 fraction bits, hence the extra -63. For 48000 Hz the
    // exponent is 16398 and the mantissa 48000 * 2^48, scaled here by 2^-48. A huge exponent gives
    // infinity, which readInputAudio allows for.
    const double value = std::ldexp((double)mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}
} // namespace

HeaderFacts readHeader(const juce::File& file)
{
    HeaderFacts facts;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return facts;
    const auto total = in.getTotalLength();
    char riff[4] = {}, kind[4] = {};
    in.read(riff, 4);
    in.readInt(); // whole size; the chunks are walked instead
    in.read(kind, 4);
    const juce::String head(riff, 4), type(kind, 4);
    const bool wav = head == "RIFF" || head == "RF64" || head == "BW64";
    const bool aiff = head == "FORM";
    // A file under 12 bytes that begins with a known tag still counts as known, so it is reported
    // as truncated and not as a foreign format.
    facts.known = (wav && (type == "WAVE" || total < 12)) || (aiff && (type == "AIFF" || type == "AIFC" || total < 12));
    if (!facts.known)
        return facts;
    bool format = false;
    // Chunks start after the 12-byte file header. The walk stops at the audio chunk or when fewer
    // than 8 bytes are left for a chunk header; the position grows by at least 8 each time, so
    // zero sizes cannot stall it.
    for (juce::int64 at = 12; !facts.hasData && at + 8 <= total; in.setPosition(at))
    {
        char id[4] = {};
        in.read(id, 4);
        // Read as unsigned, so a size of 2 GB or more does not turn negative and send the walk
        // backwards.
        const juce::int64 size = wav ? (juce::uint32)in.readInt() : (juce::uint32)in.readIntBigEndian();
        const juce::String name(id, 4);
        const auto start = at + 8;
        if (wav && name == "fmt ")
        {
            // Leaving here keeps format false, so a chunk that is cut off or too short is reported
            // as truncation.
            if (size < 16 || start + 16 > total)
                break;
            int tag = (juce::uint16)in.readShort();
            facts.channels = (juce::uint16)in.readShort();
            facts.rate = (double)(juce::uint32)in.readInt();
            in.skipNextBytes(6); // byte rate, block alignment
            const int bits = (juce::uint16)in.readShort();
            if (tag == 0xfffe && size >= 40 && start + 40 <= total) // extensible: the sub-format's tag
            {
                // Sixteen bytes are read by now; skipping 8 reaches offset 24, where the
                // sub-format begins with the actual tag.
                in.skipNextBytes(8);
                tag = (juce::uint16)in.readShort();
            }
            facts.encoding = wavFormatName(tag, bits);
            facts.readable = (tag == 0x0001 && bits >= 8 && bits <= 32) || (tag == 0x0003 && bits == 32);
            format = true;
        }
        else if (aiff && name == "COMM")
        {
            if (size < 18 || start + 18 > total)
                break;
            facts.channels = (juce::uint16)in.readShortBigEndian();
            in.skipNextBytes(4); // frames
            const int bits = (juce::uint16)in.readShortBigEndian();
            uint8_t rate[10] = {};
            in.read(rate, 10);
            facts.rate = extendedToDouble(rate);
            // Plain AIFF has no compression field, so it keeps this default, which is named as
            // integer PCM.
            char compression[4] = {'N', 'O', 'N', 'E'};
            if (type == "AIFC")
                in.read(compression, 4);
            facts.encoding = aiffCompressionName(juce::String(compression, 4), bits);
            facts.readable = facts.encoding.endsWith("integer PCM") || facts.encoding == "32-bit float";
            format = true;
        }
        else if ((wav && name == "data") || (aiff && name == "SSND"))
            facts.hasData = true;
        // Chunks are padded to an even length: a size of 5 moves on by 6.
        at = start + size + (size & 1);
    }
    // A file that ends before its format and its audio chunk were both seen was cut short.
    facts.truncated = !format || !facts.hasData;
    return facts;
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
        const auto header = readHeader(file);
        const auto path = file.getFullPathName();
        if (!header.known)
            return "not a readable WAV or AIFF file: " + path;
        if (header.truncated)
            return truncated(file);
        if (!(header.rate >= 1.0 && header.rate <= 768000.0))
        {
            // llround needs a finite value that fits 64 bits, so an infinite or huge rate is
            // printed as a double instead.
            const bool whole = std::isfinite(header.rate) && std::abs(header.rate) < 1.0e15;
            return "bad sample rate " + (whole ? juce::String(std::llround(header.rate)) : juce::String(header.rate)) +
                   " Hz in the header of " + path;
        }
        if (header.channels < 1)
            return "the header of " + path + " declares no channels";
        if (!header.readable)
            return "unsupported encoding " + header.encoding + " in " + path +
                   " (readable: 8- to 32-bit integer PCM and 32-bit float)";
        return "damaged WAV or AIFF header in " + path;
    }
    // What the file really holds, whatever its header claims.
    reader->lengthInSamples = AudioFileFrames::present(file, *reader);
    if (reader->sampleRate < 1000.0 || reader->sampleRate > 768000.0)
        return "unsupported sample rate " + juce::String(reader->sampleRate) + " Hz in " +
               file.getFullPathName();
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "INPUT has " + juce::String(reader->numChannels) +
               " channels; give a mono or stereo file: " + file.getFullPathName();
    // An hour at 192 kHz is 691,200,000 frames, which fits an int, so the casts below cannot
    // overflow.
    constexpr juce::int64 maxFrames = (juce::int64)3600 * 192000;
    // The header is read again just for an empty result, to tell a cut-off file from one with no
    // audio.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > maxFrames)
        return reader->lengthInSamples <= 0 && readHeader(file).truncated
                   ? truncated(file)
                   : "input is empty or longer than an hour: " + file.getFullPathName();
    const int channels = (int)reader->numChannels;
    audio.setSize(channels, (int)reader->lengthInSamples);
    if (!reader->read(&audio, 0, (int)reader->lengthInSamples, 0, true, channels > 1))
        return "could not read the audio of " + file.getFullPathName();
    rate = reader->sampleRate;
    return {};
}
} // namespace qn::render
