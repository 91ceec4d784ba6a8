#pragma once

#include "CliContext.h"

/** Every command of plexa2-cli, in the order --help lists them. */
juce::Array<CliCommand> getCliCommands();

int runScanLibrary (CliContext&);
int runDrives (CliContext&);
int runScanTarget (CliContext&);
