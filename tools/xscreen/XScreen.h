#pragma once

// The few Xlib calls that the hosted-editor test and the snapshot tool make themselves, kept apart
// from JUCE's headers (Xlib's macros collide with JUCE's names).

#include <cstdint>
#include <vector>

namespace xscreen
{
// Replaces Xlib's default error handler, which ends the process: a bare Xvfb answers some of
// JUCE's requests (atoms of a desktop it lacks) with errors, and a plug-in installs no handler.
void installQuietErrorHandler();
int errorsSeen();

// Reads an area of the screen back from the X server, as 0xAARRGGBB; false without a display.
bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels);

// Moves the pointer to a point of the screen, so that nothing under it shows hover states;
// false without a display.
bool movePointerTo (int x, int y);
}
