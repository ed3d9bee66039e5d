#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tambro::host
{

// A picture of a screen area: `width` × `height` pixels as 0xRRGGBB, rows top to bottom.
struct Screenshot
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const;

    // Writes the picture as a binary PPM (P6) file; false when the file cannot be written.
    bool savePpm (const std::filesystem::path& file) const;
};

// A window's position in its parent and its size.
struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

// A host's top-level X11 window for a plug-in view, on a connection of its own to the X server
// that DISPLAY names. The plug-in's view creates its own window as a child of this one, on the
// plug-in's own connection, once its id is handed to IPlugView::attached (viewParent()). The
// view must be removed and released before this window is destroyed.
//
// Besides the window it offers what a test needs from the X server: the view's child windows,
// a screenshot of what the screen shows over the window, and pointer and keyboard input through
// the XTEST extension, which the server delivers like input from the user.
class X11Window
{
public:
    // True when DISPLAY is set and the X server can be reached.
    static bool displayAvailable();

    // Opens the display, creates a top-level window of the given size, maps it and waits until it
    // is mapped. Throws HostError when the display cannot be opened.
    X11Window (int width, int height, const std::string& title);
    ~X11Window();

    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

    unsigned long id() const;
    // The window id as the `parent` argument of IPlugView::attached for kPlatformTypeX11EmbedWindowID.
    void* viewParent() const;

    void resize (int width, int height);
    WindowGeometry geometry() const;
    // The window's direct children, backmost first.
    std::vector<WindowGeometry> childWindows() const;

    // What the screen shows over the window's area, child windows included, read from the X
    // server (the root window's pixels).
    Screenshot capture() const;
    // The same for an area of the window, in the window's coordinates: far quicker to read than
    // the whole window when a test watches a small part of it.
    Screenshot capture (int x, int y, int width, int height) const;

    // Pointer input at positions in the window's coordinates. Throws HostError when the server
    // has no XTEST extension. Each call returns once the server has taken its input.
    void movePointer (int x, int y);
    void pressButton (unsigned int button = 1);
    void releaseButton (unsigned int button = 1);

    // Gestures whose events go to the server in one request, so that the server gives them all
    // the same time, or times a millisecond apart: a plug-in that tells a click from a long press,
    // or a drag from a fling, by the events' times sees the same gesture however late it handles
    // them.
    //
    // click: the pointer moves to (x, y), the button goes down and up.
    void click (int x, int y, unsigned int button = 1);
    // pressAndDrag: the pointer moves to (x, y), the button goes down, and the pointer moves by dy
    // pixels down (up when negative) in steps of dragStep pixels; the button stays down.
    // drag: the same, and the button goes up at the end.
    void pressAndDrag (int x, int y, int dy, unsigned int button = 1);
    void drag (int x, int y, int dy, unsigned int button = 1);

    static constexpr int dragStep = 4;

    // Keyboard input through XTEST, delivered to the window that has the keyboard focus: each
    // character of `text` as a press and release of the key that types it without modifiers
    // (lowercase letters, digits, and the punctuation of unshifted keys such as '.' and '-'), and
    // a key by its X keysym name ("Return", "Escape"). Throws HostError when the server has no
    // XTEST extension or no key types a character without modifiers; then no key of the text is
    // struck.
    void typeText (const std::string& text);
    void pressKey (const std::string& keysymName);

private:
    struct Connection;
    void requireInput() const;
    struct RootPoint
    {
        int x = 0, y = 0;
    };

    RootPoint rootOrigin() const;
    void fakeMotion (RootPoint origin, int x, int y);
    void fakeButton (unsigned int button, bool press);
    void fakeVerticalDrag (int x, int y, int dy, unsigned int button);
    void send();
    // The key that types the keysym without modifiers; throws HostError when there is none.
    unsigned char keyTyping (unsigned long keysym, const std::string& name) const;
    void strikeKeys (const std::vector<unsigned char>& keycodes);

    std::unique_ptr<Connection> connection;
};

} // namespace tambro::host
