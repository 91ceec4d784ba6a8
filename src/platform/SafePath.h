#pragma once

#include <juce_core/juce_core.h>

/** Creating and deleting below a root folder (a target, a library folder) without ever following
    a symbolic link. Each folder on the way from the root down is opened on its own, relative to
    the one before it and with links refused, so a link placed anywhere below the root (a song
    folder that leads to the user's home, say) can neither take a write outside the root nor have
    the folder it leads to deleted. The root itself is trusted as given.

    Threads: any; no shared state. */
namespace SafePath
{
/** What a call did; on failure `at` names the path that stopped it (the link, the file in the
    way, or the folder that could not be made or removed) and `reason` says why. */
struct Outcome
{
    bool ok = true;
    juce::File at;
    juce::String reason;

    explicit operator bool() const noexcept { return ok; }
};

/** Every part of `path` below `root` that exists is a real folder (the last part may also be a
    file, or missing), and none is a symbolic link. A path that is not below the root fails. */
Outcome check (const juce::File& root, const juce::File& path);

/** Makes `folder` and any missing folders between it and the root, each inside the folder
    opened before it. Succeeds at once when all of them exist as real folders. */
Outcome createFolder (const juce::File& root, const juce::File& folder);

/** Removes `path` below `root`: a file, or a folder with everything in it. Links found inside
    the folder are removed as links, never followed; a link on the way to `path`, or `path`
    itself being a link, refuses. A missing path is no failure. */
Outcome remove (const juce::File& root, const juce::File& path);

/** Removes the file at `file` below `root` (a link there is removed as a link). A folder in its
    place is left alone and fails; a missing file is no failure. */
Outcome removeFile (const juce::File& root, const juce::File& file);

/** Removes `folder` below `root` only when it is a real, empty folder; a missing folder or one
    that still holds something is left as it is and is no failure. */
Outcome removeEmptyFolder (const juce::File& root, const juce::File& folder);

/** The identity of the file system holding `path` (st_dev), or -1 when it cannot be read. A
    disk that was detached (a lazy unmount) leaves its bare mount point, which then has the id
    of the file system around it. */
juce::int64 getFileSystemId (const juce::File& path);
} // namespace SafePath
