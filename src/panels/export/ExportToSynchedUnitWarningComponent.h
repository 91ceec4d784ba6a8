#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The warning sign next to the Export panel's unit combo: its opacity pulses while it is shown,
    and its tool-tip reminds the user to label the disks of synchronised units.
    Threads: message thread only. */
class ExportToSynchedUnitWarningComponent final : public juce::Component,
                                                  public juce::SettableTooltipClient,
                                                  private juce::Timer
{
public:
    ExportToSynchedUnitWarningComponent();
    ~ExportToSynchedUnitWarningComponent() override;

    /** One timer tick: the step is added, and reversed whenever the opacity leaves [0, 1]. */
    void pulse();

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

    /** The warning sign (an orange triangle with a "!") in the middle of the area, drawn at the
        strength (1 is solid); the export queue's duplicate-target sign is drawn the same way. */
    static void drawSign (juce::Graphics& g, juce::Rectangle<int> area, float strength);

    static constexpr float step = 0.05f;

private:
    void timerCallback() override { pulse(); }

    float opacity = 1.0f;
    float currentStep = -step;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportToSynchedUnitWarningComponent)
};
