/*
 * Gives each test a browser over a freshly emptied bank directory, with the means to look inside
 * it and to steer its poll pass. A test writes presets to disk, opens the browser, and then either
 * lets the real poller run or builds an index itself and hands it over, so that it chooses when a
 * result arrives. The gate works through global hooks, so teardown has to let a held read finish
 * and destroy the browser before it clears them.
 */
#pragma once

#include "../StoreTestSupport.h"

#include "store/BankIndexWalk.h"
#include "store/FingerprintThread.h"
#include "ui/browser/BankListing.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/DesktopOpener.h"

#include <atomic>
#include <functional>

// The bank browser against a bank of the test's own, emptied before each test. Each test runs in
// a process and a home of its own (the bank root is fixed per process).

using q7384p::KRBankStore;

// The references returned here are to live members, so a rebuild changes what they show; copy a
// value to compare it across a step. poller() needs a browser whose poller exists.
struct KRBankBrowserTestAccess
{
    static const std::shared_ptr<const BankIndex>& index (const KRBankBrowser& b) { return b.index; }
    static int rebuildCount (const KRBankBrowser& b) { return b.rebuildCount; }
    static int ownChangeEpoch (const KRBankBrowser& b) { return b.ownChangeEpoch; }
    static juce::int64 bankFingerprint (const KRBankBrowser& b) { return b.bankFingerprint; }
    static const juce::String& statusText (const KRBankBrowser& b) { return b.statusText; }
    static bool pollerRunning (const KRBankBrowser& b) { return b.poller != nullptr && b.poller->isThreadRunning(); }
    static const juce::Array<juce::File>& folders (const KRBankBrowser& b) { return b.folders; }
    static const juce::Array<juce::File>& viewFiles (const KRBankBrowser& b) { return b.viewFiles; }
    static int viewMode (const KRBankBrowser& b) { return b.viewMode; }
    static int folderIndex (const KRBankBrowser& b) { return b.folderIndex; }
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static juce::TextEditor& search (KRBankBrowser& b) { return b.search; }
    static juce::Component& savePanel (KRBankBrowser& b) { return b.savePanel; }
    static juce::Component& warning (KRBankBrowser& b) { return b.warning; }
    static juce::String selectionInfo (const KRBankBrowser& b) { return b.selectionInfo; }
    static void setSelectionInfo (KRBankBrowser& b, const juce::String& text) { b.selectionInfo = text; }
    static juce::ListBox& cats (KRBankBrowser& b) { return b.cats; }
    static juce::String countText (const KRBankBrowser& b) { return b.countLabel.getText(); }
    static void setFavouritesOnly (KRBankBrowser& b, bool on) { b.favouritesOnly = on; }
    static const juce::StringArray& favourites (const KRBankBrowser& b) { return b.favourites; }
    static bool listingComplete (const KRBankBrowser& b) { return b.listingComplete; }
    static bool catsActive (const KRBankBrowser& b) { return b.catsActive; }
    static int dropRow (const KRBankBrowser& b) { return b.dropRow; }
    static void tick (KRBankBrowser& b) { b.timerCallback(); }
    static int tickCount (const KRBankBrowser& b) { return b.tickCount; }
    static const KRBankBrowser::FingerprintThread& poller (const KRBankBrowser& b) { return *b.poller; }
};

using Access = KRBankBrowserTestAccess;

namespace
{
// Asks done() before pumping, so a condition that already holds costs no dispatch. Runs on the
// message thread, in 5 ms slices, and returns false once the time is up.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Takes the desktop opener's place and keeps what it was handed, so nothing reaches the desktop.
struct RecordingOpener : DesktopOpener
{
    // opened is declared before previous, so the list already exists when replace() makes this
    // object reachable. Nested openers must be destroyed in reverse order, or the wrong one would
    // be put back.
    RecordingOpener() : previous (DesktopOpener::replace (this)) {}
    ~RecordingOpener() override { DesktopOpener::replace (previous); }
    bool openFile (const juce::File& f) override { opened.add (f); return true; }
    bool openUrl (const juce::String&) override { return false; }
    juce::Array<juce::File> opened;
    DesktopOpener* previous;
};

// Holds the poll pass inside its first read until the test opens it.
struct ReadGate
{
    ReadGate()
    {
        bankWalkHooks().readPreset = [this] (const juce::File& file, q7384p::Preset& preset)
        {
            // exchange lets just the first read wait; later ones go straight to the store. Both
            // then read the real file, so the gate delays the pass without altering its result.
            if (! entered.exchange (true))
            {
                onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                opened.wait (safetyMs);
                returned = true;
            }
            return KRBankStore::readPreset (file, preset);
        };
    }

