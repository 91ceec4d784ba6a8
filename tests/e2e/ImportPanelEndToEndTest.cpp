/*
 * Drives the program's Import panel end to end. The test copies a demo song into a fresh source
 * folder, rewrites its single segment with two cue markers, and seeds the session tree before
 * starting the program with preset settings. It then clicks through the panel with marker
 * splitting on and checks each imported part file, sample by sample, against the channels read
 * back from the rewritten segment. Helpers in the anonymous namespace search the flat UI tree and
 * read or write WAV files with JUCE alone. The fixture adds a click that retries while popups fade
 * in.
 */
#include "AppEndToEndTest.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Scans the flat tree in order and returns a copy of the first node with this name; an empty id
// matches any id.
std::optional<UiNode>
findNamed (const UiTree& tree, const juce::String& name, const juce::String& id)
{
    for (auto& node : tree)
        if (node.name == name && (id.isEmpty() || node.id == id))
            return node;
    return std::nullopt;
}

/** The tree's own component of a row (listed just before the row's component, which has the
    given ID): it takes the row's mouse events. */
std::optional<UiNode>
rowItemComponent (const UiTree& tree, const juce::String& rowId, const juce::String& name)
{
    // Starts at 1 so that tree[i - 1] always exists. It relies on the tree listing a row's item
    // component directly before the component carrying the row ID.
    for (size_t i = 1; i < tree.size(); ++i)
        if (tree[i].id == rowId && tree[i].name == name
            && tree[i - 1].className.contains ("ItemComponent"))
            return tree[i - 1];
    return std::nullopt;
}

/** Every channel of the song's segments, read in order and joined: the song as the device
    holds it, read here without the program's code. */
std::vector<std::vector<int>> readSegments (const juce::Array<juce::File>& segments)
{
    juce::WavAudioFormat wav;
    std::vector<std::vector<int>> channels;
    for (auto& file : segments)
    {
        // Passing true makes the reader own and delete the stream it was given.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        // One unreadable segment empties the whole result, so a caller's channel-count check fails
        // instead of comparing partial data.
        if (reader == nullptr)
            return {};
        const auto n = (int) reader->numChannels;
        const auto frames = (int) reader->lengthInSamples;
        // Takes the channel count from each segment; resizing keeps samples already appended from
        // earlier segments.
        channels.resize ((size_t) n);
        std::vector<std::vector<int>> block ((size_t) n, std::vector<int> ((size_t) frames));
        std::vector<int*> pointers;
        for (auto& c : block)
            pointers.push_back (c.data());
        // Reads every frame as 32-bit ints; false means missing channels are not filled with
        // copies of others.
        reader->read (pointers.data(), n, 0, frames, false);
        // Appends this segment's frames, so the segments are joined in the order of the array.
        for (size_t c = 0; c < (size_t) n; ++c)
            channels[c].insert (channels[c].end(), block[c].begin(), block[c].end());
    }
    return channels;
}

/** Writes the channels again as the segment, with cue markers: a recording with two markers. */
bool rewriteWithMarkers (const juce::File& file,
                         const std::vector<std::vector<int>>& channels,
                         const juce::Array<int>& markers)
{
    // Builds JUCE's WAV cue metadata: identifiers count from 1 and offsets are frames. For markers
    // { 48000, 240000 } this gives NumCuePoints=2, Cue0Offset=48000 and Cue1Offset=240000.
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", juce::String (markers.size()));
    for (int i = 0; i < markers.size(); ++i)
    {
        metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("Cue" + juce::String (i) + "Offset", juce::String (markers[i]));
    }
    // JUCE's FileOutputStream appends to an existing file, so the old segment must go first or the
    // new WAV would follow its bytes.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // Writes 48 kHz, 24-bit, with one channel per vector; the writer takes ownership of the output
    // stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file),
                             48000.0,
                             (unsigned int) channels.size(),
                             24,
                             metadata,
                             0));
    if (writer == nullptr)
        return false;
    std::vector<const int*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    // JUCE's write expects a null-terminated array of channel pointers.
    pointers.push_back (nullptr);
    // The frame count comes from channel 0, so channels must be non-empty and all the same length.
    return writer->write (pointers.data(), (int) channels[0].size());
}

