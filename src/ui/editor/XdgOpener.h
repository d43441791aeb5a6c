#pragma once

#include "DesktopOpener.h"

#include <memory>
#include <vector>

// The desktop's opener: runs "xdg-open" with the path or address as its only argument, by exec,
// never through a shell.
class XdgOpener : public DesktopOpener
{
public:
    XdgOpener() = default;
    ~XdgOpener() override = default;

    bool openFile (const juce::File& fileOrFolder) override;
    bool openUrl (const juce::String& address) override;

    // The argument list run for a target; empty for a target that must not be handed over: an
    // empty one, or one starting with "-", which xdg-open would read as an option.
    static juce::StringArray argumentsFor (const juce::String& target);

private:
    bool run (const juce::StringArray& arguments);

    // Started tools are kept until they have ended, so each is reaped rather than left a zombie
    // in the host's process.
    std::vector<std::unique_ptr<juce::ChildProcess>> started;

    JUCE_DECLARE_NON_COPYABLE (XdgOpener)
};
