// The X11 declarations of the framework are needed to hand over what a round trip left queued.
#if defined(__linux__) || defined(__FreeBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/kit/WindowShown.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tessel::ui
{

namespace
{
#if JUCE_LINUX || JUCE_BSD
// A reply read from the display connection brings along the input events sent before it (a click
// on the close button, say). They wait in the client's queue while the event loop, which watches
// only the connection, sleeps until the next event arrives: with a still mouse, forever. Hand them
// over from a message of their own, outside whatever asked the question.
void deliverQueuedEvents()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready) == 0)
            return;
    }
    juce::MessageManager::callAsync(
        []
        {
            auto* w = juce::XWindowSystem::getInstanceWithoutCreating();
            if (auto* d = w != nullptr ? w->getDisplay() : nullptr)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(
                    juce::X11Symbols::getInstance()->xConnectionNumber(d));
        });
}
#else
void deliverQueuedEvents() {}
#endif
} // namespace

bool isMinimised(const juce::Component& c)
{
    auto* peer = c.getPeer();
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar) == 0)
        return false;
    const bool minimised = peer->isMinimised();
    deliverQueuedEvents();
    return minimised;
}

} // namespace tessel::ui
