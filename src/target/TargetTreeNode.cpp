/*
 * Builds the nodes of a scanned target (folders, multitrack songs, stereo wav files and playlists)
 * and keeps what the scan learnt about each. A node's library path is worked out once, from its
 * place under the target root, at construction. Nodes form a tree through `children`, which
 * sizing, sorting and both searches walk recursively. compareWithLibrary checks a node against its
 * Project Library file by save time, keeping that reading until the file changes.
 * getDisplayGroupPath turns the kind, the model and the library path into the node's place in the
 * library.
 */
#include "TargetTreeNode.h"
#include "TargetLayout.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"
#include "library/NumberText.h"

namespace
{
/** The save time written in a project file, read without opening the project's songs. */
juce::Time readProjectTimestamp (const juce::File& projectFile)
{
    // The set-file size limit bounds the read; a file that does not parse gives the default Time,
    // 0 ms.
    auto xml = TargetLayout::parseDeviceFile (projectFile, TargetMTSong::maxSetFileSize);
    return xml != nullptr ? juce::Time (
               NumberText::toInt64 (xml->getChildElementAllSubText ("ns0:timestamp", {})))
                          : juce::Time();
}
} // namespace

TargetTreeNode::TargetTreeNode (int type, const juce::File& targetRoot, const juce::File& nodeFile)
    : nodeType (type), root (targetRoot), file (nodeFile), displayName (nodeFile.getFileName())
{
    // Computed only here, so it keeps describing the file the node was built with.
    libraryPath = computeLibraryPath (root, file, nodeType);
}

TargetTreeNode::Ptr TargetTreeNode::createFolder (const juce::File& targetRoot,
                                                  const juce::File& folder)
{
    Ptr node = new TargetTreeNode (folderNode, targetRoot, folder);
    node->missing = ! folder.isDirectory();
    // status follows `missing` the same way reload sets it.
    node->status = node->missing ? 3 : 0;
    return node;
}

TargetTreeNode::Ptr TargetTreeNode::createMultitrack (const juce::File& targetRoot,
                                                      TargetMTSong::Ptr mtSong,
                                                      const juce::StringArray& readingMessages)
{
    Ptr node = new TargetTreeNode (multitrackNode, targetRoot, mtSong->setFile);
    node->song = mtSong;
    node->messages = readingMessages;
    node->displayName =
        mtSong->songName.isNotEmpty() ? mtSong->songName : mtSong->getSongFolder().getFileName();
    node->takeModel (mtSong->targetDevice);
    return node;
}

TargetTreeNode::Ptr TargetTreeNode::createStereo (const juce::File& targetRoot,
                                                  AudioFile::Ptr audio)
{
    Ptr node = new TargetTreeNode (stereoNode, targetRoot, audio->getFile());
    node->stereoFile = audio;
    node->displayName = audio->getFile().getFileNameWithoutExtension();
    return node;
}

TargetTreeNode::Ptr TargetTreeNode::createPlaylist (const juce::File& targetRoot,
                                                    TargetPlaylist::Ptr list)
{
    Ptr node = new TargetTreeNode (playlistNode, targetRoot, list->playFile);
    node->playlist = list;
    node->messages = list->errors;
    node->displayName = list->playFile.getFileNameWithoutExtension();
    node->takeModel (list->targetDevice);
    return node;
}

void TargetTreeNode::takeModel (int code)
{
    model = code;
    // modelKnown is what getDisplayGroupPath tests before it trusts `model`.
    modelKnown = code != DeviceModel::None;
}

