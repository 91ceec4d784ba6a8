/*
 * Polls a shared TaskProgress on a timer between follow and stop, and turns each snapshot into
 * increments for the popup. shownRead and shownWritten hold the byte counts already passed on,
 * shownStep the step serial last shown, and lastPollMs the time of the previous poll. The rate is
 * worked out from that interval when the task reports no peak.
 */
#include "TaskFollower.h"

void TaskFollower::follow (std::shared_ptr<TaskProgress> progressToFollow,
                           TaskProgressPopup* popupToFeed,
                           Tick onTick)
{
    JUCE_ASSERT_MESSAGE_THREAD
    progress = std::move (progressToFollow);
    popup = popupToFeed;
    tick = std::move (onTick);
    shownStep = -1;
    // Bytes counted before following began count as already shown, so they do not arrive as one
    // burst at the first poll.
    shownRead = progress != nullptr ? progress->getBytesRead() : 0;
    shownWritten = progress != nullptr ? progress->getBytesWritten() : 0;
    lastPollMs = juce::Time::getMillisecondCounterHiRes();
    if (progress != nullptr)
        startTimerHz (pollHz);
}

void TaskFollower::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    poll();
    stopTimer();
    progress = nullptr;
    tick = nullptr;
}

void TaskFollower::poll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (progress == nullptr)
        return;
    const auto snapshot = progress->takeSnapshot();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The 1 ms floor keeps the division finite when two polls come together. For example,
    // 2,000,000 bytes in 0.1 s gives 20,000,000 bytes per second.
    const auto seconds = juce::jmax (0.001, (now - lastPollMs) / 1000.0);
    lastPollMs = now;

    const auto read = snapshot.bytesRead - shownRead;
    const auto written = snapshot.bytesWritten - shownWritten;
    shownRead = snapshot.bytesRead;
    shownWritten = snapshot.bytesWritten;

    if (auto* shown = popup.getComponent())
    {
        if (snapshot.stepSerial != shownStep)
            shown->setStep (snapshot.headline, snapshot.line);
        // A task that reports each block's rate shows the fastest block since the last look;
        // one that only counts bytes shows their average over the interval.
        if (read > 0)
            shown->addRead (read,
                            snapshot.peakReadRate >= 0.0f ? snapshot.peakReadRate
                                                          : (float) ((double) read / seconds));
        if (written > 0)
            shown->addWrite (written,
                             snapshot.peakWriteRate >= 0.0f ? snapshot.peakWriteRate
                                                            : (float) ((double) written / seconds));
        if (snapshot.fraction >= 0.0f)
            shown->setFraction (snapshot.fraction);
    }
    // This is stored even without a popup, so a popup later set does not repeat an old step.
    shownStep = snapshot.stepSerial;
    if (tick)
        tick (snapshot);
}
