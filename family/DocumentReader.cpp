/*
 * Parses XML and JSON text into the framework's own trees by letting expat and the JSON library
 * send events to a builder that lives for one call. Both builders keep an explicit stack of open
 * containers, which gives the nesting limit kMaxDepth one place to be enforced, and attach
 * finished pieces to the innermost open one. The binary form of XML is unwrapped first and then
 * takes the same path as plain text. A document that is malformed, too deep or refused yields a
 * null pointer or a void value, not the part read so far.
 */
#include "family/DocumentReader.h"

#include <expat.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace tessel::family
{
namespace
{
// Compared with a little-endian read, so the low byte 0x56, 'V', is the first byte of the block.
constexpr juce::uint32 kBinaryXmlMagic = 0x21324356; // "VC2!"
constexpr size_t kFeedChunk = 1 << 20;               // expat takes lengths as int

juce::String fromUtf8(const char* text, size_t bytes)
{
    return juce::String::fromUTF8(text, (int)bytes);
}

// Builds the framework's element tree from expat's events. Text runs between tags become text
// elements when they hold more than white space, and each CDATA section one of its own, as the
// framework's reader makes them.
class TreeBuilder
{
public:
    explicit TreeBuilder(XML_Parser p) : parser(p)
    {
        // The callbacks get this address back through their data argument, so the builder must
        // stay where it is until parsing ends.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::start, &TreeBuilder::end);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::characters);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::cdataStart, &TreeBuilder::cdataEnd);
        // No document type, so no entities of its own: nothing to expand, nothing to fetch.
        XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::doctype);
        XML_SetEntityDeclHandler(parser, &TreeBuilder::entityDeclaration);
        XML_SetSkippedEntityHandler(parser, &TreeBuilder::skippedEntity);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    std::unique_ptr<juce::XmlElement> root;
    bool refused = false;

private:
    static TreeBuilder& of(void* data) { return *static_cast<TreeBuilder*>(data); }

    // Expat may still deliver some callbacks after a stop, such as the end of an empty element
    // whose start was refused. The flag makes the handlers ignore them; without it that end would
    // pop an element that is still open.
    void refuse()
    {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Called at tag and CDATA boundaries, so "a <![CDATA[ ]]> b" gives three text elements: "a ",
    // " " and " b". The blank one survives because cdataEnd passes true; an empty CDATA section
    // adds nothing.
    void flushText(bool keepWhiteSpace)
    {
        if (open.empty())
            text.clear();
        const bool used = keepWhiteSpace || text.find_first_not_of(" \t\r\n") != std::string::npos;
        if (used && !text.empty())
            open.back()->addChildElement(
                juce::XmlElement::createTextElement(fromUtf8(text.data(), text.size())));
        text.clear();
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = of(data);
        if (self.refused)
            return;
        // The root counts as one level, so exactly kMaxDepth nested elements pass and the next one
        // is refused.
        if ((int)self.open.size() >= DocumentReader::kMaxDepth)
            return self.refuse();
        // Text before this tag belongs to the parent and has to be added first, or siblings would
        // change order.
        self.flushText(false);
        auto element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            element->setAttribute(juce::String::fromUTF8(a[0]), juce::String::fromUTF8(a[1]));
        // Taken before ownership moves to root or to the parent, since the stack holds plain
        // pointers.
        auto* raw = element.get();
        if (self.open.empty())
            self.root = std::move(element);
        else
            self.open.back()->addChildElement(element.release());
        self.open.push_back(raw);
    }

    static void XMLCALL end(void* data, const XML_Char*)
    {
        auto& self = of(data);
        if (self.refused)
            return;
        self.flushText(false);
        self.open.pop_back();
    }

    static void XMLCALL characters(void* data, const XML_Char* s, int length)
    {
        auto& self = of(data);
        // Expat may split one run of text over several calls, for instance at a feed boundary, so
        // pieces are collected until the next flush.
        if (!self.refused && !self.open.empty())
            self.text.append(s, (size_t)length);
    }

    static void XMLCALL cdataStart(void* data)
    {
        if (!of(data).refused)
            of(data).flushText(false);
    }
    static void XMLCALL cdataEnd(void* data)
    {
        if (!of(data).refused)
            of(data).flushText(true);
    }

    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of(data).refuse();
    }
    static void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of(data).refuse();
    }
    static void XMLCALL skippedEntity(void* data, const XML_Char*, int) { of(data).refuse(); }

    XML_Parser parser;
    std::vector<juce::XmlElement*> open; // the innermost last; owned by root
    std::string text;                    // UTF-8 of the text run being read
};

// Builds the framework's values from the JSON library's events, on an explicit stack.
class VarBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    juce::var result;

    bool null() override { return add({}); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add((juce::int64)value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        // Past the largest signed integer only a double holds it.
        return value <= (number_unsigned_t)std::numeric_limits<juce::int64>::max() ? add((juce::int64)value)
                                                                                   : add((double)value);
    }
    // Negative whole numbers arrive in number_integer and the others in number_unsigned; this one
    // gets fractions and exponents.
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(fromUtf8(value.data(), value.size())); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(juce::var(new juce::DynamicObject())); }
    bool key(string_t& value) override
    {
        pendingKey = fromUtf8(value.data(), value.size());
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(juce::var(juce::Array<juce::var>())); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    struct Open
    {
        juce::var value;
        juce::String key; // the key this container goes under in its parent object
    };

    // Places a finished value: as the result when nothing is open, at the end of an array, or
    // under pendingKey in an object. A repeated key keeps its last value.
    bool add(juce::var value)
    {
        if (stack.empty())
        {
            result = std::move(value);
            return true;
        }
        auto& parent = stack.back().value;
        if (auto* array = parent.getArray())
            array->add(std::move(value));
        else if (pendingKey.isNotEmpty()) // the framework's names cannot be empty; no real key is
            parent.getDynamicObject()->setProperty(juce::Identifier(pendingKey), value);
        return true;
    }

    bool open(juce::var container)
    {
        if ((int)stack.size() >= DocumentReader::kMaxDepth)
            return false;
        // The key is saved because keys inside the container overwrite pendingKey.
        stack.push_back({std::move(container), pendingKey});
        return true;
    }

    bool close()
    {
        // Popped before add, which takes the top of the stack as the parent. In {"a":{"b":1}} the
        // inner object was pushed with key "a"; reading "b" changed pendingKey, and restoring "a"
        // here puts the object under the right name.
        auto done = std::move(stack.back());
        stack.pop_back();
        pendingKey = done.key;
        return add(std::move(done.value));
    }

    std::vector<Open> stack;
    juce::String pendingKey;
};
} // namespace

