#pragma once

#include "platform/PnPDetector.h"
#include <memory>

/** A drive detector that sees no drives: it reads an empty mount table of its own in the given
    folder, so a panel test never depends on what the machine has plugged in. */
inline std::unique_ptr<PnPDetector> makeStandInDrives (const juce::File& folder)
{
    folder.createDirectory();
    auto table = folder.getChildFile ("mountinfo");
    table.replaceWithText ({});
    return std::make_unique<PnPDetector> (table, folder.getChildFile ("by-label"));
}
