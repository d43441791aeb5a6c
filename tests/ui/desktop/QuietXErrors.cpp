// A bare Xvfb answers some of JUCE's requests with errors (BadAtom) that Xlib's default handler
// turns into an exit of the whole programme. JUCE installs no handler of its own outside a
// standalone application, so this one is installed before main, before any window exists.
// Kept apart from the tests: Xlib's macros (None, Bool, KeyPress) collide with JUCE and GoogleTest.

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

[[maybe_unused]] const auto previousHandler = XSetErrorHandler (&ignoreXError);
} // namespace
