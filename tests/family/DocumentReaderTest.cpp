#include "family/DocumentReader.h"
#include "tests/support/SmallStack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using tessel::family::DocumentReader;

namespace
{
juce::String nested(const char* open, const char* close, int depth)
{
    return juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth);
}
} // namespace

// What real documents hold reads into the same tree the framework's own reader makes of it.
TEST(DocumentReader, ReadsRealDocumentsAsTheFrameworkDoes)
{
    const juce::String documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<quorlen presetName=\"bergen\" lfoLinks=\"reverb:1 "
        "time:2\">\n"
        "  <PARAM id=\"time\" value=\"40.0\"/>\n  <PARAM id=\"chord\" value=\"3.0\"/>\n"
        "  <frozen_buffer>786448.AAAA+/z</frozen_buffer>\n</quorlen>\n",
        "<PROPERTIES>\r\n  <VALUE name=\"riso.dark.key ink\" val=\"3ec4b6\"/>\r\n  <VALUE name=\"light\" "
        "val=\"1\"/>\r\n</PROPERTIES>",
        "<a x='single' y=\"&amp;&lt;&gt;&quot;&apos; caf&#233; &#x1F3B9;\">one &amp; two<!-- note --> three"
        "<b/>  <![CDATA[<raw> & ]]><c>\n\t</c>tail</a>",
        juce::String::fromUTF8("<root x=\"\xe2\x82\xac\">\xf0\x9f\x8e\xb9</root>"),
    };
    for (const auto& text : documents)
    {
        SCOPED_TRACE(text);
        const auto expected = juce::parseXML(text);
        ASSERT_NE(expected, nullptr);
        const auto got = DocumentReader::xml(text);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(got->isEquivalentTo(expected.get(), false)) << got->toString();
    }

    // Wrapped as the host stores it, the text ends at the stored length or its zero byte.
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(documents[0]), state);
    const auto fromBinary = DocumentReader::xmlFromBinary(state.getData(), state.getSize());
    ASSERT_NE(fromBinary, nullptr);
    EXPECT_TRUE(fromBinary->isEquivalentTo(juce::parseXML(documents[0]).get(), false));
    EXPECT_EQ(DocumentReader::xmlFromBinary(state.getData(), 8), nullptr);
}

// Nothing a real document holds, and everything that drove the framework's recursive reader into
// endless or too deep recursion, is refused.
TEST(DocumentReader, RefusesDeclarationsEntitiesAndDeepNesting)
{
    const auto deep = nested("<a>", "</a>", 200000);
    const juce::String refused[] = {
        R"(<!DOCTYPE quorlen [<!ENTITY a "&xa;">]><quorlen presetName="&a;"/>)",
        "<!DOCTYPE q [<!ENTITY d \"" + nested("&#60;a>", "&#60;/a>", 200000) + "\">]><q>&d;</q>",
        "<!DOCTYPE q SYSTEM \"file:///etc/passwd\"><q/>",
        "<!DOCTYPE q><q/>",
        "<quorlen <!--\"-->>" + juce::String::repeatedString("<a>", 200000),
        "<q x=\"&undefined;\"/>",
        "<q>&nbsp;</q>",
        nested("<a>", "</a>", DocumentReader::kMaxDepth + 1),
        deep,
        "<a><b>",
        "<a></a><b></b>",
        "",
    };
    for (const auto& text : refused)
        EXPECT_EQ(DocumentReader::xml(text), nullptr) << text.substring(0, 80);
    EXPECT_NE(DocumentReader::xml(nested("<a>", "</a>", DocumentReader::kMaxDepth)), nullptr);

    // Bytes that are not UTF-8: a cut sequence, a surrogate, a cut sequence at the very end.
    for (const char* bytes : {"<a>\xc3</a>", "<a>\xed\xa0\x80</a>", "<a>\xe2\x82"})
        EXPECT_EQ(DocumentReader::xml(bytes, std::strlen(bytes)), nullptr) << bytes;
}

