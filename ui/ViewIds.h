#pragma once

#include <juce_core/juce_core.h>

// The component ids of the editor's views, by which the editor, its tests and the screenshots
// find them on the page. Knobs, random knobs, the switch buttons and the choice controls carry
// the id of their parameter (plugin/ParameterIds.h).
namespace qn::ui::viewIds
{
inline constexpr const char* title = "title";
inline constexpr const char* patchBar = "patchBar";
inline constexpr const char* visualiser = "visualiser";
inline constexpr const char* signature = "signature";
inline constexpr const char* updateLink = "updateLink";
inline constexpr const char* palette = "palette";

// The delay-mode twin of a knob, e.g. "time.twin".
inline juce::String twin(const juce::String& parameterId)
{
    return parameterId + ".twin";
}

// The controls of each LFO box.
enum class BoxPart
{
    page,
    polarity,
    sync,
    assign,
    clear
};

// A control of LFO box 0 (left) or 1, e.g. "box1.assign".
inline juce::String box(int box, BoxPart part)
{
    static constexpr const char* names[] = {"page", "polarity", "sync", "assign", "clear"};
    return "box" + juce::String(box) + "." + names[(size_t)part];
}

// The scope of LFO n (1 … 4), e.g. "lfo3.scope".
inline juce::String scope(int n)
{
    return "lfo" + juce::String(n) + ".scope";
}

// A panel by its title, e.g. "panel.lfo 1".
inline juce::String panel(const juce::String& title)
{
    return "panel." + title;
}
} // namespace qn::ui::viewIds
