// velloran-snapshot: opens a VST3 bundle's editor the way a DAW does, in a window on the X server
// of $DISPLAY at host scale 1, lets it run for a while with a generated programme going through
// the processor, reads the window back from the server and writes it as a PNG. The phosphor
// theme is chosen through the editor's own preferences file, in a scratch home that the tool
// makes for itself and removes again, so the user's own settings and bank are never touched.

#include <HostEditorWindow.h>
#include <HostKit.h>
#include <XScreen.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double programmeSeconds = 8.0;

    enum ExitCode
    {
        ok = 0,
        usageError = 1,
        loadFailed = 2,
        snapshotFailed = 3
    };

    std::ostream& operator<< (std::ostream& stream, const juce::String& text)
    {
        return stream << text.toStdString();
    }

    void printUsage()
    {
        std::cerr << "usage: velloran-snapshot <path-to-.vst3> --theme amber|green --output <file.png> [--seconds N]\n"
                     "  Opens the bundle's editor at host scale 1 on the X display in $DISPLAY, runs a\n"
                     "  generated stereo programme through the processor for N seconds (default 3) so\n"
                     "  that the meters move, and writes the editor's window as read back from the X\n"
                     "  server. Run it under: xvfb-run -a -s \"-screen 0 1920x1080x24\"\n";
    }

    //==============================================================================================
    // The scratch home. Everything the plug-in reads or writes below the home, the configuration
    // and the data folders lands in it; it is made before JUCE or the plug-in look at any of them.

    struct ScratchHome
    {
        std::filesystem::path root;

        bool create()
        {
            std::error_code failure;
            auto pattern = (std::filesystem::temp_directory_path (failure) / "velloran-snapshot-XXXXXX").string();

            if (failure || mkdtemp (pattern.data()) == nullptr)
                return false;

            root = pattern;
            const auto config = root / ".config", data = root / ".local" / "share", cache = root / ".cache";
            for (const auto& folder : { config, data, cache })
                if (! std::filesystem::create_directories (folder, failure))
                    return false;

            return setenv ("HOME", root.c_str(), 1) == 0
                && setenv ("XDG_CONFIG_HOME", config.c_str(), 1) == 0
                && setenv ("XDG_DATA_HOME", data.c_str(), 1) == 0
                && setenv ("XDG_CACHE_HOME", cache.c_str(), 1) == 0;
        }

        ~ScratchHome()
        {
            std::error_code ignored;
            if (! root.empty())
                std::filesystem::remove_all (root, ignored);
        }

        // The editor reads its theme from this file when it opens: 1 is the green phosphor, 0 the
        // amber one. It is written through JUCE's own settings writer, as the editor writes it.
        bool selectTheme (bool green) const
        {
            const juce::File settings (juce::CharPointer_UTF8 ((root / ".config" / "Korrindel" / "Q7384 Velloran" / "Settings").c_str()));

            if (! settings.createDirectory())
                return false;

            juce::PropertiesFile::Options options;
            options.applicationName = "Q7384 Velloran_Preferences";
            options.filenameSuffix = ".settings";
            options.folderName = settings.getFullPathName();

            juce::PropertiesFile preferences (options);
            preferences.setValue ("theme", green ? 1 : 0);
            return preferences.save();
        }
    };

    //==============================================================================================
    // Plays the programme through the processor in a loop at the pace of a sound card, on a thread
    // of its own as a host's audio thread would, so the meters show what they show in a session.
    struct AudioThread
    {
        explicit AudioThread (juce::AudioPluginInstance& instance)
            : plugin (instance),
              programme (HostKit::makeProgramme (2, sampleRate, (int) (programmeSeconds * sampleRate)))
        {
            worker = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            stop = true;
            worker.join();
        }

        void run()
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
            auto due = std::chrono::steady_clock::now();
            int position = 0;

            while (! stop.load())
            {
                if (position + blockSize > programme.getNumSamples())
                    position = 0;

                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, programme, channel, position, blockSize);

                position += blockSize;

                {
                    const juce::ScopedLock lock (plugin.getCallbackLock());
                    plugin.processBlock (block, midi);
                }

                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
                std::this_thread::sleep_until (due);
            }
        }

        juce::AudioPluginInstance& plugin;
        const juce::AudioBuffer<float> programme;
        std::atomic<bool> stop { false };
        std::thread worker;
    };

    bool writePng (const std::vector<std::uint32_t>& pixels, int width, int height, const juce::File& file)
    {
        juce::Image image (juce::Image::RGB, width, height, false);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) width + (size_t) x]));

        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }

    int snapshot (const juce::File& bundle, double seconds, const juce::File& output)
    {
        juce::String error;
        auto plugin = HostKit::loadPlugin (bundle, sampleRate, blockSize, error);

        if (plugin == nullptr || ! HostKit::applyLayout (*plugin, juce::AudioChannelSet::stereo()))
        {
            std::cerr << "velloran-snapshot: " << (plugin == nullptr ? error : "the plug-in refuses stereo") << "\n";
            return loadFailed;
        }

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            std::cerr << "velloran-snapshot: no X display (run it under xvfb-run)\n";
            return snapshotFailed;
        }

        // The pointer starts in the middle of a fresh X screen, over the editor: it would light
        // whatever control lies there and put that control's help in the help line.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        xscreen::movePointerTo (screen.getRight() - 1, screen.getBottom() - 1);

        plugin->prepareToPlay (sampleRate, blockSize);
        int result = snapshotFailed;

        {
            AudioThread audio (*plugin);
            auto* editor = plugin->createEditorIfNeeded();

            if (editor == nullptr)
            {
                std::cerr << "velloran-snapshot: the plug-in opens no editor\n";
            }
            else
            {
                editor->setScaleFactor (1.0f);
                HostKit::HostEditorWindow window (editor);
                juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));

                const auto bounds = editor->getScreenBounds();
                std::vector<std::uint32_t> pixels;

                if (bounds.isEmpty() || ! xscreen::grab (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), pixels))
                    std::cerr << "velloran-snapshot: the editor's window could not be read back from the X server\n";
                else if (! writePng (pixels, bounds.getWidth(), bounds.getHeight(), output))
                    std::cerr << "velloran-snapshot: could not write " << output.getFullPathName() << "\n";
                else
                {
                    std::cout << output.getFullPathName() << ": " << bounds.getWidth() << " x " << bounds.getHeight() << "\n";
                    result = ok;
                }
            }
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        plugin->releaseResources();
        plugin.reset();
        return result;
    }
}

