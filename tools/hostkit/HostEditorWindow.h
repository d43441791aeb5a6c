#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace HostKit
{
    // The host's window around a plug-in's editor, without a title bar, in the top left corner of
    // the screen. Like a DAW's, it deletes the editor while the editor is still inside it: the
    // embedding of the plug-in's own window follows the window it sits in.
    struct HostEditorWindow final : juce::DocumentWindow
    {
        explicit HostEditorWindow (juce::AudioProcessorEditor* editor)
            : juce::DocumentWindow ("host", juce::Colours::darkgrey, 0, true)
        {
            setUsingNativeTitleBar (false);
            setTitleBarHeight (0);
            setContentOwned (editor, true);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        ~HostEditorWindow() override { clearContentComponent(); }

        juce::AudioProcessorEditor& editor() { return *dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()); }
    };
} // namespace HostKit
