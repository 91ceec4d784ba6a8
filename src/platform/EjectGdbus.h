#pragma once

#include "EjectDrive.h"

/** EjectDrive's bus through the `gdbus` command-line tool of GLib: each call runs
    `gdbus call --system --dest org.freedesktop.UDisks2 ...` with its arguments passed one by one
    to the program (no shell sees them) and reads its answer.
    Threads: any; each call starts its own process and waits for it. */
class EjectGdbus final : public EjectDrive::Bus
{
public:
    Reply call (const juce::String& objectPath,
                const juce::String& method,
                const juce::StringArray& args) override;

    /** Splits gdbus's error output ("Error: GDBus.Error:NAME: text", or "Error connecting: ..."
        when there is no bus) into the reply's error name and text. */
    static Reply parseFailure (const juce::String& output);
};
