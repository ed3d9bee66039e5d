// Keyboard input through X11Window, seen from a connection of the test's own: what the window that
// has the keyboard focus receives.

#include "tambro/host/X11Window.h"
#include "tambro/host/HostError.h"

#include <gtest/gtest.h>

// After GoogleTest, whose names the X headers' macros (None, Bool) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <poll.h>
#include <string>

namespace
{

using namespace tambro::host;
using namespace std::chrono_literals;

// The text of the key presses that reach the window through the display, up to the press of Return;
// what came before a minute passes without one, if none comes.
std::string textTypedUntilReturn (Display* display)
{
    std::string text;
    for (const auto giveUp = std::chrono::steady_clock::now() + 1min;
         std::chrono::steady_clock::now() < giveUp;)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != KeyPress)
                continue;
            char characters[8];
            KeySym keysym = NoSymbol;
            const int length = XLookupString (&event.xkey, characters, sizeof characters, &keysym, nullptr);
            if (keysym == XK_Return)
                return text;
            text.append (characters, static_cast<std::size_t> (length));
        }
        pollfd connection{ConnectionNumber (display), POLLIN, 0};
        ::poll (&connection, 1, 100);
    }
    return text;
}

// Characters that a key types without modifiers arrive as typed; text with a character that needs
// a modifier or that no key types is refused before any of it is typed.
TEST (X11Window, TypesWhatKeysTypeAndRefusesTheRest)
{
    if (!X11Window::displayAvailable())
        GTEST_SKIP() << "no X display: DISPLAY is unset or its server cannot be reached";

    X11Window window (200, 100, "typing");
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XSelectInput (display, window.id(), KeyPressMask);
    XSetInputFocus (display, window.id(), RevertToParent, CurrentTime);
    XSync (display, False);

    window.typeText ("a-1.z");
    for (const char* refused : {"A", "+", "b:", "\xc3\xa9"})
        EXPECT_THROW (window.typeText (refused), HostError) << refused;
    window.pressKey ("Return");

    EXPECT_EQ (textTypedUntilReturn (display), "a-1.z");
    XCloseDisplay (display);
}

} // namespace
