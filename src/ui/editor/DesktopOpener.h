#pragma once

#include <juce_core/juce_core.h>

// The one way the product hands something to the desktop: a file to its viewer, a folder to the
// file manager, a web address to the browser. JUCE's own openers pass the path to /bin/sh inside
// plain quotes, so a folder called "$(cmd)" would run cmd; the desktop's opener here takes the
// path as one argument of its own and no shell ever sees it.
//
// Process-wide, message thread only. Tests put a recorder in place of the desktop's opener.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;

    // Hands an existing file or folder, by its absolute path, to the desktop. False when nothing
    // was started.
    virtual bool openFile (const juce::File& fileOrFolder) = 0;
    // Hands an http or https address to the desktop's web browser. False when nothing was started.
    virtual bool openUrl (const juce::String& address) = 0;

    // The opener in use: the desktop's own unless another has been put in its place.
    static DesktopOpener& current();
    // Puts an opener in place of the current one (nullptr: the desktop's own again) and answers the
    // one it replaced (nullptr when that was the desktop's own). The caller keeps it alive while
    // it is in place.
    static DesktopOpener* replace (DesktopOpener* opener);
};
