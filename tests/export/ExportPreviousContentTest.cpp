#include "ExportFixture.h"
#include "export/ExportPaths.h"
#include "export/ExportPlanning.h"
#include "export/Exportjob_Playlist.h"
#include "export/Exportjob_Song.h"
#include "target/AllTargetCollection.h"

namespace
{
constexpr int frames = 4800;

enum class ItemKind
{
    multitrack,
    stereo,
    playlist
};

struct InTheWayCase
{
    const char* name;
    int model;
    ItemKind kind;
    /** Puts what is not the item's own at the item's place (the set file, wav file or .play
        file of the item is given) and returns the entry that must survive. */
    std::function<juce::File (const juce::File& place)> putInTheWay;
};
void PrintTo (const InTheWayCase& c, std::ostream* os) { *os << c.name; }

juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

const InTheWayCase inTheWayCases[] = {
    { "OrvexSongFolderHoldingTheUsersFile",
      DeviceModel::Orvex,
      ItemKind::multitrack,
      [] (const juce::File& setFile) {
          return writeText (setFile.getSiblingFile ("notes.txt"), "set list ideas");
      } },
    { "OrvexSongFolderHoldingAnotherSong",
      DeviceModel::Orvex,
      ItemKind::multitrack,
      [] (const juce::File& setFile) {
          // A song exported earlier from a library folder of the same name.
          auto other = setFile.getParentDirectory().getChildFile ("X");
          writeText (other.getChildFile ("X(0001).wav"), "another song's audio");
          return writeText (other.getChildFile ("X.set"), "<song_settings/>");
      } },
    { "QuenSongFolderHoldingAWavOfNoChannel",
      DeviceModel::QuenB,
      ItemKind::multitrack,
      [] (const juce::File& setFile) {
          return writeText (setFile.getSiblingFile ("Rehearsal take.wav"), "the user's take");
      } },
    { "StereoPlaceIsAFolder",
      DeviceModel::Orvex,
      ItemKind::stereo,
      [] (const juce::File& wavFile) {
          return writeText (wavFile.getChildFile ("inside.txt"), "kept");
      } },
    { "PlaylistPlaceIsAFolder",
      DeviceModel::Orvex,
      ItemKind::playlist,
      [] (const juce::File& playFile) {
          return writeText (playFile.getChildFile ("inside.txt"), "kept");
      } },
};
} // namespace

/** Items exported to a place on the target that holds something else than the item's own earlier
    content: the user's files, or another song. */
class ExportPreviousContentTest : public ExportFixture
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        a = writeWav (audio.getChildFile ("a.wav"), 1, frames, 48000.0, 24, 1);
        b = writeWav (audio.getChildFile ("b.wav"), 1, frames, 48000.0, 24, 2);
        mix = writeWav (audio.getChildFile ("mix.wav"), 2, frames, 48000.0, 24, 3);
    }

    std::unique_ptr<SongProject> makeGig (int model, const juce::String& name = "Gig")
    {
        auto song = makeSong (model, name, (double) frames / 48000.0);
        addTrack (*song, 0, "A", a);
        addTrack (*song, 1, "B", b);
        return song;
    }

    std::unique_ptr<SongProject> makeStereo()
    {
        auto song = std::make_unique<SongProject> (SampleRateCode::SR48000,
                                                   ResolutionCode::Bits24,
                                                   ProjectType::StereoSong,
                                                   DeviceModel::StereoSongs);
        song->songName = "Mix";
        song->durationSeconds = (double) frames / 48000.0;
        addTrack (*song, 0, "Mix", mix);
        return song;
    }

    void scan()
    {
        collection.setRoot (root.getFullPathName());
        collection.scanNow();
    }

    /** Every file below the target root with its content, to see that nothing changed. */
    juce::StringPairArray snapshot() const
    {
        juce::StringPairArray files;
        for (const auto& e :
             juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock data;
            if (e.isDirectory() || e.getFile().loadFileAsData (data))
                files.set (e.getFile().getFullPathName(),
                           e.isDirectory() ? "folder" : data.toBase64Encoding());
        }
        return files;
    }

    AllTargetCollection collection;
    juce::File a, b, mix;
};

