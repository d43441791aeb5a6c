#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

// What the bank browser knows about every preset of the bank without reading the files itself:
// one entry per preset file with the texts its search is matched against, and a fingerprint of
// the whole bank tree. The bank poll thread builds a fresh index on every pass; once it has been
// handed to the message thread it is shared as std::shared_ptr<const BankIndex> and never
// changed again, so the browser's search and the next pass (which carries entries over from it)
// can read it at the same time.
class BankIndex
{
public:
    struct Entry
    {
        juce::String path;                 // full path of the preset file
        juce::int64 modificationTime = 0;  // KRBankStore::modificationTimeMs; 0 when it cannot be read
        juce::String searchText;           // folded name, folder label, note and tags
        juce::String note;                 // as the preset reader returned it; empty unless read
        juce::StringArray tags;
        juce::StringArray foldedTags;      // each tag folded for search
        bool parsed = false;               // the file's contents were read into this entry
        bool readable = false;             // that read succeeded; meaningful only when parsed
    };

    std::vector<Entry> entries;                          // path order after a successful build
    std::vector<juce::String> folders;                   // every folder below the root, as walked
    std::unordered_map<juce::String, int> pathToEntry;   // full path -> position in entries
    int unreadCount = 0;            // listed without being read: the pass's read budget ran out
    juce::int64 fingerprint = 0;    // of the bank tree at the time of the walk

    // The order of bank paths: component by component, digits by value, case ignored; the last
    // components of two preset files compare without the extension first, so "Pad" comes before
    // "Pad 2"; a folder comes before everything inside it; paths that differ only in case
    // follow code-point order (capitals first). Negative when a sorts first, 0 only for the
    // same path.
    static int entryOrder (const juce::String& pathA, const juce::String& pathB);
};
