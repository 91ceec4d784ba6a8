/*
 * Collects the byte counts and progress share that workers report, and paints them as statistics
 * text, a progress bar and one rate graph per direction. Each report goes through add, which files
 * the block into a 512 ms bucket of the read or write history under the lock. setProgress moves
 * the share, and finish freezes everything. Each change triggers an asynchronous update, so the
 * repaint runs on the message thread. paint takes one snapshot with getFigures, and the *At
 * variants take an explicit clock so the bucketing can be driven exactly.
 */
#include "MyProgress.h"
#include "MyLookAndFeel.h"
#include "core/Vocabulary.h"

MyProgress::MyProgress()
{
    setOpaque (false);
    // The clock starts at construction, so a component that is never started still has a valid
    // start time and zero figures.
    startAt (now());
}

// Drops a pending repaint so handleAsyncUpdate cannot reach a destroyed component.
MyProgress::~MyProgress() { cancelPendingUpdate(); }

// The counter is widened to int64 so elapsed-time differences are computed in 64 bits.
juce::int64 MyProgress::now() { return (juce::int64) juce::Time::getMillisecondCounter(); }

void MyProgress::start() { startAt (now()); }

void MyProgress::startAt (juce::int64 nowMs)
{
    {
        // Everything is reset in one locked step, so a concurrent getter never sees a half-cleared
        // state.
        const juce::ScopedLock sl (lock);
        readHistory.clearQuick();
        writeHistory.clearQuick();
        totalRead = 0;
        totalWritten = 0;
        readSeen = false;
        writeSeen = false;
        finished = false;
        progressTold = false;
        progress = 0.0f;
        startTime = nowMs;
        endTime = nowMs;
    }
    // The trigger is outside the lock, as in every mutator here.
    triggerAsyncUpdate();
}

void MyProgress::addRead (juce::int64 bytes, float value) { addReadAt (now(), bytes, value); }

void MyProgress::addWrite (juce::int64 bytes, float value) { addWriteAt (now(), bytes, value); }

void MyProgress::record (juce::Array<Bucket>& history,
                         juce::int64 time,
                         juce::int64 bytes,
                         float value)
{
    // Only the newest bucket is compared. Blocks at 100 ms and 400 ms both map to 0 and merge; one
    // at 700 ms maps to 512 and appends a new bucket. Silent stretches therefore leave no empty
    // buckets in between.
    if (! history.isEmpty() && history.getReference (history.size() - 1).time == time)
    {
        auto& last = history.getReference (history.size() - 1);
        last.bytes += bytes;
        last.maxValue = juce::jmax (last.maxValue, value);
        return;
    }
    history.add ({ time, bytes, value });
}

void MyProgress::add (bool isRead, juce::int64 nowMs, juce::int64 bytes, float value)
{
    {
        const juce::ScopedLock sl (lock);
        // Reports after finish are dropped, so the totals and histories stand still.
        if (finished)
            return;
        // Clamping puts a reading taken before startTime into the first bucket. An elapsed time of
        // 1300 ms gives 1300 - 276 = 1024.
        const auto elapsed = juce::jmax ((juce::int64) 0, nowMs - startTime);
        record (isRead ? readHistory : writeHistory, elapsed - elapsed % bucketMs, bytes, value);
        (isRead ? totalRead : totalWritten) += bytes;
        (isRead ? readSeen : writeSeen) = true;
    }
    triggerAsyncUpdate();
}

void MyProgress::addReadAt (juce::int64 nowMs, juce::int64 bytes, float value)
{
    add (true, nowMs, bytes, value);
}

void MyProgress::addWriteAt (juce::int64 nowMs, juce::int64 bytes, float value)
{
    add (false, nowMs, bytes, value);
}

void MyProgress::setProgress (float fraction)
{
    {
        const juce::ScopedLock sl (lock);
        if (finished)
            return;
        // progressTold tells finishAt to keep this share rather than force it to 1.
        progress = juce::jlimit (0.0f, 1.0f, fraction);
        progressTold = true;
    }
    triggerAsyncUpdate();
}

