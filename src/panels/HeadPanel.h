#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the six panels switched by the head buttons. The main content tells a panel when it
    is shown or hidden; panels start or stop their work there. Message thread only. */
class HeadPanel : public juce::Component
{
public:
    HeadPanel() = default;
    ~HeadPanel() override = default;

    virtual void panelShown() {}
    virtual void panelHidden() {}

private:
    JUCE_DECLARE_NON_COPYABLE (HeadPanel)
};

/** Stands in for a panel that is not built yet: shows its name. */
class PlaceholderPanel final : public HeadPanel
{
public:
    explicit PlaceholderPanel (const juce::String& panelName) { setName (panelName); }

    void paint (juce::Graphics& g) override
    {
        g.setColour (findColour (juce::Label::textColourId, true).withAlpha (0.5f));
        g.setFont (20.0f);
        g.drawText (getName(), getLocalBounds(), juce::Justification::centred);
    }

    int shownCount = 0;
    int hiddenCount = 0;
    void panelShown() override { ++shownCount; }
    void panelHidden() override { ++hiddenCount; }
};
