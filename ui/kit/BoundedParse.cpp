#include "ui/kit/BoundedParse.h"

#include <cstring>

namespace tessel::ui
{
namespace
{
constexpr juce::uint32 kBinaryXmlMagic = 0x21324356; // "VC2!"

// The index just past the first occurrence of end at or after from, or bytes when there is none.
size_t after(const char* text, size_t bytes, size_t from, const char* end)
{
    const size_t n = std::strlen(end);
    for (size_t i = from; i + n <= bytes; ++i)
        if (std::memcmp(text + i, end, n) == 0)
            return i + n;
    return bytes;
}

bool startsAt(const char* text, size_t bytes, size_t at, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return at + n <= bytes && std::memcmp(text + at, prefix, n) == 0;
}
} // namespace

bool BoundedParse::xmlDeeperThan(const char* text, size_t bytes, int limit)
{
    int depth = 0;
    size_t i = 0;
    while (i < bytes)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsAt(text, bytes, i, "<!--"))
            i = after(text, bytes, i + 4, "-->");
        else if (startsAt(text, bytes, i, "<![CDATA["))
            i = after(text, bytes, i + 9, "]]>");
        else if (startsAt(text, bytes, i, "<?"))
            i = after(text, bytes, i + 2, "?>");
        else if (startsAt(text, bytes, i, "<!"))
        {
            // A declaration; its internal part may hold bracketed declarations of its own.
            int open = 1;
            for (++i; i < bytes && open > 0; ++i)
                open += text[i] == '<' ? 1 : text[i] == '>' ? -1 : 0;
        }
        else if (startsAt(text, bytes, i, "</"))
        {
            depth = std::max(0, depth - 1);
            i = after(text, bytes, i + 2, ">");
        }
        else
        {
            // An opening tag, up to its '>' outside quoted attribute values.
            char quote = 0, last = 0;
            for (++i; i < bytes; ++i)
            {
                const char c = text[i];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                else
                    last = c;
            }
            ++i;
            if (last != '/' && ++depth > limit)
                return true;
        }
    }
    return false;
}

bool BoundedParse::jsonDeeperThan(const char* text, size_t bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < bytes; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i; // the escaped character, a quote included
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
            depth = std::max(0, depth - 1);
    }
    return false;
}

std::unique_ptr<juce::XmlElement> BoundedParse::xml(const juce::String& text)
{
    if (xmlDeeperThan(text.toRawUTF8(), text.getNumBytesAsUTF8(), kMaxDepth))
        return nullptr;
    return juce::parseXML(text);
}

juce::var BoundedParse::json(const juce::String& text)
{
    if (jsonDeeperThan(text.toRawUTF8(), text.getNumBytesAsUTF8(), kMaxDepth))
        return {};
    return juce::JSON::parse(text);
}

std::unique_ptr<juce::XmlElement> BoundedParse::xmlFromBinary(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt(data) != kBinaryXmlMagic)
        return nullptr;
    // Unsigned: the framework's own reader takes a length from 2^31 on as negative and refuses it.
    const auto stored = (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4);
    if (stored == 0)
        return nullptr;
    const auto* text = static_cast<const char*>(data) + 8;
    size_t length = std::min(stored, (size_t)sizeInBytes - 8);
    // The text may end early at its zero byte, as the framework's string conversion would end it.
    if (const void* zero = std::memchr(text, 0, length))
        length = (size_t)(static_cast<const char*>(zero) - text);
    if (xmlDeeperThan(text, length, kMaxDepth))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text, (int)length));
}
} // namespace tessel::ui