juce::String TargetTreeNode::computeLibraryPath (const juce::File& targetRoot,
                                                 const juce::File& nodeFile,
                                                 int type)
{
    // Example: Recording/Live/Song1/Song1.set splits to [Recording, Live, Song1, Song1.set];
    // removing the device folders leaves [Live, Song1, Song1.set]; dropping the file name leaves
    // [Live, Song1]; Song1 matches the set file's name, so the result is "Live".
    auto parts = juce::StringArray::fromTokens (getPathInside (nodeFile, targetRoot), "/\\", {});
    parts.removeEmptyStrings();
    // removeString drops every part equal to a device folder name, case-sensitively, at any depth
    // and not only at the top.
    for (auto* deviceFolder : { DeviceFolder::playlists,
                                DeviceFolder::music,
                                DeviceFolder::multiTrack,
                                DeviceFolder::recording })
        parts.removeString (deviceFolder);
    // This happens when the file is the root itself or lies directly in device folders.
    if (parts.isEmpty())
        return {};
    parts.remove (parts.size() - 1);

    // A song folder is dropped when it is named after its set file, or whenever the set file has
    // the fixed set-file name.
    if (type == multitrackNode && ! parts.isEmpty())
    {
        auto setName = nodeFile.getFileName();
        if (parts[parts.size() - 1] == nodeFile.getFileNameWithoutExtension()
            || setName == TargetLayout::quenSetFileName)
            parts.remove (parts.size() - 1);
    }
    return parts.joinIntoString ("/");
}

juce::File TargetTreeNode::getHoldingFolder() const
{
    auto folder = file.getParentDirectory();
    // A multitrack node's file is the set file inside its song folder, so the holding folder is
    // one level higher.
    return nodeType == multitrackNode ? folder.getParentDirectory() : folder;
}

juce::int64 TargetTreeNode::getSizeOnDisk() const
{
    switch (nodeType)
    {
        case folderNode:
        {
            juce::int64 size = 0;
            // A folder's size is the recursive sum over its children; files directly in it that
            // have no node are not counted.
            for (auto* child : children)
                size += child->getSizeOnDisk();
            return size;
        }
        case multitrackNode:
            return song != nullptr ? song->getSizeOnDisk() : 0;
        case stereoNode:
            // A stereo file is measured on disk at each call; the other kinds ask their loaded
            // object.
            return file.existsAsFile() ? file.getSize() : 0;
        case playlistNode:
            return playlist != nullptr ? playlist->getSizeOnDisk() : 0;
        default:
            return 0;
    }
}

void TargetTreeNode::reload()
{
    missing = ! file.exists();
    // Existence is checked again before the content is re-read.
    status = missing ? 3 : 0;
    if (nodeType == multitrackNode)
    {
        juce::StringArray readingMessages;
        // If the set file does not load, the old song and model are kept, but the new reading
        // messages replace the old ones.
        if (auto newSong = TargetMTSong::load (file, readingMessages))
        {
            song = newSong;
            takeModel (song->targetDevice);
        }
        messages = readingMessages;
    }
    else if (nodeType == stereoNode)
        stereoFile = AudioFile::Load (file);
    else if (nodeType == playlistNode)
    {
        // load gives null only for a file that does not exist; the old playlist and its messages
        // then stay.
        if (auto newPlaylist = TargetPlaylist::load (file, root))
        {
            playlist = newPlaylist;
            messages = playlist->errors;
            takeModel (playlist->targetDevice);
        }
    }
}

void TargetTreeNode::sortChildren()
{
    // stable_sort keeps scan order among equal names; String::compare is case-sensitive, so "Zed"
    // sorts before "alpha".
    std::stable_sort (children.begin(), children.end(), [] (TargetTreeNode* a, TargetTreeNode* b) {
        const bool aFolder = a->nodeType == folderNode, bFolder = b->nodeType == folderNode;
        if (aFolder != bFolder)
            return aFolder;
        return a->displayName.compare (b->displayName) < 0;
    });
    for (auto* child : children)
        child->sortChildren();
}

TargetTreeNode* TargetTreeNode::findNodeForFile (const juce::File& nodeFile)
{
    // This is a depth-first, pre-order search, returning the first match, which may be this node.
    if (file == nodeFile)
        return this;
    for (auto* child : children)
        if (auto* found = child->findNodeForFile (nodeFile))
            return found;
    return nullptr;
}

TargetTreeNode*
TargetTreeNode::findNodeByLibraryPath (const juce::String& path, const juce::String& name, int type)
{
    // Type, library path and display name must all match; two songs with the same name in
    // different folders differ by libraryPath.
    if (nodeType == type && libraryPath == path && displayName == name)
        return this;
    for (auto* child : children)
        if (auto* found = child->findNodeByLibraryPath (path, name, type))
            return found;
    return nullptr;
}

