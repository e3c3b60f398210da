#pragma once

#include <cstddef>

// The factory library in the order the patch menu lists it, "init" first. Each patch text is in
// the format the patch store saves; parameters a text leaves out load at their defaults, as in
// any patch, so a text names only what makes it that patch.
namespace qn
{
struct FactoryPatch
{
    const char* name;
    // One line of what it does, for tables and host preset lists.
    const char* description;
    // Seconds of playing after which it is heard: most at once, a few only once the recording
    // holds the audio their grains read (the description says so).
    double heardWithin;
    const char* xml; // nullptr for "init", which is every default and no links
};

struct FactoryLibrary
{
    const FactoryPatch* patches;
    size_t count;
    const FactoryPatch* begin() const { return patches; }
    const FactoryPatch* end() const { return patches + count; }
};

FactoryLibrary factoryLibrary();
} // namespace qn
