#pragma once

#include "TaskProgressPopup.h"
#include "core/TaskProgress.h"
#include <functional>
#include <memory>

/** The one way the window follows a long task: ten times a second it takes a snapshot of the
    task's TaskProgress and shows it in the task's progress popup (the step under its headline,
    the bytes read and written with their rates, the share done), then calls `onTick` for
    whatever else the owner shows (a slot's own progress bar).

    The task never calls the window; the owner starts following when the task starts and calls
    stop() when the task tells it has finished (stop() looks once more, so the popup shows what
    the last tick missed).

    Threads: message thread only. */
class TaskFollower final : private juce::Timer
{
public:
    using Tick = std::function<void (const TaskProgress::Snapshot&)>;

    TaskFollower() = default;
    ~TaskFollower() override { stopTimer(); }

    /** Starts following the progress; the popup (may be null) shows it. */
    void follow (std::shared_ptr<TaskProgress> progressToFollow,
                 TaskProgressPopup* popupToFeed,
                 Tick onTick = {});
    /** Looks one last time and stops. */
    void stop();
    bool isFollowing() const { return progress != nullptr; }

    /** Takes a snapshot and shows it now, as the timer does. */
    void poll();

    static constexpr int pollHz = 10;

private:
    void timerCallback() override { poll(); }

    std::shared_ptr<TaskProgress> progress;
    juce::Component::SafePointer<TaskProgressPopup> popup;
    Tick tick;
    int shownStep = -1;
    juce::int64 shownRead = 0, shownWritten = 0;
    double lastPollMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskFollower)
};
