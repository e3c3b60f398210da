#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tessel::ui
{
// The framework's XML and JSON readers recurse once per nesting level, so a document nested a few
// thousand levels deep overflows the stack of the thread that reads it (a host's thread may have a
// small one). Text from outside (host states, patch files, downloaded feeds) goes through here: a
// linear scan refuses anything nested deeper than any real document of the kit before the
// framework's reader sees it. A refused text reads as malformed.
class BoundedParse
{
public:
    // States and patches are three levels deep, the update feed two.
    static constexpr int kMaxDepth = 64;

    // Whether elements (or arrays and objects) open more than limit levels deep at some point.
    // Quotes in tags and strings, comments, CDATA and processing instructions are skipped as the
    // readers skip them.
    static bool xmlDeeperThan(const char* utf8, size_t bytes, int limit);
    static bool jsonDeeperThan(const char* utf8, size_t bytes, int limit);

    // The framework's readers, or null (a void var) when the text is nested too deep or does not
    // parse.
    static std::unique_ptr<juce::XmlElement> xml(const juce::String& text);
    static juce::var json(const juce::String& text);

    // The framework's binary XML wrapper (magic "VC2!", unsigned 32-bit little-endian text length,
    // text, zero byte): null for fewer than 9 bytes, a wrong magic or a stored length of 0; a
    // stored length beyond the data reads the bytes that are there.
    static std::unique_ptr<juce::XmlElement> xmlFromBinary(const void* data, int sizeInBytes);
};
} // namespace tessel::ui
