#include "QuitSignalWatcher.h"
#include <atomic>

namespace
{
std::atomic<bool> quitSignalArrived { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onQuitSignal (int) { quitSignalArrived.store (true); }

using SignalAction = struct sigaction;

void install (int signalNumber, SignalAction* previous)
{
    SignalAction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    // Restart interrupted system calls: the flag is polled, nobody waits for the interruption.
    action.sa_flags = SA_RESTART;
    sigaction (signalNumber, &action, previous);
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher()
{
    JUCE_ASSERT_MESSAGE_THREAD
    quitSignalArrived.store (false);
    install (SIGTERM, &previousTerm);
    install (SIGINT, &previousInt);
    startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    sigaction (SIGTERM, &previousTerm, nullptr);
    sigaction (SIGINT, &previousInt, nullptr);
}

void QuitSignalWatcher::timerCallback()
{
    // Asked once: a second signal while the application winds down changes nothing.
    if (quitRequested || ! quitSignalArrived.load())
        return;
    quitRequested = true;
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
