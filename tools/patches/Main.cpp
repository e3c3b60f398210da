// quorlen-patches: renders the factory library over the check sources and reports on it.
//   quorlen-patches measure [PATCH_FILE...]   every measure of every patch (and of the given
//                                             .patch files), each patch's nearest neighbour
//   quorlen-patches trace PATCH_FILE...       the level every quarter second of each render
//   quorlen-patches states DIR                NAME.state per factory patch: the host state that
//                                             choosing it leaves, which the host presets carry
//   quorlen-patches table                     the library as a Markdown table
//   quorlen-patches spectrograms DIR          NAME.png per factory patch: the spectrogram of its
//                                             renders over both sources
#include "PatchCheck.h"
#include "Spectrogram.h"
#include "plugin/QuorlenPatches.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{
using namespace qn::patches;

// Returns 2 for a call that was not understood, so a script can tell it from the 1 that a failed
// write gives.
int usage()
{
    std::cerr << "usage: quorlen-patches measure [PATCH_FILE...] | trace PATCH_FILE... | states DIR | "
                 "spectrograms DIR | table\n";
    return 2;
}

// Writes each factory state in library order and notes its file name, then deletes whatever other
// .state files lie directly in the folder. The first failure returns before that clean-up, so a
// run that breaks off deletes nothing.
int statesCommand(const juce::String& path)
{
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    // An existing folder counts as success. On failure the comma operator prints the message and
    // then yields 1 as the return value.
    if (!dir.createDirectory())
        return std::cerr << "quorlen-patches: cannot create " << dir.getFullPathName() << "\n", 1;
    juce::StringArray written;
    for (const auto& patch : qn::factoryLibrary())
    {
        // An empty state is treated as a failed write, so no empty .state file is left for a
        // preset to pick up.
        const auto state = QuorlenPatches::factoryState(patch.name);
        const auto file = dir.getChildFile(juce::String(patch.name) + ".state");
        if (state.isEmpty() || !file.replaceWithData(state.getData(), state.getSize()))
            return std::cerr << "quorlen-patches: cannot write " << file.getFullPathName() << "\n", 1;
        written.add(file.getFileName());
    }
    // A patch renamed or removed leaves no state behind.
    for (const auto& old : dir.findChildFiles(juce::File::findFiles, false, "*.state"))
        if (!written.contains(old.getFileName()))
            old.deleteFile();
    return 0;
}

// Renders the whole library first and only then draws and writes, printing the path of each
// finished image on standard output.
int spectrogramsCommand(const juce::String& path)
{
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!dir.createDirectory())
        return std::cerr << "quorlen-patches: cannot create " << dir.getFullPathName() << "\n", 1;
    const auto patches = factoryPatches();
    const auto sources = checkSources();
    const auto renders = renderAll(patches, sources);
    const auto library = qn::factoryLibrary();
    for (size_t p = 0; p < patches.size(); ++p)
    {
        // The index p has to mean the same patch in three lists: factoryPatches() keeps the
        // library's order and renderAll() keeps the order of its patches. Filtering or sorting one
        // of them would put descriptions under the wrong pictures.
        const auto image = spectrogram(patches[p].name, library.patches[p].description, renders[p], sources);
        const auto file = dir.getChildFile(patches[p].name + ".png");
        // The PNG is encoded in memory first, so a failed encoding leaves an earlier image on disk
        // untouched.
        juce::MemoryOutputStream png;
        if (!juce::PNGImageFormat().writeImageToStream(image, png) ||
            !file.replaceWithData(png.getData(), png.getDataSize()))
            return std::cerr << "quorlen-patches: cannot write " << file.getFullPathName() << "\n", 1;
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}

// Needs no rendering. Names and descriptions go into the cells as they are, so a pipe character in
// one of them would split its row.
int tableCommand()
{
    std::cout << "| patch | what it does |\n|---|---|\n";
    for (const auto& patch : qn::factoryLibrary())
        std::cout << "| " << patch.name << " | " << patch.description << " |\n";
    return 0;
}

