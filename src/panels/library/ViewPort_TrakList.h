#pragma once

#include "ViewPortRows.h"
#include "library/SongProjectLibraryNode.h"
#include <atomic>

/** The tracks of a song in the project inspector: one row per track with its name, its unit
    label when the song spans several synchronised units, its marks ("Outside Audio Lib",
    "Missing Wav file") and the wave image of its file; a right click offers "Reveal file on disk".

    What the rows show first comes from the song and one stat() per file: no wav file is opened
    here. The files are opened by a job on the job pool (startLoading), whose result comes back on
    the message thread; a file that changed since the library last checked it is only called
    valid or missing then, and the wave images are drawn from what it loaded.
    Threads: message thread only. */
class ViewPort_TrakList final : public ViewPortContainerItem, private juce::Timer
{
public:
    /** One track. */
    class TLItem final : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        enum class FileState
        {
            unchecked,
            valid,
            missing
        };

        TLItem (const SongProjectTrack& track, const juce::String& unitLabel, bool outsideLibrary);

        const juce::File& getFile() const noexcept { return file; }
        FileState getFileState() const noexcept { return state; }
        juce::String getUnitLabel() const { return unit.getName(); }
        juce::String getMarks() const { return marks.getName(); }
        /** The file as the job loaded it (null when it could not be read). */
        void setAudioFile (AudioFile::Ptr loaded);
        /** True while the wave images of the file are still being computed. */
        bool isWaveImagePending() const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        void updateMarks();

        const juce::File file;
        const int fileChannel;
        const bool outsideAudioLibrary;
        FileState state = FileState::unchecked;
        MyLabel name, unit, marks;
        AudioFile::Ptr audio;
        juce::Image wave;
        juce::Rectangle<int> waveArea;
    };

    /** The song stays alive with its node while the view shows it. */
    explicit ViewPort_TrakList (SongProjectLibraryNode::Ptr songNode);
    ~ViewPort_TrakList() override;

    /** Opens the track files on the job pool; does nothing without one. */
    void startLoading();

    int getNumRows() const noexcept { return rows.size(); }
    TLItem* getRow (int index) const noexcept { return rows[index]; }

    int getPreferredHeight (int width) const override;
    void resized() override;

    static constexpr int trackRowHeight = 24;

private:
    class LoadJob;
    void filesLoaded (const juce::Array<AudioFile::Ptr>& files);
    void timerCallback() override;

    SongProjectLibraryNode::Ptr node;
    MyLabel title;
    bool networkWarning = false;
    juce::OwnedArray<TLItem> rows;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewPort_TrakList)
};
