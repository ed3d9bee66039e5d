/*
 * Opens a top-level X window on its own display connection for a plugin view to be embedded in,
 * and lets the caller inspect and drive it. It reports the window's geometry and its children's,
 * takes screenshots of its area, and sends synthetic pointer and key input through the XTEST
 * extension. The Connection struct holds the display, the window and whether XTEST exists, keeping
 * Xlib types out of the header. Screenshots read the root window at the window's root position, so
 * they show what the screen shows there, children included. Input methods check for XTEST, send
 * events relative to the window's origin and end with XSync.
 */
#include "tambro/host/X11Window.h"

#include "tambro/host/HostError.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <fstream>

namespace tambro::host
{

//==================================================================================================
// Screenshot

std::uint32_t Screenshot::at (int x, int y) const
{
    // Pixels are row major, so (x, y) sits at y * width + x. at() checks that index against the
    // whole vector.
    return pixels.at (static_cast<std::size_t> (y) * static_cast<std::size_t> (width) +
                      static_cast<std::size_t> (x));
}

bool Screenshot::savePpm (const std::filesystem::path& file) const
{
    std::ofstream out (file, std::ios::binary);
    // Binary PPM: a text header, then three bytes per pixel, red first, taken from the 0xRRGGBB
    // value.
    out << "P6\n" << width << ' ' << height << "\n255\n";

    for (const auto pixel : pixels)
    {
        const char rgb[] = {static_cast<char> ((pixel >> 16) & 0xff), static_cast<char> ((pixel >> 8) & 0xff),
                            static_cast<char> (pixel & 0xff)};
        out.write (rgb, sizeof rgb);
    }

    // Reports whether opening the file and every write succeeded.
    return static_cast<bool> (out);
}

//==================================================================================================
// X11Window

namespace
{

// One 8-bit channel of an X image pixel, given the channel's mask.
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask has no bit for the shift loop to find, so it yields 0.
    if (mask == 0)
        return 0;

    auto shift = 0;

    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto value = (pixel & mask) >> shift;
    const auto maximum = mask >> shift;
    // Scales the channel to 0..255. A 5-bit mask 0xF800 gives shift 11 and maximum 31, so 31
    // becomes 255 and 16 becomes 131.
    return static_cast<std::uint32_t> (value * 255 / maximum);
}

Screenshot toScreenshot (XImage& image)
{
    Screenshot shot;
    shot.width = image.width;
    shot.height = image.height;
    shot.pixels.reserve (static_cast<std::size_t> (image.width) * static_cast<std::size_t> (image.height));

    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const auto pixel = XGetPixel (&image, x, y);
            // Each pixel is stored as 0xRRGGBB, whatever the visual's masks are.
            shot.pixels.push_back (channel (pixel, image.red_mask) << 16 |
                                   channel (pixel, image.green_mask) << 8 | channel (pixel, image.blue_mask));
        }
    }

    return shot;
}

} // namespace

struct X11Window::Connection
{
    Display* display = nullptr;
    Window window = 0;
    bool hasXTest = false;
};

