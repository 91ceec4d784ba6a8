#pragma once

#include "AppHarness.h"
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

    void TearDown() override
    {
        if (harness == nullptr)
            return;
        harness->stop();
        checkAppOutput (harness->getAppOutput());
        harness = nullptr;
    }

    virtual void checkAppOutput (const juce::String& output)
    {
        EXPECT_FALSE (output.contains ("JUCE Assertion failure")) << output;
        EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
    }

    std::unique_ptr<AppHarness> harness;
};
