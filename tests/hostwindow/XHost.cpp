/*
 * Plays the host and a rival X client against one server, over two Xlib connections opened on
 * first use. One connection makes the parent window, and the other unmaps, maps or destroys it by
 * id. Each request ends in a sync, so its effect is in place before the caller goes on. The error
 * handler is process-wide, so it also catches errors from JUCE's own connection.
 */
#include "XHost.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
std::atomic<int> errors { 0 };

int countError (Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

int endTheProgramme (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "The host ended on X error %d from request %d.%d on resource 0x%lx\n",
                  (int) event->error_code, (int) event->request_code, (int) event->minor_code, event->resourceid);
    std::fflush (stderr);
    // Skips static destructors and exit handlers, so nothing more is sent to the server.
    std::_Exit (86);
}

[[maybe_unused]] const auto previousHandler = XSetErrorHandler (&countError);

Display* connection (int which)
{
    // Both connections open on the first call, whichever is asked for, and are never closed:
    // closing the host's would destroy its windows.
    static Display* const host = XOpenDisplay (nullptr);
    static Display* const other = XOpenDisplay (nullptr);
    return which == 0 ? host : other;
}
} // namespace

namespace xhost
{
unsigned long createParentWindow (int width, int height)
{
    auto* d = connection (0);
    if (d == nullptr)
        return 0;
    const auto screen = DefaultScreen (d);
    const auto window = XCreateSimpleWindow (d, RootWindow (d, screen), 40, 40, (unsigned) width, (unsigned) height, 0,
                                             BlackPixel (d, screen), BlackPixel (d, screen));
    XMapWindow (d, window);
    XSync (d, False);
    return window;
}

void unmapFromSecondClient (unsigned long window)
{
    XUnmapWindow (connection (1), window);
    XSync (connection (1), False);
}

void mapFromSecondClient (unsigned long window)
{
    XMapWindow (connection (1), window);
    XSync (connection (1), False);
}

void destroyFromSecondClient (unsigned long window)
{
    XDestroyWindow (connection (1), window);
    XSync (connection (1), False);
}

void wakeJuceForQueuedEvents (unsigned long juceWindow)
{
    // Must come before the property change: a round trip made afterwards could pull the wake event
    // into Xlib's queue as well, leaving the socket silent.
    catchUpWithJuce();
    auto* d = connection (0);
    const auto atom = XInternAtom (d, "VELLORAN_TEST_WAKE", False);
    const unsigned char value = 1;
    XChangeProperty (d, juceWindow, atom, atom, 8, PropModeReplace, &value, 1);
    XSync (d, False);
}

void endTheProgrammeOnAnyError() { XSetErrorHandler (&endTheProgramme); }
void countErrors()               { XSetErrorHandler (&countError); }
// The count is never reset, so callers compare readings from before and after.
int errorsSeen()                 { return errors.load(); }
} // namespace xhost
