#include "BankBrowserFixture.h"

#include "store/GlobalSettingsFile.h"

#include <fstream>

// The bank browser's lists against a bank that changes on disk, and its poll thread.

//==================================================================================================
TEST_F (BankBrowser, TenThousandPresetsAreIndexedWhileTheMessageThreadKeepsAnswering)
{
    // Written directly: ten thousand atomic saves would only slow the test down.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (ProductStrings::stateType), blob);
    for (int folder = 0; folder < 20; ++folder)
    {
        const auto dir = root.getChildFile ("Folder " + juce::String (folder));
        ASSERT_TRUE (dir.createDirectory().wasOk());
        for (int i = 0; i < 500; ++i)
        {
            std::ofstream out (dir.getChildFile ("Preset " + juce::String (i) + ProductStrings::presetExtension).getFullPathName().toStdString(),
                               std::ios::binary);
            out.write (static_cast<const char*> (blob.getData()), (std::streamsize) blob.getSize());
        }
    }
    const auto presetCount = root.findChildFiles (juce::File::findFiles, true, "*" + ProductStrings::presetExtension).size();
    ASSERT_EQ (presetCount, 10001);   // and the Default

    // A still clock: on a loaded machine ten thousand presets may outlast the rebuild's walk
    // budget, which is not what this test is about.
    BankListing::hooks().clock = [] { return (juce::uint32) 0; };

    gate = std::make_unique<ReadGate>();
    auto& b = openBrowser();
    b.showBrowser (true);
    const auto rebuildsAfterOpening = Access::rebuildCount (b);
    const auto fingerprintOfTheRebuild = Access::bankFingerprint (b);

    ASSERT_TRUE (pumpUntil ([this] { return gate->entered.load(); }, 10000));
    EXPECT_FALSE (gate->onMessageThread);

    // Every call posted while the pass builds is answered promptly, held in a read or not.
    const auto probe = [&]
    {
        // Shared: a call answered after the test gave up on it must find its flag alive.
        auto answered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([answered] { *answered = true; });
        return pumpUntil ([answered] { return *answered; }, 2000);
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (probe());
    EXPECT_TRUE (Access::pollerRunning (b));

    gate->opened.signal();
    int probesWhileBuilding = 0;
    while (Access::index (b) == nullptr && Access::pollerRunning (b) && probesWhileBuilding < 10000)
    {
        EXPECT_TRUE (probe());
        ++probesWhileBuilding;
    }
    ASSERT_TRUE (pumpUntil ([&] { return Access::index (b) != nullptr; }, 60000));

    const auto first = Access::index (b);
    EXPECT_EQ ((int) first->entries.size(), presetCount);
    EXPECT_EQ (first->unreadCount, presetCount - KRBankBrowser::FingerprintThread::readBudgetPerPass);
    EXPECT_EQ (first->fingerprint, fingerprintOfTheRebuild);
    EXPECT_EQ (first->fingerprint, walkBankFolder (root, root, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ (Access::rebuildCount (b), rebuildsAfterOpening);   // an unchanged bank is not re-read
    EXPECT_TRUE (Access::statusText (b).isEmpty());

    // The timer starts the next pass, which carries the first one's reads over and reads on.
    ASSERT_TRUE (pumpUntil ([&] { return Access::index (b) != first; }, 30000));
    EXPECT_EQ (Access::index (b)->unreadCount, presetCount - 2 * KRBankBrowser::FingerprintThread::readBudgetPerPass);
    EXPECT_EQ (Access::rebuildCount (b), rebuildsAfterOpening);
    EXPECT_TRUE (Access::statusText (b).isEmpty());
}

TEST_F (BankBrowser, APassReReadsTheListsOnlyWhenTheBankChangedOutside)
{
    const auto pads = root.getChildFile ("Pads");
    const auto cold = preset ("Pads/Cold");
    preset ("Pads/Warm");
    preset ("Lead");
    auto& b = visibleBrowserWithoutPoller();

    b.showFolder (folderIndexOf (pads));
    selectFile (cold);

    // Unchanged: the index is taken over, nothing is re-read.
    const auto unchanged = pass();
    const auto rebuilds = Access::rebuildCount (b);
    EXPECT_EQ (unchanged->fingerprint, Access::bankFingerprint (b));
    handOver (unchanged, rebuilds);
    EXPECT_EQ (Access::index (b), unchanged);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds);
    EXPECT_TRUE (Access::statusText (b).isEmpty());

    // Added outside: re-read with the same folder and preset selected, and said so.
    const auto added = preset ("Pads/Added");
    const auto changed = pass();
    handOver (changed, rebuilds);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds + 1);
    EXPECT_EQ (Access::statusText (b), KRBankBrowser::bankChangedMessage);
    EXPECT_EQ (Access::bankFingerprint (b), changed->fingerprint);
    EXPECT_EQ (Access::folders (b)[Access::folderIndex (b)], pads);
    EXPECT_TRUE (Access::viewFiles (b).contains (added));
    EXPECT_EQ (selectedFile(), cold);

    // A pass that began before the lists were last read replaces the index only.
    preset ("Pads/Later");
    const auto stale = pass();
    handOver (stale, rebuilds);
    EXPECT_EQ (Access::index (b), stale);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds + 1);

    // A pass whose build failed (no index, fingerprint 0) keeps the index.
    b.applyIndexResult (0, nullptr, Access::ownChangeEpoch (b), Access::rebuildCount (b));
    EXPECT_EQ (Access::index (b), stale);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds + 2);   // the lists were read at another fingerprint

    // While a panel is open or the browser is hidden a change waits; the next pass reports it.
    const struct { const char* name; std::function<void (bool)> block; } blockers[] = {
        { "save panel", [&] (bool on) { Access::savePanel (b).setVisible (on); } },
        { "confirmation", [&] (bool on) { Access::warning (b).setVisible (on); } },
        { "hidden", [&] (bool on) { b.setVisible (! on); } },
    };
    for (const auto& blocker : blockers)
    {
        preset (juce::String ("Pads/While ") + blocker.name);
        const auto waiting = pass();
        const auto before = Access::rebuildCount (b);
        blocker.block (true);
        handOver (waiting, before);
        EXPECT_EQ (Access::index (b), waiting) << blocker.name;
        EXPECT_EQ (Access::rebuildCount (b), before) << blocker.name;

        blocker.block (false);
        const auto next = pass (waiting.get());
        handOver (next, before);
        EXPECT_EQ (Access::rebuildCount (b), before + 1) << blocker.name;
        EXPECT_EQ (Access::statusText (b), KRBankBrowser::bankChangedMessage) << blocker.name;
    }

    // The shown folder deleted outside: the next re-read shows the bank root.
    ASSERT_TRUE (pads.deleteRecursively());
    handOver (pass(), Access::rebuildCount (b));
    EXPECT_EQ (Access::folderIndex (b), 0);
    EXPECT_FALSE (Access::folders (b).contains (pads));
}

