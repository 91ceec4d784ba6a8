#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the six panels switched by the head buttons. A panel is built with the AppContext
    (ui/AppContext.h) and takes everything it uses from it. The main content tells a panel when
    it is shown or hidden; panels start or stop their work there. Message thread only. */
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
