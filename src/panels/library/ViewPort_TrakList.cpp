/*
 * Shows a song's tracks as rows with name, sync-unit channel, red marks and a wave image. Rows are
 * first judged from stat() alone. startLoading then hands the file list to a job on the pool,
 * which opens each regular file and starts its wave images; when every file has been handled, the
 * job passes the results back in track order. A 200 ms timer repaints the rows until no wave image
 * is still growing. A shared cancelled flag lets the job stop and drop its results once the view
 * is gone.
 */
#include "ViewPort_TrakList.h"
#include "core/GlobalProgressThread.h"
#include "core/Settings.h"
#include "platform/DriveQueries.h"
#include "platform/RevealFile.h"
#include "ui/MyLookAndFeel.h"
#include "ui/WaveImageDrawing.h"

/** Opens the track files of one view. Threads: run() on a worker of the job pool, finished() on
    the message thread; `cancelled` is shared with the view, which sets it when it goes away. */
class ViewPort_TrakList::LoadJob final : public GlobalProgressThread::Job
{
public:
    // The flag is shared, not copied, so the view's later store(true) reaches a job that may
    // outlive the view.
    LoadJob (ViewPort_TrakList& owner, const juce::Array<juce::File>& filesToLoad)
        : Job (jobKey, true), view (&owner), files (filesToLoad), cancelled (owner.cancelled)
    {}

    void run() override
    {
        for (auto& f : files)
        {
            // The flag is checked between files; a file already being read finishes first.
            if (cancelled->load())
                return;
            // Devices and pipes are never read as wav files: that could block for ever.
            auto audio = LibraryPaths::isRegularFile (f) ? AudioFile::Load (f) : nullptr;
            // The wave images open their reader here too, not on the message thread.
            if (audio != nullptr && audio->getNumChannels() > 0)
                audio->getWaveImages().start();
            // A null entry is added for an unreadable or skipped file, so the results stay
            // index-aligned with the rows.
            loaded.add (audio);
        }
    }

    void finished() override
    {
        // A cancelled run returns early with fewer results, so the size check drops it; the
        // SafePointer is null if the view was already deleted.
        if (view != nullptr && ! cancelled->load() && loaded.size() == files.size())
            view->filesLoaded (loaded);
    }

    // A stop from the pool sets the same flag the view uses.
    void signalStop() override { cancelled->store (true); }

    /** Group 0: runs beside any other job, and waits while a scan or an export has the pool. */
    static constexpr int jobKey = 0x0019;

private:
    juce::Component::SafePointer<ViewPort_TrakList> view;
    const juce::Array<juce::File> files;
    std::shared_ptr<std::atomic<bool>> cancelled;
    juce::Array<AudioFile::Ptr> loaded;
};

//==============================================================================
ViewPort_TrakList::TLItem::TLItem (const SongProjectTrack& track,
                                   const juce::String& unitLabel,
                                   bool outsideLibrary)
    : file (track.audioFile), fileChannel (track.audioFileTrackIndex),
      outsideAudioLibrary (outsideLibrary), name (track.trackName), unit (unitLabel)
{
    setName (track.trackName);
    const auto facts = LibraryPaths::statFile (file);
    // An empty path, a missing entry or anything other than a regular file is marked missing at
    // once. Otherwise, a nonzero validation timestamp equal to the file's modification time marks
    // the track valid without opening the file. In any other case the track keeps its initial
    // state until the load job reports.
    if (file == juce::File() || ! facts.exists || ! facts.isRegular)
        state = FileState::missing;
    else if (track.validationTimestamp.toMilliseconds() != 0
             && facts.modifiedMs == track.validationTimestamp.toMilliseconds())
        state = FileState::valid; // as the library checked it, and unchanged since

    for (auto* label : { &name, &unit, &marks })
    {
        label->setFont (juce::Font (14.0f));
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    // The labels are named after their plain texts, so getTexts reads the unit and the track name.
    unit.setName (unitLabel);
    name.setName (track.trackName);
    updateMarks();
}

void ViewPort_TrakList::TLItem::updateMarks()
{
    juce::StringArray list;
    if (outsideAudioLibrary)
        list.add ("Outside Audio Lib");
    if (state == FileState::missing)
        list.add ("Missing Wav file");
    const auto text = list.joinIntoString (", ");
    // The name holds the plain text used for layout and getTexts; the drawn text has the red code
    // in front.
    marks.setName (text);
    marks.setRichText ("{#CR}" + text);
    // The marks' width depends on their text, so the layout is run again.
    resized();
    setTooltip (state == FileState::missing ? "Expected wav file:\n" + file.getFullPathName()
                                            : file.getFullPathName());
    repaint();
}

void ViewPort_TrakList::TLItem::setAudioFile (AudioFile::Ptr loaded)
{
    audio = loaded;
    // A file with no channels is treated like a failed load: it is marked missing and dropped, so
    // paint shows the empty frame.
    const auto readable = audio != nullptr && audio->getNumChannels() > 0;
    state = readable ? FileState::valid : FileState::missing;
    if (! readable)
        audio = nullptr;
    updateMarks();
}

bool ViewPort_TrakList::TLItem::isWaveImagePending() const
{
    // This is true only between start and completion. A row whose images never started is not
    // pending and does not keep the timer running.
    return audio != nullptr && audio->getWaveImages().hasStarted()
           && ! audio->getWaveImages().isComplete();
}

void ViewPort_TrakList::TLItem::resized()
{
    auto area = getLocalBounds();
    // Example: at 400 wide the name gets 100. The unit gets 56 only when there is a unit label.
    // The marks get their text width plus 12, up to half of what is left.
    name.setBounds (area.removeFromLeft (juce::jmin (140, getWidth() / 4)));
    unit.setBounds (area.removeFromLeft (unit.getName().isEmpty() ? 0 : 56));
    // The marks take what their text needs, the wave image the rest.
    const auto marksWidth =
        marks.getName().isEmpty() ? 0 : marks.getFont().getStringWidth (marks.getName()) + 12;
    marks.setBounds (area.removeFromRight (juce::jmin (marksWidth, area.getWidth() / 2)));
    waveArea = area.reduced (4, 3);
}

void ViewPort_TrakList::TLItem::paint (juce::Graphics& g)
{
    if (waveArea.isEmpty())
        return;
    // Until loading has started the wave images, a faint frame stands in for them.
    if (audio == nullptr || ! audio->getWaveImages().hasStarted())
    {
        g.setColour (MyLookAndFeel::colourText.withAlpha (0.15f));
        g.drawRect (waveArea);
        return;
    }
    // The image buffer is made again only when the area changes size. Otherwise the same buffer is
    // redrawn on each repaint with this track's channel of the file.
    if (wave.getWidth() != waveArea.getWidth() || wave.getHeight() != waveArea.getHeight())
        wave = juce::Image (juce::Image::RGB, waveArea.getWidth(), waveArea.getHeight(), true);
    WaveImageDrawing::drawWaveImage (audio->getWaveImages(), wave, fileChannel);
    g.drawImageAt (wave, waveArea.getX(), waveArea.getY());
}

void ViewPort_TrakList::TLItem::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    // The item is disabled when the file is gone. The callback copies the file, so it does not
    // depend on this row still existing.
    menu.addItem (1, "Reveal file on disk", file.existsAsFile());
    const auto target = file;
    menu.showMenuAsync (juce::PopupMenu::Options(), [target] (int result) {
        if (result == 1)
            RevealFile::revealFileOnDisk (target);
    });
}

