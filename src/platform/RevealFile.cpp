/*
 * Builds an ordered list of argv arrays for showing a file and hands them to
 * ToolLauncher::startFirstOf. The first is a D-Bus ShowItems call, used only when a session bus
 * address is set, and the second is xdg-open on the file's folder. toFileUri percent-encodes the
 * path so it fits as one element of the D-Bus string array.
 */
#include "RevealFile.h"

#include "ToolLauncher.h"

namespace RevealFile
{
juce::String toFileUri (const juce::File& file)
{
    juce::String uri ("file://");
    const auto utf8 = file.getFullPathName().toStdString();
    for (auto c : utf8)
    {
        const auto byte = (unsigned char) c;
        // The byte < 0x80 test keeps only ASCII letters and digits, so each byte of a multi-byte
        // UTF-8 character is encoded on its own; a space becomes "%20" and a comma "%2C".
        if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            uri << (char) byte;
        else if (byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~')
            uri << (char) byte;
        else
            uri << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }
    return uri;
}

juce::Array<juce::StringArray> getCommands (const juce::File& file, bool sessionBusAvailable)
{
    juce::Array<juce::StringArray> commands;
    // Added first so it is tried first; with no bus address only the xdg-open entry remains.
    if (sessionBusAvailable)
        commands.add ({ "dbus-send",
                        "--session",
                        "--print-reply",
                        "--dest=org.freedesktop.FileManager1",
                        "--type=method_call",
                        "/org/freedesktop/FileManager1",
                        "org.freedesktop.FileManager1.ShowItems",
                        "array:string:" + toFileUri (file),
                        "string:" });
    // A folder is opened itself rather than its parent.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    commands.add ({ "xdg-open", folder.getFullPathName() });
    return commands;
}

bool revealFileOnDisk (const juce::File& file)
{
    if (! file.exists())
        return false;
    // An unset or empty variable counts as no session bus.
    const auto busAddress =
        juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {});
    std::vector<ToolLauncher::Command> commands;
    for (auto& command : getCommands (file, busAddress.isNotEmpty()))
    {
        ToolLauncher::Command args;
        for (auto& a : command)
            args.push_back (a.toStdString());
        commands.push_back (std::move (args));
    }
    return ToolLauncher::startFirstOf (std::move (commands));
}
} // namespace RevealFile
