#pragma once

#include "SongProject.h"

/** A folder or a song of the song library's tree. Shared between the library and its views;
    a node owns its song (a clone) and its references to its children. */
class SongProjectLibraryNode final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongProjectLibraryNode>;

    /** A folder node; the folder is created on disk when it does not exist yet. */
    explicit SongProjectLibraryNode (const juce::File& folder);
    /** A song node holding a clone of the song. */
    explicit SongProjectLibraryNode (const SongProject& song);
    /** A song node taking the song over. */
    explicit SongProjectLibraryNode (std::unique_ptr<SongProject> song);

    bool isFolder() const { return project == nullptr; }

    /** A new tree with clones of the songs; empty sub-folders are left out unless asked for. */
    Ptr createFilteredCopy (bool includeEmptyFolders) const;
    /** Folders first by folder name, then songs by song name, down the whole tree. */
    void sortChildren();
    /** Every song of the tree validates against the device model of its place in the library. */
    bool validateAll() const;
    /** Calls the function for every song in the tree, depth first. */
    void forEachSong (const std::function<void (SongProject&)>& function) const;

    juce::File file;
    std::unique_ptr<SongProject> project;
    juce::ReferenceCountedArray<SongProjectLibraryNode> children;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongProjectLibraryNode)
};
