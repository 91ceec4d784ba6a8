#include "PlaylistEditorApplication.h"
#include "DesktopScale.h"
#include "MainContentComponent.h"
#include "core/Settings.h"
#include "library/LibraryPaths.h"
#include "panels/library/HomePanel.h"
#include "ui/PopupDialog2Btn.h"

void PlaylistEditorApplication::initialise (const juce::String&)
{
    // Before anything else: a program already running takes the project given here and comes to
    // the front, and this one ends without touching the settings or opening a window.
    auto project = findProjectFileArgument (getCommandLineParameterArray(),
                                            juce::File::getCurrentWorkingDirectory());
    singleInstance = std::make_unique<SingleInstance> (
        SingleInstance::getDefaultFolder(),
        [this] (const juce::String& message) { handOverFrom (message); });
    const auto role = singleInstance->claim (project != juce::File() ? project.getFullPathName()
                                                                     : juce::String());
    if (role == SingleInstance::Role::handedOver)
    {
        singleInstance = nullptr;
        setApplicationReturnValue (0);
        quit();
        return;
    }
    if (role == SingleInstance::Role::alone)
        juce::Logger::writeToLog ("Running without the single-instance socket: "
                                  + singleInstance->getProblem());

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

    if (project.exists())
        selectProject (project);

    auto treeFile =
        juce::SystemStats::getEnvironmentVariable (ComponentTreeWriter::environmentVariable, {});
    if (treeFile.isNotEmpty())
        componentTreeWriter = std::make_unique<ComponentTreeWriter> (
            juce::File::getCurrentWorkingDirectory().getChildFile (treeFile));
}

void PlaylistEditorApplication::selectProject (const juce::File& project)
{
    // Selected in the Home panel's tree once the library scan has put it there (a file outside
    // the library is never found, so never shown).
    if (auto* content = MainContentComponent::getInstance())
        if (auto* home =
                dynamic_cast<HomePanel*> (&content->getPanel (MainContentComponent::homePanel)))
            home->getExplorer().setPendingSelection (project, 0);
}

void PlaylistEditorApplication::handOverFrom (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mainWindow == nullptr)
        return;
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);

    // The message comes from outside: only an existing project file named by a full path is
    // acted on, and the Home panel is shown for it unless a popup waits for an answer.
    if (! juce::File::isAbsolutePath (message))
        return;
    auto project = findProjectFileArgument ({ message }, juce::File ("/"));
    if (! project.existsAsFile())
        return;
    auto* content = MainContentComponent::getInstance();
    if (content != nullptr
        && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        content->getHeadButton (MainContentComponent::homePanel)
            .setToggleState (true, juce::sendNotificationSync);
    selectProject (project);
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
    // First: a later launch finds nobody listening and starts a window of its own.
    singleInstance = nullptr;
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