TEST_F (BankBrowser, APollPassSweepsWhatKilledSavesLeft)
{
    preset ("Pads/Cold");
    auto& b = visibleBrowserWithoutPoller();

    // Left after the bank was set up, so only the pass can take them away.
    const auto stale = root.getChildFile ("Pads/Cold_temp5e0c" + ProductStrings::presetExtension);
    const auto fresh = root.getChildFile ("Pads/Warm_temp5e0c" + ProductStrings::presetExtension);
    for (const auto& f : { stale, fresh })
        writeBytes (f, "x", 1);
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - 10 * 60 * 1000)));

    KRBankBrowser::FingerprintThread poll (b);
    poll.startThread();
    ASSERT_TRUE (poll.waitForThreadToExit (10000));

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_TRUE (root.getChildFile ("Pads/Cold" + ProductStrings::presetExtension).existsAsFile());
}

TEST_F (BankBrowser, OwnChangesStayOutOfTheSearchUntilAPassHasSeenThem)
{
    const auto pad = preset ("Warm Pad", "soft");
    const auto lead = preset ("Warm Lead");
    const auto deep = preset ("Sub/Warm Bass");
    auto& b = visibleBrowserWithoutPoller();
    handOver (pass(), Access::rebuildCount (b));

    Access::search (b).setText ("warm", false);
    b.applySearch();   // what the box's change message runs
    ASSERT_EQ (Access::viewMode (b), 2);
    EXPECT_EQ (Access::viewFiles (b).size(), 3);

    b.noteOwnChange (pad.getFullPathName());
    b.noteOwnFolderChange (deep.getParentDirectory().getFullPathName());
    b.applySearch();
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { lead });
    selectFile (lead);
    Access::setSelectionInfo (b, "Warm Lead - info");

    // Begun before the changes: they stay hidden, the search is refreshed and keeps its selection.
    const auto begunBefore = pass();
    b.applyIndexResult (begunBefore->fingerprint, begunBefore, Access::ownChangeEpoch (b) - 1, Access::rebuildCount (b));
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { lead });
    EXPECT_EQ (selectedFile(), lead);
    EXPECT_EQ (Access::selectionInfo (b), "Warm Lead - info");

    // Begun after them: the index knows them, so they are searched again.
    handOver (pass(), Access::rebuildCount (b));
    EXPECT_EQ (Access::viewFiles (b).size(), 3);
    EXPECT_EQ (selectedFile(), lead);

    // A re-read in the search view runs the search again; no words return to the folder.
    preset ("Warm Keys");
    handOver (pass(), Access::rebuildCount (b));
    EXPECT_EQ (Access::viewMode (b), 2);
    EXPECT_EQ (Access::viewFiles (b).size(), 4);
    Access::search (b).setText ({}, false);
    b.applySearch();
    EXPECT_EQ (Access::viewMode (b), 0);
}

