/*
 * Checks that MyAudioDeviceSelectorComponent shows the program's own labels and not the Control
 * Panel or Reset Device buttons. It also checks that AudioSettingsChange::apply calls a change
 * that succeeds exactly once. The text checks depend on the machine's devices, so some are only
 * made when a device type or device exists.
 */
#include "app/juce-derived/MyAudioDeviceSelectorComponent.h"
#include "app/AudioSettingsChange.h"
#include <gtest/gtest.h>

namespace
{
// Walks the component tree depth first and collects the text of every Label and every Button.
juce::StringArray textsIn (juce::Component& root)
{
    juce::StringArray texts;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return texts;
}
} // namespace

TEST (MyAudioDeviceSelectorComponentTest, ShowsTheProgramsTexts)
{
    juce::AudioDeviceManager manager;
    // Asks for 0 inputs and 2 outputs on the default device; the test carries on even if no device
    // opens.
    manager.initialise (0, 2, nullptr, true);
    MyAudioDeviceSelectorComponent selector (manager, 0, 0, 2, 2, false, false, false, true);
    selector.setBounds (0, 0, 500, 400);
    auto texts = textsIn (selector);
    // The device type chooser only appears when there is more than one type to choose from.
    if (manager.getAvailableDeviceTypes().size() > 1)
    {
        EXPECT_TRUE (texts.contains ("Audio device type:")) << texts.joinIntoString ("|");
    }
    if (manager.getCurrentAudioDevice() != nullptr)
    {
        EXPECT_TRUE (texts.contains ("Show advanced settings...")) << texts.joinIntoString ("|");
    }
    EXPECT_FALSE (texts.contains ("Control Panel"));
    EXPECT_FALSE (texts.contains ("Reset Device"));
}

TEST (MyAudioDeviceSelectorComponentTest, ASucceedingChangeIsMadeOnce)
{
    juce::AudioDeviceManager manager;
    int attempts = 0;
    // The change returns an error text, and an empty one means success, so a single call is
    // enough.
    auto error = AudioSettingsChange::apply (manager, [&] {
        ++attempts;
        return juce::String();
    });
    EXPECT_EQ (attempts, 1);
    EXPECT_TRUE (error.isEmpty());
}
