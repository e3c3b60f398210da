/*
 * Builds the controls sheet by putting live kit controls into titled panels and then faking what a
 * user or an LFO would do to them, so that one still render shows each state. Each build method
 * sets processor parameters to fixed values, places views bound to them, and poses these through
 * their own mouse handlers, timer callbacks and hooks. The parameters belong to the processor
 * passed in, so a value set by one panel is seen by the others: the drop-downs show the quality
 * that the segments chose. Bounds come before poses, because posing reads a control's size.
 */
#include "ControlSheet.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/MiniKnob.h"
#include "ui/kit/DropView.h"
#include "ui/kit/KnobView.h"
#include "ui/kit/PageSwitch.h"
#include "ui/kit/PolaritySwitch.h"
#include "ui/kit/SegView.h"
#include "ui/kit/SmallButton.h"

namespace qn::gallery
{

namespace
{
using namespace tessel::ui;
namespace ids = qn::ids;

// The mouse as the framework would report it to c: a window-less render has no real one.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> at, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    // Both component arguments are c, so the positions are read in c's own coordinates. The last
    // argument marks the event as a drag as soon as the two points differ: a press passes the same
    // point twice, a drag passes its start as the second one.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, 1, at != down);
}

// Runs the animation by hand. JUCE timers fire from the message loop, which gets no turn while a
// sheet is being built, so a fade or slide moves on by exactly the steps asked for here and the
// picture comes out the same on each run.
template <typename Animated> void tick(Animated& c, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        c.timerCallback();
}

// Knob states by column: what the mouse did and which LFO drives the knob.
enum class KnobState
{
    rest,
    hover,
    dragged,
    lfo,
    typing
};

// One column of the knobs panel, used for the big knob and for the mini knob below it. lfo counts
// from 1 and is read in the lfo state; the other states leave it at 0.
struct KnobColumn
{
    const char* label;
    KnobState state;
    int lfo;
};

// buildKnobs walks this table in step with its own parameter and swing tables, eight entries each,
// so a new column needs an entry in all of them and a new loop bound.
constexpr KnobColumn knobColumns[] = {
    {"rest", KnobState::rest, 0}, {"hover", KnobState::hover, 0},   {"dragged", KnobState::dragged, 0},
    {"lfo 1", KnobState::lfo, 1}, {"lfo 2", KnobState::lfo, 2},     {"lfo 3", KnobState::lfo, 3},
    {"lfo 4", KnobState::lfo, 4}, {"typing", KnobState::typing, 0},
};

// Puts a placed knob into its column's state. modulatedBy is the normalised position the
// modulation has reached, not an offset: the caller has already added the swing to the knob's
// value. typed may be empty, which leaves the text that startTyping put in the field.
void pose(KnobBase& knob, const KnobColumn& column, float modulatedBy, const juce::String& typed,
          juce::LookAndFeel& focusedLook)
{
    const juce::Point<float> face((float)knob.getWidth() * 0.5f, 29.0f);
    switch (column.state)
    {
    case KnobState::rest:
        break;
    case KnobState::hover: // the fade of a knob under the mouse: full, not dragging
        knob.mouseDown(mouseAt(knob, face, face));
        tick(knob, 6);
        // The release ends the drag but keeps what the six ticks built up, as no tick follows it
        // before the render.
        knob.mouseUp(mouseAt(knob, face, face));
        break;
    case KnobState::dragged:
        knob.mouseDown(mouseAt(knob, face, face));
        // Forty units up from the press point. No mouseUp follows, so the knob is still being
        // dragged when the sheet is drawn.
        knob.mouseDrag(mouseAt(knob, face.translated(0.0f, -40.0f), face));
        tick(knob, 6);
        break;
    case KnobState::lfo:
    {
        const int n = column.lfo;
        knob.lfoIndex = [n] { return n; };
        // The hooks run at paint time, long after this call, so they hold copies. The limit
        // matters for the mini knob of the second LFO: 0.25 - 0.3 gives -0.05, which is held at 0.
        knob.modulated = [m = juce::jlimit(0.0f, 1.0f, modulatedBy)] { return m; };
        break;
    }
    case KnobState::typing:
        knob.startTyping();
        if (auto* field = knob.textField())
        {
            // A component without a window cannot take the keyboard focus, so the focused outline
            // has to come from this look. The field keeps pointing at it, so the look must outlive
            // the knob.
            field->setLookAndFeel(&focusedLook);
            if (typed.isNotEmpty())
                field->setText(typed, false);
        }
        break;
    }
}
} // namespace

ControlSheet::ControlSheet(tessel::ui::Theme& t, QuorlenProcessor& p)
    : Sheet(t, "quorlen controls"), processor(p)
{
    buildKnobs(addPanel("knobs and random knobs", -1, {16, 48, 528, 178}));
    buildSegments(addPanel("segments", 0, {16, 240, 528, 120}));
    buildDropDowns(addPanel("drop-downs", 1, {16, 374, 256, 84}));
    buildSwitches(addPanel("switches", 2, {16, 472, 256, 92}));
    buildButtons(addPanel("buttons", 3, {288, 374, 256, 122}));
}