TEST_F (BankBrowser, APassStartsOnShowingAndOnEachSixthTickWithoutAFormAndCarriesTheBrowsersCounters)
{
    preset ("Lead");
    auto& b = openBrowser();
    const auto carries = [&]
    {
        const auto& poll = Access::poller (b);
        return poll.ownChangeCountAtStart == Access::ownChangeEpoch (b) && poll.rebuildCountAtStart == Access::rebuildCount (b)
            && poll.cachedIndex == Access::index (b);
    };
    const auto changeCounters = [&]
    {
        b.noteOwnChange (root.getChildFile ("Elsewhere" + ProductStrings::presetExtension).getFullPathName());
        b.rebuildView();
        ASSERT_FALSE (carries());
    };
    const auto finishPass = [&]
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! Access::pollerRunning (b); }, 20000));
        pumpUntil ([] { return false; }, 20);   // its result is taken
    };

    b.noteOwnChange (root.getChildFile ("Before" + ProductStrings::presetExtension).getFullPathName());
    b.showBrowser (true);
    EXPECT_TRUE (carries());
    EXPECT_GT (Access::rebuildCount (b), 0);   // the lists were built before the pass began
    finishPass();
    ASSERT_NE (Access::index (b), nullptr);

    // An open form starts nothing, however many ticks pass.
    b.resetSavePanel();
    Access::savePanel (b).setVisible (true);
    changeCounters();
    for (int tick = 0; tick < 2 * KRBankBrowser::ticksPerPoll; ++tick)
        Access::tick (b);
    EXPECT_FALSE (Access::pollerRunning (b));
    EXPECT_FALSE (carries());

    // Without it the next sixth tick starts a pass that begins from the browser's index and counters.
    b.closeSavePanel();
    for (int round = 0; round < 2; ++round)
    {
        changeCounters();
        const auto toSixth = KRBankBrowser::ticksPerPoll - Access::tickCount (b) % KRBankBrowser::ticksPerPoll;
        for (int tick = 1; tick < toSixth; ++tick)
            Access::tick (b);
        EXPECT_FALSE (carries()) << round;
        Access::tick (b);
        EXPECT_TRUE (carries()) << round;
        finishPass();
    }
}

