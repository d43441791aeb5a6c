#pragma once

#include <map>
#include <memory>
#include <vector>

// Asks the X server whether a window is viewable, through libX11 loaded at run time and one
// display connection of the module's own, shared by every editor of the process and never closed.
//
// Xlib sends every protocol error to one handler for the whole process, and that handler is the
// host's: a request naming a window that another client has just destroyed would reach it, and a
// host may end itself there. So the probe never names a window it has not just seen in the tree:
// it grabs the server, walks down from the root along the window's ancestors (each one listed as a
// child of the one above while nothing else can run), and only then reads the window's attributes.
// Once a window it has seen is no longer in the tree, the probe reports it gone and never asks
// about it again. Message thread only; the loading is guarded for a concurrent first use.
class HostWindowProbe
{
public:
    enum class Answer
    {
        viewable,      // mapped, and every ancestor mapped
        notViewable,   // in the tree but unmapped somewhere up the line, or not in the tree yet
        gone,          // seen before and destroyed since (or never found): never asked about again
        unknown        // no libX11, no display or a failing query: the caller decides
    };

    // The process's probe, created on first use.
    static HostWindowProbe& shared();

    // What the server says about a window of this process's X connection.
    Answer query (unsigned long window);

    // Drops what the probe keeps about a window (its editor closes or takes another one).
    void forget (unsigned long window);

    bool isAvailable() const noexcept;

    // The X11 functions the editor uses; an entry is null when libX11 or the symbol is missing.
    struct Functions;
    const Functions& functions() const noexcept;

    ~HostWindowProbe();

private:
    HostWindowProbe();

    struct Track
    {
        std::vector<unsigned long> ancestors;   // root first, the window's parent last
        bool seen = false, lost = false;
        int searchesWithoutFinding = 0;
    };

    bool isChild (unsigned long parent, unsigned long child) const;
    bool pathHolds (const std::vector<unsigned long>& ancestors, unsigned long window) const;
    bool search (unsigned long from, unsigned long window, std::vector<unsigned long>& path, int depth) const;

    std::unique_ptr<Functions> x;
    void* display = nullptr;
    std::map<unsigned long, Track> tracks;
};
