/*
 * Carries out the SafePath operations by turning a path into its names below the root
 * (partsBelow), opening the root by path, then opening each folder by name relative to the
 * descriptor of the one before, with O_NOFOLLOW (walk, openFolder). The operations then act only
 * through the last open descriptor with the *at calls, so a link put in place on the way is
 * refused rather than followed. Descriptor owns each open fd and closes it on every return path.
 * Failures come back as an Outcome naming the path and a reason, taken from strerror or given as
 * fixed text.
 */
#include "SafePath.h"
#include "core/ChildFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafePath
{
namespace
{
    Outcome fail (const juce::File& at, const juce::String& reason)
    {
        return { false, at, reason };
    }

    /** The names of the parts of `path` below `root`, outermost first; false when `path` is not
        below `root`. */
    bool partsBelow (const juce::File& root, const juce::File& path, juce::StringArray& parts)
    {
        // A default File as root, or a path outside the root, is refused; the root itself is not a
        // child of itself, so it is refused too.
        if (root == juce::File() || ! path.isAChildOf (root))
            return false;
        // Both separators split and empty tokens are dropped, so a relative path "a//b/" gives
        // ["a", "b"]; any "." or ".." part is refused so no name can climb back out.
        parts = juce::StringArray::fromTokens (path.getRelativePathFrom (root), "/\\", {});
        parts.removeEmptyStrings();
        for (auto& p : parts)
            if (p == "." || p == "..")
                return false;
        return ! parts.isEmpty();
    }

    // Must run right after the failing call, before another call can change errno.
    juce::String lastSystemError() { return std::strerror (errno); }

    /** Owns one open descriptor. */
    struct Descriptor
    {
        Descriptor() = default;
        explicit Descriptor (int f) : fd (f) {}
        ~Descriptor() { reset (-1); }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        // Closes the old descriptor before taking the new one, so each fd is closed exactly once.
        void reset (int f)
        {
            if (fd >= 0)
                ::close (fd);
            fd = f;
        }
        int fd = -1;
    };

    enum class Entry
    {
        folder,
        missing,
        link,
        other,
        error
    };

    /** What `name` inside the open folder is, links not followed. */
    Entry kindOf (int dirFd, const juce::String& name)
    {
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link report as a link rather than as what it leads to.
        if (::fstatat (dirFd, name.toRawUTF8(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Entry::missing : Entry::error;
        if (S_ISLNK (st.st_mode))
            return Entry::link;
        return S_ISDIR (st.st_mode) ? Entry::folder : Entry::other;
    }

    /** Opens the real folder `name` inside the open folder; never through a link. */
    Entry openFolder (int dirFd, const juce::String& name, Descriptor& out)
    {
        const int fd =
            ::openat (dirFd, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
        {
            out.reset (fd);
            return Entry::folder;
        }
        // After a failed openat, fstatat tells why: a link fails O_NOFOLLOW, a file fails
        // O_DIRECTORY. A real folder that still could not be opened is turned into error, so its
        // reason comes from errno.
        const auto kind = kindOf (dirFd, name);
        return kind == Entry::folder ? Entry::error : kind;
    }

    Outcome failFor (Entry kind, const juce::File& at)
    {
        switch (kind)
        {
            case Entry::link:
                return fail (at, "is a symbolic link");
            case Entry::other:
                return fail (at, "is not a folder");
            case Entry::missing:
                return fail (at, "does not exist");
            case Entry::folder:
            case Entry::error:
            // Both folder and error report the current errno text, so this must be reached
            // straight after the failing call.
            default:
                return fail (at, lastSystemError());
        }
    }

    /** Opens the real folders of parts[0 .. count-1] one after the other below the open root.
        `missing` tells that one of them does not exist (`dir` is then the last one found). */
    Outcome walk (Descriptor& dir,
                  const juce::File& root,
                  const juce::StringArray& parts,
                  int count,
                  bool& missing)
    {
        // Callers pass parts.size() - 1, leaving the last part for them to look at through dir.
        missing = false;
        auto at = root;
        for (int i = 0; i < count; ++i)
        {
            // at follows the path of the current part only so that failures can name it.
            at = childFileNamed (at, parts[i]);
            Descriptor next;
            const auto kind = openFolder (dir.fd, parts[i], next);
            if (kind == Entry::missing)
            {
                missing = true;
                return {};
            }
            if (kind != Entry::folder)
                return failFor (kind, at);
            // Clearing next.fd after handing it to dir keeps next's destructor from closing it.
            dir.reset (next.fd);
            next.fd = -1;
        }
        return {};
    }

    Outcome openRoot (const juce::File& root, Descriptor& dir)
    {
        // The root is opened by its full path without O_NOFOLLOW, so links in the root's own path
        // are followed; only names below it are checked.
        dir.reset (::open (root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return dir.fd >= 0 ? Outcome() : fail (root, lastSystemError());
    }

    /** Removes the real folder `name` inside the open folder with everything in it; links inside
        are removed as links. */
    Outcome removeTree (int parentFd, const juce::String& name, const juce::File& at)
    {
        // O_NOFOLLOW refuses a link here even when one replaced the folder after kindOf looked at
        // it.
        const int fd =
            ::openat (parentFd, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return failFor (kindOf (parentFd, name), at);
        // On success fdopendir takes over fd and closedir closes it later; on failure it must be
        // closed here.
        DIR* folder = ::fdopendir (fd);
        if (folder == nullptr)
        {
            ::close (fd);
            return fail (at, lastSystemError());
        }
        // Names are gathered first and removed only after the listing ends, so the folder is not
        // changed while readdir is still reading it.
        juce::StringArray names;
        while (auto* entry = ::readdir (folder))
        {
            const juce::String n (juce::CharPointer_UTF8 (entry->d_name));
            if (n != "." && n != "..")
                names.add (n);
        }
        Outcome result;
        const int inner = ::dirfd (folder);
        for (auto& n : names)
        {
            const auto kind = kindOf (inner, n);
            // A name that went away between listing and removal is skipped.
            if (kind == Entry::missing)
                continue;
            // Real folders recurse through the inner descriptor; files and links are unlinked by
            // name, so a link goes as a link and what it leads to stays.
            if (kind == Entry::folder)
                result = removeTree (inner, n, childFileNamed (at, n));
            else if (::unlinkat (inner, n.toRawUTF8(), 0) != 0)
                result = fail (childFileNamed (at, n), lastSystemError());
            // The first failure stops the removal and leaves the remaining entries in place.
            if (! result)
                break;
        }
        ::closedir (folder);
        // The folder itself is removed by its name in the parent only when everything inside went.
        if (result && ::unlinkat (parentFd, name.toRawUTF8(), AT_REMOVEDIR) != 0)
            result = fail (at, lastSystemError());
        return result;
    }
} // namespace

Outcome check (const juce::File& root, const juce::File& path)
{
    juce::StringArray parts;
    if (! partsBelow (root, path, parts))
        return fail (path, "is not inside " + root.getFullPathName());
    if (! root.isDirectory())
        return {}; // nothing below it exists, so nothing below it is a link
    Descriptor dir;
    bool missing = false;
    auto outcome = openRoot (root, dir);
    if (outcome)
        outcome = walk (dir, root, parts, parts.size() - 1, missing);
    if (! outcome || missing)
        return outcome;
    // The last part may be a file, a real folder or missing; only a link or an unreadable entry
    // fails.
    const auto kind = kindOf (dir.fd, parts[parts.size() - 1]);
    if (kind == Entry::link || kind == Entry::error)
        return failFor (kind, path);
    return {};
}

Outcome createFolder (const juce::File& root, const juce::File& folder)
{
    if (root == juce::File())
        return fail (folder, "has no root");
    // The root is made by path through JUCE, the one step taken without the descriptor checks.
    if (! root.isDirectory() && ! (root.createDirectory().wasOk() && root.isDirectory()))
        return fail (root, "could not be created");
    // Handled here because partsBelow refuses a path equal to the root.
    if (folder == root)
        return {};
    juce::StringArray parts;
    if (! partsBelow (root, folder, parts))
        return fail (folder, "is not inside " + root.getFullPathName());
    Descriptor dir;
    auto outcome = openRoot (root, dir);
    auto at = root;
    for (int i = 0; outcome && i < parts.size(); ++i)
    {
        at = childFileNamed (at, parts[i]);
        Descriptor next;
        auto kind = openFolder (dir.fd, parts[i], next);
        if (kind == Entry::missing)
        {
            // EEXIST is accepted since the folder may appear between the open and mkdirat; the
            // reopen below decides whether it is a real folder. The mode 0777 is reduced by the
            // umask.
            if (::mkdirat (dir.fd, parts[i].toRawUTF8(), 0777) != 0 && errno != EEXIST)
                return fail (at, lastSystemError());
            kind = openFolder (dir.fd, parts[i], next);
        }
        if (kind != Entry::folder)
            return failFor (kind, at);
        dir.reset (next.fd);
        next.fd = -1;
    }
    return outcome;
}

/** What the removals start with: the folder holding `path`, opened below the root without
    following a link, and the name of `path` in it. `gone` tells that there is nothing to remove
    (no root, or a folder on the way is missing). */
static Outcome openParentOf (
    const juce::File& root, const juce::File& path, Descriptor& dir, juce::String& name, bool& gone)
{
    juce::StringArray parts;
    if (! partsBelow (root, path, parts))
        return fail (path, "is not inside " + root.getFullPathName());
    // A missing root means nothing below it exists: success with gone set.
    gone = ! root.isDirectory();
    if (gone)
        return {};
    auto outcome = openRoot (root, dir);
    if (outcome)
        outcome = walk (dir, root, parts, parts.size() - 1, gone);
    // name is set only when the parent folder was reached.
    if (outcome && ! gone)
        name = parts[parts.size() - 1];
    return outcome;
}

Outcome remove (const juce::File& root, const juce::File& path)
{
    Descriptor dir;
    juce::String name;
    bool gone = false;
    auto outcome = openParentOf (root, path, dir, name, gone);
    if (! outcome || gone)
        return outcome;
    switch (kindOf (dir.fd, name))
    {
        case Entry::missing:
            return {};
        case Entry::folder:
            return removeTree (dir.fd, name, path);
        case Entry::other:
            // Anything other than a real folder or a link, a plain file say, is unlinked.
            if (::unlinkat (dir.fd, name.toRawUTF8(), 0) != 0)
                return fail (path, lastSystemError());
            return {};
        case Entry::link:
            // path itself being a link is refused, not removed.
            return failFor (Entry::link, path);
        case Entry::error:
        default:
            return fail (path, lastSystemError());
    }
}

Outcome removeFile (const juce::File& root, const juce::File& file)
{
    Descriptor dir;
    juce::String name;
    bool gone = false;
    auto outcome = openParentOf (root, file, dir, name, gone);
    if (! outcome || gone)
        return outcome;
    const auto kind = kindOf (dir.fd, name);
    if (kind == Entry::missing)
        return {};
    if (kind == Entry::folder)
        return fail (file, "is a folder");
    // Everything but a real folder reaches this, links included; unlinkat removes the link itself,
    // never what it leads to.
    if (::unlinkat (dir.fd, name.toRawUTF8(), 0) != 0)
        return fail (file, lastSystemError());
    return {};
}

Outcome removeEmptyFolder (const juce::File& root, const juce::File& folder)
{
    Descriptor dir;
    juce::String name;
    bool gone = false;
    auto outcome = openParentOf (root, folder, dir, name, gone);
    if (! outcome || gone)
        return outcome;
    const auto kind = kindOf (dir.fd, name);
    if (kind == Entry::missing)
        return {};
    if (kind != Entry::folder)
        return failFor (kind, folder);
    // Either ENOTEMPTY or EEXIST can mean the folder still holds something, and that is no
    // failure.
    if (::unlinkat (dir.fd, name.toRawUTF8(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY
        && errno != EEXIST)
        return fail (folder, lastSystemError());
    return {};
}

juce::int64 getFileSystemId (const juce::File& path)
{
    struct stat st;
    // stat follows links, so the id is that of what the path finally leads to.
    if (::stat (path.getFullPathName().toRawUTF8(), &st) != 0)
        return -1;
    return (juce::int64) st.st_dev;
}
} // namespace SafePath