class ExportPreviousContentCases : public ExportPreviousContentTest,
                                   public ::testing::WithParamInterface<InTheWayCase>
{};

// Regression: a song whose folder on the target held other content was planned as "New
// Export", and its export deleted the whole folder before writing.
TEST_P (ExportPreviousContentCases, PlanFlagsTheItemAndTheExportLeavesThePlaceAlone)
{
    const auto& c = GetParam();
    auto song = c.kind == ItemKind::stereo ? makeStereo() : makeGig (c.model);
    PlaylistProject list (ProjectType::Playlist, folder.getChildFile ("Lists"));
    list.playlistName = "Friday";
    list.entries.add (new PlaylistEntry (*song, 1, 0));
    list.projectFile = juce::File();

    const auto place = c.kind == ItemKind::playlist
                           ? ExportPaths::getPlaylistTargetFile (root, c.model, list)
                           : ExportPaths::getSongTargetFile (root, c.model, *song);
    const auto survivor = c.putInTheWay (place);
    ASSERT_TRUE (survivor.existsAsFile());
    const auto before = snapshot();
    scan();

    for (int mode : { ExportPlanning::quickExport, ExportPlanning::forceOverwrite })
    {
        SCOPED_TRACE (mode);
        ExportPlanning planning (collection, root, c.model, mode, 0);
        if (c.kind == ItemKind::playlist)
            planning.addPlaylist (list);
        else
            planning.addSong (*song);
        planning.plan();
        const auto& item = *planning.getItems()[0];
        EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "Error");
        // The note names what is in the way: an entry of the song's folder, or the entry at
        // the stereo song's or playlist's place.
        const auto name = survivor.getRelativePathFrom (place.getParentDirectory())
                              .upToFirstOccurrenceOf ("/", false, false);
        EXPECT_TRUE (item.note.contains ("\"" + name + "\"")) << item.note;

        auto task = planning.createExportTask (this);
        runTask (*task);
        EXPECT_EQ (title, "Export operation finished.");
        EXPECT_EQ (snapshot(), before);
    }

    // A job built from a plan made before the content arrived never deletes it either.
    ExportTask task (this);
    if (c.kind == ItemKind::playlist)
        task.addJob (new Exportjob_Playlist (c.model, root, list, place, { {} }));
    else
    {
        auto* job = new Exportjob_Song (c.model, *song, place, false, 0);
        job->setTargetRoot (root);
        task.addJob (job);
    }
    runTask (task);
    EXPECT_EQ (title, "Export operation finished.");
    EXPECT_EQ (snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          ExportPreviousContentCases,
                          ::testing::ValuesIn (inTheWayCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST_F (ExportPreviousContentTest, TheSongsOwnEarlierFilesGoAndOnlyThey)
{
    for (int model : { DeviceModel::QuenB, DeviceModel::Orvex })
    {
        SCOPED_TRACE (deviceModelToKey (model));
        // An earlier, longer export in three segments, with other track names and a MIDI file.
        auto earlier = makeGig (model);
        earlier->tracks[0]->trackName = "Old";
        addTrack (*earlier, 4, "Extra", a);
        auto midi = writeText (audio.getChildFile ("click.mid"), "MThd");
        earlier->midiFile = midi;
        {
            ExportTask task (this);
            auto* job = new Exportjob_Song (
                model, *earlier, ExportPaths::getSongTargetFile (root, model, *earlier), false, 0);
            job->setSegmentByteLimit (10000);
            task.addJob (job);
            runTask (task);
            ASSERT_EQ (title, "Export operation successfully finished.")
                << report.joinIntoString ("\n");
        }
        auto song = makeGig (model);
        const auto setFile = ExportPaths::getSongTargetFile (root, model, *song);
        const auto songFolder = setFile.getParentDirectory();
        ASSERT_GT (songFolder.getNumberOfChildFiles (juce::File::findFiles), 3);
        // A song of a library folder of the same name lies next to the song folder, not in it.
        const auto neighbour = writeText (songFolder.getSiblingFile ("Gig2/Gig2.set"), "x");
        scan();

        ExportPlanning planning (collection, root, model, ExportPlanning::forceOverwrite, 0);
        planning.addSong (*song);
        planning.plan();
        EXPECT_EQ (ExportPlanning::getStatusLabel (planning.getItems()[0]->status), "Overwrite")
            << planning.getItems()[0]->note;
        runTask (*planning.createExportTask (this));
        ASSERT_EQ (title, "Export operation successfully finished.")
            << report.joinIntoString ("\n");

        juce::StringArray names;
        for (auto& f : songFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        if (model == DeviceModel::QuenB)
            EXPECT_EQ (names, juce::StringArray ({ "A_01.wav", "B_02.wav", "song.set" }));
        else
            EXPECT_EQ (names, juce::StringArray ({ "Gig(0001).wav", "Gig.set" }));
        EXPECT_TRUE (neighbour.existsAsFile());
        root.deleteRecursively();
        root.createDirectory();
    }
}

// Regression: device names followed the library's order only, so a song new to the disk could take
// the name of a song already there: planned as Quick Export over the other song (which then
// played the newcomer's set file over its own audio), or as Overwrite, which deleted it. The
// song on the disk keeps its name; the newcomer gets the counter suffix.
TEST_F (ExportPreviousContentTest, AnotherSongAtTheItemsPlaceIsNeverWrittenOver)
{
    // "intro?" was exported first; "intro_" comes later and asks for the same device name.
    auto first = makeGig (DeviceModel::Orvex, "intro?");
    first->timestamp = juce::Time (2024, 0, 1, 10, 0);
    const auto firstPlace = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *first);
    ASSERT_EQ (firstPlace.getRelativePathFrom (root), "MultiTrack/intro_/intro_.set");
    {
        ExportTask task (this);
        task.addJob (new Exportjob_Song (DeviceModel::Orvex, *first, firstPlace, false, 0));
        runTask (task);
        ASSERT_EQ (title, "Export operation successfully finished.");
    }
    const auto before = snapshot();
    auto newcomer = makeGig (DeviceModel::Orvex, "intro_");
    newcomer->timestamp = juce::Time (2025, 5, 1, 10, 0);

    // A job given the other song's place refuses it and leaves the disk as it was.
    {
        ExportTask task (this);
        task.addJob (new Exportjob_Song (DeviceModel::Orvex, *newcomer, firstPlace, false, 0));
        runTask (task);
        EXPECT_EQ (title, "Export operation finished.");
        EXPECT_EQ (snapshot(), before);
    }

    const auto place = ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *newcomer);
    EXPECT_EQ (place.getRelativePathFrom (root), "MultiTrack/intro_(2)/intro_(2).set");
    scan();
    for (int mode : { ExportPlanning::quickExport, ExportPlanning::forceOverwrite })
    {
        SCOPED_TRACE (mode);
        ExportPlanning planning (collection, root, DeviceModel::Orvex, mode, 0);
        planning.addSong (*newcomer);
        planning.plan();
        const auto& item = *planning.getItems()[0];
        EXPECT_EQ (item.targetFile, place);
        EXPECT_EQ (ExportPlanning::getStatusLabel (item.status), "New Export") << item.note;
    }
    ExportPlanning planning (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    planning.addSong (*newcomer);
    planning.plan();
    runTask (*planning.createExportTask (this));
    ASSERT_EQ (title, "Export operation successfully finished.");

    // The first song's files are as they were; the newcomer's set file names the newcomer.
    auto after = snapshot();
    for (auto& key : before.getAllKeys())
        EXPECT_EQ (after[key], before[key]) << key;
    auto xml = juce::XmlDocument::parse (place);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElementAllSubText ("song_name", {}), "intro_");
    // Both are found again under the same names once the newcomer is on the disk.
    EXPECT_EQ (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *first), firstPlace);
    EXPECT_EQ (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *newcomer), place);

    // The same song, edited since (a newer time stamp), is still the song at its place.
    auto edited = makeGig (DeviceModel::Orvex, "intro?");
    edited->timestamp = juce::Time (2025, 0, 1, 10, 0);
    EXPECT_EQ (ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *edited), firstPlace);
    scan();
    ExportPlanning again (collection, root, DeviceModel::Orvex, ExportPlanning::quickExport, 0);
    again.addSong (*edited);
    again.plan();
    EXPECT_EQ (ExportPlanning::getStatusLabel (again.getItems()[0]->status), "Quick Export")
        << again.getItems()[0]->note;
}
