#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    return {};
}
