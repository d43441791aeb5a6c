#include "BankIndex.h"
#include "shared/Identifiers.h"

namespace
{
juce::StringArray componentsOf (const juce::String& path)
{
    // Empty components are kept, so "/a" and "a" do not compare equal.
    return juce::StringArray::fromTokens (path, "/", {});
}

bool isPresetName (const juce::String& name)
{
    return name.endsWithIgnoreCase (ProductStrings::presetExtension);
}
} // namespace

int BankIndex::entryOrder (const juce::String& pathA, const juce::String& pathB)
{
    const auto a = componentsOf (pathA);
    const auto b = componentsOf (pathB);
    const auto shared = juce::jmin (a.size(), b.size());
    const auto extensionLength = ProductStrings::presetExtension.length();

    for (int i = 0; i < shared; ++i)
    {
        const bool lastOfBoth = i == a.size() - 1 && i == b.size() - 1;
        if (lastOfBoth && isPresetName (a[i]) && isPresetName (b[i]))
            if (const auto byStem = a[i].dropLastCharacters (extensionLength)
                                        .compareNatural (b[i].dropLastCharacters (extensionLength), false);
                byStem != 0)
                return byStem;

        if (const auto whole = a[i].compareNatural (b[i], false); whole != 0)
            return whole;
    }

    if (a.size() != b.size())
        return a.size() - b.size();

    // Names equal but for case: a fixed order, so the lists and the stepping through them never
    // follow the file system's listing order, which changes with every write to a folder.
    return pathA.compare (pathB);
}
