#pragma once

#include "MountTable.h"
#include <functional>

/** Ejects the drive that holds a target folder the way the desktop's file manager does: through
    UDisks2 on the system D-Bus, its file system is unmounted (which writes back everything the
    system still held for it) and the drive is powered off, so it can be unplugged safely.

    The D-Bus calls go through `Bus`, which the tests replace; the default runs the `gdbus` tool
    with its arguments given one by one (no shell). Nothing here reads the drive's content.
    Threads: eject() blocks for as long as UDisks2 takes (seconds, or a password prompt), so it
    runs on a worker thread; ejectAsync() does that and answers on the message thread. */
class EjectDrive final
{
public:
    /** One UDisks2 method call on the system bus. */
    struct Bus
    {
        struct Reply
        {
            bool ok = false;
            juce::String value;     // the reply as gdbus prints it, e.g. "(<objectpath '/o/p'>,)"
            juce::String errorName; // e.g. "org.freedesktop.UDisks2.Error.DeviceBusy"
            juce::String errorText; // the rest of the error message
        };
        virtual ~Bus() = default;
        /** method: the interface and the member, "org.freedesktop.UDisks2.Drive.PowerOff";
            args: each argument in GVariant text form. */
        virtual Reply call (const juce::String& objectPath,
                            const juce::String& method,
                            const juce::StringArray& args) = 0;
    };

    enum class Status
    {
        ejected,      // unmounted (and powered off where the drive allows it): safe to unplug
        busy,         // a program still uses the drive; nothing changed
        unavailable,  // UDisks2 is not running (or there is no system bus)
        notEjectable, // not on a removable drive offered as a target, or one UDisks2 does not know
        failed
    };

    struct Outcome
    {
        Status status = Status::failed;
        juce::String message; // for the user, one or two sentences
    };

    /** Ejects the drive holding `target` through `bus`, with the given mount table. */
    static Outcome
    eject (const juce::File& target, Bus& bus, const juce::Array<MountTable::Entry>& mounts);
    /** The same with gdbus and this process's mount table. */
    static Outcome eject (const juce::File& target);
    /** Runs eject (target) on a thread of its own and calls `done` on the message thread. */
    static void ejectAsync (const juce::File& target, std::function<void (Outcome)> done);

    /** The processes of this user whose open files or working folder lie below `mountPoint`,
        as "name (pid)"; at most `limit` of them. */
    static juce::StringArray findHolders (const juce::String& mountPoint, int limit = 8);

    /** Why the drive mounted by `mount` is not ejected, or empty when it may be: only a
        removable drive that is offered as a target is, the way the drive selectors offer them
        (the drive rule of MountTable, not marked fixed in the settings), and never the disk
        the system runs from (the one holding "/", the system's folders or the home folder). */
    static juce::String findRefusal (const MountTable::Entry& mount,
                                     const juce::Array<MountTable::Entry>& mounts);

    /** The first '...' quoted text of a gdbus reply (an object path), empty when none. */
    static juce::String firstQuoted (const juce::String& reply);

    static constexpr const char* udisksNotRunning =
        "UDisks2 is not running, so the drive cannot be ejected from here. Unmount it with the "
        "system's own tools before unplugging it.";

private:
    EjectDrive() = delete;
};
