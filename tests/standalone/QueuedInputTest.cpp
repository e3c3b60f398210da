// Asking whether the app's window is minimised is a round trip to the display server, and the
// reply brings along the input sent before it. A click that arrives that way must still reach the
// window, though nothing else is sent after it (a still mouse, a quiet editor): the event loop
// only wakes for new data on the connection.
// Before the X11 declarations, whose macros (None, Bool) it would not survive.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ChildProcess.h"
#include "tests/support/MessageLoop.h"
#include "ui/kit/WindowShown.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

TEST(QueuedInput, AClickReadAlongWithTheMinimisedAnswerIsDelivered)
{
    const auto xvfb = testsupport::findProgram("Xvfb");
    ASSERT_TRUE(xvfb.isNotEmpty()) << "Xvfb is missing (./quorlen installs the xvfb package)";
    juce::TemporaryFile scratch;
    const auto dir = scratch.getFile();
    ASSERT_TRUE(dir.createDirectory());
    testsupport::Child server;
    const auto display = testsupport::startXServer(server, xvfb, dir, 640, 480);
    ASSERT_TRUE(display.isNotEmpty()) << "Xvfb did not start";
    setenv("DISPLAY", display.toRawUTF8(), 1);
    // The framework loads the X libraries itself and unloads them at its end, which leaves what
    // they keep for the process looking leaked to the leak checker; kept loaded, it stays reachable.
    for (const char* library : {"libX11.so.6", "libXext.so.6"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    auto* windows = juce::XWindowSystem::getInstance();
    ASSERT_NE(windows->getDisplay(), nullptr);
    auto* x = juce::X11Symbols::getInstance();
    // Errors are ignored, as in the app and in hosts (a server without a window
    // manager lacks some of the atoms the framework names).
    x->xSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });

    struct Target : juce::Component
    {
        void mouseDown(const juce::MouseEvent&) override { ++downs; }
        void mouseUp(const juce::MouseEvent&) override { ++ups; }
        int downs = 0, ups = 0;
    } target;
    target.setOpaque(true);
    target.setBounds(100, 100, 200, 150);
    target.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    target.setVisible(true);
    // Mapped, exposed and painted: nothing more is on its way from the server.
    testsupport::runMessageLoopFor(600);
    ASSERT_NE(target.getPeer(), nullptr);
    EXPECT_FALSE(tessel::ui::isMinimised(target));
    testsupport::runMessageLoopFor(200);

    auto* d = windows->getDisplay();
    const auto window = (::Window)(juce::pointer_sized_uint)target.getPeer()->getNativeHandle();
    for (const int type : {ButtonPress, ButtonRelease})
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = window;
        e.xbutton.root = x->xRootWindow(d, x->xDefaultScreen(d));
        e.xbutton.x = 20;
        e.xbutton.y = 30;
        e.xbutton.x_root = 120;
        e.xbutton.y_root = 130;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        x->xSendEvent(d, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    // The question goes out after the click, so its answer comes back behind it.
    EXPECT_FALSE(tessel::ui::isMinimised(target));
    EXPECT_TRUE(testsupport::runMessageLoopUntil([&] { return target.ups > 0; }, 1500))
        << "the click waited in the queue (" << target.downs << " presses seen)";
    EXPECT_EQ(target.downs, 1);
    EXPECT_EQ(target.ups, 1);

    target.removeFromDesktop();
    juce::XWindowSystem::deleteInstance(); // closes the connection while the server still runs
    server.kill();
    dir.deleteRecursively();
}
