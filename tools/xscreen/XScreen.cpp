/*
 * Reads pixels from the X server and moves its pointer, each call over a short-lived display
 * connection of its own that it closes before returning. The error handler is process-wide, so it
 * also serves connections opened elsewhere.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace
{
// Atomic because Xlib runs the handler on whichever thread meets the error.
std::atomic<int> errors { 0 };

int countError (Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}
} // namespace

namespace xscreen
{
void installQuietErrorHandler()
{
    XSetErrorHandler (countError);
}

int errorsSeen()
{
    return errors.load();
}

bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    auto* image = XGetImage (display, root, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        XCloseDisplay (display);
        return false;
    }

    pixels.resize ((size_t) width * (size_t) height);
    // Sets alpha to opaque: 0x00123456 becomes 0xff123456.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels[(size_t) row * (size_t) width + (size_t) column] = 0xff000000u | ((std::uint32_t) XGetPixel (image, column, row) & 0xffffffu);

    XDestroyImage (image);
    XCloseDisplay (display);
    return true;
}

bool movePointerTo (int x, int y)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
    // Waits until the server has carried out the queued move.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace xscreen
