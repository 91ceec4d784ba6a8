// Builds and paints, headless (into an image), the project explorer of a generated library
// (default 2,000 songs x 24 tracks, the library scan benchmark's generator, spread over 20
// folders) with every folder open. Prints the time to build the tree from the library views, to
// paint one full screen of rows, and to rebuild after one song is added, and how many wav files
// the rebuild and the paint opened (none expected).
// Targets: build < 200 ms, one screen < 16 ms, rebuild after one change < 50 ms.
//
// usage: bench_explorer [songs] [tracks] [work folder]

#include "BenchLibrary.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include "diagnostics/PerfTracker.h"
#include "library/AllProjectCollection.h"
#include "library/LibraryPaths.h"
#include "panels/library/ProjectExplorer.h"
#include <iostream>

namespace
{
juce::int64 countOf (const juce::String& label)
{
    for (auto line : juce::StringArray::fromLines (PerfTracker::getInstance()->createReport()))
        if (line.startsWith (label + ": #"))
            return line.fromFirstOccurrenceOf ("#", false, false).getLargeIntValue();
    return 0;
}

void writeSong (const juce::File& section, const juce::File& audioLib, int s, int tracks)
{
    BenchLibrary::writeTinySong (section, audioLib, s, tracks, 6);
}

double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI init;
    auto songs = argc > 1 ? juce::String (argv[1]).getIntValue() : 2000;
    auto tracks = argc > 2 ? juce::String (argv[2]).getIntValue() : 24;
    auto work = argc > 3 ? juce::File (argv[3])
                         : juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("plexa2-bench-explorer");
    work.deleteRecursively();
    auto projectLib = work.getChildFile ("ProjectLib");
    auto audioLib = work.getChildFile ("AudioLib");

    juce::TemporaryFile settingsFile (".settings");
    auto options = Settings::getStorageOptions();
    options.folderName = settingsFile.getFile().getParentDirectory().getFullPathName();
    options.applicationName = settingsFile.getFile().getFileNameWithoutExtension();
    juce::ApplicationProperties properties;
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
    Settings::setProjectLibraryPath (projectLib.getFullPathName());
    Settings::setAudioLibraryPath (audioLib.getFullPathName());
    Settings::setDeviceEnabled (true, DeviceModel::Orvex);

    std::cout << "generating " << songs << " songs x " << tracks << " tracks in "
              << work.getFullPathName() << std::endl;
    auto section = projectLib.getChildFile ("Orvex/Multitrack Songs");
    section.createDirectory();
    for (int s = 0; s < songs; ++s)
        writeSong (section, audioLib, s, tracks);

    int result = 0;
    {
        AllProjectCollection collection;
        collection.scanNow();
        const auto opensBefore = countOf ("AudioFile::Load");

        auto start = juce::Time::getMillisecondCounterHiRes();
        ProjectExplorer explorer (collection);
        explorer.setBounds (0, 0, 600, 1000);
        const auto buildMs = msSince (start);

        start = juce::Time::getMillisecondCounterHiRes();
        auto image = explorer.createComponentSnapshot (explorer.getLocalBounds());
        const auto paintMs = msSince (start);

        writeSong (section, audioLib, songs, tracks);
        collection.getSongLibrary().scanNow(); // not timed: the library's own scan
        auto* sectionRow = explorer.findItem (section);
        auto* view = dynamic_cast<SongProjectSubSet*> (sectionRow);
        start = juce::Time::getMillisecondCounterHiRes();
        {
            const juce::ScopedLock sl (collection.getLock());
            view->refresh (collection.getSongLibrary().getRoot());
        }
        const auto rebuildMs = msSince (start);
        image = explorer.createComponentSnapshot (explorer.getLocalBounds());
        const auto opens = countOf ("AudioFile::Load") - opensBefore;

        std::cout << "build the tree: " << buildMs << " ms (target < 200)\n"
                  << "paint one screen: " << paintMs << " ms (target < 16)\n"
                  << "rebuild after one song added: " << rebuildMs << " ms (target < 50)\n"
                  << "wav files opened by building, painting and rebuilding: " << opens
                  << std::endl;
        result = opens == 0 ? 0 : 1;
        collection.shutdown();
    }
    Settings::attachPropertiesHolder (nullptr);
    work.deleteRecursively();
    return result;
}
