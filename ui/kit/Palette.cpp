/*
 * Builds the colours of a variant and converts them to and from their stored text. The defaults
 * set the tokens and fixed roles first, then deriveRoles copies tokens into the roles that follow
 * them. One table of names and member pointers serves lookup by index and the settings keys, so
 * both share its order. After a token is changed through tokenColour, deriveRoles has to run
 * again, or the copied roles keep the old colour.
 */
#include "ui/kit/Palette.h"

namespace tessel::ui
{

namespace
{
// Holds a pointer to member instead of a reference, so the one constant table works on whichever
// Palette is passed, const or not.
struct Token
{
    const char* name;
    juce::Colour Palette::*role;
};

// Order is the palette editor's and part of the settings format.
constexpr std::array<Token, tokenCount> tokens{{
    {"paper", &Palette::paper},
    {"panel", &Palette::panel},
    {"key ink", &Palette::keyInk},
    {"label", &Palette::label},
    {"value", &Palette::value},
    {"teal", &Palette::teal},
    {"yellow", &Palette::yellow},
    {"pink", &Palette::pink},
    {"violet", &Palette::violet},
}};

// Keeps table lookups in range: -1 gives token 0 and 9 gives token 8.
int clampIndex(int index)
{
    return juce::jlimit(0, tokenCount - 1, index);
}

juce::Colour argb(juce::uint32 value)
{
    return juce::Colour(value);
}
} // namespace

Palette Palette::defaults(bool light)
{
    Palette p;
    p.light = light;
    if (light)
    {
        p.paper = argb(0xffece5d6);
        p.panel = argb(0xfff7f3ea);
        p.keyInk = argb(0xff24263a);
        p.label = argb(0xff45475a);
        p.value = argb(0xff575968);
        p.teal = argb(0xff00838a);
        p.yellow = argb(0xffffe04a);
        p.pink = argb(0xffff4fa3);
        p.violet = argb(0xff6b52a8);

        p.muted = argb(0xff686770);
        p.hoverWash = argb(0xffe2dccb);
        p.segmentText = argb(0xff575968);
        p.disabledText = argb(0xffb9b4a8);
        p.grid = argb(0x3d24263a);
        p.dotScreen = argb(0x4224263a);
        p.lfoAccent[2] = argb(0xffd9a400);
        p.lfoText = {argb(0xffc02c6d), argb(0xff5e4699), argb(0xff8a6800), argb(0xff00838a)};
    }
    else
    {
        p.paper = argb(0xff121012);
        p.panel = argb(0xff1b181b);
        p.keyInk = argb(0xffece6d8);
        p.label = argb(0xffbdb7ab);
        p.value = argb(0xffa9a397);
        p.teal = argb(0xff3ec4b6);
        p.yellow = argb(0xffebcb3c);
        p.pink = argb(0xffff6db4);
        p.violet = argb(0xffb29cf2);

        p.muted = argb(0xff938d81);
        p.hoverWash = argb(0xff332e33);
        p.segmentText = argb(0xffa9a397);
        p.disabledText = argb(0xff5a5550);
        p.grid = argb(0x33ece6d8);
        p.dotScreen = argb(0x21ece6d8);
        p.lfoAccent[2] = argb(0xffebcb3c);
        p.lfoText = {argb(0xffff8fc6), argb(0xffbfaef5), argb(0xffebcb3c), argb(0xff3ec4b6)};
    }
    // Has to come last, since it copies the tokens set above and picks onAccent by the light flag.
    // It leaves lfoAccent[2] alone, which is why both branches set that one themselves.
    p.deriveRoles();
    return p;
}

void Palette::deriveRoles()
{
    alertOutline = keyInk;
    strongText = keyInk;
    text = keyInk;
    controlFill = panel;
    outline = keyInk;
    controlText = keyInk;
    buttonText = keyInk;
    chevron = keyInk;
    focusOutline = teal;
    menuHighlightText = keyInk;
    scopeFill = panel;
    accentShadow = pink;
    lfoAccent[0] = pink;
    lfoAccent[1] = violet;
    lfoAccent[3] = teal;
    onAccent = light ? argb(0xffffffff) : argb(0xff121012);
}

const char* tokenName(int index)
{
    return tokens[(size_t)clampIndex(index)].name;
}

juce::Colour& tokenColour(Palette& palette, int index)
{
    return palette.*(tokens[(size_t)clampIndex(index)].role);
}

const juce::Colour& tokenColour(const Palette& palette, int index)
{
    return palette.*(tokens[(size_t)clampIndex(index)].role);
}

juce::uint32 parseStoredColour(const juce::String& text)
{
    // The leading ff is the alpha of a six-digit colour; eight digits push it out of the top of
    // the 32 bits. Shorter text leaves it too low: "fff" gives 0x000fffff, with zero alpha.
    juce::uint32 value = 0xff;
    for (auto c : text)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(c);
        if (digit >= 0)
            value = (value << 4) | (juce::uint32)digit;
    }
    return value;
}

// The display name is part of the key, so a renamed token no longer finds a colour stored under
// its old name.
juce::String colourKey(bool light, int token)
{
    return juce::String(light ? "riso.light." : "riso.dark.") + tokenName(token);
}

juce::String colourText(juce::Colour colour)
{
    // Alpha is dropped, and the padding restores leading zeros: 0xff00838a masks to 0x838a, which
    // prints as "838a" and is padded to "00838a". Unpadded, it would read back as a different
    // colour.
    return juce::String::toHexString((int)(colour.getARGB() & 0xffffffu)).paddedLeft('0', 6).toLowerCase();
}

} // namespace tessel::ui
