#pragma once

#include "AppHarness.h"
#include "WindowManagerDisplay.h"
#include <gtest/gtest.h>

/** Base of the end-to-end fixtures: a prepared harness in SetUp (skipped without a display),
    and in TearDown the program stopped and its output checked. The test build keeps JUCE's
    assertions and leak detector: either one in the output is a fault. */
class AppEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! AppHarness::hasDisplay())
            GTEST_SKIP() << "DISPLAY is not set: the end-to-end tests need an X display "
                            "(xvfb-run -s \"-noreset\")";
        harness = std::make_unique<AppHarness>();
        ASSERT_TRUE (harness->isPrepared()) << harness->describe();
    }

    /** True when SetUp gave a harness to work with (not skipped, nothing failed). */
    bool isSetUp() const { return ! IsSkipped() && ! HasFatalFailure() && harness != nullptr; }

    /** Gives the test a display of its own with a window manager on it, and a new harness
        there: false (with the reason in `whyNot`) when there is none. */
    bool moveToWindowManagerDisplay (juce::String& whyNot)
    {
        harness = nullptr;
        desktop = std::make_unique<WindowManagerDisplay>();
        if (! desktop->isReady())
        {
            whyNot = desktop->describe();
            return false;
        }
        harness = std::make_unique<AppHarness>();
        whyNot = harness->describe();
        return harness->isPrepared();
    }

    void TearDown() override
    {
        if (harness != nullptr)
        {
            harness->stop();
            checkAppOutput (harness->getAppOutput());
            harness = nullptr;
        }
        desktop = nullptr; // after the program it showed
    }

    virtual void checkAppOutput (const juce::String& output)
    {
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
        EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
    }

    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<WindowManagerDisplay> desktop;
};