int main (int argc, char* argv[])
{
    juce::String bundlePath, theme, outputPath;
    double seconds = 3.0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        const juce::String value (i + 1 < argc ? juce::CharPointer_UTF8 (argv[i + 1]) : juce::CharPointer_UTF8 (""));

        if (argument == "--help" || argument == "-h")
        {
            printUsage();
            return ok;
        }

        if (argument == "--theme" && (value == "amber" || value == "green"))
        {
            theme = value;
            ++i;
        }
        else if (argument == "--output" && value.isNotEmpty())
        {
            outputPath = value;
            ++i;
        }
        else if (argument == "--seconds" && value.containsOnly ("0123456789.")
                 && value.getDoubleValue() > 0.0 && value.getDoubleValue() <= 60.0)
        {
            seconds = value.getDoubleValue();
            ++i;
        }
        else if (bundlePath.isEmpty() && ! argument.startsWith ("--"))
        {
            bundlePath = argument;
        }
        else
        {
            printUsage();
            return usageError;
        }
    }

    if (bundlePath.isEmpty() || theme.isEmpty() || outputPath.isEmpty())
    {
        printUsage();
        return usageError;
    }

    // Paths given relative to where the tool was started, before the home moves.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath);
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);

    ScratchHome home;

    if (! home.create() || ! home.selectTheme (theme == "green"))
    {
        std::cerr << "velloran-snapshot: could not make a scratch home with the theme's preferences file\n";
        return snapshotFailed;
    }

    int result = snapshotFailed;
    {
        // Xlib's default handler ends the process on any error; a bare Xvfb answers some of
        // JUCE's requests (atoms of a desktop it lacks) with errors.
        xscreen::installQuietErrorHandler();
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        xscreen::installQuietErrorHandler();
        result = snapshot (bundle, seconds, output);
    }
    return result;
}
