#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    return {
        { "drives", "drives [--json]     list the drives and whether each may be offered as a target", runDrives },
    };
}
