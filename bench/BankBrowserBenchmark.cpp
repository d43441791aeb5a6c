#include "GeneratedBank.h"
#include "processor/PluginProcessor.h"
#include "store/BankIndexWalk.h"
#include "store/FingerprintThread.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// What the bank browser costs on the message thread with a bank of 5,000 presets in 200
// folders, generated in a scratch home (the file system's cache warm after the first run):
//   browserShow          opening the window: the rebuild it makes and the poll pass it starts
//                        (the pass itself runs on its own thread and is stopped untimed);
//   browserRebuild       the synchronous rebuild after a file operation or a refresh;
//   browserSearchKeystroke  one keystroke in the search box over the full index, with a word
//                        that every preset matches (500 rows kept) and words that none does.
// Targets: showing and rebuilding within 100 ms, a keystroke within 16 ms.

struct KRBankBrowserTestAccess
{
    static bool pollerRunning (const KRBankBrowser& b) { return b.poller != nullptr && b.poller->isThreadRunning(); }
    static juce::TextEditor& search (KRBankBrowser& b) { return b.search; }
    static int rows (const KRBankBrowser& b) { return b.viewFiles.size(); }
};

namespace
{
constexpr int folderCount = 200;
constexpr int presetsPerFolder = 25;

// The bank root follows XDG_DATA_HOME and is fixed at its first use, so the whole programme gets
// a home of its own before anything runs: no benchmark writes into the developer's own bank.
const juce::File& scratchHome()
{
    static const juce::File& home = []() -> const juce::File&
    {
        const auto& folder = generatedBank::scratchFolder ("velloran-browser-benchmark");
        const auto path = folder.getFullPathName();
        ::setenv ("HOME", path.toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", (path + "/data").toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", (path + "/config").toRawUTF8(), 1);
        ::setenv ("XDG_DATA_DIRS", (path + "/system").toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

[[maybe_unused]] const auto& homeBeforeMain = scratchHome();

void fillBank()
{
    static const bool filled = []
    {
        generatedBank::write (q7384p::KRBankStore::presetBankRoot(), folderCount, presetsPerFolder);
        return true;
    }();
    juce::ignoreUnused (filled);
}

struct OpenBrowser
{
    OpenBrowser()
    {
        fillBank();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        browser = std::make_unique<KRBankBrowser> (*processor);
        browser->setSize (720, 480);
    }

    ~OpenBrowser()
    {
        browser.reset();
        processor.reset();
    }

    void closeAndSettle()
    {
        browser->showBrowser (false);
        while (KRBankBrowserTestAccess::pollerRunning (*browser))
            juce::Thread::sleep (1);
        // A pass that finished before it was asked to stop posted its result: take it now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<KRBankBrowser> browser;
};

void browserShow (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenBrowser open;
    for (auto _ : state)
    {
        open.browser->showBrowser (true);
        state.PauseTiming();
        open.closeAndSettle();
        state.ResumeTiming();
    }
}

void browserRebuild (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenBrowser open;
    open.browser->setVisible (true);   // shown, without a poll pass running beside it
    for (auto _ : state)
        open.browser->rebuildView();
}

void browserSearchKeystroke (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenBrowser open;
    auto& b = *open.browser;
    b.setVisible (true);

    auto index = std::make_shared<BankIndex>();
    buildBankIndex (q7384p::KRBankStore::presetBankRoot(), nullptr, *index, nullptr, folderCount * presetsPerFolder + 1);
    b.applyIndexResult (index->fingerprint, index, 0, -1);

    // Two texts a keystroke apart; the box's change message runs the search.
    const bool everyPreset = state.range (0) == 0;
    const juce::String texts[] { everyPreset ? "prese" : "folder 19 zq", everyPreset ? "preset" : "folder 19 zqx" };
    state.SetLabel (everyPreset ? "every preset matches" : "none matches");
    auto& search = KRBankBrowserTestAccess::search (b);
    int i = 0;
    for (auto _ : state)
    {
        search.setText (texts[i ^= 1], false);
        b.applySearch();
    }
    state.counters["rows"] = KRBankBrowserTestAccess::rows (b);
}
} // namespace

BENCHMARK (browserShow)->Unit (benchmark::kMillisecond);
BENCHMARK (browserRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (browserSearchKeystroke)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
