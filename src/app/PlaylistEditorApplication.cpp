#include "PlaylistEditorApplication.h"
#include "DesktopScale.h"
#include "MainContentComponent.h"
#include "core/Settings.h"
#include "library/LibraryPaths.h"
#include "panels/library/HomePanel.h"
#include "ui/PopupDialog2Btn.h"

void PlaylistEditorApplication::initialise (const juce::String&)
{
    // Before anything worth saving exists; JUCE's own SIGINT handler is replaced here.
    quitSignalWatcher = std::make_unique<QuitSignalWatcher>();

    auto options = Settings::getStorageOptions();
    auto aside = Settings::setAsideUnreadableFile (options.getDefaultFile());
    if (aside != juce::File())
        juce::Logger::writeToLog ("The settings file could not be read and was kept as "
                                  + aside.getFullPathName());

    properties = std::make_unique<juce::ApplicationProperties>();
    properties->setStorageParameters (options);
    Settings::attachPropertiesHolder (properties.get());
    UserPrompts::install (&prompts);

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Faces resolved before the theme was installed must not outlive it.
    juce::Typeface::clearTypefaceCache();
    DesktopScale::apply();
    mainWindow = std::make_unique<MainWindow>();

    // A project given on the command line is selected in the Home panel's tree once the library
    // scan has put it there (a file outside the library is never found, so never shown).
    auto project = findProjectFileArgument (getCommandLineParameterArray(),
                                            juce::File::getCurrentWorkingDirectory());
    if (auto* content = MainContentComponent::getInstance(); content != nullptr && project.exists())
        if (auto* home =
                dynamic_cast<HomePanel*> (&content->getPanel (MainContentComponent::homePanel)))
            home->getExplorer().setPendingSelection (project, 0);

    auto treeFile =
        juce::SystemStats::getEnvironmentVariable (ComponentTreeWriter::environmentVariable, {});
    if (treeFile.isNotEmpty())
        componentTreeWriter = std::make_unique<ComponentTreeWriter> (
            juce::File::getCurrentWorkingDirectory().getChildFile (treeFile));
}

juce::File PlaylistEditorApplication::findProjectFileArgument (const juce::StringArray& args,
                                                               const juce::File& workingFolder)
{
    for (auto& arg : args)
    {
        if (arg.isEmpty() || arg.startsWithChar ('-'))
            continue;
        // Desktop launchers may hand over a file:// address instead of a path.
        auto path =
            arg.startsWith ("file://") ? juce::URL::removeEscapeChars (arg.substring (7)) : arg;
        auto file = workingFolder.getChildFile (path);
        if (file.hasFileExtension (LibraryPaths::songProjectExtension)
            || file.hasFileExtension (LibraryPaths::playlistProjectExtension))
            return file;
    }
    return {};
}

void PlaylistEditorApplication::shutdown()
{
    componentTreeWriter = nullptr;
    mainWindow = nullptr;
    Settings::attachPropertiesHolder (nullptr);
    properties = nullptr;
    audioDevice = nullptr;
    UserPrompts::install (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The toolkit's glyph cache would otherwise hold the embedded faces past the end.
    juce::Typeface::clearTypefaceCache();
    quitSignalWatcher = nullptr;
}

AudioDeviceHolder& PlaylistEditorApplication::getAudioDeviceHolder()
{
    auto* app = dynamic_cast<PlaylistEditorApplication*> (getInstance());
    jassert (app != nullptr);
    if (app->audioDevice == nullptr)
        app->audioDevice = std::make_unique<AudioDeviceHolder>();
    return *app->audioDevice;
}

juce::AudioDeviceManager& PlaylistEditorApplication::getAudioDeviceManager()
{
    return getAudioDeviceHolder().getAudioDeviceManager();
}

bool PlaylistEditorApplication::openAudioDevice (bool interactive)
{
    getAudioDeviceManager();
    auto* app = dynamic_cast<PlaylistEditorApplication*> (getInstance());
    return openAudioDevice (*app->audioDevice,
                            interactive,
                            [] (const juce::String& title, const juce::String& message) {
                                return PopupDialog2Btn::showMessage2 (
                                    title, message, "Retry", "Go to Settings panel");
                            });
}

bool PlaylistEditorApplication::openAudioDevice (
    AudioDeviceHolder& holder,
    bool interactive,
    const std::function<int (const juce::String&, const juce::String&)>& ask)
{
    for (;;)
    {
        juce::String title, message;
        if (holder.tryOpen (title, message))
            return true;
        if (! interactive)
            return false;
        // While quitting no popup can be answered; asking again would spin for ever.
        if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            return false;
        if (ask (title, message) == 1)
        {
            MainContentComponent::goToSettingsPanel();
            return false;
        }
    }
}
