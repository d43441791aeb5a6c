/*
 * Keeps one process-wide slot for a substitute opener; while it holds null, callers get a desktop
 * opener built on first use.
 */
#include "DesktopOpener.h"
#include "XdgOpener.h"

namespace
{
DesktopOpener*& replacement()
{
    static DesktopOpener* opener = nullptr;
    return opener;
}
} // namespace

DesktopOpener& DesktopOpener::current()
{
    if (auto* opener = replacement())
        return *opener;
    static XdgOpener desktop;
    return desktop;
}

DesktopOpener* DesktopOpener::replace (DesktopOpener* opener)
{
    return std::exchange (replacement(), opener);
}
