/*
 * Ejects a removable drive through UDisks2 over a Bus object. eject() first asks the manager for
 * its Version as a presence check. It then finds the mount holding the target, refuses system,
 * fixed or oddly named mounts, resolves the device to a UDisks2 block object, reads its Drive,
 * unmounts, and finally powers the drive off. Each stop returns an Outcome with a status and a
 * message for the user. eject(target) wires in EjectGdbus and the current mount table;
 * ejectAsync() runs that on a new thread and reports on the message thread. After a busy refusal,
 * findHolders() names the processes using the mount.
 */
#include "EjectDrive.h"
#include "EjectGdbus.h"
#include "core/Settings.h"
#include <juce_events/juce_events.h>

namespace
{
constexpr const char* manager = "/org/freedesktop/UDisks2/Manager";
constexpr const char* propertiesGet = "org.freedesktop.DBus.Properties.Get";

EjectDrive::Outcome outcome (EjectDrive::Status status, const juce::String& message)
{
    return { status, message };
}

/** The bus, or UDisks2 on it, is not there: a machine without a desktop session. */
bool isUnavailable (const juce::String& errorName)
{
    for (auto* name : { "org.freedesktop.DBus.Error.ServiceUnknown",
                        "org.freedesktop.DBus.Error.NameHasNoOwner",
                        "org.freedesktop.DBus.Error.NoServer",
                        "org.freedesktop.DBus.Error.FileNotFound",
                        "org.freedesktop.DBus.Error.Disconnected" })
        if (errorName == name)
            return true;
    // Any error about failing to start the bus service also counts as no bus.
    return errorName.startsWith ("org.freedesktop.DBus.Error.Spawn.");
}

bool isBusy (const EjectDrive::Bus::Reply& reply)
{
    // Busy is recognised either by the error name's suffix or by the word in the error text, in
    // any case.
    return reply.errorName.endsWith (".DeviceBusy") || reply.errorText.containsIgnoreCase ("busy");
}

/** A device path from the mount table goes into a D-Bus argument as text: only plain device
    names do. */
bool isPlainDevicePath (const juce::String& device)
{
    // The source is pasted inside single quotes of a GVariant argument, so quotes, spaces and
    // backslashes are refused, and so is "..".
    return device.startsWith ("/dev/") && ! device.contains ("..")
           && device.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789/_-.:+");
}
} // namespace