//==============================================================================
namespace
{
/** "3 [M]" for the third channel of the master unit, "1 [S2]" for the first of the second slave.
 */
juce::String unitLabelOf (const SongProject& song, const SongProjectTrack& track)
{
    // With one sync unit there is no unit column: the empty label gives it zero width.
    if (song.syncUnits <= 1)
        return {};
    const auto limit = juce::jmax (1, song.getTrackLimit());
    // Example: with a limit of 8, channel 10 gives unit 1 and channel 3, so the label is "3 [S1]".
    // jmax keeps a zero limit from dividing by zero.
    const auto unit = track.channel / limit;
    const auto channel = juce::String (track.channel % limit + 1);
    return unit == 0 ? channel + " [M]" : channel + " [S" + juce::String (unit) + "]";
}
} // namespace

ViewPort_TrakList::ViewPort_TrakList (SongProjectLibraryNode::Ptr songNode) : node (songNode)
{
    auto& song = *node->project;
    const juce::File audioLibrary (Settings::getAudioLibraryPath());
    // The mount table is read once for all tracks.
    const auto mounts = MountTable::readCurrent();
    for (auto* track : song.tracks)
    {
        // A track with no audio file is never marked outside.
        const auto outside =
            track->audioFile != juce::File() && ! track->audioFile.isAChildOf (audioLibrary);
        auto* row = rows.add (new TLItem (*track, unitLabelOf (song, *track), outside));
        addAndMakeVisible (row);
        // A single track on a remote mount is enough to turn on the title's warning.
        if (track->audioFile != juce::File()
            && isOnRemoteMount (track->audioFile.getFullPathName(), mounts))
            networkWarning = true;
    }

    title.setFont (juce::Font (15.0f, juce::Font::bold));
    title.setRichText (networkWarning
                           ? "Tracks: {#F2}{#CR}(Warning: contains Audio files from network drive)"
                           : "Tracks:");
    // The title is named by its plain text, for getTexts.
    title.setName (withoutMarkup (title.getText()));
    addAndMakeVisible (title);
}

ViewPort_TrakList::~ViewPort_TrakList()
{
    // The job sees the flag between files, and its finished() then delivers nothing.
    cancelled->store (true);
    stopTimer();
}

void ViewPort_TrakList::startLoading()
{
    // With no pool or no tracks, no job is made and the rows keep their stat-based state.
    if (GlobalProgressThread::getInstance() == nullptr || rows.isEmpty())
        return;
    juce::Array<juce::File> files;
    for (auto* row : rows)
        files.add (row->getFile());
    GlobalProgressThread::addJob (new LoadJob (*this, files));
}

void ViewPort_TrakList::filesLoaded (const juce::Array<AudioFile::Ptr>& files)
{
    // Results are matched to rows by index; any extra results or rows are left as they are.
    for (int i = 0; i < rows.size() && i < files.size(); ++i)
        rows[i]->setAudioFile (files[i]);
    // The wave images started in the job are still being computed, so repainting begins here.
    startTimer (200);
}

void ViewPort_TrakList::timerCallback()
{
    // The wave images are computed on the background thread: show them as they grow.
    auto pending = false;
    for (auto* row : rows)
    {
        pending = pending || row->isWaveImagePending();
        row->repaint();
    }
    // The timer stops once no row is pending, including when no image was ever started.
    if (! pending)
        stopTimer();
}

int ViewPort_TrakList::getPreferredHeight (int) const
{
    // The height is the title row, a 2-pixel gap, one trackRowHeight per track, and 4 below.
    return rowHeight + 2 + rows.size() * trackRowHeight + 4;
}

void ViewPort_TrakList::resized()
{
    title.setBounds (0, 0, getWidth(), rowHeight);
    int y = rowHeight + 2;
    for (auto* row : rows)
    {
        row->setBounds (12, y, getWidth() - 12, trackRowHeight);
        y += trackRowHeight;
    }
}
