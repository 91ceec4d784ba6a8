#pragma once

#include "CliContext.h"

/** Every command of plexa2-cli, in the order --help lists them. */
juce::Array<CliCommand> getCliCommands();

int runDrives (CliContext&);
int runScanLibrary (CliContext&);
int runScanTarget (CliContext&);
int runImport (CliContext&);
int runPlan (CliContext&);
int runExport (CliContext&);
int runEject (CliContext&);
int runDemo (CliContext&);
