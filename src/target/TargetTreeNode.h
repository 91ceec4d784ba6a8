#pragma once

#include "TargetMTSong.h"
#include "TargetPlaylist.h"

/** One node of a scanned target: a folder, a multitrack song, a stereo song (one wav file) or a
    playlist, with what the scan learnt about it.

    Threads: built on the scan's job thread; the owning AllTargetCollection's lock guards changes
    of a folder's children. Read on the message thread once the collection has told its
    listeners. */
class TargetTreeNode final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TargetTreeNode>;

    enum Type
    {
        folderNode = 1,
        multitrackNode = 2,
        stereoNode = 3,
        playlistNode = 4,
        settingUpNode = 5
    };

    /** States of compareWithLibrary (low four bits), plus audioInLibrary. */
    enum Comparison
    {
        notCompared = 0,
        sameTimestamp = 1,
        librarySourceOlder = 2,
        librarySourceNewer = 3,
        audioInLibrary = 16
    };

    TargetTreeNode (int type, const juce::File& targetRoot, const juce::File& nodeFile);
    ~TargetTreeNode() override = default;

    static Ptr createFolder (const juce::File& targetRoot, const juce::File& folder);
    static Ptr createMultitrack (const juce::File& targetRoot,
                                 TargetMTSong::Ptr song,
                                 const juce::StringArray& messages);
    static Ptr createStereo (const juce::File& targetRoot, AudioFile::Ptr audio);
    static Ptr createPlaylist (const juce::File& targetRoot, TargetPlaylist::Ptr playlist);

    /** The item's folder path on the target with the device folders, the file name and (for a
        multitrack song named like its folder) the song folder removed: "Live" for
        Recording/Live/Song1/song.set. */
    static juce::String
    computeLibraryPath (const juce::File& targetRoot, const juce::File& file, int type);

    /** The folder that holds the node: the file's parent, or the song folder's parent. */
    juce::File getHoldingFolder() const;

    juce::int64 getSizeOnDisk() const;
    /** Re-reads the node's content (set file, wav file or .play file). */
    void reload();
    /** Sorts the children, and theirs, down the whole tree: folders first, then by name. */
    void sortChildren();

    TargetTreeNode* findNodeForFile (const juce::File& nodeFile);
    /** The first node of the type whose libraryPath and display name match (case-sensitive). */
    TargetTreeNode*
    findNodeByLibraryPath (const juce::String& path, const juce::String& name, int type);

    /** Compares the node with the library item of the same name: `libraryItem` is its project
        file; `audioLocation` is the song's audio folder in the Audio File Library (multitrack
        songs) or the stereo song's wav file there. The reading of the library file is kept until
        that file changes; the audio location is looked at on every call. */
    int compareWithLibrary (const juce::File& libraryItem, const juce::File& audioLocation);

    /** Where the item belongs in the Project Library, as a path of folder names ending in the
        item's name: "Orvex/Multitrack Songs/Live/Song". Empty, with the reason in `note`, when
        the kind or the model is not known. */
    juce::String getDisplayGroupPath();

    int nodeType;
    juce::File root;
    juce::File file;
    juce::String libraryPath;
    juce::String displayName;
    juce::String note;
    bool missing = false;
    bool planned = false;
    int status = 0;
    bool modelKnown = false;
    int model = DeviceModel::None;
    TargetPlaylist::Ptr playlist;
    AudioFile::Ptr stereoFile;
    TargetMTSong::Ptr song;
    juce::StringArray messages;
    juce::ReferenceCountedArray<TargetTreeNode> children;
    TargetTreeNode* parent = nullptr;
    int planIndex = -1;

private:
    void takeModel (int code);

    juce::File comparedFile;
    juce::Time comparedFileTime;
    int comparison = notCompared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetTreeNode)
};
