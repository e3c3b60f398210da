#include "ui/kit/BoundedParse.h"

#include <gtest/gtest.h>

using tessel::ui::BoundedParse;

namespace
{
struct DepthCase
{
    const char* text;
    int depth; // the deepest level an element, array or object opens at
};

template <typename Scan>
void expectDepths(const DepthCase (&cases)[6], Scan scan)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto bytes = std::strlen(c.text);
        EXPECT_TRUE(scan(c.text, bytes, c.depth - 1));
        EXPECT_FALSE(scan(c.text, bytes, c.depth));
    }
}
} // namespace

// The scan must never see less nesting than the reader follows; what the reader skips (quoted
// values, comments, CDATA, declarations, self-closing tags, strings) must not count either, or
// real documents would be refused.
TEST(BoundedParse, ScansCountNestingAsTheReadersDo)
{
    const DepthCase xml[] = {
        {"<a><b/><c x=\"/>\"><d>t</d></c></a>", 3},
        {"<?xml version=\"1.0\"?><a x='>'><b></b><b></b><b><c></c></b></a>", 3},
        {"<a><!-- <b><c><d> --><e></e></a>", 2},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<!DOCTYPE a [<!ENTITY e \"<x>\">]><a><b><c></c></b></a>", 3},
        {"<a></a></a></a><b><c></c></b>", 2},
    };
    expectDepths(xml, BoundedParse::xmlDeeperThan);

    const DepthCase json[] = {
        {"{\"a\": \"[[[[\", \"b\": [1, {\"c\": \"\\\"[[{\"}]}", 3},
        {"[[], [[]], {}]", 3},
        {"{\"k\": \"\\\\\", \"l\": [0]}", 2},
        {"\"{[\" [\"]\"]", 1},
        {"]]]]{[]}", 2},
        {"[{\"a\": [{\"b\": []}]}]", 5},
    };
    expectDepths(json, BoundedParse::jsonDeeperThan);
}

TEST(BoundedParse, RefusesOnlyWhatIsNestedPastTheBound)
{
    const auto nested = [](int depth)
    { return juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth); };
    EXPECT_NE(BoundedParse::xml(nested(BoundedParse::kMaxDepth)), nullptr);
    EXPECT_EQ(BoundedParse::xml(nested(BoundedParse::kMaxDepth + 1)), nullptr);
    EXPECT_EQ(BoundedParse::xml(nested(200000)), nullptr);
    EXPECT_EQ(BoundedParse::xml("<a><b>"), nullptr) << "still the framework's reader for the rest";

    const auto arrays = [](int depth)
    { return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth); };
    EXPECT_TRUE(BoundedParse::json(arrays(BoundedParse::kMaxDepth)).isArray());
    EXPECT_TRUE(BoundedParse::json(arrays(BoundedParse::kMaxDepth + 1)).isVoid());
    EXPECT_TRUE(BoundedParse::json(arrays(200000)).isVoid());
}