// Puts the given files behind the factory patches in one list, so they are measured alike and can
// be each other's nearest neighbour as well as a factory patch's.
int measureCommand(const juce::StringArray& files)
{
    auto patches = factoryPatches();
    for (const auto& path : files)
    {
        const juce::File f = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        // The file name without its extension serves as the patch name. Empty text would be
        // rendered as the init patch by renderAll().
        patches.push_back({f.getFileNameWithoutExtension(), f.loadFileAsString()});
    }
    const auto sources = checkSources();
    const auto renders = renderAll(patches, sources);
    const auto measures = measureAll(renders, sources);

    std::printf("%-10s %-8s %6s %6s %5s %6s %6s %5s %6s %5s  nearest\n", "patch", "source", "peak", "level",
                "heard", "cent", "onset", "width", "tail", "move");
    for (size_t p = 0; p < patches.size(); ++p)
    {
        // Starts above the distances expected here, with the patch as its own neighbour, so the
        // first other patch replaces both. The strict comparison keeps the earlier patch on a tie.
        double best = 1e9;
        size_t nearest = p;
        for (size_t q = 0; q < patches.size(); ++q)
            if (q != p && distance(measures[p], measures[q]) < best)
                best = distance(measures[p], measures[q]), nearest = q;
        for (size_t s = 0; s < sources.size(); ++s)
        {
            const auto& m = measures[p][s];
            std::printf("%-10s %-8s %6.3f %6.1f %5.2f %6.2f %6.2f %5.2f %6.1f %5.1f",
                        patches[p].name.toRawUTF8(), sources[s].name, m.peak, m.levelDb, m.heardAt,
                        m.centroid, m.onsetRate, m.width, m.tailDb, m.motionDb);
            // The distance already covers all sources together, so the neighbour is printed once,
            // on the patch's first row.
            if (s == 0)
                std::printf("  %s %.2f", patches[nearest].name.toRawUTF8(), best);
            std::printf("\n");
        }
    }
    return 0;
}
// The level every quarter second of one patch file over each source, for design work.
int traceCommand(const juce::StringArray& files)
{
    std::vector<Patch> patches;
    for (const auto& path : files)
    {
        const juce::File f = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        patches.push_back({f.getFileNameWithoutExtension(), f.loadFileAsString()});
    }
    const auto sources = checkSources();
    const auto renders = renderAll(patches, sources);
    for (size_t p = 0; p < patches.size(); ++p)
        for (size_t s = 0; s < sources.size(); ++s)
        {
            std::printf("%s over %s:", patches[p].name.toRawUTF8(), sources[s].name);
            const auto& r = renders[p][s];
            // 12000 samples at 48 kHz, which makes 32 steps of an 8 second render.
            const int step = (int)(0.25 * kRate);
            // Each step prints two numbers: the RMS level of the left channel in dB, floored at
            // -99, and the largest sample of both channels as a linear value. A remainder shorter
            // than a step is left out.
            for (int start = 0; start + step <= r.getNumSamples(); start += step)
                std::printf(" %.0f/%.2f",
                            juce::Decibels::gainToDecibels(r.getRMSLevel(0, start, step), -99.0f),
                            r.getMagnitude(start, step));
            std::printf("\n");
        }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: the processors and images made by the commands
    // live and die while JUCE is initialised.
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 2)
        return usage();
    const juce::String command(argv[1]);
    juce::StringArray rest;
    for (int i = 2; i < argc; ++i)
        rest.add(juce::String::fromUTF8(argv[i]));
    if (command == "measure")
        return measureCommand(rest);
    if (command == "trace")
        return traceCommand(rest);
    // The argument count is part of the match, so a known command with too many or too few
    // arguments falls through to usage().
    if (command == "states" && rest.size() == 1)
        return statesCommand(rest[0]);
    if (command == "spectrograms" && rest.size() == 1)
        return spectrogramsCommand(rest[0]);
    if (command == "table" && rest.isEmpty())
        return tableCommand();
    return usage();
}
