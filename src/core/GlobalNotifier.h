#pragma once

#include <juce_events/juce_events.h>

/** Broadcasts the application-wide GNM_ messages to every GlobalNotifierListener.
    Threads: sendImmediate and sendDeferred may be called from any thread; listeners are always
    called on the message thread. The lock guards the pending list only. */
class GlobalNotifier final : public juce::DeletedAtShutdown,
                             public juce::ActionBroadcaster,
                             private juce::Timer
{
public:
    GlobalNotifier() = default;
    ~GlobalNotifier() override;

    static constexpr const char* enabledDeviceListChanged = "GNM_EnabledDeviceListChanged";
    static constexpr const char* settingsPathChanged = "GNM_SettingsPathChanged";
    static constexpr const char* fixedHardDriveListChanged = "GNM_FixedHardDriveListChanged";
    static constexpr const char* importOperationDone = "GNM_OperationImportOperationDone";
    static constexpr const char* exportOperationDone = "GNM_OperationExportOperationDone";

    /** Posts the message to every listener now. */
    static void sendImmediate (const juce::String& message);
    /** Queues the message; the queue is delivered in order after 100 ms without a new message. */
    static void sendDeferred (const juce::String& message);

    static void sendEnabledDeviceListChanged() { sendDeferred (enabledDeviceListChanged); }
    static void sendSettingsPathChanged() { sendDeferred (settingsPathChanged); }
    static void sendFixedHardDriveListChanged() { sendImmediate (fixedHardDriveListChanged); }
    static void sendImportOperationDone() { sendImmediate (importOperationDone); }
    static void sendExportOperationDone() { sendImmediate (exportOperationDone); }

    JUCE_DECLARE_SINGLETON (GlobalNotifier, false)

private:
    void timerCallback() override;
    void queue (const juce::String& message);

    static constexpr int tickMs = 10;
    static constexpr double quietMs = 100.0;

    juce::CriticalSection lock;
    juce::StringArray pending;
    double lastQueuedMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalNotifier)
};

/** Base of everything that listens to the GNM_ messages. Registers itself on construction. */
class GlobalNotifierListener : public juce::ActionListener
{
public:
    GlobalNotifierListener();
    ~GlobalNotifierListener() override;

    virtual void enabledDeviceListChanged() {}
    virtual void settingsPathChanged() {}
    virtual void fixedHardDriveListChanged() {}
    virtual void importOperationDone() {}
    virtual void exportOperationDone() {}

private:
    void actionListenerCallback (const juce::String& message) override;

    JUCE_DECLARE_NON_COPYABLE (GlobalNotifierListener)
};
