#pragma once

#include "platform/EjectDrive.h"
#include <juce_events/juce_events.h>

/** UDisks2 as the window tests want it, behind the bus the engine's eject talks to: it knows one
    block device and its drive, records every call, and answers the unmount with `unmountReply`.
    ejector() gives what the popups call instead of the system's UDisks2: the engine's real
    eject over this bus and the given mount table, answered later on the message thread as
    EjectDrive::ejectAsync answers. */
struct FakeUDisks final : public EjectDrive::Bus
{
    Reply call (const juce::String& objectPath,
                const juce::String& method,
                const juce::StringArray& args) override
    {
        calls.add (objectPath + " " + method);
        if (! running)
            return { false,
                     {},
                     "org.freedesktop.DBus.Error.ServiceUnknown",
                     "The name org.freedesktop.UDisks2 was not provided" };
        if (method.endsWith ("Properties.Get"))
            return { true,
                     args[1] == "Version" ? "(<'2.9.4'>,)"
                                          : "(<objectpath '/org/freedesktop/UDisks2/drives/"
                                            "Stick'>,)",
                     {},
                     {} };
        if (method.endsWith ("ResolveDevice"))
            return {
                true, "([objectpath '/org/freedesktop/UDisks2/block_devices/sdz1'],)", {}, {}
            };
        if (method.endsWith ("Filesystem.Unmount"))
            return unmountReply;
        return { true, "()", {}, {} };
    }

    EjectDrive::Bus::Reply unmountReply { true, "()", {}, {} };
    bool running = true;
    juce::StringArray calls;
    juce::StringArray ejectedPaths; // the targets the ejector was given

    /** Mounts the block device /dev/sdz1 (the one this bus knows) at `mountPoint`. */
    static juce::Array<MountTable::Entry> mountedAt (const juce::File& mountPoint)
    {
        return MountTable::parse ("2 1 8:1 / " + mountPoint.getFullPathName()
                                  + " rw,relatime - vfat /dev/sdz1 rw\n");
    }

    std::function<void (const juce::File&, std::function<void (EjectDrive::Outcome)>)>
    ejector (juce::Array<MountTable::Entry> mounts)
    {
        return [this, mounts] (const juce::File& target,
                               std::function<void (EjectDrive::Outcome)> done) {
            ejectedPaths.add (target.getFullPathName());
            auto outcome = EjectDrive::eject (target, *this, mounts);
            juce::MessageManager::callAsync ([outcome, done] { done (outcome); });
        };
    }
};
