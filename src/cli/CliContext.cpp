#include "CliContext.h"
#include "app/Settings.h"
#include <iostream>

CliContext::CliContext (juce::StringArray arguments) : args (std::move (arguments))
{
    json = takeFlag ("--json");
    auto settingsFile = takeOption ("--settings");

    auto options = Settings::getStorageOptions();
    if (settingsFile.isNotEmpty())
    {
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (settingsFile);
        options.folderName = file.getParentDirectory().getFullPathName();
        options.applicationName = file.getFileNameWithoutExtension();
        options.filenameSuffix = file.getFileExtension().trimCharactersAtStart (".");
    }
    Settings::setAsideUnreadableFile (options.getDefaultFile());
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);
}

CliContext::~CliContext()
{
    Settings::saveNow();
    Settings::attachPropertiesHolder (nullptr);
}

juce::String CliContext::takeOption (const juce::String& name, const juce::String& fallback)
{
    auto index = args.indexOf (name);
    if (index < 0 || index + 1 >= args.size())
        return fallback;
    auto value = args[index + 1];
    args.removeRange (index, 2);
    return value;
}

bool CliContext::takeFlag (const juce::String& name)
{
    auto index = args.indexOf (name);
    if (index < 0)
        return false;
    args.remove (index);
    return true;
}

void CliContext::out (const juce::String& text)
{
    std::cout << text.toStdString() << std::endl;
}

void CliContext::err (const juce::String& text)
{
    std::cerr << text.toStdString() << std::endl;
}
