#pragma once

#include "ComponentTreeWriter.h"
#include "MainWindow.h"
#include "QuitSignalWatcher.h"
#include "audio/AudioDeviceHolder.h"
#include "platform/SingleInstance.h"
#include "ui/MyLookAndFeel.h"
#include "ui/PopupPrompts.h"
#include <juce_gui_extra/juce_gui_extra.h>

/** The application object: owns the settings holder, the look and feel, the main window, the
    audio device manager, the watcher that turns SIGTERM and SIGINT into a quit, the
    single-instance socket (a later launch hands its project file over to it and ends) and, when
    PLEXA2_UI_TREE names a file, the writer of the component tree. Message thread only. */
class PlaylistEditorApplication final : public juce::JUCEApplication
{
public:
    PlaylistEditorApplication() = default;

    const juce::String getApplicationName() override { return PLEXA2_PRODUCT_NAME; }
    const juce::String getApplicationVersion() override { return PLEXA2_VERSION_TEXT; }
    // One instance is kept by SingleInstance: JUCE's own way does nothing on Linux.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    /** The application's audio device holder, created on first call; the device manager in it
        is made only when it is first asked for. */
    static AudioDeviceHolder& getAudioDeviceHolder();
    /** The application's device manager, created on first call. */
    static juce::AudioDeviceManager& getAudioDeviceManager();

    /** Opens the output device. Interactive: on failure asks "Retry" or "Go to Settings panel"
        until the device opens or the user goes to the settings. */
    static bool openAudioDevice (bool interactive);

    /** The device-opening loop with its question given, for callers that ask differently. The
        question returns 1 for "Go to Settings panel" and anything else to retry. */
    static bool
    openAudioDevice (AudioDeviceHolder& holder,
                     bool interactive,
                     const std::function<int (const juce::String&, const juce::String&)>& ask);

    /** The project file named on the command line (a double click on a .songprj or a
        .playlistprj in the file manager starts the program with it), made absolute against the
        working folder; an empty File when there is none. */
    static juce::File findProjectFileArgument (const juce::StringArray& args,
                                               const juce::File& workingFolder);

private:
    /** Selects the project in the Home panel's tree once the library scan has listed it. */
    void selectProject (const juce::File& project);
    /** What a later launch handed over: the window comes to the front and a project file it
        names is selected. */
    void handOverFrom (const juce::String& message);

    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::ApplicationProperties> properties;
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<AudioDeviceHolder> audioDevice;
    PopupPrompts prompts;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<ComponentTreeWriter> componentTreeWriter;
};