::testing::AssertionResult holdsSamples (const juce::File& file,
                                         const std::vector<int>& channel,
                                         juce::int64 first,
                                         juce::int64 end)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return ::testing::AssertionFailure() << "unreadable " << file.getFullPathName();
    // A part must be mono and exactly end - first frames long.
    if (reader->numChannels != 1 || reader->lengthInSamples != end - first)
        return ::testing::AssertionFailure()
               << file.getFileName() << ": " << reader->numChannels << " channels, "
               << reader->lengthInSamples << " frames instead of " << (end - first);
    std::vector<int> samples ((size_t) (end - first));
    int* dest[] = { samples.data() };
    reader->read (dest, 1, 0, (int) samples.size(), false);
    // File frame i is compared with frame first + i of the source channel. For part 2, with first
    // 48000 and end 240000, file frame 0 is checked against channel frame 48000 across 192000
    // frames.
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != channel[(size_t) first + i])
            return ::testing::AssertionFailure() << file.getFileName() << " differs at frame " << i;
    return ::testing::AssertionSuccess();
}
} // namespace

/** The Import panel of the real program, importing from a copy of the demo disk's Orvex song. */
class ImportPanelEndToEnd : public AppEndToEndTest
{
protected:
    // Re-reads the tree on each try and skips disabled nodes. Twenty tries 100 ms apart give the
    // button about 2 s before it returns false.
    bool clickWhenSettled (const juce::String& name, const juce::String& id = {})
    {
        // Popups fade in: the pointer is seen over a button only once it has settled.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (auto node = findNamed (harness->readTree(), name, id))
                if (! node->hasState ("disabled") && harness->click (*node))
                    return true;
            juce::Thread::sleep (100);
        }
        return false;
    }
};

