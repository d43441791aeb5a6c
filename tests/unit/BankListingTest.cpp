#include "shared/Identifiers.h"
#include "store/BankIndexWalk.h"
#include "ui/browser/BankListing.h"
#include "ui/browser/CollectFolders.h"

#include <gtest/gtest.h>

// The rebuild's walk must see the bank exactly as the poll thread's walk does: any difference in
// the fingerprint would make every pass re-read the lists and say the bank changed.
namespace
{
struct ScratchBank
{
    ScratchBank() { root.createDirectory(); }
    ~ScratchBank() { root.deleteRecursively(); }

    // Built as text: getChildFile would read a leading "~" as the home folder.
    juce::File at (const juce::String& relative) const { return juce::File (root.getFullPathName() + "/" + relative); }

    // Named after the test: the tests run in parallel processes, and a name that is merely free
    // now could be taken by another test's bank a moment later.
    const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("bank-listing-" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name())
                                                              + "-" + juce::String (juce::Random::getSystemRandom().nextInt64()), {}, false) };
};

juce::StringArray relativeSorted (const juce::Array<juce::File>& folders, const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : folders)
        names.add (f.getRelativePathFrom (root));
    names.sort (false);
    return names;
}
} // namespace

TEST (BankListing, SeesTheTreeAsThePollThreadDoes)
{
    const ScratchBank bank;
    for (const auto* folder : { "Drums/Room", "~Drafts", "Empty", "K\xc3\xa9ys", ".cache/Inner" })
        ASSERT_TRUE (bank.at (juce::String (juce::CharPointer_UTF8 (folder))).createDirectory().wasOk());
    for (const auto* file : { "Lead.Q7384Preset", "Drums/Room/Kick.Q7384Preset", "~Drafts/~Old.Q7384Preset",
                              "notes.txt", "Drums/._Kick.Q7384Preset", ".cache/Inner/Lost.Q7384Preset", "back\\slash.Q7384Preset" })
        ASSERT_TRUE (bank.at (file).replaceWithText ("x"));
    ASSERT_TRUE (bank.at ("Drums").createSymbolicLink (bank.at ("LinkedFolder"), true));
    ASSERT_TRUE (bank.at ("Lead.Q7384Preset").createSymbolicLink (bank.at ("Linked.Q7384Preset"), true));
    ASSERT_TRUE (bank.at ("nowhere").createSymbolicLink (bank.at ("Broken.Q7384Preset"), true));

    const auto listing = BankListing::read (bank.root, 60000);
    EXPECT_TRUE (listing.complete);
    EXPECT_TRUE (listing.rootHasVisibleEntry);
    EXPECT_EQ (listing.fingerprint, walkBankFolder (bank.root, bank.root, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE (listing.fingerprint, 0);

    juce::Array<juce::File> collected;
    collectFolders (bank.root, collected);
    EXPECT_EQ (relativeSorted (listing.folders, bank.root), relativeSorted (collected, bank.root));
    EXPECT_EQ (relativeSorted (listing.folders, bank.root).joinIntoString (","),
               juce::String (juce::CharPointer_UTF8 ("Drums,Drums/Room,Empty,K\xc3\xa9ys,~Drafts")));

    // The index's walk lists the same folders for the rebuild to fall back on.
    BankIndex index;
    ASSERT_TRUE (buildBankIndex (bank.root, nullptr, index, nullptr, 0));
    juce::Array<juce::File> indexed;
    for (const auto& path : index.folders)
        indexed.add (juce::File (path));
    EXPECT_EQ (relativeSorted (indexed, bank.root), relativeSorted (listing.folders, bank.root));
}

TEST (BankListing, EdgesOfTheTree)
{
    const ScratchBank bank;

    const struct { const char* what; std::function<void()> make; bool complete, visible; int folders; } cases[] = {
        { "missing root", [&] { bank.root.deleteRecursively(); }, true, false, 0 },
        { "hidden entries only", [&] { bank.root.createDirectory(); bank.at (".hidden").replaceWithText ("x"); bank.at (".git").createDirectory(); }, true, false, 0 },
        { "one file", [&] { bank.at ("Lead.Q7384Preset").replaceWithText ("x"); }, true, true, 0 },
    };
    for (const auto& c : cases)
    {
        c.make();
        const auto listing = BankListing::read (bank.root, 60000);
        EXPECT_EQ (listing.complete, c.complete) << c.what;
        EXPECT_EQ (listing.rootHasVisibleEntry, c.visible) << c.what;
        EXPECT_EQ (listing.folders.size(), c.folders) << c.what;
        EXPECT_EQ (listing.fingerprint, bank.root.isDirectory() ? walkBankFolder (bank.root, bank.root, nullptr, nullptr, nullptr, nullptr) : 0) << c.what;
    }

    // No time at all: nothing is walked, and the walk says it is incomplete.
    const auto spent = BankListing::read (bank.root, 0);
    EXPECT_FALSE (spent.complete);
    EXPECT_EQ (spent.fingerprint, 0);
}
