#pragma once

#include "MessagePump.h"
#include <cstdlib>
#include <juce_core/juce_core.h>

/** Stands in for the desktop's tools (`xdg-open`, `dbus-send`): scripts named like them in a
    folder of their own, which write the arguments they were given (one a line) to NAME.args and
    exit with the given status. Put first on the PATH, they are what this process, and a program
    it starts, finds. The PATH is given back when this goes. */
class StandInTools
{
public:
    explicit StandInTools (const juce::File& folderToUse) : folder (folderToUse)
    {
        folder.createDirectory();
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    }

    StandInTools() : StandInTools (juce::File::createTempFile ("plexa2-tools"))
    {
        ownsFolder = true;
    }

    ~StandInTools()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        if (ownsFolder)
            folder.deleteRecursively();
    }

    bool add (const juce::String& name, int exitStatus = 0) const
    {
        auto script = folder.getChildFile (name);
        const auto args = argsFile (name).getFullPathName();
        return script.replaceWithText (
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + args
                       + ".tmp\"\nmv \"" + args + ".tmp\" \"" + args + "\"\nexit "
                       + juce::String (exitStatus) + "\n",
                   false,
                   false,
                   "\n")
               && script.setExecutePermission (true);
    }

    void putFirstOnPath() const
    {
        setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }
    /** Only this folder on the PATH: no other tool can be found. */
    void hideEveryOtherTool() const { setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1); }
    void restorePath() const { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File argsFile (const juce::String& name) const
    {
        return folder.getChildFile (name + ".args");
    }

    /** The arguments the tool was run with, once it has run (empty when it did not within 5 s);
        the message loop runs meanwhile. */
    juce::StringArray waitForArgs (const juce::String& name) const
    {
        const auto file = argsFile (name);
        MessagePump::pumpUntil ([&file] { return file.existsAsFile(); }, 5000);
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder;

private:
    juce::String oldPath;
    bool ownsFolder = false;

    JUCE_DECLARE_NON_COPYABLE (StandInTools)
};
