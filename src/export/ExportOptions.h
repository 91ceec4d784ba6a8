#pragma once

#include "core/Settings.h"

/** How one export run writes, as its user chose: the window takes it from the settings ("Verify
    after copying", "Dither when reducing resolution"), the command line from its flags, so a
    flag for one run never passes through the settings. */
struct ExportOptions
{
    /** Each song is read back from the disk once written and compared. */
    bool verifyAfterWriting = true;
    /** TPDF dither where a track loses resolution; rounded otherwise. */
    bool ditherWhenReducing = false;
    /** Items without a verdict get a job that fails, so the report names them (the command
        line, where every item was asked for by name); the window leaves them out. */
    bool failLeftOutItems = false;

    /** The options the settings hold. */
    static ExportOptions fromSettings()
    {
        ExportOptions options;
        options.verifyAfterWriting = Settings::getVerifyAfterCopying();
        options.ditherWhenReducing = Settings::getDitherWhenReducingResolution();
        return options;
    }
};
