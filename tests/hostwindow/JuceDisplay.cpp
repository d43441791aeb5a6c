// JUCE's X11 layer is declared only on request, with Xlib's headers; kept apart from the tests.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XHost.h"

void xhost::catchUpWithJuce()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        juce::X11Symbols::getInstance()->xSync (display, False);
}