// The id must be one that the processor registered, since the result is a reference and callers
// have no missing case to handle.
juce::RangedAudioParameter& ControlSheet::param(const juce::String& id)
{
    auto* p = processor.parameters.getParameter(id);
    jassert(p != nullptr);
    return *p;
}

void ControlSheet::buildKnobs(tessel::ui::Panel& panel)
{
    struct Knob
    {
        juce::String id;
        const char* caption;
        float value; // normalised
    };
    const Knob big[] = {{ids::time, "time", 0.1f},       {ids::size, "size", 0.65f},
                        {ids::shape, "shape", 0.42f},    {ids::pitch, "pitch", 0.5f},
                        {ids::density, "density", 0.7f}, {ids::feedback, "feedback", 0.35f},
                        {ids::dryWet, "dry/wet", 0.5f},  {ids::reverb, "reverb", 0.2f}};
    const Knob small[] = {{ids::lfo(1, ids::LfoPart::shape), "random", 0.5f},
                          {ids::sizeRnd, "random", 0.8f},
                          {ids::shapeRnd, "random", 0.3f},
                          {ids::pitchRnd, "random", 0.6f},
                          {ids::lfo(2, ids::LfoPart::depth), "random", 0.25f},
                          {ids::lfo(3, ids::LfoPart::depth), "random", 0.5f},
                          {ids::lfo(4, ids::LfoPart::depth), "random", 0.75f},
                          {ids::timeRnd, "random", 0.62f}};
    // The LFO columns swing either way from the knob's value.
    const float swing[] = {0, 0, 0, 0.25f, -0.3f, 0.2f, -0.35f, 0};

    // Columns are 64 units apart, starting at 12. The swing is added to each knob's own value, so
    // the first LFO column shows the big knob at 0.5 modulated to 0.75 and the mini knob at 0.6
    // modulated to 0.85.
    for (int i = 0; i < 8; ++i)
    {
        const auto& column = knobColumns[i];
        const int x = 12 + 64 * i;

        auto& knobParam = param(big[i].id);
        // The value goes in before the view is made, so the knob finds it already there. Each knob
        // has a parameter of its own, so setting one does not move a knob placed earlier.
        knobParam.setValueNotifyingHost(big[i].value);
        auto& knob = place(panel, std::make_unique<KnobView>(theme, knobParam, big[i].caption),
                           {x, 26, KnobView::width, KnobView::height});
        // Has to come after place, because pose takes the press point from the knob's width.
        pose(knob, column, big[i].value + swing[i], "42", *focusedLook);

        auto& miniParam = param(small[i].id);
        miniParam.setValueNotifyingHost(small[i].value);
        auto& mini = place(panel, std::make_unique<qn::ui::MiniKnob>(theme, miniParam, small[i].caption),
                           {x + 1, 102, qn::ui::MiniKnob::width, qn::ui::MiniKnob::height});
        pose(mini, column, small[i].value + swing[i], {}, *focusedLook);

        addLabel(panel, {x - 8, 86, 60, 12}, column.label);
        addLabel(panel, {x - 8, 161, 60, 12}, column.label);
    }
}

void ControlSheet::buildSegments(tessel::ui::Panel& panel)
{
    param(ids::mode).setValueNotifyingHost(0.0f);
    param(ids::source).setValueNotifyingHost(1.0f);
    // setValueNotifyingHost takes 0 to 1, while 3 is a value in the parameter's own range, hence
    // the conversion. The two lines above need none: 0 and 1 are the ends of the normalised range.
    param(ids::quality).setValueNotifyingHost(param(ids::quality).convertTo0to1(3.0f));

    place(panel, std::make_unique<SegView>(theme, param(ids::mode)), {12, 28, 68, 14});
    addLabel(panel, {12, 44, 68, 12}, "rest");
    place(panel, std::make_unique<SegView>(theme, param(ids::source)), {92, 28, 70, 14});
    addLabel(panel, {92, 44, 70, 12}, "second chosen");

    // Caught mid-slide from "dirty tape" towards "digital".
    auto& sliding =
        place(panel,
              std::make_unique<SegView>(theme, param(ids::quality), juce::String(),
                                        juce::StringArray{"dirty", "clean", "vintage", "digital"}),
              {178, 28, 160, 14});
    // The selector has to be painted twice to slide: the first snapshot shows it settled on
    // segment 0, the second finds segment 3 chosen and gives it a new target. The images
    // themselves are thrown away.
    int shown = 0;
    sliding.currentOverride = [&shown] { return shown; };
    (void)sliding.createComponentSnapshot(sliding.getLocalBounds());
    shown = 3;
    (void)sliding.createComponentSnapshot(sliding.getLocalBounds());
    // Twelve steps leave the face on its way; more would bring it closer to rest on the last
    // segment.
    tick(sliding, 12);
    // The hook above refers to a local that ends with this method, while the sheet is painted
    // later. The replacement carries the same answer without it, so the target stays at 3.
    sliding.currentOverride = [] { return 3; };
    addLabel(panel, {178, 44, 160, 12}, "sliding");

    place(panel, std::make_unique<SegView>(theme, param(ids::quality), "quality"), {12, 58, 200, 44});
    addLabel(panel, {12, 104, 200, 12}, "with a caption");

    auto& disabled =
        place(panel,
              std::make_unique<SegView>(theme, param(ids::quality), juce::String(),
                                        juce::StringArray{"dirty", "clean", "vintage", "digital"}),
              {232, 72, 200, 14});
    // Segments count from 0, so clean and vintage are disabled while the chosen one, 3, stays
    // enabled.
    disabled.isDisabled = [](int i) { return i == 1 || i == 2; };
    addLabel(panel, {232, 88, 200, 12}, "disabled segments");
}

