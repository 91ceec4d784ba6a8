#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    juce::Array<CliCommand> commands;
    commands.add ({ "drives", "drives [--json]     list the drives and whether each may be offered as a target", runDrives });
    commands.add ({ "scan-library", "scan-library        list the songs and playlists of the Project Library with their checks", runScanLibrary });
    return commands;
}
