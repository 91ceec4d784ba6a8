#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    return {
        CliCommand { "scan-library", "scan-library            list the songs and playlists of the Project Library with their checks", runScanLibrary },
        CliCommand { "drives", "drives [--json]     list the drives and whether each may be offered as a target", runDrives },
    };
}