void MyProgress::finish() { finishAt (now()); }

void MyProgress::finishAt (juce::int64 nowMs)
{
    {
        const juce::ScopedLock sl (lock);
        if (finished)
            return;
        finished = true;
        // endTime never precedes startTime, so the frozen elapsed time cannot go negative.
        endTime = juce::jmax (startTime, nowMs);
        // An operation that never told its share has done all it was going to do.
        if (! progressTold)
            progress = 1.0f;
    }
    triggerAsyncUpdate();
}

bool MyProgress::isFinished() const
{
    const juce::ScopedLock sl (lock);
    return finished;
}

float MyProgress::getProgress() const
{
    const juce::ScopedLock sl (lock);
    return progress;
}

juce::int64 MyProgress::getTotalRead() const
{
    const juce::ScopedLock sl (lock);
    return totalRead;
}

juce::int64 MyProgress::getTotalWritten() const
{
    const juce::ScopedLock sl (lock);
    return totalWritten;
}

MyProgress::Figures MyProgress::getFiguresAt (juce::int64 nowMs) const
{
    const juce::ScopedLock sl (lock);
    Figures f;
    // Once finished, time is measured to endTime, so the shown duration stops.
    f.elapsedMs = juce::jmax ((juce::int64) 0, (finished ? endTime : nowMs) - startTime);
    f.read = totalRead;
    f.written = totalWritten;
    f.fraction = progress;
    f.readSeen = readSeen;
    f.writeSeen = writeSeen;
    f.finished = finished;
    // The histories are copied under the lock, so the graphs match the totals of the same look.
    f.readHistory = readHistory;
    f.writeHistory = writeHistory;
    return f;
}

juce::String MyProgress::getStatisticsText() const { return describe (getFigures()); }

juce::String MyProgress::getStatisticsTextAt (juce::int64 nowMs) const
{
    return describe (getFiguresAt (nowMs));
}

juce::String MyProgress::describe (const Figures& f)
{
    // The averages span the whole elapsed time: 10 MB in 4 s gives 2.5 MB/sec. Zero elapsed time
    // gives 0 instead of a division by zero.
    const auto seconds = (double) f.elapsedMs / 1000.0;
    auto rate = [seconds] (juce::int64 bytes) {
        return juce::File::descriptionOfSizeInBytes (
            seconds > 0.0 ? (juce::int64) ((double) bytes / seconds) : 0);
    };

    juce::StringArray lines;
    // Whole seconds only; the fraction is truncated.
    lines.add ("Total time: " + formatDuration (f.elapsedMs / 1000));
    lines.add ("Data read: " + juce::File::descriptionOfSizeInBytes (f.read));
    lines.add ("Average read rate: " + rate (f.read) + "/sec");
    lines.add ("Data written: " + juce::File::descriptionOfSizeInBytes (f.written));
    lines.add ("Average write rate: " + rate (f.written) + "/sec");
    return lines.joinIntoString ("\n");
}

juce::Array<MyProgress::Bucket> MyProgress::getReadHistory() const
{
    const juce::ScopedLock sl (lock);
    return readHistory;
}

juce::Array<MyProgress::Bucket> MyProgress::getWriteHistory() const
{
    const juce::ScopedLock sl (lock);
    return writeHistory;
}

double MyProgress::bucketRate (const Bucket& bucket)
{
    // Scales a bucket to bytes per second: 1024 bytes in 512 ms gives 2000 bytes/sec.
    return (double) bucket.bytes * 1000.0 / (double) bucketMs;
}

juce::String MyProgress::getGraphCaption (const juce::String& prefix,
                                          const juce::Array<Bucket>& history,
                                          bool runEnded)
{
    double current = 0.0, peak = 0.0;
    for (auto& bucket : history)
        peak = juce::jmax (peak, bucketRate (bucket));
    // After the end, the last bucket no longer describes the present, so the current rate stays 0
    // while the peak still covers all buckets.
    if (! history.isEmpty() && ! runEnded)
        current = bucketRate (history.getLast());
    return prefix + juce::File::descriptionOfSizeInBytes ((juce::int64) current)
           + "/sec (Max: " + juce::File::descriptionOfSizeInBytes ((juce::int64) peak) + "/sec)";
}

