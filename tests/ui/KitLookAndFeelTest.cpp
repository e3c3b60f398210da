#include "ui/kit/KitLookAndFeel.h"
#include "ui/kit/Riso.h"

#include <gtest/gtest.h>

using tessel::ui::KitLookAndFeel;

TEST(TooltipBounds, OpensAwayFromTheNearestCornerAndStaysInside)
{
    const juce::Rectangle<int> editor(0, 0, 560, 560);
    struct Case
    {
        juce::Rectangle<int> area;
        int textWidth;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {editor, 60, {10, 10}, {24, 26, 74, 20}},     // top left: right of and below the pointer
        {editor, 60, {550, 12}, {464, 28, 74, 20}},   // top right: to the left
        {editor, 60, {12, 550}, {26, 524, 74, 20}},   // bottom left: above
        {editor, 60, {550, 550}, {464, 524, 74, 20}}, // bottom right: above and to the left
        {editor, 60, {280, 280}, {294, 296, 74, 20}}, // the centre itself counts as top left
        {editor, 60, {500, 2}, {414, 18, 74, 20}},
        {editor, 60, {-40, 700}, {0, 540, 74, 20}},   // pointer outside: clamped into the area
        {editor, 600, {300, 100}, {0, 116, 560, 20}}, // wider than the area: full width
        {{100, 50, 200, 10}, 20, {120, 52}, {134, 50, 34, 10}},
        {{100, 50, 300, 200}, 40, {390, 240}, {324, 214, 54, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KitLookAndFeel::tooltipBounds(c.textWidth, c.mouse, c.area), c.expected)
            << c.mouse.toString() << " in " << c.area.toString();

    // Inside the area and never under the pointer, at every corner.
    for (const auto mouse : {juce::Point<int>{30, 30}, {530, 30}, {30, 530}, {530, 530}})
    {
        const auto tip = KitLookAndFeel::tooltipBounds(80, mouse, editor);
        EXPECT_TRUE(editor.contains(tip));
        EXPECT_FALSE(tip.contains(mouse));
    }
}

TEST(KitLookAndFeel, TooltipIsSizedByItsTextInTheTooltipFont)
{
    juce::TemporaryFile settings(".settings");
    tessel::ui::Theme theme(settings.getFile());
    KitLookAndFeel look(theme);
    const juce::String tip("feedback into the buffer");
    const int textWidth = juce::roundToInt(theme.font(12.0f).getStringWidthFloat(tip));
    ASSERT_GT(textWidth, 40);
    EXPECT_EQ(look.getTooltipBounds(tip, {100, 100}, {0, 0, 560, 560}),
              juce::Rectangle<int>(114, 116, textWidth + 14, 20));
}

TEST(KitLookAndFeel, SwitchingToLightRestylesMenusAfterRefresh)
{
    juce::TemporaryFile settings(".settings");
    tessel::ui::Theme theme(settings.getFile());
    KitLookAndFeel look(theme);
    ASSERT_FALSE(theme.light);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), theme.palette.controlFill);
    EXPECT_EQ(look.findColour(juce::TextEditor::focusedOutlineColourId), theme.palette.focusOutline);

    theme.setLight(true);
    look.refresh();
    const auto light = tessel::ui::Palette::defaults(true);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), light.controlFill);
    EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), light.label);
    EXPECT_EQ(look.findColour(juce::ResizableWindow::backgroundColourId), light.paper);

    // The next menu row drawn is a light one: a teal face over the pink misprint layer.
    juce::Image row(juce::Image::ARGB, 120, 22, true, juce::SoftwareImageType());
    {
        juce::Graphics g(row);
        look.drawPopupMenuItem(g, {0, 0, 120, 22}, false, true, true, false, false, "clean tape", {}, nullptr,
                               nullptr);
    }
    EXPECT_EQ(row.getPixelAt(6, 11), light.teal);
    EXPECT_EQ(row.getPixelAt(115, 20), light.accentShadow); // the pink layer shows below the face
}

TEST(KitLookAndFeel, MenuRowsShowStateByColour)
{
    const auto p = tessel::ui::Palette::defaults(false);
    const juce::Font font(13.0f);
    const auto draw = [&](bool active, bool highlighted, bool ticked, bool subMenu)
    {
        juce::Image image(juce::Image::ARGB, 100, 20, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        tessel::ui::riso::menuItem(g, {0, 0, 100, 20}, false, active, highlighted, ticked, subMenu, "", {},
                                   font, p);
        return image;
    };
    // Tick dot at (w - 12, h / 2): teal on a plain row, onAccent on the face; no face when off.
    EXPECT_EQ(draw(true, false, true, false).getPixelAt(88, 10), p.teal);
    EXPECT_EQ(draw(true, true, true, false).getPixelAt(88, 10), p.onAccent);
    EXPECT_EQ(draw(true, false, false, false).getPixelAt(50, 10).getAlpha(), 0);
    // A submenu row shows the arrow instead of the tick.
    EXPECT_NE(draw(true, false, true, true).getPixelAt(88, 10), p.teal);
}

TEST(KitLookAndFeel, TextFieldsTakeTheKitStyle)
{
    juce::TemporaryFile settings(".settings");
    tessel::ui::Theme theme(settings.getFile());
    juce::TextEditor editor;
    editor.setText("old");
    tessel::ui::styleTextEditor(editor, theme);
    EXPECT_EQ(editor.getFont().getTypefaceName(), "Tessel Sans");
    EXPECT_FLOAT_EQ(editor.getFont().getHeight(), tessel::ui::typeSize::small);
    EXPECT_EQ(editor.findColour(juce::TextEditor::highlightColourId),
              theme.palette.focusOutline.withAlpha((juce::uint8)0x59));
    EXPECT_EQ(editor.findColour(juce::CaretComponent::caretColourId), theme.palette.controlText);

    // Unfocused, the outline is key ink; focused and editable it turns teal.
    const auto outline = [&](bool focused)
    {
        juce::Image image(juce::Image::ARGB, 40, 16, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        tessel::ui::riso::textEditorOutline(g, 40, 16, focused, theme.palette);
        int keyInk = 0, teal = 0;
        const auto sameHue = [](juce::Colour a, juce::Colour b)
        {
            return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                       std::abs(a.getBlue() - b.getBlue()) <
                   30;
        };
        for (int x = 4; x < 36; ++x)
            for (int y = 0; y < 2; ++y)
            {
                const auto c = image.getPixelAt(x, y);
                if (c.getAlpha() < 60)
                    continue;
                keyInk += sameHue(c, theme.palette.keyInk) ? 1 : 0;
                teal += sameHue(c, theme.palette.teal) ? 1 : 0;
            }
        return std::make_pair(keyInk, teal);
    };
    EXPECT_GT(outline(false).first, 10);
    EXPECT_EQ(outline(false).second, 0);
    EXPECT_GT(outline(true).second, 10);
    EXPECT_EQ(outline(true).first, 0);
}