TEST_F (ImportPanelEndToEnd, ImportsTheOrvexSongSplitAtMarkersIntoANewSession)
{
    // The source: the demo disk's Opener in a folder "Gig" of a disk of its own, so that its
    // project is new to the library.
    const auto demo = harness->getDemoFolder();
    const auto source = harness->getHome().getChildFile ("Source");
    const auto songFolder = source.getChildFile ("MultiTrack/Gig/Opener");
    ASSERT_TRUE (demo.getChildFile ("Disk/MultiTrack/Live/Opener").copyDirectoryTo (songFolder));
    ASSERT_TRUE (source.getChildFile ("Music").createDirectory().wasOk());
    ASSERT_TRUE (demo.getChildFile ("Disk/Music/Outro.wav")
                     .copyFileTo (source.getChildFile ("Music/Outro.wav")));
    // Segment files match the pattern Opener(*).wav. Sorting keeps the join order stable, though
    // the test then requires exactly one.
    auto segments = songFolder.findChildFiles (juce::File::findFiles, false, "Opener(*).wav");
    segments.sort();
    ASSERT_FALSE (segments.isEmpty());
    ASSERT_EQ (segments.size(), 1);
    // The device marks the recording at 1 s and 5 s (48 kHz): cue points in its segment.
    auto channels = readSegments (segments);
    // Four channels, matching the four track names checked at the end.
    ASSERT_EQ (channels.size(), 4u);
    ASSERT_TRUE (rewriteWithMarkers (segments[0], channels, { 48000, 240000 }));
    // Reads again after the 24-bit rewrite, so expectations use the samples now on disk rather
    // than those held before.
    channels = readSegments (segments);
    ASSERT_EQ (channels.size(), 4u);
    const auto frames = (juce::int64) channels[0].size();
    // The parts are [0, 48000), [48000, 240000) and [240000, frames); the next check keeps the
    // third part non-empty.
    const juce::int64 partEnds[] = { 48000, 240000, frames };
    ASSERT_GT (frames, 240000);

    // An earlier session of this week, which the session tree lists and the run keeps.
    const auto sessions = demo.getChildFile ("ProjectLib/sessions.xml");
    // Replaces sessions.xml with a single item named Soundcheck, dated three days back, which must
    // still be listed after the import.
    ASSERT_TRUE (sessions.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ns0:sessiontree xmlns:ns0=\"x\">"
        "<ns0:version>1</ns0:version><ns0:items><ns0:item date=\""
        + (juce::Time::getCurrentTime() - juce::RelativeTime::days (3)).toISO8601 (true)
        + "\" name=\"Soundcheck\"/></ns0:items></ns0:sessiontree>"));

    // Splitting starts off so that the test has to switch it on through the panel, and the source
    // folder is preselected.
    juce::StringPairArray values;
    values.set ("TargetDeviceEnablement3", "1");
    values.set ("ImportPanelSelectedSource", source.getFullPathName());
    values.set ("ImportSplitAtMarkers", "0");
    ASSERT_TRUE (addSettings (harness->getSettingsFile(), values));
    ASSERT_TRUE (harness->start()) << harness->describe();

    auto importHead = harness->waitForComponent ("headButton:Import");
    ASSERT_TRUE (importHead.has_value()) << harness->describe();
    ASSERT_TRUE (harness->click (*importHead));
    // Waits up to 15 s for the Opener row's item component to appear in the list.
    auto listed = harness->waitForTree (
        [] (const UiTree& tree) {
            return rowItemComponent (tree, "targetRow", "Opener").has_value();
        },
        15000);
    ASSERT_TRUE (listed.has_value()) << harness->describe();

    // The offered session is the day's date, new to this library.
    const auto session = juce::Time::getCurrentTime().formatted ("%Y%m%d");
    // Clicks the item component, which takes the row's mouse events, rather than the row's own
    // component.
    auto row = rowItemComponent (*listed, "targetRow", "Opener");
    ASSERT_TRUE (harness->click (*row));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         auto b = findById (tree, "importButton");
                         return b != nullptr && ! b->hasState ("disabled");
                     })
                     .has_value())
        << harness->describe();

    // The session field's arrow opens the tree of sessions, with the offered name under "Today";
    // Escape closes it.
    ASSERT_TRUE (clickWhenSettled ("sessionArrow"));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         return findNamed (tree, "SessionSelectorPopup", {}).has_value();
                     })
                     .has_value())
        << harness->describe();
    // Pictures are taken only when the environment variable is set; the 300 ms pause lets the
    // popup finish appearing.
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("PLEXA2_E2E_SCREENSHOTS", {});
        dir.isNotEmpty())
    {
        juce::Thread::sleep (300);
        harness->screenshot ("import-panel", harness->findMainWindow()->getWindow());
    }
    ASSERT_TRUE (harness->pressKey ("Escape"));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         return ! findNamed (tree, "SessionSelectorPopup", {}).has_value();
                     })
                     .has_value())
        << harness->describe();

    // Switches splitting on and waits until the toggle reports the on state before importing.
    ASSERT_TRUE (clickWhenSettled ("splitAtMarkers"));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         auto t = findNamed (tree, "splitAtMarkers", {});
                         return t.has_value() && t->hasState ("on");
                     })
                     .has_value());
    ASSERT_TRUE (clickWhenSettled ("Import", "importButton"));

    // The run ends with its session recorded and the report in the popup (titled after it),
    // whose button now closes it.
    auto ended = harness->waitForTree (
        [&] (const UiTree& tree) {
            auto popup = findById (tree, "taskProgressPopup");
            return popup != nullptr && popup->name == "Import operation successfully finished."
                   && sessions.loadFileAsString().contains ("name=\"" + session + "\"");
        },
        60000);
    ASSERT_TRUE (ended.has_value()) << harness->describe();
    EXPECT_TRUE (sessions.loadFileAsString().contains ("name=\"Soundcheck\""));
    // The popup's Cancel button closes it once the run has ended.
    ASSERT_TRUE (clickWhenSettled ("Cancel"));
    ASSERT_TRUE (harness
                     ->waitForTree ([] (const UiTree& tree) {
                         return findById (tree, "taskProgressPopup") == nullptr;
                     })
                     .has_value())
        << harness->describe();

    // Imported audio lands under AudioLib, then the session, then Gig/Opener, with one PartN
    // folder per part.
    const auto audio =
        demo.getChildFile ("AudioLib").getChildFile (session).getChildFile ("Gig/Opener");
    // Track names follow channel order, so channel c is compared with the file named tracks[c].
    const char* tracks[] = { "Kick", "Snare", "Bass", "Keys" };
    juce::int64 first = 0;
    for (int part = 1; part <= 3; ++part)
    {
        const auto suffix = "-Part" + juce::String (part);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_TRUE (holdsSamples (audio.getChildFile ("Part" + juce::String (part))
                                           .getChildFile (tracks[c] + suffix + ".wav"),
                                       channels[c],
                                       first,
                                       partEnds[part - 1]));
        EXPECT_TRUE (
            demo.getChildFile ("ProjectLib/Orvex/Multitrack Songs/Gig/Opener" + suffix + ".songprj")
                .existsAsFile());
        // The next part starts where this one ended, so the three parts cover the recording
        // without gaps.
        first = partEnds[part - 1];
    }

    // The Home panel lists the new projects.
    auto home = harness->waitForComponent ("headButton:Home");
    ASSERT_TRUE (home.has_value());
    ASSERT_TRUE (harness->click (*home));
    auto shown = harness->waitForTree (
        [] (const UiTree& tree) {
            // Home must list the folder Gig and all three part projects as explorer rows.
            for (auto name : { "Gig", "Opener-Part1", "Opener-Part2", "Opener-Part3" })
                if (! findNamed (tree, name, "explorerRow").has_value())
                    return false;
            return true;
        },
        15000);
    EXPECT_TRUE (shown.has_value()) << harness->describe();
}