void MyProgress::drawGraph (juce::Graphics& g,
                            juce::Rectangle<float> area,
                            const juce::String& prefix,
                            const juce::Array<Bucket>& history,
                            bool runEnded,
                            juce::Colour colour) const
{
    g.setColour (MyLookAndFeel::colourText.withAlpha (0.8f));
    g.setFont (MyLookAndFeel::getSmallFont());
    g.drawText (getGraphCaption (prefix, history, runEnded),
                area.removeFromTop (16.0f),
                juce::Justification::centredLeft);

    g.setColour (MyLookAndFeel::colourBackground.darker (0.3f));
    g.fillRect (area);
    if (history.isEmpty())
        return;

    // The peak starts at 1 so an all-zero history cannot divide by zero.
    double peak = 1.0;
    for (auto& bucket : history)
        peak = juce::jmax (peak, bucketRate (bucket));

    // One bar per bucket from the left, the newest at the right end; half a minute of buckets
    // fills the graph; a longer run narrows the bars down to two pixels, then shows its latest.
    const auto barWidth =
        juce::jmax (2.0f, area.getWidth() / (float) juce::jmax (60, history.size()));
    // Example: at 300 px with 200 buckets, the width is max(2, 1.5) = 2 and 150 bars fit, so the
    // oldest 50 buckets are not drawn. With 10 buckets, the bars are 300/60 = 5 px wide and the
    // right part stays empty.
    const auto visible = juce::jmin (history.size(), (int) (area.getWidth() / barWidth));
    g.setColour (colour);
    for (int i = 0; i < visible; ++i)
    {
        auto& bucket = history.getReference (history.size() - visible + i);
        auto h = (float) (bucketRate (bucket) / peak) * area.getHeight();
        // Each bar is 0.5 px narrower than its slot, leaving a gap between neighbours.
        g.fillRect (area.getX() + (float) i * barWidth, area.getBottom() - h, barWidth - 0.5f, h);
    }
}

void MyProgress::paint (juce::Graphics& g)
{
    // One look at the figures for the whole picture.
    const auto figures = getFigures();
    auto area = getLocalBounds().toFloat();
    // The text column takes at most 230 px, or 40% of a narrow component.
    auto statistics = area.removeFromLeft (juce::jmin (230.0f, area.getWidth() * 0.4f));

    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getSmallFont());
    g.drawFittedText (describe (figures),
                      statistics.toNearestInt().reduced (4, 2),
                      juce::Justification::topLeft,
                      6);

    auto bar = area.removeFromBottom (6.0f);
    g.setColour (MyLookAndFeel::colourBackground.darker (0.3f));
    g.fillRect (bar);
    g.setColour (MyLookAndFeel::colourAccent);
    // The fraction is already clamped to 0..1, so the accent fill never exceeds the bar.
    g.fillRect (bar.withWidth (bar.getWidth() * figures.fraction));

    // A graph appears only for a direction that has reported. With both, read takes the upper half
    // and write the rest; with neither, only the text and the bar are drawn.
    const auto both = figures.readSeen && figures.writeSeen;
    if (figures.readSeen)
        drawGraph (
            g,
            (both ? area.removeFromTop (area.getHeight() * 0.5f) : area).reduced (4.0f, 2.0f),
            "Read ",
            figures.readHistory,
            figures.finished,
            MyLookAndFeel::getNamedColour ("colMeterGreen"));
    if (figures.writeSeen)
        drawGraph (g,
                   area.reduced (4.0f, 2.0f),
                   "Write ",
                   figures.writeHistory,
                   figures.finished,
                   MyLookAndFeel::getNamedColour ("colMeterOrange"));
}
