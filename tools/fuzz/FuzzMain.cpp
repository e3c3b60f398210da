// One entry point for fuzzing every reader of outside files. The reader is named by the
// environment variable QUORLEN_FUZZ_READER (libFuzzer) or the first argument (file mode):
// state, patch, sound, feed, settings.
#include "family/DocumentReader.h"
#include "family/FamilySettings.h"
#include "family/SafeFile.h"
#include "family/Updates.h"
#include "plugin/QuorlenPatches.h"
#include "plugin/QuorlenProcessor.h"
#include "plugin/SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
// What the readers need, shared by every input of the process. Member order matters: JUCE is
// initialised before the processor and shut down after it, and patches takes both processor and
// scratch, so it comes last. The destructor body removes the folder while the members still exist.
struct Fuzzing
{
    juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters need the message manager
    // Time plus a random number gives each process its own folder, so parallel runs don't
    // overwrite each other's input.
    juce::File scratch =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("quorlen-fuzz-" + juce::String(juce::Time::currentTimeMillis()) + "-" +
                          juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
    QuorlenProcessor processor;
    QuorlenPatches patches{processor, scratch};

    Fuzzing() { scratch.createDirectory(); }
    ~Fuzzing() { scratch.deleteRecursively(); }

    // The input as a file, for the readers that take one.
    juce::File asFile(const uint8_t* data, size_t size, const char* name)
    {
        const auto file = scratch.getChildFile(name);
        // The name may hold subfolders, as the patch reader's does.
        file.getParentDirectory().createDirectory();
        // Each input replaces the last one of the same name. For size 0 JUCE deletes the file, so
        // an empty input reaches the reader as a missing file.
        file.replaceWithData(data, size);
        return file;
    }
};

Fuzzing& fuzzing()
{
    // Built at first use and kept until exit, so inputs skip the setup cost, but the processor
    // carries its state from one input to the next.
    static Fuzzing f;
    return f;
}

// Hands one input to the named reader. The result only tells whether the name is known; a reader
// turning the input down still gives true.
bool feed(const juce::String& reader, const uint8_t* data, size_t size)
{
    auto& f = fuzzing();
    if (reader == "state")
    {
        // The processor takes an int length, so a larger size is cut to INT32_MAX instead of
        // wrapping negative.
        f.processor.setStateInformation(data, (int)std::min<size_t>(size, INT32_MAX));
        juce::MemoryBlock saved; // what was accepted must save again
        f.processor.getStateInformation(saved);
    }
    else if (reader == "patch")
    {
        // Lies under the scratch root given to patches, and is loaded by its name without the
        // ending.
        f.asFile(data, size, "tessel/quorlen/patches/fuzz.patch");
        f.patches.load("fuzz");
    }
    else if (reader == "sound")
    {
        const auto file = f.asFile(data, size, "fuzz.sound");
        qn::SoundFile::probe(file);
        // Two passes over the same file: read(file, 0, 1), then read(file, 3, 0).
        for (int quality : {0, 3})
            qn::SoundFile::read(file, quality, quality == 0 ? 1 : 0);
    }
    else if (reader == "feed")
    {
        // The same bytes are used twice: parsed directly as JSON, then as the cache file of an
        // update check.
        tessel::family::DocumentReader::json(reinterpret_cast<const char*>(data), size);
        tessel::family::Updates::Settings settings; // no feed address: only the cache is read
        settings.cacheFile = f.asFile(data, size, "updates.json");
        settings.installedVersion = "1.0.0";
        settings.productKey = "quorlen";
        tessel::family::Updates(settings).newerVersion();
    }
    else if (reader == "settings")
    {
        tessel::family::FamilySettings settings(f.asFile(data, size, "family.settings"));
        settings.light();
    }
    else
        return false;
    return true;
}

juce::String readerName()
{
    const char* name = std::getenv("QUORLEN_FUZZ_READER");
    return name != nullptr ? juce::String(name) : juce::String("state");
}

// A small valid input of each kind, for a fuzzer's first corpus.
bool writeSeeds(const juce::File& dir)
{
    auto& f = fuzzing();
    bool ok = true;
    const auto put = [&](const juce::String& name, const void* data, size_t size)
    {
        // ok stands last so that an earlier failure doesn't short-circuit the write: the remaining
        // seeds are still written and the result stays false.
        ok = dir.getChildFile(name).getParentDirectory().createDirectory() &&
             tessel::family::SafeFile::write(dir.getChildFile(name), data, size).isEmpty() && ok;
    };
    const auto putText = [&](const juce::String& name, const juce::String& text)
    { put(name, text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // Loaded first, so that the state seed and the patch seed both come from this factory patch.
    f.patches.loadFactory(1);
    juce::MemoryBlock state;
    f.processor.getStateInformation(state);
    put("state/saved.state", state.getData(), state.getSize());
    // Saved into the scratch folder first; the next line copies the text to the seed folder.
    ok = f.patches.save("seed") && ok;
    putText("patch/seed.patch", f.patches.fileFor("seed").loadFileAsString());
    putText("feed/feed.json", R"({"quorlen": "1.2.0", "other": "0.9"})");
    putText("feed/cache.json", R"({"day": 20000, "latest": {"quorlen": "1.2.0"}})");
    putText(
        "settings/family.settings",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"light\" val=\"1\"/>\n"
        "  <VALUE name=\"riso.dark.key ink\" val=\"3ec4b6\"/>\n</PROPERTIES>\n");

    // 2400 frames at 24000 Hz are 0.1 s, which keeps the sound seeds small. The second channel
    // runs at twice the first one's frequency, so the channels differ.
    juce::AudioBuffer<float> tone(2, 2400);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < tone.getNumSamples(); ++k)
            tone.setSample(c, k, 0.25f * std::sin(0.05f * (float)k * (float)(c + 1)));
    const std::pair<const char*, std::unique_ptr<juce::AudioFormat>> formats[] = {
        {"sound/tone.wav", std::make_unique<juce::WavAudioFormat>()},
        {"sound/tone.aiff", std::make_unique<juce::AiffAudioFormat>()},
        {"sound/tone.flac", std::make_unique<juce::FlacAudioFormat>()},
    };
    for (const auto& [name, format] : formats)
    {
        juce::MemoryBlock bytes;
        {
            // The writer owns the stream, and its destruction completes the header and flushes
            // into bytes. The inner scope must therefore end before put reads them.
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format->createWriterFor(new juce::MemoryOutputStream(bytes, false), 24000, 2, 16, {}, 0));
            ok = writer != nullptr && writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples()) && ok;
        }
        put(name, bytes.getData(), bytes.getSize());
    }
    return ok;
}
} // namespace

