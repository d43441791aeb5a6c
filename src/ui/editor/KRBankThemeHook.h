#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Several editors can be open in one process, each with its own theme, while the browser's and the
// menus' painters read one shared palette. Each editor registers how to bring the shared palette
// to its own colours; a painter asks for the editor it sits in before it paints. Message thread only.
namespace q7384p
{
namespace themehook
{
    void install (juce::Component* component, const void* identity, std::function<bool()> isAlive, std::function<void()> apply);
}

// Registers (or re-registers) the component's palette; the newest live one becomes the fallback.
template <typename ComponentType>
void krbankThemeHookInstall (ComponentType* component, std::function<void()> apply)
{
    juce::Component::SafePointer<juce::Component> alive (component);
    themehook::install (component, dynamic_cast<const void*> (component),
                        [alive] { return alive != nullptr; }, std::move (apply));
}

// Drops the entries of components that are gone and picks the fallback again.
void krbankThemeHookSelect();

// Brings the shared palette to the colours of the editor the component sits in, else to the
// newest live editor's.
void krbankThemeHookApplyFor (const juce::Component* component);

// Removes the component's entries (an editor on its way out).
void krbankThemeHookRemove (const juce::Component* component);

// Whether a fallback is selected: some live editor is registered.
bool krbankThemeHookHasSelected();
} // namespace q7384p