bool X11Window::displayAvailable()
{
    // An unset or empty DISPLAY is refused before a connection is tried. Otherwise a trial
    // connection is opened and closed again.
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

X11Window::X11Window (int width, int height, const std::string& title)
    : connection (std::make_unique<Connection>())
{
    auto& x = *connection;
    x.display = XOpenDisplay (nullptr);

    if (x.display == nullptr)
        throw HostError ("cannot open the X display \"" + std::string (XDisplayName (nullptr)) + "\"");

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Recorded once here; each input method checks it through requireInput.
    x.hasXTest = XTestQueryExtension (x.display, &eventBase, &errorBase, &major, &minor) == True;

    const auto screen = DefaultScreen (x.display);
    x.window = XCreateSimpleWindow (x.display, RootWindow (x.display, screen), 0, 0,
                                    static_cast<unsigned int> (width), static_cast<unsigned int> (height), 0,
                                    BlackPixel (x.display, screen), WhitePixel (x.display, screen));
    XStoreName (x.display, x.window, title.c_str());
    // Structure events are selected before mapping so that the MapNotify cannot be missed.
    XSelectInput (x.display, x.window, StructureNotifyMask);
    XMapWindow (x.display, x.window);

    XEvent event;

    // Blocks until the server reports the window mapped, so captures and embedding that follow see
    // a visible window.
    do
        XWindowEvent (x.display, x.window, StructureNotifyMask, &event);
    while (event.type != MapNotify);

    // Event selection is dropped so that no further events queue on this connection.
    XSelectInput (x.display, x.window, NoEventMask);
    XSync (x.display, False);
}

X11Window::~X11Window()
{
    XDestroyWindow (connection->display, connection->window);
    XCloseDisplay (connection->display);
}

unsigned long X11Window::id() const
{
    return connection->window;
}

void* X11Window::viewParent() const
{
    // The window id itself, carried as a pointer value.
    return reinterpret_cast<void*> (connection->window);
}

void X11Window::resize (int width, int height)
{
    XResizeWindow (connection->display, connection->window, static_cast<unsigned int> (width),
                   static_cast<unsigned int> (height));
    // Waits until the server has taken the resize before returning.
    XSync (connection->display, False);
}

namespace
{

WindowGeometry geometryOf (Display* display, Window window)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
    // The position is relative to the parent window, and the size excludes the border.
    return {x, y, static_cast<int> (width), static_cast<int> (height)};
}

} // namespace

WindowGeometry X11Window::geometry() const
{
    return geometryOf (connection->display, connection->window);
}

