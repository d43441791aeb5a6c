#pragma once

// The host's side of the X server in these tests, kept apart from JUCE's headers (Xlib's macros
// collide with JUCE's names): the window a host gives a plug-in, a second client that hides and
// destroys it, and the error handler a host may install for the whole process.

namespace xhost
{
// A top-level window of the host's own connection, mapped, with the server caught up.
unsigned long createParentWindow (int width, int height);

// Another client of the same server acts on the window; returns once the server has done it.
void unmapFromSecondClient (unsigned long window);
void mapFromSecondClient (unsigned long window);
void destroyFromSecondClient (unsigned long window);

// Waits until the server has answered everything sent on JUCE's own connection, so the errors
// of those requests have reached the handler (JuceDisplay.cpp).
void catchUpWithJuce();

// Lets JUCE handle every event the server has sent it so far: a round trip moves events off the
// socket into Xlib's queue, where they wait until the socket wakes JUCE's loop again; a property
// that the host's connection changes on the window does.
void wakeJuceForQueuedEvents (unsigned long juceWindow);

// A host's handler that ends the whole programme on the first X error, from any connection.
void endTheProgrammeOnAnyError();
// The handler the tests start with: counts errors (a bare Xvfb answers some of JUCE's requests
// with errors, and Xlib's default handler would end the programme).
void countErrors();
int errorsSeen();
}
