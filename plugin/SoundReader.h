#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qn
{
// The one reader of sound files from outside: WAV (RIFF, RF64 and BW64, extensible headers), AIFF
// and AIFC (NONE, twos, sowt, fl32, fl64) and FLAC, one or two channels at 8 kHz to 768 kHz, in
// 8- to 32-bit integer PCM, 32- or 64-bit float or FLAC. The content decides the format, not the
// name.
//
// Opening reads headers only: WAV and AIFF are walked chunk by chunk over their 8-byte headers, so
// metadata chunks (iXML, axml, bext, LIST ...) are skipped unread whatever they hold or claim, and
// FLAC's STREAMINFO is read without starting the decoder (that waits for the first read). All sizes are
// unsigned 64-bit and checked against the file; the frame count is the smaller of what the header declares
// and what the file holds. Only regular files open (a FIFO or device is refused without blocking).
//
// Any thread but the audio thread: it reads the disk and allocates. One thread at a time.
class SoundReader
{
public:
    static constexpr double kMinRate = 8000.0; // Hz, the rates that load
    static constexpr double kMaxRate = 768000.0;
    static constexpr int kMaxChannels = 2;

    enum class Format
    {
        kUnknown,
        kWav,
        kAiff,
        kFlac,
    };

    // Why a file cannot load, with what its header said as far as it was read, for each caller to
    // word in its own terms.
    struct Refusal
    {
        enum class Reason
        {
            kNone,
            kMissing,
            kFolder,
            kNotRegular,    // a FIFO, a device, a socket
            kUnopenable,    // detail holds the system's reason
            kEmpty,         // no bytes at all
            kNotSound,      // no WAV, AIFF or FLAC signature
            kTruncated,     // ends inside its header or before the first whole frame
            kDamaged,       // a header that contradicts itself, or endless chunks
            kBadRate,       // rate: outside kMinRate to kMaxRate
            kChannels,      // channels: none, or more than kMaxChannels
            kEncoding,      // encoding: one this reader does not decode
            kNoAudio,       // the audio chunk is empty
            kUnknownLength, // a FLAC stream that does not say how long it is
            kTooLong,       // more frames than the FLAC decoder counts
        };
        Reason reason = Reason::kNone;
        Format format = Format::kUnknown;
        double rate = 0.0;
        int channels = 0;
        juce::String encoding; // such as "24-bit integer PCM" or "8-bit mu-law"
        juce::String detail;
    };

    // A reader of a file that can load, else null with the one-line reason (in the plug-in's
    // words, naming the file).
    static std::unique_ptr<SoundReader> open(const juce::File& file, juce::String& problem);
    static std::unique_ptr<SoundReader> open(const juce::File& file, Refusal& refusal);
    static juce::String describe(const Refusal& refusal, const juce::File& file);

    // "8- to 32-bit integer PCM and 32- or 64-bit float", for messages.
    static juce::String readableEncodings();
    // A rate as a whole number where it is one of sensible size, for messages.
    static juce::String rateText(double rate);
    static juce::String formatName(Format format);

    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    Format format() const;
    int channels() const;
    double sampleRate() const;
    juce::int64 frames() const;
    const juce::String& encoding() const; // such as "16-bit integer PCM" or "24-bit FLAC"

    // Decodes frames [start, start + count) into channels() buffers of count floats, nominally
    // -1 to 1; frames outside the sound are silence. Any start, in any order. False when the file
    // could not be read (it shrank, a disk error, a FLAC stream the decoder refuses).
    bool read(juce::int64 start, int count, float* const* channels);

private:
    struct Impl;
    explicit SoundReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
} // namespace qn
