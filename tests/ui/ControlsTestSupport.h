/*
 * Gives the control tests a way to act as the user and to listen as the host. Synthetic mouse and
 * wheel events go straight into a component's handlers, and GestureRecorder, registered as a
 * processor listener, counts what comes out per parameter index. Tests then compare those counts,
 * the plain parameter value or a list of hover texts with what they expect. Where a control defers
 * work to the message thread, runMessages lets it happen before the check.
 */
#pragma once

#include "ProcessorFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace uitest
{
// What a host hears from the processor: gesture brackets and value changes, per parameter.
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    // The recorder holds a plain reference and unregisters in its destructor, so the processor
    // must outlive it.
    explicit GestureRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~GestureRecorder() override { processor.removeListener (this); }

    struct Record
    {
        int begins = 0, ends = 0, changes = 0;
        bool changedOutsideGesture = false;
    };

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++records[index].begins;
        // Counts open brackets per parameter, so a change is judged against its own parameter's
        // gesture and not another's.
        ++open[index];
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++records[index].ends;
        --open[index];
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        auto& record = records[index];
        ++record.changes;
        // A parameter without an open bracket reads as 0 here, since the map creates missing
        // entries at zero. The flag then stays set until clear().
        if (open[index] <= 0)
            record.changedOutsideGesture = true;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Record of (PluginProcessor& p, const juce::String& id) const
    {
        const auto index = parameterOf (p, id).getParameterIndex();
        const auto found = records.find (index);
        // A parameter that was never heard from gives a record of zeros, so tests need no special
        // case for silence.
        return found == records.end() ? Record {} : found->second;
    }

    int totalBegins() const
    {
        int total = 0;
        for (const auto& [index, record] : records)
            total += record.begins;
        return total;
    }

    // Also forgets open brackets: call it between gestures, or the rest of a running one counts as
    // outside.
    void clear()
    {
        records.clear();
        open.clear();
    }

private:
    juce::AudioProcessor& processor;
    std::map<int, Record> records;
    std::map<int, int> open;
};

inline float plainValue (PluginProcessor& processor, const juce::String& id)
{
    // The raw value is in the parameter's own units, such as dB, not the 0 to 1 the host sees.
    return processor.parameters.getRawParameterValue (id)->load();
}

// A synthetic mouse event on the main mouse source, in the component's own coordinates.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    juce::Time time = juce::Time::getCurrentTime(), int clicks = 1)
{
    // Position and time serve as the mouse-down position and time too, and the event says the
    // mouse has not been dragged.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, position, time, clicks, false);
}

inline juce::MouseWheelDetails wheelTurn (float deltaY, bool inertial = false)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = inertial;
    return wheel;
}

// A list of texts to compare what a hover sink heard against.
inline juce::StringArray texts (std::initializer_list<juce::String> list)
{
    juce::StringArray array;
    for (const auto& text : list)
        array.add (text);
    return array;
}

inline void runMessages (int milliseconds = 30)
{
    // Blocks for the given time while messages are delivered; call it on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace uitest
