/*
 * Turns the end of a sound file into a snapshot in the form of the engine's frozen recording. Both
 * entry points open the file through SoundReader, which settles from the header whether it can
 * load; probe stops there, while read decodes the tail and passes it to SoundSnapshot::make.
 * Failures come back as a message, and no state is kept between calls.
 */
#include "plugin/SoundFile.h"

#include "engine/SoundSnapshot.h"
#include "plugin/SoundReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace qn
{
namespace
{
using mirelport::SoundSnapshot;
// read hands the file's rate to the converter without a range check of its own, relying on these
// limits being equal.
static_assert(SoundReader::kMinRate == SoundSnapshot::kMinRate &&
                  SoundReader::kMaxRate == SoundSnapshot::kMaxRate,
              "every file the reader opens converts into the recording");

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

SoundFile::Probe SoundFile::probe(const juce::File& file)
{
    Probe probe;
    // On refusal open fills problem and seconds stays 0; 96000 frames at 48000 Hz give 2.0.
    if (auto reader = SoundReader::open(file, probe.problem))
        probe.seconds = (double)reader->frames() / reader->sampleRate();
    return probe;
}

SoundFile::Loaded SoundFile::read(const juce::File& file, int quality, int source)
{
    const auto name = file.getFileName();
    juce::String problem;
    auto reader = SoundReader::open(file, problem);
    if (reader == nullptr)
        return failure(problem);

    const int channels = reader->channels();
    const juce::int64 frames = reader->frames();
    const double rate = reader->sampleRate();

    // Only the end that fits the recording is read: an hour-long file loads as fast as a short one.
    const juce::int64 wanted =
        std::min<juce::int64>(frames, SoundSnapshot::framesNeeded(quality, source, rate));
    // With 1000000 frames of which 300000 fit, reading starts at 700000; a file that fits whole
    // starts at 0.
    const juce::int64 start = frames - wanted;
    juce::AudioBuffer<float> audio(channels, (int)wanted);
    if (!reader->read(start, (int)wanted, audio.getArrayOfWritePointers()))
        return failure(name + " could not be read");

    // sound only points into audio, so audio must outlive the call to make.
    SoundSnapshot::Sound sound;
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
    loaded.message = loaded.trimmed ? "loaded the last " + seconds(made.seconds) + " of " + name + " (" +
                                          seconds(made.soundSeconds) + ")"
                                    : "loaded " + name + " (" + seconds(made.soundSeconds) + ")";
    return loaded;
}
} // namespace qn
