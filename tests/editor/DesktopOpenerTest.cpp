// The desktop's opener hands paths to xdg-open as arguments of their own, never to a shell.

#include "store/KRBankStore.h"
#include "ui/editor/XdgOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

using q7384p::KRBankStore;

// The desktop's own opener, with a stand-in for xdg-open first on PATH that writes down the
// arguments it was given: a shell anywhere on the way would run the command in the folder's name.
TEST (XdgOpener, AFolderNamedLikeACommandIsHandedOverAsItStandsAndNothingRuns)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("opener");
    const auto tools = scratch.getChildFile ("bin");
    const auto work = scratch.getChildFile ("work");
    const auto log = scratch.getChildFile ("arguments.txt");
    ASSERT_TRUE (tools.createDirectory().wasOk());
    ASSERT_TRUE (work.createDirectory().wasOk());

    const auto fake = tools.getChildFile ("xdg-open");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log.getFullPathName() + ".part'\n"
                                       "mv '" + log.getFullPathName() + ".part' '" + log.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    const auto* savedPath = std::getenv ("PATH");
    const std::string previousPath = savedPath != nullptr ? savedPath : "";
    ::setenv ("PATH", (tools.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    work.setAsCurrentWorkingDirectory();

    const auto folder = KRBankStore::presetBankRoot().getChildFile ("x $(touch PWNED)");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    XdgOpener desktop;
    const bool started = desktop.openFile (folder);
    for (int waited = 0; ! log.existsAsFile() && waited < 10000; waited += 20)
        juce::Thread::sleep (20);

    previousDirectory.setAsCurrentWorkingDirectory();
    ::setenv ("PATH", previousPath.c_str(), 1);

    EXPECT_TRUE (started);
    EXPECT_EQ (log.loadFileAsString(), "1\n" + folder.getFullPathName() + "\n");
    for (const auto& place : { work, folder, folder.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
        EXPECT_FALSE (place.getChildFile ("PWNED").exists()) << place.getFullPathName();

    // Nothing that xdg-open would read as an option, and no address but a web one, is handed over.
    EXPECT_TRUE (XdgOpener::argumentsFor ("--manual").isEmpty());
    EXPECT_FALSE (desktop.openUrl ("file:///etc/passwd"));
    EXPECT_FALSE (desktop.openFile (juce::File()));
}
