#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    return {
        { "scan-library", "scan-library            list the songs and playlists of the Project Library with their checks", runScanLibrary },
    };
}
