/*
 * Creates folders so that a failure is reported once, for the folder asked for, and turns file
 * result codes into warnings shown through UserPrompts.
 */
#include "FileFunctions.h"
#include "UserPrompts.h"
#include "Vocabulary.h"

bool createDirectoryRecursively (const juce::File& dir, bool silent)
{
    if (dir.isDirectory())
        return true;
    auto parent = dir.getParentDirectory();
    // Parents are created silently: one failure should show one message, for the folder asked for.
    if (parent != dir)
        createDirectoryRecursively (parent, true);
    if (dir.createDirectory().wasOk() && dir.isDirectory())
        return true;
    if (! silent)
        UserPrompts::get().showWarning ("Error",
                                        "Failed to create the directory " + dir.getFullPathName());
    return false;
}

void showFileErrorMessage (int kind,
                           const juce::String& title,
                           const juce::String& text,
                           const juce::String& path)
{
    juce::String detail;
    switch (kind)
    {
        case FileResult::DirectoryNotCreated:
            detail = "Failed to create directory " + path;
            break;
        case FileResult::FileNotSaved:
            detail = "Failed to save file " + path;
            break;
        case FileResult::FileNotFound:
            detail = "File not found " + path;
            break;
        // Any other code returns without a warning.
        default:
            return;
    }
    UserPrompts::get().showWarning (title, text + "\n" + detail);
}