TEST_F (BankBrowser, AReadThatHangsHoldsUpNeitherHidingNorClosing)
{
    preset ("Lead");

    // Closed after a pass posted its result: the result finds nobody and is dropped.
    openBrowser().showBrowser (true);
    for (int i = 0; i < 10000 && Access::pollerRunning (*browser); ++i)
        juce::Thread::sleep (1);   // not pumped: the result stays queued
    ASSERT_FALSE (Access::pollerRunning (*browser));
    browser.reset();
    pumpUntil ([] { return false; }, 100);

    gate = std::make_unique<ReadGate>();

    // Hidden during a pass: the pass stops at its next check and posts nothing.
    {
        auto& b = openBrowser();
        b.showBrowser (true);
        ASSERT_TRUE (pumpUntil ([this] { return gate->entered.load(); }, 10000));
        b.showBrowser (false);
        gate->opened.signal();
        ASSERT_TRUE (pumpUntil ([&] { return ! Access::pollerRunning (b); }, 10000));
        pumpUntil ([] { return false; }, 200);
        EXPECT_EQ (Access::index (b), nullptr);
    }

    // Closed while a read hangs: the browser goes within its bound and leaves the pass behind.
    gate = std::make_unique<ReadGate>();
    openBrowser().showBrowser (true);
    ASSERT_TRUE (pumpUntil ([this] { return gate->entered.load(); }, 10000));
    const auto started = juce::Time::getMillisecondCounter();
    browser.reset();
    const auto waited = juce::Time::getMillisecondCounter() - started;
    EXPECT_FALSE (gate->returned);   // closing did not wait for the read
    EXPECT_LT (waited, (juce::uint32) ReadGate::safetyMs);

    // Once the read returns, the pass ends and posts nothing.
    gate->opened.signal();
    ASSERT_TRUE (pumpUntil ([this] { return gate->returned.load(); }, 5000));
    pumpUntil ([] { return false; }, 200);
}