void ControlSheet::buildDropDowns(tessel::ui::Panel& panel)
{
    place(panel, std::make_unique<DropView>(theme, param(ids::quality), "quality"),
          {12, 26, 88, DropView::height});
    addLabel(panel, {12, 68, 88, 12}, "rest");
    auto& hovered = place(panel, std::make_unique<DropView>(theme, param(ids::quality), "quality"),
                          {112, 26, 88, DropView::height});
    // Entering is enough for the hover look here: no ticks follow, and no exit event is sent that
    // would end it.
    hovered.mouseEnter(mouseAt(hovered, {40, 22}, {40, 22}));
    addLabel(panel, {112, 68, 88, 12}, "hover");
}

void ControlSheet::buildButtons(tessel::ui::Panel& panel)
{
    struct Button
    {
        const char* text;
        int width;
        bool on, hovered, pressed;
        const char* label;
    };
    const Button buttons[] = {
        {"sync", 30, false, false, false, "off"},       {"seed", 30, false, true, false, "hover"},
        {"freeze", 34, false, true, true, "pressed"},   {"limit", 26, true, false, false, "on"},
        {"assign", 34, true, true, false, "on, hover"}, {"clear", 30, true, true, true, "on, pressed"},
    };
    for (int i = 0; i < 6; ++i)
    {
        const auto& b = buttons[i];
        // Three buttons to a row: the fifth, i = 4, lands in column 1 of row 1, at x = 92 and y =
        // 60.
        const int x = 12 + 80 * (i % 3), y = 28 + 32 * (i / 3);
        auto& button =
            place(panel, std::make_unique<SmallButton>(theme, b.text), {x, y, b.width, SmallButton::height});
        button.on = b.on;
        const juce::Point<float> centre((float)b.width * 0.5f, 7.0f);
        if (b.hovered)
            button.mouseEnter(mouseAt(button, centre, centre));
        // The pressed rows are hovered too, so the button gets its events in the order a real
        // mouse gives them, enter and then down. Without a mouseUp it stays held.
        if (b.pressed)
        {
            button.mouseDown(mouseAt(button, centre, centre));
            tick(button, 4);
        }
        // Centres the 70-unit label under a button of any width: at x = 92 and width 34 it starts
        // at 74, and both have their middle at 109.
        addLabel(panel, {x + b.width / 2 - 35, y + 16, 70, 12}, b.label);
    }
    auto& wide =
        place(panel, std::make_unique<SmallButton>(theme, juce::String::fromUTF8("load a sound\xe2\x80\xa6")),
              {12, 94, 150, SmallButton::height});
    wide.justification = juce::Justification::centredLeft;
    addLabel(panel, {170, 94, 80, 14}, "left aligned", juce::Justification::centredLeft);
}

void ControlSheet::buildSwitches(tessel::ui::Panel& panel)
{
    struct Page
    {
        int a, b; // LFOs on the pages, 0-based
        int shown;
        int linked; // page whose LFO has links, -1 none
        const char* label;
    };
    // In the two linked rows the links are on the page that is not shown, such as page 1 while
    // page 0 is up. With -1 no page number matches, so hasLinks is false for both.
    const Page pages[] = {{0, 2, 0, -1, "page a"},
                          {0, 2, 1, -1, "page b"},
                          {0, 2, 0, 1, "links on b"},
                          {1, 3, 1, 0, "links on a"}};
    for (int i = 0; i < 4; ++i)
    {
        const auto pg = pages[i];
        const int x = 12 + 60 * i;
        auto& page =
            place(panel, std::make_unique<PageSwitch>(theme, pg.a, pg.b), {x, 28, 32, PageSwitch::height});
        // The hooks outlive the loop's copy of the row, so each takes its number by value.
        page.currentPage = [shown = pg.shown] { return shown; };
        page.hasLinks = [linked = pg.linked](int p) { return p == linked; };
        addLabel(panel, {x - 10, 44, 52, 12}, pg.label);
    }
    for (const bool uni : {true, false})
    {
        const int x = uni ? 12 : 72;
        auto& polarity =
            place(panel, std::make_unique<PolaritySwitch>(theme), {x, 62, 36, PolaritySwitch::height});
        polarity.uni = uni;
        addLabel(panel, {x - 8, 78, 52, 12}, uni ? "uni" : "bi");
    }
}

} // namespace qn::gallery