std::vector<WindowGeometry> X11Window::childWindows() const
{
    auto& x = *connection;
    // Sends this connection's pending requests first, so the tree reflects them.
    XSync (x.display, False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<WindowGeometry> result;

    // A failed query gives an empty list.
    if (XQueryTree (x.display, x.window, &root, &parent, &children, &count) == 0)
        return result;

    // Each child's position is relative to this window.
    for (unsigned int i = 0; i < count; ++i)
        result.push_back (geometryOf (x.display, children[i]));

    if (children != nullptr)
        XFree (children);

    return result;
}

Screenshot X11Window::capture() const
{
    const auto size = geometry();
    return capture (0, 0, size.width, size.height);
}

Screenshot X11Window::capture (int x, int y, int width, int height) const
{
    auto& c = *connection;
    XSync (c.display, False);

    const auto origin = rootOrigin();
    // Coordinates are relative to the window. The image is read from the root window, so child
    // windows such as an embedded view appear in it.
    auto* image =
        XGetImage (c.display, DefaultRootWindow (c.display), origin.x + x, origin.y + y,
                   static_cast<unsigned int> (width), static_cast<unsigned int> (height), AllPlanes, ZPixmap);

    if (image == nullptr)
        throw HostError ("the X server gave no image of the window's area");

    // The XImage is freed once its pixels are copied into the Screenshot.
    auto shot = toScreenshot (*image);
    XDestroyImage (image);
    return shot;
}

void X11Window::requireInput() const
{
    if (!connection->hasXTest)
        throw HostError ("the X server has no XTEST extension for synthetic input");
}

// The root window's coordinates of the window's top left corner. The query is a round trip to the
// server, which sends every request made before it: gestures ask before their first event.
X11Window::RootPoint X11Window::rootOrigin() const
{
    auto& c = *connection;
    RootPoint origin;
    Window child = 0;
    XTranslateCoordinates (c.display, c.window, DefaultRootWindow (c.display), 0, 0, &origin.x, &origin.y,
                           &child);
    return origin;
}

void X11Window::fakeMotion (RootPoint origin, int x, int y)
{
    auto& c = *connection;
    XTestFakeMotionEvent (c.display, DefaultScreen (c.display), origin.x + x, origin.y + y, CurrentTime);
}

void X11Window::fakeButton (unsigned int button, bool press)
{
    XTestFakeButtonEvent (connection->display, button, press ? True : False, CurrentTime);
}

// Waits until the server has taken every request sent so far.
void X11Window::send()
{
    XSync (connection->display, False);
}

void X11Window::movePointer (int x, int y)
{
    requireInput();
    fakeMotion (rootOrigin(), x, y);
    send();
}

void X11Window::pressButton (unsigned int button)
{
    requireInput();
    fakeButton (button, true);
    send();
}

void X11Window::releaseButton (unsigned int button)
{
    requireInput();
    fakeButton (button, false);
    send();
}

void X11Window::click (int x, int y, unsigned int button)
{
    requireInput();
    // Motion, press and release go out together and are synced once.
    fakeMotion (rootOrigin(), x, y);
    fakeButton (button, true);
    fakeButton (button, false);
    send();
}

void X11Window::fakeVerticalDrag (int x, int y, int dy, unsigned int button)
{
    // The origin is fetched once, before any event, and reused for every motion.
    const auto origin = rootOrigin();
    fakeMotion (origin, x, y);
    fakeButton (button, true);
    // The drag moves in steps of dragStep so the receiver sees a series of motions. With a step of
    // 10, dy = -25 moves to y - 10, then y - 20, then exactly y - 25. With dy = 0, only the final
    // motion to the start point is sent.
    const auto step = dy < 0 ? -dragStep : dragStep;

    for (int moved = step; std::abs (moved) < std::abs (dy); moved += step)
        fakeMotion (origin, x, y + moved);

    fakeMotion (origin, x, y + dy);
}

void X11Window::pressAndDrag (int x, int y, int dy, unsigned int button)
{
    requireInput();
    // Leaves the button held; releaseButton ends the drag.
    fakeVerticalDrag (x, y, dy, button);
    send();
}

void X11Window::drag (int x, int y, int dy, unsigned int button)
{
    requireInput();
    fakeVerticalDrag (x, y, dy, button);
    // The button is released at the end point.
    fakeButton (button, false);
    send();
}

unsigned char X11Window::keyTyping (unsigned long keysym, const std::string& name) const
{
    auto* display = connection->display;
    const auto keycode = XKeysymToKeycode (display, keysym);

    // XKeysymToKeycode also finds a key that types the keysym only with Shift or another modifier.
    if (keycode == 0 || XkbKeycodeToKeysym (display, keycode, 0, 0) != keysym)
        throw HostError ("no key of the X server's keyboard types \"" + name + "\" without modifiers");

    // Xlib keycodes fit in 8 bits, hence unsigned char.
    return keycode;
}

void X11Window::strikeKeys (const std::vector<unsigned char>& keycodes)
{
    requireInput();
    auto* display = connection->display;

    for (const auto keycode : keycodes)
    {
        // Each key is pressed and released before the next one, with a single XSync after the
        // whole list.
        XTestFakeKeyEvent (display, keycode, True, CurrentTime);
        XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    }

    send();
}

// The keysym of a Latin-1 character is its code. Every key is looked up before any is struck.
void X11Window::typeText (const std::string& text)
{
    std::vector<unsigned char> keycodes;

    for (const auto c : text)
        keycodes.push_back (keyTyping (static_cast<unsigned char> (c), std::string (1, c)));

    strikeKeys (keycodes);
}

void X11Window::pressKey (const std::string& keysymName)
{
    // Takes X keysym names such as Return or Tab.
    const auto keysym = XStringToKeysym (keysymName.c_str());

    // An unknown name throws before any input is sent.
    if (keysym == NoSymbol)
        throw HostError ("\"" + keysymName + "\" names no X keysym");

    strikeKeys ({keyTyping (keysym, keysymName)});
}

} // namespace tambro::host
