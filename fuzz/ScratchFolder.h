#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

// A folder of the fuzzing process's own, /tmp/velloran-fuzz-<pid>, removed when it ends normally.
// A process that crashes or hangs cannot remove its folder, and a run in fork mode ends hundreds
// of them, so each new one first removes the folders whose process is gone.
namespace ScratchFolderDetail
{
inline const char* prefix() { return "velloran-fuzz-"; }

inline void removeFoldersOfEndedProcesses()
{
    std::error_code ignored;
    const std::string start (prefix());
    for (const auto& entry : std::filesystem::directory_iterator ("/tmp", ignored))
    {
        const auto name = entry.path().filename().string();
        if (name.compare (0, start.size(), start) != 0)
            continue;
        const auto pid = std::atol (name.c_str() + start.size());
        if (pid > 0 && ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all (entry.path(), ignored);
    }
}
} // namespace ScratchFolderDetail

inline std::string scratchFolder()
{
    // Built once, never destroyed: the exit handler still reads it after static destructors ran.
    static const auto* const folder = []
    {
        ScratchFolderDetail::removeFoldersOfEndedProcesses();
        auto* path = new std::string ("/tmp/" + std::string (ScratchFolderDetail::prefix()) + std::to_string (::getpid()));
        std::error_code error;
        std::filesystem::create_directories (*path, error);
        if (error)
        {
            std::fprintf (stderr, "cannot create %s: %s\n", path->c_str(), error.message().c_str());
            std::abort();
        }
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (scratchFolder(), ignored); });
        return path;
    }();
    return *folder;
}

// A processor writes its bank and settings below the home folder and seeds the bank from the
// system's data folders: a fuzzing run points all of them into its scratch folder, never at the
// developer's own bank. Call before JUCE or the product reads any of them.
inline void useScratchHome()
{
    const auto home = scratchFolder();
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv ("XDG_DATA_DIRS", (home + "/system").c_str(), 1);
}