    static constexpr int safetyMs = 30000;   // far beyond any bound the tests look for
    std::atomic<bool> entered { false }, returned { false }, onMessageThread { false };
    // Manual reset: once signalled it stays open, so a signal sent before the read arrives is not
    // lost and a second one at teardown does no harm.
    juce::WaitableEvent opened { true };
};

class BankBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = KRBankStore::presetBankRoot();
        // The list is complete before the first deletion, so removing entries cannot disturb the
        // search. This has to come before makeProcessor, which puts a preset back.
        for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.isDirectory() ? child.deleteRecursively() : child.deleteFile();
        processor = makeProcessor();   // writes the Default into the bank
    }

    void TearDown() override
    {
        // Opened before the browser goes, because a read still held would keep its thread for up
        // to 30 s.
        if (gate != nullptr)
            gate->opened.signal();
        browser.reset();
        if (gate != nullptr)
            pumpUntil ([this] { return ! gate->entered || gate->returned; }, 5000);
        juce::Thread::sleep (50);   // the stopped pass leaves the hook before it is cleared
        // The gate's hook captured its address, and the gate is destroyed after this method, so
        // the hook must be gone by then.
        bankWalkHooks() = {};
        BankListing::hooks() = {};
        processor.reset();
    }

    KRBankBrowser& openBrowser()
    {
        browser = std::make_unique<KRBankBrowser> (*processor);
        return *browser;
    }

    // Made visible without showBrowser, so no pass runs and the test hands the results over.
    KRBankBrowser& visibleBrowserWithoutPoller()
    {
        auto& b = openBrowser();
        b.setVisible (true);
        b.rebuildView();
        return b;
    }

    // The stem may name folders: "Soft/Deep/Sub" makes Soft and Deep as needed and writes Sub with
    // the preset extension.
    juce::File preset (const juce::String& relativeStem, const juce::String& note = {}, const juce::StringArray& tags = {})
    {
        const auto file = root.getChildFile (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        q7384p::Preset record;
        record.note = note;
        record.tags = tags;
        EXPECT_TRUE (KRBankStore::writePreset (file, record, nullptr, false)) << file.getFullPathName();
        return file;
    }

    std::shared_ptr<const BankIndex> pass (const BankIndex* cache = nullptr) const
    {
        auto index = std::make_shared<BankIndex>();
        EXPECT_TRUE (buildBankIndex (root, nullptr, *index, cache, 2000));
        return index;
    }

    // Takes the index's own fingerprint and the change epoch of this moment. The rebuild count
    // comes from the caller, so a test can pass an older one and pose as a pass that began before
    // a rebuild.
    void handOver (const std::shared_ptr<const BankIndex>& index, int rebuildCountAtStart)
    {
        browser->applyIndexResult (index->fingerprint, index, Access::ownChangeEpoch (*browser), rebuildCountAtStart);
    }

    juce::File selectedFile()
    {
        const auto row = Access::files (*browser).getSelectedRow();
        return juce::isPositiveAndBelow (row, Access::viewFiles (*browser).size()) ? Access::viewFiles (*browser)[row] : juce::File();
    }

    void selectFile (const juce::File& file)
    {
        const auto row = Access::viewFiles (*browser).indexOf (file);
        // ASSERT leaves this helper but not the calling test, which runs on with the old
        // selection.
        ASSERT_GE (row, 0) << file.getFullPathName();
        Access::files (*browser).selectRow (row);
    }

    int folderIndexOf (const juce::File& folder) const { return Access::folders (*browser).indexOf (folder); }

    juce::File root;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<KRBankBrowser> browser;
    std::unique_ptr<ReadGate> gate;
};
} // namespace