TEST_F (BankBrowser, NamesBeginningWithATildeWorkInEveryPath)
{
    // A file manager makes such names without complaint. Built as text throughout: getChildFile
    // would read a leading "~" as the home folder.
    const auto inRoot = [this] (const juce::String& relative) { return juce::File (root.getFullPathName() + "/" + relative); };
    const struct { const char* folder; const char* stem; } cases[] {
        { "~Drafts",   "Kick" },
        { "",          "~Old" },
        { "Drums",     "~Snare" },
        { "~A/~B",     "~Hat" },
        { "~",         "Pad" },
    };

    auto& b = visibleBrowserWithoutPoller();
    const auto withExtension = [] (const juce::String& stem) { return stem + ProductStrings::presetExtension; };

    for (const auto& c : cases)
    {
        const juce::String folderPath (c.folder);
        const auto folder = folderPath.isEmpty() ? root : inRoot (folderPath);
        const auto relative = (folderPath.isEmpty() ? juce::String() : folderPath + "/") + withExtension (c.stem);
        const auto file = inRoot (relative);
        const auto what = relative.toRawUTF8();
        ASSERT_TRUE (folder.createDirectory().wasOk()) << what;
        q7384p::Preset record;
        record.note = "tilde case";
        ASSERT_TRUE (KRBankStore::writePreset (file, record, nullptr, true)) << what;

        // The checked join keeps such names inside their folder, and resolves them back.
        EXPECT_EQ (KRBankStore::siblingWithName (folder, withExtension (c.stem)), file) << what;
        EXPECT_EQ (KRBankStore::bankRelativePath (file), relative) << what;
        EXPECT_EQ (KRBankStore::resolveBankRelativePath (relative), file) << what;

        // Listing: the folder list and the folder's own list.
        const auto before = Access::bankFingerprint (b);
        b.rebuildView();
        EXPECT_NE (Access::bankFingerprint (b), before) << what;   // the walk saw the new file
        ASSERT_GE (folderIndexOf (folder), 0) << what;
        b.showFolder (folderIndexOf (folder));
        EXPECT_TRUE (Access::viewFiles (b).contains (file)) << what;

        // Walk and search: the index holds it with its note, and a search finds it.
        handOver (pass(), Access::rebuildCount (b));
        ASSERT_EQ (Access::index (b)->pathToEntry.count (file.getFullPathName()), 1u) << what;
        Access::search (b).setText (c.stem, false);
        b.applySearch();
        EXPECT_TRUE (Access::viewFiles (b).contains (file)) << what;
        Access::search (b).setText ({}, false);
        b.applySearch();

        // Rewriting it in place (its temporary file begins with "~" too).
        EXPECT_TRUE (KRBankStore::writeMetadata (file, "rewritten", { "warm" })) << what;
        q7384p::Preset read;
        EXPECT_TRUE (KRBankStore::readPreset (file, read) && read.note == "rewritten") << what;

        // Star, the favourites view, and a prune that must keep it.
        juce::String message;
        EXPECT_TRUE (KRBankStore::addFavourite (file, message)) << what << message;
        EXPECT_TRUE (KRBankStore::isFavourite (file)) << what;
        EXPECT_TRUE (KRBankStore::existingFavourites().contains (file)) << what;
        EXPECT_EQ (KRBankStore::pruneMissingFavourites (true), 0) << what;
        EXPECT_TRUE (KRBankStore::isFavourite (file)) << what;

        // Move: a new name beginning with "~", and the star follows.
        const auto moved = inRoot ((folderPath.isEmpty() ? juce::String() : folderPath + "/") + withExtension ("~Moved " + juce::String (c.stem)));
        ASSERT_TRUE (KRBankStore::renameNoReplace (file, moved)) << what;
        EXPECT_EQ (KRBankStore::followFavouriteMove (file, moved, message), 1) << what;
        EXPECT_TRUE (KRBankStore::isFavourite (moved)) << what;

        // SAVE over it by its own name goes ahead; a typed name keeps the name rules.
        const auto loadedTime = KRBankStore::modificationTimeMs (moved);
        const auto over = KRBankStore::saveOverProblem (moved, loadedTime, folder, false, moved.getFileNameWithoutExtension());
        EXPECT_EQ (over.problem, juce::String()) << what;
        EXPECT_EQ (over.target, moved) << what;
        EXPECT_EQ (KRBankStore::saveOverProblem ({}, 0, folder, true, "~Typed").problem,
                   "Names cannot start with ~ (it reads as a folder path).") << what;

        // Trash: the star goes with it.
        ASSERT_TRUE (moved.deleteFile()) << what;
        EXPECT_EQ (KRBankStore::removeFavourite (moved, message), 1) << what;
        EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray()) << what;
    }
}

TEST_F (BankBrowser, ADamagedSettingsFileIsReportedOnceOnTheHelpLine)
{
    const auto globals = GlobalSettingsFile::options().getDefaultFile();
    ASSERT_TRUE (globals.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (globals.replaceWithText ("<PROPERTIES><VALUE name=\"favourites\" val=\"Dru"));

    // Built before the editor wires its help line: the notice waits for it.
    auto& b = openBrowser();
    juce::StringArray helpLine;
    b.onStatus = [&helpLine] (const juce::String& text) { helpLine.add (text); };
    b.rebuildView();
    b.rebuildView();

    EXPECT_EQ (helpLine, juce::StringArray ("The settings file was damaged and was kept as \"" + globals.getFileName()
                                            + ".damaged\"; favorites and switches start afresh."));
    EXPECT_TRUE (globals.getSiblingFile (globals.getFileName() + ".damaged").existsAsFile());
}