namespace
{
/** The time-stamp state (low four bits) of a node against its existing library file. */
int compareProjectFile (const TargetTreeNode& node, const juce::File& libraryItem)
{
    using T = TargetTreeNode;
    if (node.nodeType == T::multitrackNode && node.song != nullptr)
    {
        auto libraryMs = readProjectTimestamp (libraryItem).toMilliseconds();
        auto deviceMs = node.song->timestamp.toMilliseconds();
        // Millisecond times are compared three ways: equal, library older, or library newer.
        return libraryMs == deviceMs  ? T::sameTimestamp
               : libraryMs < deviceMs ? T::librarySourceOlder
                                      : T::librarySourceNewer;
    }
    if (node.nodeType == T::playlistNode && node.playlist != nullptr)
        return readProjectTimestamp (libraryItem) == node.playlist->timestamp
                   ? T::sameTimestamp
                   : T::librarySourceOlder;
    // A stereo song has no project time to read, so it always reads as older.
    if (node.nodeType == T::stereoNode)
        return T::librarySourceOlder;
    return T::notCompared;
}
} // namespace

int TargetTreeNode::compareWithLibrary (const juce::File& libraryItem,
                                        const juce::File& audioLocation)
{
    // Only the project's reading is kept: the audio location changes with the session and
    // fills without the project changing, so it is looked at every time.
    auto libraryTime = libraryItem.getLastModificationTime();
    // The cached state stays in use while the library item and its modification time are
    // unchanged.
    int state = comparison;
    if (libraryItem != comparedFile || libraryTime != comparedFileTime)
    {
        // A library file that is not there gives notCompared, and that result is cached as well.
        state = libraryItem.existsAsFile() ? compareProjectFile (*this, libraryItem)
                                           : (int) notCompared;
        comparedFile = libraryItem;
        comparedFileTime = libraryTime;
        comparison = state;
    }
    // This bit is added on every call and never stored, so `comparison` only holds the low four
    // bits. Example: sameTimestamp with the audio present gives 1 | 16 = 17.
    if (nodeType == multitrackNode && audioLocation.isDirectory()
        && TargetLayout::holdsWavFile (audioLocation))
        state |= audioInLibrary;
    else if (nodeType == stereoNode && audioLocation.existsAsFile())
        state |= audioInLibrary;
    return state;
}

juce::String TargetTreeNode::getDisplayGroupPath()
{
    juce::StringArray parts;
    if (nodeType == multitrackNode || nodeType == playlistNode)
    {
        // The model must be known and lie within the range of models that have a library folder;
        // otherwise the item goes under an unknown-device folder.
        if (modelKnown && model >= DeviceModel::QuenB && model <= DeviceModel::Zentrix)
            parts.add (deviceModelToLibraryFolderName (model));
        else
        {
            parts.add ("[Unknown Device]");
            note = "Unknown Device type";
        }
    }

    // Stereo songs get no model folder, so their path starts at the kind folder.
    if (nodeType == multitrackNode)
        parts.add (LibraryPaths::multitrackSongsFolderName);
    else if (nodeType == stereoNode)
        parts.add (LibraryPaths::stereoSongsFolderName);
    else if (nodeType == playlistNode)
    {
        auto type = playlist != nullptr ? playlist->contentType : ProjectType::Undefined;
        // One device model files its playlists under the general playlists folder, whatever their
        // content type.
        if (model == DeviceModel::Orvex || type == ProjectType::Playlist)
            parts.add (LibraryPaths::playlistsFolderName);
        else if (type == ProjectType::StereoPlaylist)
            parts.add (LibraryPaths::stereoPlaylistsFolderName);
        else if (type == ProjectType::MultitrackPlaylist)
            parts.add (LibraryPaths::multitrackPlaylistsFolderName);
        else
        {
            parts.add ("[Unknown Playlist Type]");
            note = "Unknown Playlist type";
        }
    }
    else
    {
        note = "Unknown project type";
        // Folders and any other kind have no place in the library.
        return {};
    }

    // Example: model folder, "Multitrack Songs", "Live" and "Song" join to ".../Multitrack
    // Songs/Live/Song"; an empty libraryPath adds nothing.
    if (libraryPath.isNotEmpty())
        parts.add (libraryPath);
    // The name may come from a set file: it becomes one file name, never a path.
    parts.add (LibraryPaths::toSafeFileName (displayName));
    return parts.joinIntoString ("/");
}
