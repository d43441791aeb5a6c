#include "XdgOpener.h"

#include <algorithm>

juce::StringArray XdgOpener::argumentsFor (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-'))
        return {};
    return { "xdg-open", target };
}

bool XdgOpener::openFile (const juce::File& fileOrFolder)
{
    const auto path = fileOrFolder.getFullPathName();
    if (! path.startsWithChar ('/') || ! fileOrFolder.exists())
        return false;
    return run (argumentsFor (path));
}

bool XdgOpener::openUrl (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://") && ! address.startsWithIgnoreCase ("http://"))
        return false;
    return run (argumentsFor (address));
}

bool XdgOpener::run (const juce::StringArray& arguments)
{
    // isRunning waits for a tool that has ended, so asking is what reaps it.
    started.erase (std::remove_if (started.begin(), started.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   started.end());

    if (arguments.isEmpty())
        return false;

    // The list form forks and execs the tool with these arguments as they stand; the string form
    // would split the path at its spaces. Its output goes nowhere, so no pipe can fill and stall it.
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (arguments, 0))
        return false;
    started.push_back (std::move (process));
    return true;
}