std::unique_ptr<juce::XmlElement> DocumentReader::xml(const char* text, size_t bytes)
{
    if (text == nullptr)
        return nullptr;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return nullptr;
    // Read as UTF-8 whatever the declaration says, as the framework reads its files.
    TreeBuilder builder(parser.get());
    // Feeds 2.5 MiB as 1, 1 and 0.5 MiB, the last call marked final. Empty input still makes one
    // final call, which expat rejects for lack of a root element.
    for (size_t done = 0;;)
    {
        const size_t n = std::min(bytes - done, kFeedChunk);
        const bool last = done + n == bytes;
        if (XML_Parse(parser.get(), text + done, (int)n, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK ||
            builder.refused)
            return nullptr;
        done += n;
        if (last)
            break;
    }
    return std::move(builder.root);
}

std::unique_ptr<juce::XmlElement> DocumentReader::xml(const juce::String& text)
{
    // The byte count leaves out the terminating zero, which expat would reject after the root.
    return xml(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> DocumentReader::xmlFromBinary(const void* data, size_t sizeInBytes)
{
    // Eight header bytes, the magic and a little-endian length, must be followed by at least one
    // byte of text.
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt(data) != kBinaryXmlMagic)
        return nullptr;
    // Unsigned: the framework's own reader takes a length from 2^31 on as negative and refuses it.
    const auto stored = (size_t)juce::ByteOrder::littleEndianInt(static_cast<const char*>(data) + 4);
    if (stored == 0)
        return nullptr;
    const auto* text = static_cast<const char*>(data) + 8;
    // The stored length may exceed what is there: a 20-byte block claiming 100 is read as 12. The
    // text then ends at the first zero byte, as XML cannot contain one.
    size_t length = std::min(stored, sizeInBytes - 8);
    if (const void* zero = std::memchr(text, 0, length))
        length = (size_t)(static_cast<const char*>(zero) - text);
    return xml(text, length);
}

juce::var DocumentReader::json(const char* text, size_t bytes)
{
    if (text == nullptr)
        return {};
    VarBuilder builder;
    // Strict JSON only: no comments, no single quotes, nothing after the value.
    if (!nlohmann::json::sax_parse(text, text + bytes, &builder, nlohmann::json::input_format_t::json, true))
        return {};
    return builder.result;
}

juce::var DocumentReader::json(const juce::String& text)
{
    return json(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace tessel::family
