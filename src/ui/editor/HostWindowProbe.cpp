// Xlib's headers stay in this file: their macros (None, Bool, Status) collide with JUCE's names.

#include "HostWindowProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

struct HostWindowProbe::Functions
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XFlush) flush = nullptr;
    decltype (&::XSetWMNormalHints) setWMNormalHints = nullptr;
    decltype (&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XFree) free = nullptr;

    // What keeps a query from naming a vanished window: the tree holds still while it is read.
    decltype (&::XGrabServer) grabServer = nullptr;
    decltype (&::XUngrabServer) ungrabServer = nullptr;
    decltype (&::XDefaultRootWindow) defaultRootWindow = nullptr;

    bool canWalkTheTree() const noexcept
    {
        return getWindowAttributes != nullptr && queryTree != nullptr && free != nullptr
            && grabServer != nullptr && ungrabServer != nullptr && defaultRootWindow != nullptr;
    }
};

namespace
{
template <typename Function>
void resolve (void* library, const char* name, Function& entry)
{
    entry = library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
}

// Deeper than any real desktop nests a plug-in window; a bound on the walk, not a rule.
constexpr int deepestSearch = 32;

// The server held still for one look at the tree; released and sent out on every path.
class ServerGrab
{
public:
    ServerGrab (const HostWindowProbe::Functions& functions, Display* d) : x (functions), display (d)
    {
        x.grabServer (display);
    }

    ~ServerGrab()
    {
        x.ungrabServer (display);
        x.flush (display);
    }

private:
    const HostWindowProbe::Functions& x;
    Display* display;
};
} // namespace

//==================================================================================================
HostWindowProbe& HostWindowProbe::shared()
{
    static HostWindowProbe probe;   // thread-safe first use; lives, with its connection, until exit
    return probe;
}

HostWindowProbe::HostWindowProbe() : x (std::make_unique<Functions>())
{
    // Lazy binding, and a local scope: the host's own copy of libX11 (if any) is the same library,
    // and nothing here adds symbols to the process.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    resolve (library, "XOpenDisplay", x->openDisplay);
    resolve (library, "XFlush", x->flush);
    resolve (library, "XSetWMNormalHints", x->setWMNormalHints);
    resolve (library, "XGetWindowAttributes", x->getWindowAttributes);
    resolve (library, "XQueryTree", x->queryTree);
    resolve (library, "XFree", x->free);
    resolve (library, "XGrabServer", x->grabServer);
    resolve (library, "XUngrabServer", x->ungrabServer);
    resolve (library, "XDefaultRootWindow", x->defaultRootWindow);

    if (x->openDisplay != nullptr && x->flush != nullptr && x->setWMNormalHints != nullptr)
        display = x->openDisplay (nullptr);
}

HostWindowProbe::~HostWindowProbe() = default;   // the connection stays open until the process ends

bool HostWindowProbe::isAvailable() const noexcept
{
    return display != nullptr && x->canWalkTheTree();
}

const HostWindowProbe::Functions& HostWindowProbe::functions() const noexcept
{
    return *x;
}

void HostWindowProbe::forget (unsigned long window)
{
    tracks.erase (window);
}

//==================================================================================================
// Only ever called, under the grab, for a parent that was just seen in the tree.
bool HostWindowProbe::isChild (unsigned long parent, unsigned long child) const
{
    auto* d = static_cast<Display*> (display);
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (x->queryTree (d, parent, &root, &parentOfParent, &children, &count) == 0)
        return false;

    const bool found = children != nullptr && std::find (children, children + count, child) != children + count;
    if (children != nullptr)
        x->free (children);
    return found;
}

bool HostWindowProbe::pathHolds (const std::vector<unsigned long>& path, unsigned long window) const
{
    if (path.empty())
        return false;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (! isChild (path[i], path[i + 1]))
            return false;
    return isChild (path.back(), window);
}

// Depth first from a window that was just seen; path gets from .. the window's parent.
bool HostWindowProbe::search (unsigned long from, unsigned long window, std::vector<unsigned long>& path, int depth) const
{
    auto* d = static_cast<Display*> (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > deepestSearch || x->queryTree (d, from, &root, &parent, &children, &count) == 0)
        return false;

    const std::vector<Window> listed (children, children + (children != nullptr ? count : 0));
    if (children != nullptr)
        x->free (children);

    path.push_back (from);
    if (std::find (listed.begin(), listed.end(), (Window) window) != listed.end())
        return true;
    for (auto child : listed)
        if (search (child, window, path, depth + 1))
            return true;
    path.pop_back();
    return false;
}

HostWindowProbe::Answer HostWindowProbe::query (unsigned long window)
{
    if (! isAvailable() || window == 0)
        return Answer::unknown;

    auto& track = tracks[window];
    if (track.lost)
        return Answer::gone;

    auto* d = static_cast<Display*> (display);
    const ServerGrab grab (*x, d);

    if (! pathHolds (track.ancestors, window))
    {
        // First look, or the host moved the window under another parent: find it again.
        track.ancestors.clear();
        if (! search (x->defaultRootWindow (d), window, track.ancestors, 0))
        {
            track.ancestors.clear();
            // A window that was in the tree and is not now was destroyed with its host's window.
            // One that never turns up was gone before the first look; a few ticks' grace, as
            // JUCE's request that creates it may still sit in its connection's buffer.
            constexpr int searchesBeforeGivingUp = 10;
            if (track.seen || ++track.searchesWithoutFinding >= searchesBeforeGivingUp)
            {
                track.lost = true;
                return Answer::gone;
            }
            return Answer::notViewable;
        }
    }
    track.seen = true;

    // The window is in the tree and nothing can destroy it before the grab ends.
    XWindowAttributes attributes {};
    if (x->getWindowAttributes (d, window, &attributes) == 0)
        return Answer::unknown;
    return attributes.map_state == IsViewable ? Answer::viewable : Answer::notViewable;
}
