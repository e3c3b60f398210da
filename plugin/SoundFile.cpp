/*
 * Checks a sound file, decodes its last part and has SoundSnapshot::make turn that into a
 * snapshot, or gives a one-line reason for refusing it. probe() and read() both go through open(),
 * so they refuse a file on the same grounds; read() can still fail later, while decoding or
 * building the snapshot. Nothing is kept between calls.
 */
#include "plugin/SoundFile.h"

#include "engine/SoundSnapshot.h"
#include "plugin/AudioFileFrames.h"

#include <memory>

namespace qn
{
namespace
{
using mirelport::SoundSnapshot;

juce::String seconds(double s)
{
    return juce::String(s, 1) + " s";
}

// The snapshot stays empty, which is what makes ok() false.
SoundFile::Loaded failure(const juce::String& message)
{
    SoundFile::Loaded loaded;
    loaded.message = message;
    return loaded;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> SoundFile::open(const juce::File& file, juce::String& problem)
{
    const auto name = file.getFileName();
    // Cleared first because the checks below use a non-empty problem as their failure flag; text
    // left by the caller would refuse a good file.
    problem = {};
    if (file.isDirectory())
        problem = name + " is a folder, not a sound file";
    else if (!file.existsAsFile())
        problem = "sound file not found: " + file.getFullPathName();
    else if (file.getSize() == 0)
        problem = name + " is empty";
    if (problem.isNotEmpty())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The content decides, not the extension.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file.createInputStream()));
    // Has to precede the checks below, which test the corrected length; probe() and read() count
    // from it too.
    if (reader != nullptr) // what the file really holds, whatever its header claims
        reader->lengthInSamples = AudioFileFrames::present(file, *reader);
    // Null is tested first because the later branches dereference the reader. The rate test
    // negates a range so that a NaN rate, which fails both comparisons, is refused too.
    if (reader == nullptr)
        problem = name + " is not a sound file quorlen reads (WAV, AIFF or FLAC)";
    else if (reader->numChannels < 1 || reader->lengthInSamples <= 0)
        problem = name + " holds no audio";
    else if (reader->numChannels > 2)
        problem = name + " has " + juce::String(reader->numChannels) + " channels; only mono and stereo sounds load";
    else if (!(reader->sampleRate >= SoundSnapshot::kMinRate && reader->sampleRate <= SoundSnapshot::kMaxRate))
        problem = name + " is at " + juce::String(reader->sampleRate, 0) + " Hz; sounds from 8 kHz to 768 kHz load";
    if (problem.isNotEmpty())
        return {};
    return reader;
}

SoundFile::Probe SoundFile::probe(const juce::File& file)
{
    Probe probe;
    if (auto reader = open(file, probe.problem))
        probe.seconds = (double)reader->lengthInSamples / reader->sampleRate;
    return probe;
}

SoundFile::Loaded SoundFile::read(const juce::File& file, int quality, int source)
{
    const auto name = file.getFileName();
    juce::String problem;
    auto reader = open(file, problem);
    if (reader == nullptr)
        return failure(problem);

    const int channels = (int)reader->numChannels;
    const juce::int64 frames = reader->lengthInSamples;
    const double rate = reader->sampleRate;

    // Only the end that fits the recording is read: an hour-long file loads as fast as a short one.
    const juce::int64 wanted =
        std::min<juce::int64>(frames, SoundSnapshot::framesNeeded(quality, source, rate));
    // With 1,000,000 frames in the file and 400,000 needed, reading starts at frame 600,000; a
    // file that fits whole starts at 0.
    const juce::int64 start = frames - wanted;
    juce::AudioBuffer<float> audio(channels, (int)wanted);
    if (!reader->read(&audio, 0, (int)wanted, start, true, channels > 1))
        return failure(name + " could not be read");

    SoundSnapshot::Sound sound;
    // These pointers refer to memory owned by audio, which must outlive the make() call. A null
    // right channel stands for mono.
    sound.left = audio.getReadPointer(0);
    sound.right = channels > 1 ? audio.getReadPointer(1) : nullptr;
    sound.frames = wanted;
    sound.rate = rate;
    sound.framesBefore = start;
    auto made = SoundSnapshot::make(sound, quality, source);
    if (!made.ok())
        return failure(name + " could not be recorded");

    Loaded loaded;
    loaded.snapshot = std::move(made.snapshot);
    loaded.trimmed = made.status == SoundSnapshot::Status::kTrimmed;
    // The converter's last output may lie a fraction of a frame past the sound's own end.
    loaded.seconds = std::min(made.seconds, made.soundSeconds);
    // A trimmed file reads like "loaded the last 4.0 s of a.wav (60.0 s)", a whole one like
    // "loaded a.wav (3.0 s)".
    loaded.message = loaded.trimmed ? "loaded the last " + seconds(made.seconds) + " of " + name + " (" +
                                          seconds(made.soundSeconds) + ")"
                                    : "loaded " + name + " (" + seconds(made.soundSeconds) + ")";
    return loaded;
}
} // namespace qn
