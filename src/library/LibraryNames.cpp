/*
 * Decides which names the library editing operations may use, and reads file facts without
 * following symbolic links, through lstat, statfs, realpath and renameat2. checkNewName always
 * applies the base rules and adds the Windows character and device-name rules only when statfs
 * reports one of the listed file system types. firstFree drives every unique-name and copy-name
 * helper: it tries one candidate, then numbered ones until a name is free, testing each with
 * existsNoFollow. renameNoReplace and isSameFile both rest on comparing the device and inode
 * numbers that lstat returns.
 */
#include "LibraryNames.h"
#include "core/ChildFile.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace
{
// statfs() magic numbers of the file systems that refuse Windows' reserved names.
constexpr long msdosMagic = 0x4d44;
constexpr long exfatMagic = 0x2011BAB0;
constexpr long ntfsMagic = 0x5346544e;
constexpr long ntfs3Magic = 0x7366746e;
constexpr long fuseMagic = 0x65735546;
constexpr int maxNameBytes = 255;

bool followsWindowsRules (const juce::File& folder)
{
    // When statfs fails, for example because the folder is gone, the function returns false and
    // only the base rules are applied.
    struct statfs info;
    if (::statfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    const auto type = (long) info.f_type;
    return type == msdosMagic || type == exfatMagic || type == ntfsMagic || type == ntfs3Magic
           || type == fuseMagic;
}

bool isReservedWindowsName (const juce::String& name)
{
    // The stem is the text before the first dot, with trailing spaces removed and upper-cased:
    // "con.txt" and "Con " both give "CON".
    auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    // Only COM1 to COM9 and LPT1 to LPT9 match: "COM0" fails the digit test and "COM10" fails the
    // length test.
    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
           && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
}

bool hasControlCharacter (const juce::String& name)
{
    // Code points below 32 and 127 (DEL) count as control characters.
    for (auto c : name)
        if (c < 32 || c == 127)
            return true;
    return false;
}

/** The first free of base + first + extension, then base + "(" + n + ")"-style names made by
    `numbered` for n = `from`, from + 1, ... */
juce::File firstFree (const juce::File& parent,
                      const juce::String& base,
                      const juce::String& first,
                      const juce::String& numberedPrefix,
                      int from,
                      const juce::String& extension)
{
    // The first candidate carries `first` with no number, and numbering starts at `from`. With
    // first "(1)" and from 2, a taken "a.txt" yields "a(1).txt", then "a(2).txt", and so on.
    auto candidate = childFileNamed (parent, base + first + extension);
    for (int n = from; LibraryNames::existsNoFollow (candidate); ++n)
        candidate = childFileNamed (
            parent, base + numberedPrefix + "(" + juce::String (n) + ")" + extension);
    return candidate;
}

bool statNoFollow (const juce::File& file, struct stat& info)
{
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

namespace LibraryNames
{
juce::String
checkNewName (const juce::String& name, const juce::File& folder, const juce::String& extension)
{
    if (name.isEmpty())
        return "The name is empty.";
    if (name.containsAnyOf ("/\\"))
        return "The name must not contain a slash or a backslash.";
    if (hasControlCharacter (name))
        return "The name must not contain control characters.";
    if (name != name.trim())
        return "The name must not begin or end with a space.";
    if (name.startsWithChar ('.') || name.endsWithChar ('.'))
        return "The name must not begin or end with a dot.";
    // The limit counts UTF-8 bytes of the name plus the extension, so a name of multi-byte
    // characters hits the 255-byte limit sooner than 255 characters.
    if ((int) (name + extension).getNumBytesAsUTF8() > maxNameBytes)
        return "The name is too long.";
    if (followsWindowsRules (folder))
    {
        if (name.containsAnyOf (":*?\"<>|"))
            return "The name must not contain any of the characters : * ? \" < > |";
        if (isReservedWindowsName (name))
            return "The name " + name + " is reserved by the file system.";
    }
    return {};
}

juce::File makeUniqueFile (const juce::File& file)
{
    if (! existsNoFollow (file))
        return file;
    // Example: if "song.x" exists, "song(1).x" is tried next, then "song(2).x". The extension
    // returned by getFileExtension keeps its dot.
    return firstFree (file.getParentDirectory(),
                      file.getFileNameWithoutExtension(),
                      "(1)",
                      {},
                      2,
                      file.getFileExtension());
}

juce::File makeUniqueFolder (const juce::File& folder)
{
    if (! existsNoFollow (folder))
        return folder;
    return firstFree (folder.getParentDirectory(), folder.getFileName(), "(1)", {}, 2, {});
}

juce::File makeCopyFile (const juce::File& file)
{
    if (! existsNoFollow (file))
        return file;
    // Example: "Live.x" gives "Live-copy.x", then "Live-copy(2).x". No "-copy(1)" is ever made,
    // because numbering starts at 2.
    return firstFree (file.getParentDirectory(),
                      file.getFileNameWithoutExtension(),
                      "-copy",
                      "-copy",
                      2,
                      file.getFileExtension());
}

juce::File makeCopyFolder (const juce::File& folder)
{
    if (! existsNoFollow (folder))
        return folder;
    return firstFree (folder.getParentDirectory(), folder.getFileName(), "-copy", "-copy", 2, {});
}

bool existsNoFollow (const juce::File& file)
{
    struct stat info;
    return statNoFollow (file, info);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA, infoB;
    // A match needs both the device and the inode to agree; if either lstat fails, the answer is
    // false.
    return statNoFollow (a, infoA) && statNoFollow (b, infoB) && infoA.st_dev == infoB.st_dev
           && infoA.st_ino == infoB.st_ino;
}

bool isSelfOrInside (const juce::File& path, const juce::File& folder)
{
    if (path == folder || path.isAChildOf (folder))
        return true;
    // Through links: compare the resolved paths as well.
    char resolvedPath[PATH_MAX], resolvedFolder[PATH_MAX];
    // realpath fails when either path does not exist, so a missing path that is not lexically
    // inside the folder counts as outside.
    if (::realpath (path.getFullPathName().toRawUTF8(), resolvedPath) == nullptr
        || ::realpath (folder.getFullPathName().toRawUTF8(), resolvedFolder) == nullptr)
        return false;
    const juce::File realPath (juce::String::fromUTF8 (resolvedPath));
    const juce::File realFolder (juce::String::fromUTF8 (resolvedFolder));
    return realPath == realFolder || realPath.isAChildOf (realFolder);
}

bool renameNoReplace (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName().toRawUTF8();
    const auto target = to.getFullPathName().toRawUTF8();
    // When both names already lead to one file, RENAME_NOREPLACE would refuse because the target
    // "exists", so a plain rename performs the case change.
    if (isSameFile (from, to))
        return ::rename (source, target) == 0;
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    // Any error other than "flag not supported" (EINVAL or ENOSYS) is a real failure, for example
    // an existing target (EEXIST).
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: check, then rename (a small window remains).
    return ! existsNoFollow (to) && ::rename (source, target) == 0;
}

bool folderHasContent (const juce::File& folder, bool countHidden)
{
    int flags = juce::File::findFilesAndDirectories;
    if (! countHidden)
        flags |= juce::File::ignoreHiddenFiles;
    // The scan is not recursive and stops at the first entry found, so it answers without listing
    // the whole folder.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", flags))
    {
        juce::ignoreUnused (entry);
        return true;
    }
    return false;
}
} // namespace LibraryNames
