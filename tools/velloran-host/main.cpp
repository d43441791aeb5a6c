// velloran-host: loads a VST3 bundle the way a DAW does, without a display, and reports what a
// host can see of it: the factory, the scanned description, the parameters and their texts, the
// bus layouts it takes, its latency, and the peaks of a generated programme run through it.

#include <HostKit.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace
{
    // Loading, preparing and generating the programme all take these two values, so the plug-in is
    // prepared for the rate and block length it is then run at. The usage text spells out 48 kHz
    // and 512 by hand and has to change with them.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The process's exit status, for scripts. loadFailed covers both a bundle that cannot be
    // described and a plug-in that cannot be instantiated; processingFailed covers a refused
    // stereo layout as well as output that is not finite.
    enum ExitCode
    {
        ok = 0,
        usageError = 1,
        loadFailed = 2,
        processingFailed = 3
    };

    std::ostream& operator<< (std::ostream& stream, const juce::String& text)
    {
        return stream << text.toStdString();
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    juce::String decibels (float value)
    {
        // Minus infinity is the level of pure silence and so a valid reading. NaN compares false
        // with everything, so it lands in "invalid" together with plus infinity.
        if (! std::isfinite (value))
            return value < 0.0f ? "-inf dBFS" : "invalid";

        // A stream of its own keeps the fixed two-decimal format from sticking to the caller's
        // stream; -6.0206 comes out as "-6.02 dBFS".
        std::ostringstream text;
        text << std::fixed << std::setprecision (2) << value << " dBFS";
        return text.str();
    }

    void printUsage()
    {
        std::cerr << "usage: velloran-host <path-to-.vst3> [--seconds N]\n"
                     "  Loads the bundle headlessly, prints its identity, parameters, accepted bus\n"
                     "  layouts and latency, then runs N seconds (default 4) of a generated stereo\n"
                     "  programme at 48 kHz in 512-sample blocks and prints the peaks.\n";
    }

    // Reads the bundle through a probe of its own, apart from the plug-in instance that main loads
    // later. A failure is reported in the listing and leaves the exit code alone.
    void printFactory (const juce::File& bundle)
    {
        HostKit::ModuleProbe probe;
        juce::String error;

        std::cout << "Factory\n";

        if (! HostKit::probeModule (bundle, probe, error))
        {
            std::cout << "  (not readable: " << error << ")\n\n";
            return;
        }

        std::cout << "  vendor         " << quoted (probe.vendor) << "\n"
                  << "  url            " << quoted (probe.url) << "\n"
                  << "  e-mail         " << quoted (probe.email) << "\n"
                  << "  flags          0x" << juce::String::toHexString (probe.factoryFlags) << "\n";

        for (const auto& entry : probe.classes)
        {
            std::cout << "  class          " << entry.classId << "  " << quoted (entry.category) << "\n"
                      << "                 name " << quoted (entry.name)
                      << ", sub-categories " << quoted (entry.subCategories)
                      << ", version " << quoted (entry.version)
                      << ", SDK " << quoted (entry.sdkVersion)
                      << ", cardinality 0x" << juce::String::toHexString (entry.cardinality) << "\n";
        }

        std::cout << "  gain-reduction interface on the controller: "
                  << (probe.gainReductionInterfaceReturned ? "offered" : "not offered")
                  << " (result " << probe.gainReductionQueryResult << ")\n\n";
    }

    void printDescription (const juce::PluginDescription& description)
    {
        // The ID is padded to eight hex digits, so 0x1a2b prints as 0x00001a2b and IDs line up
        // between runs and bundles.
        std::cout << "Plug-in\n"
                  << "  name           " << quoted (description.name) << "\n"
                  << "  manufacturer   " << quoted (description.manufacturerName) << "\n"
                  << "  version        " << quoted (description.version) << "\n"
                  << "  category       " << quoted (description.category) << "\n"
                  << "  format         " << description.pluginFormatName << "\n"
                  << "  unique ID      0x" << juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8) << "\n"
                  << "  file           " << description.fileOrIdentifier << "\n"
                  << "  channels       " << description.numInputChannels << " in, "
                  << description.numOutputChannels << " out\n\n";
    }

    void printParameters (const juce::AudioProcessor& plugin)
    {
        const auto parameters = HostKit::listParameters (plugin);
        std::cout << "Parameters (" << parameters.size() << ")\n";

        for (const auto& p : parameters)
        {
            // Formatted apart from std::cout, so that the four fixed decimals do not carry over to
            // numbers printed later, such as the programme's length.
            std::ostringstream defaultValue;
            defaultValue << std::fixed << std::setprecision (4) << p.defaultValue;

            // JUCE's default step count is a very large number that stands for "no discrete
            // steps", so it is shown as a word instead of a count.
            const auto steps = p.numSteps == juce::AudioProcessor::getDefaultNumParameterSteps()
                                 ? juce::String ("continuous")
                                 : juce::String (p.numSteps) + " steps";

            // The padding counts the quotation marks and never shortens: a name of up to 16
            // characters fills the 18 columns, and a longer one pushes the rest of its line to the
            // right.
            std::cout << "  " << std::setw (2) << p.index << "  " << quoted (p.name).paddedRight (' ', 18)
                      << " id " << p.id.paddedRight (' ', 11)
                      << " default " << defaultValue.str() << "  " << steps
                      << (p.automatable ? "" : ", not automatable")
                      << (p.label.isNotEmpty() ? ", label " + quoted (p.label) : juce::String()) << "\n"
                      << "      text: default " << quoted (p.defaultText)
                      << ", min " << quoted (p.minimumText)
                      << ", max " << quoted (p.maximumText) << "\n";
        }

        std::cout << "\n";
    }

    void printLayouts (juce::AudioProcessor& plugin)
    {
        std::cout << "Bus layouts (main input = main output)\n";

        // Each set is offered as input and output at once, as the heading says.
        for (const auto& layout : HostKit::surroundLayouts())
            std::cout << "  " << HostKit::describeLayout (layout.set).paddedRight (' ', 20)
                      << (HostKit::supportsLayout (plugin, layout.set, layout.set) ? "accepted" : "refused") << "\n";

        // Layouts outside the surround list, with input and output held separately because the
        // first pair differs between the two.
        struct Pair { const char* what; juce::AudioChannelSet input, output; };
        const Pair others[] { { "stereo in, 5.1 out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1() },
                              { "6.0",                juce::AudioChannelSet::create6point0(), juce::AudioChannelSet::create6point0() },
                              { "16ch without LFE",   HostKit::sixteenChannelsWithoutLfe(), HostKit::sixteenChannelsWithoutLfe() } };

        for (const auto& pair : others)
            std::cout << "  " << juce::String (pair.what).paddedRight (' ', 20)
                      << (HostKit::supportsLayout (plugin, pair.input, pair.output) ? "accepted" : "refused") << "\n";

        std::cout << "\n";
    }

    // Returns false when stereo is refused or when the output holds a value that is not finite;
    // main turns either into processingFailed.
    bool runProgramme (juce::AudioProcessor& plugin, double seconds)
    {
        // The layout has to be settled before prepareToPlay, since a processor sizes its buffers
        // for the channels it has at that point.
        if (! HostKit::applyLayout (plugin, juce::AudioChannelSet::stereo()))
        {
            std::cout << "Programme: the plug-in refuses stereo\n";
            return false;
        }

        // Set ahead of prepareToPlay so that the plug-in already knows it is rendering offline
        // when it prepares; the blocks are run without waiting for real time.
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (sampleRate, blockSize);

        // Read only after preparing, because a plug-in may work out its latency from the sample
        // rate and block size it is given there.
        std::cout << "Latency: " << plugin.getLatencySamples() << " samples\n\n";

        // Rounded to the nearest sample: 0.5 s gives 24000. The 3600 s limit in main gives
        // 172800000 samples, which still fits an int.
        const auto numSamples = (int) std::lround (seconds * sampleRate);
        auto audio = HostKit::makeProgramme (2, sampleRate, numSamples);
        // Measured now because processing overwrites this same buffer, from which the output peaks
        // are read afterwards.
        const float inputPeaks[] { HostKit::peakDecibels (audio, 0), HostKit::peakDecibels (audio, 1) };

        const auto started = juce::Time::getMillisecondCounterHiRes();
        HostKit::processInBlocks (plugin, audio, blockSize);
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        plugin.releaseResources();

        const bool finite = HostKit::allFinite (audio);

        // The length and the rate are printed before std::fixed takes effect, so 4 s shows as "4"
        // and the rate as "48"; the elapsed time after it gets two decimals.
        std::cout << "Programme: " << seconds << " s of stereo at " << sampleRate / 1000.0 << " kHz in "
                  << blockSize << "-sample blocks (" << std::fixed << std::setprecision (2) << elapsed << " s to process)\n"
                  << "  input peaks    L " << decibels (inputPeaks[0]) << "   R " << decibels (inputPeaks[1]) << "\n"
                  << "  output peaks   L " << decibels (HostKit::peakDecibels (audio, 0))
                  << "   R " << decibels (HostKit::peakDecibels (audio, 1)) << "\n"
                  << "  output         " << (finite ? "finite" : "NOT FINITE") << "\n";

        return finite;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    juce::String bundlePath;
    double seconds = 4.0;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--seconds")
        {
            // Past the end, a StringArray yields an empty string, so reading ahead is harmless
            // when the option comes last; the index test below then rejects it.
            const auto value = arguments[i + 1].trim();

            // The character test keeps out signs and exponents, so "-1" and "1e3" are refused, as
            // are "0" and "3601"; "0.5" and "3600" pass.
            if (i + 1 >= arguments.size() || ! value.containsOnly ("0123456789.")
                || value.getDoubleValue() <= 0.0 || value.getDoubleValue() > 3600.0)
            {
                std::cerr << "velloran-host: --seconds needs a number of seconds above 0 and up to 3600\n";
                return usageError;
            }

            seconds = value.getDoubleValue();
            // Steps over the value, which would otherwise be taken for the bundle path.
            ++i;
        }
        else if (argument == "--help" || argument == "-h")
        {
            printUsage();
            return ok;
        }
        else if (bundlePath.isEmpty() && ! argument.startsWith ("--"))
        {
            // Only the first such argument is the bundle; a second one falls through to the usage
            // error.
            bundlePath = argument;
        }
        else
        {
            printUsage();
            return usageError;
        }
    }

    if (bundlePath.isEmpty())
    {
        printUsage();
        return usageError;
    }

    // Declared before the plug-in so that it is destroyed after it: JUCE's message manager has to
    // exist for as long as a hosted plug-in does.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // An absolute path passes through getChildFile unchanged; a relative one is resolved against
    // the working directory.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath);

    std::cout << "Bundle: " << bundle.getFullPathName() << "\n\n";

    juce::OwnedArray<juce::PluginDescription> types;
    juce::String error;

    // Describing comes first, so a bundle that cannot be scanned ends the run before the factory
    // is printed or an instance made.
    if (! HostKit::describe (bundle, types, error))
    {
        std::cerr << "velloran-host: " << error << "\n";
        return loadFailed;
    }

    printFactory (bundle);

    for (auto* description : types)
        printDescription (*description);

    auto plugin = HostKit::loadPlugin (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "velloran-host: " << error << "\n";
        return loadFailed;
    }

    printParameters (*plugin);
    printLayouts (*plugin);
    // Kept until the plug-in is gone, since the exit code depends on it.
    const bool finite = runProgramme (*plugin, seconds);

    plugin.reset();
    return finite ? ok : processingFailed;
}
