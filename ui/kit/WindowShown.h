#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessel::ui
{

// Whether the desktop window holding `c` is minimised. Only a window of its own on the desktop
// (the standalone app's) can be: an editor embedded in a host's window never is, and the
// question costs a round trip to the display server, so it is not asked there.
bool isMinimised(const juce::Component& c);

} // namespace tessel::ui
