#pragma once

#include "ui/MyLookAndFeel.h"
#include "ui/PopupManager.h"
#include <gtest/gtest.h>

/** A stand-in for the main content: a plain white component with the popup manager, fades off
    so tests see final states at once. */
class PopupTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.setBounds (0, 0, 1000, 700);
        manager = std::make_unique<PopupManager> (host);
        manager->setFadesEnabled (false);
    }

    void TearDown() override
    {
        manager = nullptr;
        host.removeAllChildren();
    }

    static bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** Puts the host on the test display as a window and waits until it shows. */
    bool showHost()
    {
        host.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        host.setVisible (true);
        for (int i = 0; i < 100 && ! host.isShowing(); ++i)
            pump (20);
        return host.isShowing();
    }

    static void pump (int ms = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    struct Host final : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };

    Host host;
    std::unique_ptr<PopupManager> manager;
};