// Text is measured in UTF-8 bytes, not characters, and fed to the parser in pieces: a million "é"
// (two million bytes) before the nesting leaves the document whole, so one too deep is still
// refused and one within the limit still reads, text and all; neither overflows a host thread's
// small stack. XML and JSON alike, from a String and from bytes.
TEST(DocumentReader, LongMultiByteTextBeforeDeepNestingIsMeasuredInBytes)
{
    const auto e = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 1000000);
    ASSERT_EQ(e.getNumBytesAsUTF8(), 2000000u);
    struct Case
    {
        bool json;
        int depth; // levels of nesting, the root included
    };
    const Case cases[] = {
        {false, 100000}, {false, DocumentReader::kMaxDepth + 1}, {false, DocumentReader::kMaxDepth},
        {true, 100000},  {true, DocumentReader::kMaxDepth + 1},  {true, DocumentReader::kMaxDepth}};
    for (const auto& c : cases)
        for (const bool fromString : {true, false})
        {
            SCOPED_TRACE(testing::Message() << (c.json ? "JSON" : "XML") << ", depth " << c.depth
                                            << (fromString ? ", from a String" : ", from bytes"));
            const auto text = c.json ? "[\"" + e + "\"," + nested("[", "]", c.depth - 1) + "]"
                                     : "<q>" + e + nested("<a>", "</a>", c.depth - 1) + "</q>";
            bool accepted = false;
            juce::String firstText; // the é run as read back
            ASSERT_TRUE(testsupport::runOnSmallStack(
                [&]
                {
                    const auto* bytes = text.toRawUTF8();
                    const size_t size = text.getNumBytesAsUTF8();
                    if (c.json)
                    {
                        const auto v =
                            fromString ? DocumentReader::json(text) : DocumentReader::json(bytes, size);
                        accepted = v.isArray();
                        firstText = accepted ? v[0].toString() : juce::String();
                    }
                    else
                    {
                        const auto x =
                            fromString ? DocumentReader::xml(text) : DocumentReader::xml(bytes, size);
                        accepted = x != nullptr;
                        firstText = x != nullptr && x->getFirstChildElement() != nullptr
                                        ? x->getFirstChildElement()->getText()
                                        : juce::String();
                    }
                }));
            const bool withinLimit = c.depth <= DocumentReader::kMaxDepth;
            EXPECT_EQ(accepted, withinLimit);
            if (withinLimit)
                EXPECT_TRUE(firstText == e) << "read back " << firstText.getNumBytesAsUTF8() << " bytes";
        }
}

TEST(DocumentReader, ReadsStrictJsonOnly)
{
    const auto feed =
        DocumentReader::json(juce::String(R"({"quorlen": "1.2.0", "other": ["a", 2, 2.5, true, null,
        {"k": -9223372036854775808}], "big": 123456789012345678901234567890, "u": 18446744073709551615,
        "esc": "caf\u00e9 \ud83c\udfb9 \"q\""})"));
    ASSERT_NE(feed.getDynamicObject(), nullptr);
    EXPECT_EQ(feed["quorlen"].toString(), "1.2.0");
    const auto* other = feed["other"].getArray();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->size(), 6);
    EXPECT_EQ((*other)[1], juce::var((juce::int64)2));
    EXPECT_EQ((double)(*other)[2], 2.5);
    EXPECT_TRUE((bool)(*other)[3]);
    EXPECT_TRUE((*other)[4].isVoid());
    EXPECT_EQ((juce::int64)(*other)[5]["k"], std::numeric_limits<juce::int64>::min());
    EXPECT_DOUBLE_EQ((double)feed["big"], 1.2345678901234568e29) << "too large for an integer: a double";
    EXPECT_DOUBLE_EQ((double)feed["u"], 18446744073709551615.0);
    EXPECT_EQ(feed["esc"].toString(), juce::String::fromUTF8("caf\xc3\xa9 \xf0\x9f\x8e\xb9 \"q\""));

    EXPECT_TRUE(DocumentReader::json(nested("[", "]", DocumentReader::kMaxDepth)).isArray());
    const juce::String refused[] = {
        "{\"x\": ['\"', " + juce::String::repeatedString("[", 10000) + "]}",
        "{'quorlen': '1.0'}",
        nested("[", "]", DocumentReader::kMaxDepth + 1),
        nested("{\"a\":", "}", 200000) + "1",
        "{\"a\": 1} trailing",
        "{\"a\": 1, /* note */ \"b\": 2}",
        "{\"a\": 01}",
        "{\"a\": NaN}",
        "",
    };
    for (const auto& text : refused)
        EXPECT_TRUE(DocumentReader::json(text).isVoid()) << text.substring(0, 80);
    const char cut[] = "{\"a\": \"\xe2\x82\"}";
    EXPECT_TRUE(DocumentReader::json(cut, sizeof(cut) - 1).isVoid()) << "strings that are not UTF-8";
}
