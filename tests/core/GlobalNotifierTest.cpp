/*
 * Checks how GlobalNotifier delivers its named notifications to a live GlobalNotifierListener.
 * Immediate sends arrive on the next pass of the message loop, while deferred ones arrive only
 * after a quiet period, one callback per send. Deferred sends from another thread are delivered on
 * the message thread, and texts that are not recognised reach no callback. Each test builds a
 * listener and drives delivery by pumping the JUCE message loop for set times.
 */
#include "core/GlobalNotifier.h"
#include <gtest/gtest.h>

namespace
{
struct RecordingListener final : public GlobalNotifierListener
{
    // Callback names in the order they arrived; the tests compare the whole sequence, so both
    // order and duplicates count.
    juce::StringArray heard;
    void enabledDeviceListChanged() override { heard.add ("devices"); }
    void settingsPathChanged() override { heard.add ("path"); }
    void fixedHardDriveListChanged() override { heard.add ("fixed"); }
    void importOperationDone() override { heard.add ("import"); }
    void exportOperationDone() override { heard.add ("export"); }
};

// Runs the message loop on the calling thread for about ms milliseconds, which is how queued and
// timed notifications get delivered here.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (GlobalNotifierTest, ImmediateArrivesBeforeDeferred)
{
    RecordingListener listener;
    GlobalNotifier::sendDeferred (GlobalNotifier::settingsPathChanged);
    GlobalNotifier::sendImmediate (GlobalNotifier::exportOperationDone);
    GlobalNotifier::sendImportOperationDone();
    // 40 ms is short of the deferral delay, so only the two immediate messages can have arrived by
    // now.
    pump (40);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "export", "import" }));
    pump (300);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "export", "import", "path" }));
}

TEST (GlobalNotifierTest, DeferredMessagesWaitForQuietAndAreNotMerged)
{
    RecordingListener listener;
    GlobalNotifier::sendEnabledDeviceListChanged();
    pump (60);
    GlobalNotifier::sendEnabledDeviceListChanged(); // restarts the 100 ms
    GlobalNotifier::sendSettingsPathChanged();
    pump (60);
    EXPECT_TRUE (listener.heard.isEmpty()) << listener.heard.joinIntoString (",").toStdString();
    pump (300);
    EXPECT_EQ (listener.heard, juce::StringArray ({ "devices", "devices", "path" }));
}

TEST (GlobalNotifierTest, DeferredFromAnotherThreadArrivesOnMessageThread)
{
    struct ThreadCheck final : public GlobalNotifierListener
    {
        bool onMessageThread = false;
        int count = 0;
        void fixedHardDriveListChanged() override
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++count;
        }
    } listener;

    std::thread worker (
        [] { GlobalNotifier::sendDeferred (GlobalNotifier::fixedHardDriveListChanged); });
    worker.join();
    pump (400);
    EXPECT_EQ (listener.count, 1);
    EXPECT_TRUE (listener.onMessageThread);
}

TEST (GlobalNotifierTest, UnknownTextsAreIgnored)
{
    RecordingListener listener;
    GlobalNotifier::sendImmediate ("GNM_Something");
    // Matching is case-sensitive: a lower-cased form of a known name counts as unknown.
    GlobalNotifier::sendImmediate ("gnm_settingspathchanged");
    pump (50);
    EXPECT_TRUE (listener.heard.isEmpty());
}