juce::String EjectDrive::findRefusal (const MountTable::Entry& mount,
                                      const juce::Array<MountTable::Entry>& mounts)
{
    const auto& mountPoint = mount.mountPoint;
    const auto onlyRemovable =
        " Only a removable drive offered as a target is ejected here; this one stays mounted.";
    if (! MountTable::isDriveOfInterest (mount))
        return mountPoint + " is not a removable drive." + onlyRemovable;

    // The disk the system runs from holds its own folders, or the user's home.
    juce::StringArray systemFolders { "/", "/usr", "/var", "/etc", "/home" };
    // Home is added because it may be on its own mount, outside "/home".
    systemFolders.add (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
    // A mount refuses when it is the nearest mount holding any of these folders.
    for (auto& folder : systemFolders)
        if (auto* holder = MountTable::findMountFor (folder, mounts);
            holder != nullptr && holder->mountPoint == mountPoint)
            return mountPoint + " is the computer's own disk (it holds " + folder
                   + "), not a removable drive." + onlyRemovable;

    // The settings are consulted only when they exist, so a bare run without them skips this
    // check.
    if (Settings::getPropertiesHolder() != nullptr && Settings::isFixedDrive (mountPoint))
        return mountPoint
               + " is one of the computer's fixed drives in the settings, not a "
                 "removable drive."
               + onlyRemovable;
    return {};
}

juce::String EjectDrive::firstQuoted (const juce::String& reply)
{
    // Example: "(objectpath '/org/x',)" gives "/org/x". Fewer than two quotes give an empty
    // string.
    const auto start = reply.indexOfChar ('\'');
    if (start < 0)
        return {};
    const auto end = reply.indexOfChar (start + 1, '\'');
    return end > start ? reply.substring (start + 1, end) : juce::String();
}

EjectDrive::Outcome
EjectDrive::eject (const juce::File& target, Bus& bus, const juce::Array<MountTable::Entry>& mounts)
{
    const auto version =
        bus.call (manager, propertiesGet, { "org.freedesktop.UDisks2.Manager", "Version" });
    // Without the version answer nothing else is tried: no bus means unavailable, any other error
    // means failed.
    if (! version.ok)
        return isUnavailable (version.errorName)
                   ? outcome (Status::unavailable, udisksNotRunning)
                   : outcome (Status::failed, "UDisks2 does not answer: " + version.errorText);

    // A link is followed first, so a target that links onto a drive is judged by the drive.
    const auto path = target.getLinkedTarget().getFullPathName();
    const auto* mount = MountTable::findMountFor (path, mounts);
    // Only a mount whose root field is "/" and whose source passes isPlainDevicePath() goes on.
    if (mount == nullptr || mount->root != "/" || ! isPlainDevicePath (mount->source))
        return outcome (Status::notEjectable, path + " is not on a drive that can be ejected.");
    if (auto refusal = findRefusal (*mount, mounts); refusal.isNotEmpty())
        return outcome (Status::notEjectable, refusal);
    const auto mountPoint = mount->mountPoint;

    const auto resolved = bus.call (manager,
                                    "org.freedesktop.UDisks2.Manager.ResolveDevice",
                                    { "{'path': <'" + mount->source + "'>}", "{}" });
    const auto block = firstQuoted (resolved.value);
    if (! resolved.ok || ! block.startsWith ("/org/freedesktop/UDisks2/block_devices/"))
        return outcome (Status::notEjectable,
                        "UDisks2 does not know the drive of " + mountPoint + ".");
    // The drive is read before unmounting and its result is not checked; a failed call leaves
    // drive empty, which later means no power-off.
    const auto drive = firstQuoted (
        bus.call (block, propertiesGet, { "org.freedesktop.UDisks2.Block", "Drive" }).value);

    const auto unmounted = bus.call (block, "org.freedesktop.UDisks2.Filesystem.Unmount", { "{}" });
    if (! unmounted.ok)
    {
        if (isUnavailable (unmounted.errorName))
            return outcome (Status::unavailable, udisksNotRunning);
        if (! isBusy (unmounted))
            return outcome (Status::failed,
                            "The drive of " + mountPoint
                                + " could not be unmounted: " + unmounted.errorText);
        // UDisks2 says only that the drive is busy; who holds it is found here when it is one
        // of this user's programs.
        const auto holders = findHolders (mountPoint);
        return outcome (Status::busy,
                        "The drive of " + mountPoint + " is busy: "
                            + (holders.isEmpty() ? juce::String ("a program still uses it")
                                                 : "it is used by " + holders.joinIntoString (", "))
                            + ". Close what uses it, then eject it again.");
    }

    const auto safe = "It is now safe to unplug the drive of " + mountPoint + ".";
    // A block object without a drive object ends at unmount, which counts as ejected.
    if (! drive.startsWith ("/org/freedesktop/UDisks2/drives/"))
        return outcome (Status::ejected, safe);
    const auto off = bus.call (drive, "org.freedesktop.UDisks2.Drive.PowerOff", { "{}" });
    // The unmount has already happened, so the message says so and warns about other volumes of
    // the same drive.
    if (! off.ok)
        return outcome (Status::failed,
                        mountPoint + " is unmounted, but its drive could not be powered off ("
                            + off.errorText
                            + "). Unplug it only once no other volume of it is in use.");
    return outcome (Status::ejected, safe);
}

EjectDrive::Outcome EjectDrive::eject (const juce::File& target)
{
    EjectGdbus bus;
    return eject (target, bus, MountTable::readCurrent());
}

void EjectDrive::ejectAsync (const juce::File& target, std::function<void (Outcome)> done)
{
    // The target and callback are copied into the thread, and the result is posted back, so done
    // always runs on the message thread.
    juce::Thread::launch ([target, done = std::move (done)] {
        auto result = eject (target);
        juce::MessageManager::callAsync ([result, done] { done (result); });
    });
}

juce::StringArray EjectDrive::findHolders (const juce::String& mountPoint, int limit)
{
    juce::StringArray holders;
    for (const auto& entry : juce::RangedDirectoryIterator (
             juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto process = entry.getFile();
        const auto pid = process.getFileName();
        // Only numeric /proc entries are processes. Once the limit is reached, the rest are
        // skipped without being inspected.
        if (! pid.containsOnly ("0123456789") || holders.size() >= limit)
            continue;
        auto uses = [&mountPoint] (const juce::File& link) {
            // getLinkedTarget() returns the file itself when it is not a link, which the to !=
            // link test excludes.
            const auto to = link.getLinkedTarget();
            return to != link && MountTable::isPathWithin (to.getFullPathName(), mountPoint);
        };
        // The working folder is checked first; the fd loop then stops at the first descriptor
        // inside the mount.
        bool holds = uses (process.getChildFile ("cwd"));
        for (const auto& fd : juce::RangedDirectoryIterator (
                 process.getChildFile ("fd"), false, "*", juce::File::findFilesAndDirectories))
            if (holds || (holds = uses (fd.getFile())))
                break;
        if (holds)
            holders.add (MountTable::readFileText (process.getChildFile ("comm")).trim() + " ("
                         + pid + ")");
    }
    return holders;
}
