#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class AllProjectCollection;
class AudioDeviceHolder;
class GlobalProgressThread;
class PnPDetector;
class PopupManager;

/** What the panels and editors share, built once by the main window's content and handed to each
    of them by reference: a panel's constructor takes this and nothing else, so its header shows
    everything it uses, and a test builds a panel by filling in what the test has.

    A member that is null is not there: a test without a window has no popup manager, a headless
    owner that runs a task itself has no job pool, a test that gives the drives itself has no
    detector. A panel that cannot do without one says so where it is built.

    Threads: message thread. */
struct AppContext
{
    /** The Project Library's songs and playlists. */
    AllProjectCollection* projects = nullptr;
    /** The drives plugged in and out. */
    PnPDetector* drives = nullptr;
    /** The in-window popups. */
    PopupManager* popups = nullptr;
    /** The background job pool. */
    GlobalProgressThread* jobs = nullptr;
    /** The shared "BackgroundThread" (wave images, read-ahead of the players). */
    juce::TimeSliceThread* backgroundThread = nullptr;
    /** The audio output device, opened only when something is played. */
    AudioDeviceHolder* audioDevices = nullptr;

    /** Opens the audio output with the saved settings; `interactive`: on failure the user is
        asked to retry or go to the Settings panel. True when it is open. */
    std::function<bool (bool interactive)> openAudioDevice;
    /** Makes the audio device selector of the Settings panel. */
    std::function<std::unique_ptr<juce::Component>()> createAudioSelector;
    /** Runs the library folder-structure check after a new Project Library was stored. */
    std::function<void()> checkLibraryStructure;
};