// QUORLEN_FUZZ_SEEDS=DIR: write the seeds there and stop, before any fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // std::exit keeps libFuzzer from going on to fuzz, and still destroys the static Fuzzing,
    // which removes the scratch folder. The exit code is 0 only if all seeds were written.
    if (const char* seeds = std::getenv("QUORLEN_FUZZ_SEEDS"))
        std::exit(writeSeeds(juce::File::getCurrentWorkingDirectory().getChildFile(seeds)) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The environment is read once, at the first input; the reader stays the same for the whole
    // run.
    static const auto reader = readerName();
    feed(reader, data, size);
    return 0;
}

#ifndef QUORLEN_LIBFUZZER
// File mode, left out for libFuzzer, which brings its own main. Exit codes: 0 when all is done, 1
// when a file can't be read or the seeds can't be written, 2 for wrong usage.
int main(int argc, char** argv)
{
    const juce::String usage = "usage: quorlen-fuzz state|patch|sound|feed|settings FILE...\n"
                               "       quorlen-fuzz --seeds DIR   (writes a small valid input of each kind)";
    if (argc == 3 && juce::String(argv[1]) == "--seeds")
    {
        if (writeSeeds(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2])))
            return 0;
        std::cerr << "quorlen-fuzz: cannot write the seeds to " << argv[2] << std::endl;
        return 1;
    }
    if (argc < 3)
    {
        std::cerr << usage << std::endl;
        return 2;
    }
    const juce::String reader(argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        juce::MemoryBlock input;
        // A relative path is taken from the working directory, an absolute one as it stands.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]);
        // Reads at most 64 MiB; an empty error text means success. The first failing file ends the
        // run, and later ones are not tried.
        if (const auto error = tessel::family::SafeFile::read(file, 64 * 1024 * 1024, input);
            error.isNotEmpty())
        {
            std::cerr << "quorlen-fuzz: " << error << std::endl;
            return 1;
        }
        // The reader's name is checked only here, after the first file was read, so an unreadable
        // file is reported before an unknown name.
        if (!feed(reader, static_cast<const uint8_t*>(input.getData()), input.getSize()))
        {
            std::cerr << "quorlen-fuzz: unknown reader '" << reader << "'\n" << usage << std::endl;
            return 2;
        }
    }
    return 0;
}
#endif
