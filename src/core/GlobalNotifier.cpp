/*
 * Delivers GNM_ messages to listeners. sendImmediate broadcasts at once. sendDeferred collects
 * messages under the lock, and a 10 ms timer on the message thread releases them all, in order,
 * once 100 ms pass with no new one. Listeners register on construction and turn each known message
 * string into a virtual call.
 */
#include "GlobalNotifier.h"

JUCE_IMPLEMENT_SINGLETON (GlobalNotifier)

GlobalNotifier::~GlobalNotifier() { clearSingletonInstance(); }

void GlobalNotifier::sendImmediate (const juce::String& message)
{
    getInstance()->sendActionMessage (message);
}

void GlobalNotifier::sendDeferred (const juce::String& message) { getInstance()->queue (message); }

void GlobalNotifier::queue (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    pending.add (message);
    // Each new message restarts the quiet period, so a burst of messages 5 ms apart is delivered
    // 100 ms after the last one.
    lastQueuedMs = juce::Time::getMillisecondCounterHiRes();

    // Restarting a running juce::Timer does not reliably push its callback back, so a short
    // ticking timer watches for the quiet period instead. Timers may only be started on the
    // message thread; other threads ask it to.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        if (! isTimerRunning())
            startTimer (tickMs);
    }
    else
    {
        // The lambda looks the singleton up again rather than capturing this, so a notifier
        // deleted before the call runs is not touched.
        juce::MessageManager::callAsync ([] {
            if (auto* n = getInstanceWithoutCreating(); n != nullptr && ! n->isTimerRunning())
                n->startTimer (tickMs);
        });
    }
}

void GlobalNotifier::timerCallback()
{
    const juce::ScopedLock sl (lock);
    if (! pending.isEmpty() && juce::Time::getMillisecondCounterHiRes() - lastQueuedMs < quietMs)
        return;
    stopTimer();
    for (auto& message : pending)
        sendActionMessage (message);
    pending.clear();
}

GlobalNotifierListener::GlobalNotifierListener()
{
    GlobalNotifier::getInstance()->addActionListener (this);
}

GlobalNotifierListener::~GlobalNotifierListener()
{
    // Without creating, so a listener destroyed after the notifier does not bring it back at
    // shutdown.
    if (auto* notifier = GlobalNotifier::getInstanceWithoutCreating())
        notifier->removeActionListener (this);
}

void GlobalNotifierListener::actionListenerCallback (const juce::String& message)
{
    if (message == GlobalNotifier::enabledDeviceListChanged)
        enabledDeviceListChanged();
    else if (message == GlobalNotifier::settingsPathChanged)
        settingsPathChanged();
    else if (message == GlobalNotifier::fixedHardDriveListChanged)
        fixedHardDriveListChanged();
    else if (message == GlobalNotifier::importOperationDone)
        importOperationDone();
    else if (message == GlobalNotifier::exportOperationDone)
        exportOperationDone();
}
