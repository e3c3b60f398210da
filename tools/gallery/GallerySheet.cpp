/*
 * Lays out the kit's drawing primitives as a specimen sheet, mostly without live widgets. The
 * constructor adds the panels, and the build methods fill them with drawings whose painters call
 * the riso functions or the look-and-feel directly, passing states such as hover or ticked as
 * plain arguments. Painters run when the sheet is rendered, after the build methods have returned,
 * so they copy the table row they need and reach the theme and the look through the sheet. The
 * text fields are the exception: they are real editors placed as children.
 */
#include "GallerySheet.h"

#include "ui/kit/Riso.h"

namespace qn::gallery
{

namespace riso = tessel::ui::riso;
namespace typeSize = tessel::ui::typeSize;

GallerySheet::GallerySheet(tessel::ui::Theme& t) : Sheet(t, "quorlen gallery")
{
    buildKnobs(addPanel("knobs", -1, {16, 48, 528, 168}));
    buildBoxes(addPanel("boxes and buttons", 0, {16, 232, 256, 96}));
    buildMenu(addPanel("menu", 1, {288, 232, 256, 206}));
    buildTips(addPanel("tooltip and text fields", 2, {16, 344, 256, 94}));
    buildPrint(addPanel("print", 3, {16, 454, 528, 104}));

    auto& type = addPanel("type", -1, {16, 572, 528, 58});
    addDrawing(
        type, {8, 24, 512, 30},
        [this](juce::Graphics& g, juce::Rectangle<float> r)
        {
            g.setColour(theme.palette.strongText);
            g.setFont(theme.titleFont(typeSize::title));
            g.drawText(juce::String::fromUTF8("quorlen \xc3\xb7 2"), r.withWidth(130.0f),
                       juce::Justification::centredLeft);
            g.setColour(theme.palette.muted);
            g.setFont(theme.titleFont(typeSize::signature));
            g.drawText("tessel", r.withX(132.0f).withWidth(50.0f), juce::Justification::centredLeft);
            // Samples are set one after another, since their widths depend on the font. Each is
            // measured in the font it is drawn with and gets 2 units of slack, so that rounding
            // does not cut it off with an ellipsis; a text measuring 40 takes 42, and the next one
            // starts at 190 + 42 + 18 = 250.
            float x = 190.0f;
            for (const float size : {typeSize::menu, typeSize::heading, typeSize::regular, typeSize::small})
            {
                g.setColour(theme.palette.text);
                g.setFont(theme.font(size));
                const auto text = juce::String::fromUTF8("grains \xc3\xb7 ") + juce::String(size, 2);
                const float w = theme.font(size).getStringWidthFloat(text) + 2.0f;
                g.drawText(text, juce::Rectangle<float>(x, r.getY(), w, r.getHeight()),
                           juce::Justification::centredLeft);
                x += w + 18.0f;
            }
        });
}

void GallerySheet::buildKnobs(tessel::ui::Panel& panel)
{
    // The second value sits just off the minimum, so a knob that is almost at zero can be compared
    // with one that is exactly there.
    const float values[] = {0.0f, 0.005f, 0.5f, 1.0f};
    struct Row
    {
        const char* name;
        float size;
        int ring, arc; // -1 none, else an LFO accent / text index
        float hover;
    };
    const Row big[] = {{"plain", 30, -1, -1, 0}, {"ring", 30, 0, -1, 0}, {"ring, arc", 30, 1, 2, 0}};
    const Row small[] = {{"plain", 20, -1, -1, 0}, {"hover", 20, -1, -1, 1}, {"ring, arc", 20, 0, 2, 0}};

    // Lays out three rows of four knobs, so rows must point at three entries. The big and the
    // small block share the grid and differ in their origins.
    const auto addBlock = [&](const Row* rows, int labelX, int knobX, int pitch)
    {
        for (int r = 0; r < 3; ++r)
        {
            const auto& row = rows[r];
            const int y = 28 + 40 * r;
            addDrawing(panel, {labelX, y, 44, 30},
                       [this, row](juce::Graphics& g, juce::Rectangle<float> a)
                       { caption(g, row.name, a, juce::Justification::centredLeft); });
            for (int c = 0; c < 4; ++c)
            {
                // Cells are 30 units square whatever the knob size. A 20-unit knob gets an inset
                // of 5 on each side and so stays centred on the column and on its row's name.
                const int s = (int)row.size, inset = (30 - s) / 2;
                const float value = values[c];
                // row is a reference into a table local to buildKnobs; capturing it by value
                // copies the entry, which the painter needs because the table is gone by the time
                // it runs.
                addDrawing(panel, {knobX + pitch * c + inset, y + inset, s, s},
                           [this, row, value](juce::Graphics& g, juce::Rectangle<float> a)
                           {
                               const auto& p = theme.palette;
                               // A negative index becomes a default juce::Colour, which is fully
                               // transparent; the test also keeps -1 from being cast to a huge
                               // array index. ring and arc both index the LFO accents.
                               const auto ring =
                                   row.ring < 0 ? juce::Colour() : p.lfoAccent[(size_t)row.ring];
                               const auto arc = row.arc < 0 ? juce::Colour() : p.lfoAccent[(size_t)row.arc];
                               riso::knob(g, a, value, p, ring, row.hover, arc);
                           });
            }
        }
        for (int c = 0; c < 4; ++c)
        {
            // The second column needs three decimals, because with one 0.005 would no longer be
            // told apart from its neighbour 0.0.
            const auto text = juce::String(values[c], c == 1 ? 3 : 1);
            // The label is 42 wide and starts 6 left of the cell, so its middle falls on that of
            // the 30-unit knob cell.
            addDrawing(panel, {knobX + pitch * c - 6, 146, 42, 12},
                       [this, text](juce::Graphics& g, juce::Rectangle<float> a) { caption(g, text, a); });
        }
    };
    addBlock(big, 12, 58, 44);
    addBlock(small, 278, 330, 44);
}

void GallerySheet::buildBoxes(tessel::ui::Panel& panel)
{
    addDrawing(panel, {10, 28, 236, 26},
               [this](juce::Graphics& g, juce::Rectangle<float>)
               {
                   // The boxes start at y = 1 and are 24 high, which leaves a unit free above and
                   // below within the 26-unit drawing for edges that reach past the box.
                   riso::box(g, {0, 1, 70, 24}, theme.palette, false, 1.5f);
                   caption(g, "flat", {0, 1, 70, 24});
                   riso::box(g, {80, 1, 70, 24}, theme.palette, true, 1.5f);
                   g.setColour(theme.palette.onAccent);
                   g.setFont(theme.font(typeSize::small));
                   g.drawText("raised", juce::Rectangle<float>(80, 1, 70, 24), juce::Justification::centred);
                   g.saveState();
                   // drawCornerResizer takes a size but no position, so the origin moves instead.
                   // At 216, 5 the 20-unit grip ends at 236, 25, just inside the drawing, and the
                   // saved state undoes the move.
                   g.setOrigin({216, 5});
                   look.drawCornerResizer(g, 20, 20, false, false);
                   g.restoreState();
               });
    struct State
    {
        const char* text;
        bool on, hover, down;
    };
    const State states[] = {{"off", false, false, false},
                            {"hover", false, true, false},
                            {"down", false, true, true},
                            {"on", true, false, false}};
    for (int i = 0; i < 4; ++i)
    {
        const auto state = states[i];
        addDrawing(panel, {10 + 60 * i, 62, 54, 24},
                   [this, state](juce::Graphics& g, juce::Rectangle<float> a)
                   {
                       // This button is never shown or added to a parent. It lives for one paint
                       // call, to carry the text, size and toggle state that the look reads, while
                       // hover and down go in as arguments because no mouse is involved.
                       juce::TextButton button(state.text);
                       button.setSize((int)a.getWidth(), (int)a.getHeight());
                       button.setToggleState(state.on, juce::dontSendNotification);
                       look.drawButtonBackground(g, button, {}, state.hover, state.down);
                       look.drawButtonText(g, button, state.hover, state.down);
                   });
    }
}

void GallerySheet::buildMenu(tessel::ui::Panel& panel)
{
    // Draws the menu piece by piece in the way a popup would ask the look to, since a real
    // PopupMenu opens a window of its own and would not be part of the snapshot.
    addDrawing(panel, {10, 26, 190, 174},
               [this](juce::Graphics& g, juce::Rectangle<float> a)
               {
                   const int w = (int)a.getWidth();
                   look.drawPopupMenuBackground(g, w, (int)a.getHeight());
                   struct Row
                   {
                       const char* text;
                       int kind; // 0 header, 1 item, 2 separator
                       bool active, highlighted, ticked, sub;
                       const char* shortcut;
                   };
                   // The items cover ticked, highlighted, both at once, inactive, with a submenu
                   // and with a shortcut. Header rows use just their text, and the flags of the
                   // separator play no visible part in the layout.
                   const Row rows[] = {
                       {"quality", 0, true, false, false, false, ""},
                       {"dirty tape", 1, true, false, true, false, ""},
                       {"clean tape", 1, true, true, false, false, ""},
                       {"vintage digital", 1, true, true, true, false, ""},
                       {"digital", 1, false, false, false, false, ""},
                       {"", 2, true, false, false, false, ""},
                       {"chord", 1, true, false, false, true, ""},
                       {"save patch", 1, true, false, false, false, "ctrl+s"},
                   };
                   int y = 4;
                   for (const auto& row : rows)
                   {
                       // Separators take 8 units and other rows 20, so the eight rows need 7 * 20
                       // + 8 = 148. With the 4 units at the top they end at 152, within the 174 of
                       // the drawing; added rows have to fit in what is left.
                       const int h = row.kind == 2 ? 8 : 20;
                       const juce::Rectangle<int> area(2, y, w - 4, h);
                       if (row.kind == 0)
                           look.drawPopupMenuSectionHeader(g, area, row.text);
                       else
                           look.drawPopupMenuItem(g, area, row.kind == 2, row.active, row.highlighted,
                                                  row.ticked, row.sub, row.text, row.shortcut, nullptr,
                                                  nullptr);
                       y += h;
                   }
               });
}

void GallerySheet::buildTips(tessel::ui::Panel& panel)
{
    addDrawing(panel, {10, 26, 236, 22},
               [this](juce::Graphics& g, juce::Rectangle<float>)
               {
                   const juce::String tip("feedback into the buffer");
                   // Asks the look how large the tip should be and uses just the width and height.
                   // The position is ignored, because drawTooltip paints from the drawing's
                   // origin.
                   const auto bounds = look.getTooltipBounds(tip, {0, 0}, {0, 0, 236, 20});
                   look.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
               });
    const auto addField = [&](int x, const char* text, juce::LookAndFeel* lookAndFeel)
    {
        auto& editor = place(panel, std::make_unique<juce::TextEditor>(), {x, 60, 110, 20});
        // Styling comes before setText, because a JUCE editor gives text its current font and
        // colour as it is inserted.
        tessel::ui::styleTextEditor(editor, theme);
        editor.setText(text, false);
        // With a null look the field inherits the sheet's own. The focused one needs the special
        // look because an editor without a window has no keyboard focus to show.
        if (lookAndFeel != nullptr)
            editor.setLookAndFeel(lookAndFeel);
    };
    addField(10, "unfocused", nullptr);
    addField(130, "focused", focusedLook.get());
}

void GallerySheet::buildPrint(tessel::ui::Panel& panel)
{
    struct Swatch
    {
        const char* name;
        bool dots, grain;
        float zoom;
    };
    const Swatch swatches[] = {{"paper", false, false, 1},
                               {"dot screen", true, false, 1},
                               {"grain", false, true, 1},
                               {"both, x3", true, true, 3}};
    for (int i = 0; i < 4; ++i)
    {
        const auto s = swatches[i];
        addDrawing(panel, {10 + 66 * i, 26, 60, 70},
                   [this, s](juce::Graphics& g, juce::Rectangle<float> a)
                   {
                       const auto& p = theme.palette;
                       const auto area = a.withHeight(56.0f);
                       g.saveState();
                       // The clip is set before the zoom and so is in unscaled units, keeping
                       // enlarged dots and grain inside the swatch.
                       g.reduceClipRegion(area.toNearestInt());
                       g.addTransform(juce::AffineTransform::scale(s.zoom));
                       // Dividing by the zoom cancels the scale for the area but not for the
                       // texture: at x3 the 60 by 56 swatch is filled as 20 by about 18.7, which
                       // covers 60 by 56 again with a pattern three times as large.
                       const auto inner = area / s.zoom;
                       g.setColour(p.paper);
                       g.fillRect(inner);
                       if (s.dots)
                           riso::fillDots(g, inner, p.dotScreen);
                       if (s.grain)
                       {
                           // The half scale puts two tile pixels on each design unit, so at x3 one
                           // tile pixel covers 1.5 units.
                           g.setFillType(
                               juce::FillType(riso::grainTile(p.light), juce::AffineTransform::scale(0.5f)));
                           g.fillRect(inner);
                       }
                       // Drops clip and zoom before the caption, which lies at y = 58, below the
                       // clipped 56 units, and must not be enlarged.
                       g.restoreState();
                       caption(g, s.name, {0, 58, a.getWidth(), 12});
                   });
    }
    // The nine tokens as the palette editor names them.
    addDrawing(panel, {280, 24, 240, 74},
               [this](juce::Graphics& g, juce::Rectangle<float>)
               {
                   for (int i = 0; i < tessel::ui::tokenCount; ++i)
                   {
                       // Three tokens to a row: i = 5 goes to x = 160, y = 26. Nine fill three
                       // rows ending at y = 64; a tenth would start at 74, where the drawing ends,
                       // and stay invisible.
                       const float x = (float)(i % 3) * 80.0f, y = (float)(i / 3) * 24.0f + 2.0f;
                       g.setColour(tessel::ui::tokenColour(theme.palette, i));
                       g.fillRoundedRectangle(x, y, 14, 14, 1.5f);
                       juce::Path outline;
                       // Half a unit in from the 14-unit square on each side, so the stroke runs
                       // along the edge of the fill instead of around it.
                       outline.addRoundedRectangle(x + 0.5f, y + 0.5f, 13.0f, 13.0f, 1.5f);
                       riso::strokeRough(g, outline, theme.palette.keyInk);
                       caption(g, tessel::ui::tokenName(i), {x + 18.0f, y, 60.0f, 14.0f},
                               juce::Justification::centredLeft);
                   }
               });
}

} // namespace qn::gallery
