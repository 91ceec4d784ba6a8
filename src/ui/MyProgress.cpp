#include "MyProgress.h"
#include "MyLookAndFeel.h"
#include "core/Vocabulary.h"

MyProgress::MyProgress()
{
    setOpaque (false);
    startAt (now());
}

MyProgress::~MyProgress() { cancelPendingUpdate(); }

juce::int64 MyProgress::now() { return (juce::int64) juce::Time::getMillisecondCounter(); }

void MyProgress::start() { startAt (now()); }

void MyProgress::startAt (juce::int64 nowMs)
{
    {
        const juce::ScopedLock sl (lock);
        readHistory.clearQuick();
        writeHistory.clearQuick();
    }
    totalRead = 0;
    totalWritten = 0;
    readSeen = false;
    writeSeen = false;
    progress = 0.0f;
    startTime = nowMs;
    triggerAsyncUpdate();
}

void MyProgress::addRead (juce::int64 bytes, float value) { addReadAt (now(), bytes, value); }

void MyProgress::addWrite (juce::int64 bytes, float value) { addWriteAt (now(), bytes, value); }

void MyProgress::record (juce::Array<Bucket>& history,
                         juce::int64 time,
                         juce::int64 bytes,
                         float value)
{
    if (! history.isEmpty() && history.getReference (history.size() - 1).time == time)
    {
        auto& last = history.getReference (history.size() - 1);
        last.bytes += bytes;
        last.maxValue = juce::jmax (last.maxValue, value);
        return;
    }
    history.add ({ time, bytes, value });
}

void MyProgress::addReadAt (juce::int64 nowMs, juce::int64 bytes, float value)
{
    const auto elapsed = juce::jmax ((juce::int64) 0, nowMs - startTime.load());
    {
        const juce::ScopedLock sl (lock);
        record (readHistory, elapsed - elapsed % bucketMs, bytes, value);
    }
    totalRead += bytes;
    readSeen = true;
    triggerAsyncUpdate();
}

void MyProgress::addWriteAt (juce::int64 nowMs, juce::int64 bytes, float value)
{
    const auto elapsed = juce::jmax ((juce::int64) 0, nowMs - startTime.load());
    {
        const juce::ScopedLock sl (lock);
        record (writeHistory, elapsed - elapsed % bucketMs, bytes, value);
    }
    totalWritten += bytes;
    writeSeen = true;
    triggerAsyncUpdate();
}

void MyProgress::setProgress (float fraction)
{
    progress = juce::jlimit (0.0f, 1.0f, fraction);
    triggerAsyncUpdate();
}

juce::String MyProgress::getStatisticsText() const { return getStatisticsTextAt (now()); }

juce::String MyProgress::getStatisticsTextAt (juce::int64 nowMs) const
{
    const auto elapsedMs = juce::jmax ((juce::int64) 0, nowMs - startTime.load());
    const auto seconds = (double) elapsedMs / 1000.0;
    auto rate = [seconds] (juce::int64 bytes) {
        return juce::File::descriptionOfSizeInBytes (
            seconds > 0.0 ? (juce::int64) ((double) bytes / seconds) : 0);
    };
    const auto read = totalRead.load(), written = totalWritten.load();

    juce::StringArray lines;
    lines.add ("Total time: " + formatDuration (elapsedMs / 1000));
    lines.add ("Data read: " + juce::File::descriptionOfSizeInBytes (read));
    lines.add ("Average read rate: " + rate (read) + "/sec");
    lines.add ("Data written: " + juce::File::descriptionOfSizeInBytes (written));
    lines.add ("Average write rate: " + rate (written) + "/sec");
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
    return (double) bucket.bytes * 1000.0 / (double) bucketMs;
}

juce::String MyProgress::getGraphCaption (const juce::String& prefix,
                                          const juce::Array<Bucket>& history)
{
    double current = 0.0, peak = 0.0;
    for (auto& bucket : history)
        peak = juce::jmax (peak, bucketRate (bucket));
    if (! history.isEmpty())
        current = bucketRate (history.getLast());
    return prefix + juce::File::descriptionOfSizeInBytes ((juce::int64) current)
           + "/sec (Max: " + juce::File::descriptionOfSizeInBytes ((juce::int64) peak) + "/sec)";
}

void MyProgress::drawGraph (juce::Graphics& g,
                            juce::Rectangle<float> area,
                            const juce::String& prefix,
                            const juce::Array<Bucket>& history,
                            juce::Colour colour) const
{
    g.setColour (MyLookAndFeel::colourText.withAlpha (0.8f));
    g.setFont (MyLookAndFeel::getSmallFont());
    g.drawText (getGraphCaption (prefix, history),
                area.removeFromTop (16.0f),
                juce::Justification::centredLeft);

    g.setColour (MyLookAndFeel::colourBackground.darker (0.3f));
    g.fillRect (area);
    if (history.isEmpty())
        return;

    double peak = 1.0;
    for (auto& bucket : history)
        peak = juce::jmax (peak, bucketRate (bucket));

    // One bar per bucket from the left, the newest at the right end; half a minute of buckets
    // fills the graph; a longer run narrows the bars down to two pixels, then shows its latest.
    const auto barWidth =
        juce::jmax (2.0f, area.getWidth() / (float) juce::jmax (60, history.size()));
    const auto visible = juce::jmin (history.size(), (int) (area.getWidth() / barWidth));
    g.setColour (colour);
    for (int i = 0; i < visible; ++i)
    {
        auto& bucket = history.getReference (history.size() - visible + i);
        auto h = (float) (bucketRate (bucket) / peak) * area.getHeight();
        g.fillRect (area.getX() + (float) i * barWidth, area.getBottom() - h, barWidth - 0.5f, h);
    }
}

void MyProgress::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    auto statistics = area.removeFromLeft (juce::jmin (230.0f, area.getWidth() * 0.4f));

    g.setColour (MyLookAndFeel::colourText);
    g.setFont (MyLookAndFeel::getSmallFont());
    g.drawFittedText (getStatisticsText(),
                      statistics.toNearestInt().reduced (4, 2),
                      juce::Justification::topLeft,
                      6);

    auto bar = area.removeFromBottom (6.0f);
    g.setColour (MyLookAndFeel::colourBackground.darker (0.3f));
    g.fillRect (bar);
    g.setColour (MyLookAndFeel::colourAccent);
    g.fillRect (bar.withWidth (bar.getWidth() * progress.load()));

    const auto read = getReadHistory(), written = getWriteHistory();
    const auto both = readSeen.load() && writeSeen.load();
    if (readSeen.load())
        drawGraph (
            g,
            (both ? area.removeFromTop (area.getHeight() * 0.5f) : area).reduced (4.0f, 2.0f),
            "Read ",
            read,
            MyLookAndFeel::getNamedColour ("colMeterGreen"));
    if (writeSeen.load())
        drawGraph (g,
                   area.reduced (4.0f, 2.0f),
                   "Write ",
                   written,
                   MyLookAndFeel::getNamedColour ("colMeterOrange"));
}
