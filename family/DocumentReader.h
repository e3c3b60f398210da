#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tessel::family
{
// Every document from outside (host states, patch files, the family settings, the update feed and
// its cache) is read here, by parsers that keep their own stacks instead of recursing once per
// nesting level: expat for XML, the JSON library's event parser for JSON. Only then is the
// framework's tree built, from what was accepted. Refused as malformed: a DOCTYPE, any entity
// declaration or reference other than the five predefined ones and character references, text
// that is not well-formed, and nesting deeper than kMaxDepth.
class DocumentReader
{
public:
    // States and patches are three levels deep, the update feed two.
    static constexpr int kMaxDepth = 64;

    // The root element, or null when refused.
    static std::unique_ptr<juce::XmlElement> xml(const char* text, size_t bytes);
    static std::unique_ptr<juce::XmlElement> xml(const juce::String& text);

    // The framework's binary XML wrapper (magic "VC2!", unsigned 32-bit little-endian text length,
    // text, zero byte): null for fewer than 9 bytes, a wrong magic or a stored length of 0; a
    // stored length beyond the data reads the bytes that are there, and the text ends at a zero
    // byte as the framework's reader ends it.
    static std::unique_ptr<juce::XmlElement> xmlFromBinary(const void* data, size_t sizeInBytes);

    // The value (objects as DynamicObjects, arrays, strings, 64-bit integers, doubles, bools,
    // null as a void var), or a void var when refused.
    static juce::var json(const char* text, size_t bytes);
    static juce::var json(const juce::String& text);
};
} // namespace tessel::family
