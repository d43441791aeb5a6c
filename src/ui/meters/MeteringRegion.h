#pragma once

#include "GRStrip.h"
#include "InputMeter.h"
#include "LoudnessPanel.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stage-1 metering strip: the input meter, the gain-reduction history and the loudness
// panel, left to right. The editor wires the three children's providers and callbacks directly;
// the region only places them and paints the background the panel leaves open.
class MeteringRegion : public juce::Component,
                       public PhosphorTheme::Listener
{
public:
    explicit MeteringRegion (PhosphorTheme& themeToUse);
    ~MeteringRegion() override;

    // One help-line sink for all three children.
    void setHoverTextCallback (const std::function<void (const juce::String&)>& callback);

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override { repaint(); }

private:
    PhosphorTheme& theme;

public:
    InputMeter inputMeter;
    GRStrip grStrip;
    LoudnessPanel loudnessPanel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteringRegion)
};
