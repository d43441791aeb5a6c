/*
 * Keeps a process-wide list of registered components and runs the callback that puts the right
 * editor's colours into the shared palette. Installing replaces the component's earlier entry,
 * drops dead ones and applies the newest at once. A painter's request climbs from its component
 * through the parents to the nearest live entry, and falls back to the newest live one when none
 * matches.
 */
#include "KRBankThemeHook.h"

#include <algorithm>
#include <vector>

namespace q7384p
{
namespace
{
struct Entry
{
    const juce::Component* component = nullptr;
    std::function<bool()> isAlive;
    std::function<void()> apply;
    const void* identity = nullptr;
};

struct Registry
{
    std::vector<Entry> entries;
    std::function<void()> selected;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

void applyLatest()
{
    auto& entries = registry().entries;
    // Entries are appended on install, so walking backwards meets the newest first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->isAlive())
        {
            auto apply = it->apply;   // a copy: applying may touch the registry
            apply();
            return;
        }
}
} // namespace

void themehook::install (juce::Component* component, const void* identity, std::function<bool()> isAlive, std::function<void()> apply)
{
    krbankThemeHookRemove (component);
    registry().entries.push_back ({ component, std::move (isAlive), std::move (apply), identity });
    krbankThemeHookSelect();
    if (auto selected = registry().selected)
        selected();
}

void krbankThemeHookSelect()
{
    auto& r = registry();
    r.entries.erase (std::remove_if (r.entries.begin(), r.entries.end(), [] (const Entry& e) { return ! e.isAlive(); }),
                     r.entries.end());
    if (r.entries.empty())
        r.selected = nullptr;
    else
        r.selected = [] { applyLatest(); };
}

void krbankThemeHookApplyFor (const juce::Component* component)
{
    auto& entries = registry().entries;
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        // Yields the address of the complete object, whichever base class the pointer has, so it
        // equals the identity taken on install.
        const void* identity = dynamic_cast<const void*> (c);
        for (const auto& entry : entries)
            if (entry.identity == identity && entry.isAlive())
            {
                auto apply = entry.apply;
                apply();
                return;
            }
    }

    if (auto selected = registry().selected)
        selected();
}

void krbankThemeHookRemove (const juce::Component* component)
{
    auto& entries = registry().entries;
    const auto before = entries.size();
    // Compares addresses without dereferencing, so a component already being destroyed can still
    // be removed.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [component] (const Entry& e) { return e.component == component; }),
                   entries.end());
    if (entries.size() != before)
        krbankThemeHookSelect();
}

bool krbankThemeHookHasSelected()
{
    return registry().selected != nullptr;
}
} // namespace q7384p
