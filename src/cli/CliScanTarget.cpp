/*
 * Lists what a scan of a target folder finds, either as a JSON tree or as indented text, and sets
 * the exit status from how many nodes have problems. runScanTarget accepts one folder argument and
 * has AllTargetCollection scan it. For JSON it turns the root node into nested objects with
 * nodeToJson and counts problems with countJsonProblems; for text it prints and counts in one walk
 * with printTree. A node has a problem when the scan left messages on it, when it is a stereo wav
 * with no channels, or when it is a playlist whose entries point at song files that are not on the
 * disk. Names that are not valid UTF-8 are found separately through CliText, and each one adds a
 * problem.
 */
#include "CliCommands.h"
#include "CliText.h"
#include "core/Vocabulary.h"
#include "export/ExportPlanning.h"
#include "target/AllTargetCollection.h"

namespace
{
const char* typeName (int nodeType)
{
    switch (nodeType)
    {
        case TargetTreeNode::folderNode:
            return "folder";
        case TargetTreeNode::multitrackNode:
            return "multitrack";
        case TargetTreeNode::stereoNode:
            return "stereo";
        case TargetTreeNode::playlistNode:
            return "playlist";
        // Any other node type is written as "unknown" in both the JSON "type" field and the text
        // listing; it does not fail.
        default:
            return "unknown";
    }
}

/** A stereo wav the scan found but could not read as wav has no channels. */
bool isUnreadableStereo (const TargetTreeNode& node)
{
    // A stereo node with no file object at all is treated the same as one whose wav reports zero
    // or fewer channels.
    return node.nodeType == TargetTreeNode::stereoNode
           && (node.stereoFile == nullptr || node.stereoFile->getNumChannels() <= 0);
}

/** What the scan noted on the node, and what this listing adds: an unreadable wav file. */
juce::StringArray messagesOf (const TargetTreeNode& node)
{
    // The node's own list is copied, so the added note shows in the output and counts as a problem
    // without changing the scanned tree.
    juce::StringArray messages (node.messages);
    if (isUnreadableStereo (node))
        messages.add ("Unreadable wav file.");
    return messages;
}

juce::var toVar (const juce::StringArray& texts)
{
    // Turning the juce::Array into a var makes a JSON array, with one string element for each
    // text, in order.
    juce::Array<juce::var> list;
    for (auto& t : texts)
        list.add (t);
    return list;
}

/** A playlist entry whose song is not on the disk is a problem of the disk, though not of the
    playlist file itself. */
int countMissingSongs (const TargetPlaylist& playlist)
{
    int missing = 0;
    // An entry whose resolvedFile is empty also fails existsAsFile, so it is counted as missing
    // here.
    for (auto* entry : playlist.entries)
        missing += entry->resolvedFile.existsAsFile() ? 0 : 1;
    return missing;
}

void addSongFields (juce::DynamicObject& o, const TargetMTSong& song)
{
    o.setProperty ("rate", song.samplingRate);
    o.setProperty ("resolution", song.resolution);
    juce::Array<juce::var> channels;
    for (auto& c : song.channels)
    {
        auto* ch = new juce::DynamicObject();
        ch->setProperty ("id", c.id);
        ch->setProperty ("outputChannel", c.outputChannel);
        ch->setProperty ("name", c.name);
        ch->setProperty ("level", c.level);
        ch->setProperty ("mute", c.mute);
        ch->setProperty ("pan", c.pan);
        channels.add (juce::var (ch));
    }
    o.setProperty ("channels", channels);
    o.setProperty ("totalSampleCount", song.totalSampleCount);
    o.setProperty ("syncDevice", song.syncDevice);
    o.setProperty ("damaged", song.damaged);
    juce::Array<juce::var> segments, markers;
    // Segments are written as full paths in the order getAudioFileList returns them; markers are
    // copied value by value.
    for (auto& f : song.getAudioFileList())
        segments.add (f.getFullPathName());
    for (auto m : song.markers)
        markers.add (m);
    o.setProperty ("segments", segments);
    o.setProperty ("markers", markers);
}

void addPlaylistFields (juce::DynamicObject& o, const TargetPlaylist& playlist)
{
    juce::Array<juce::var> entries;
    for (auto* entry : playlist.entries)
    {
        auto* e = new juce::DynamicObject();
        e->setProperty ("name", entry->name);
        e->setProperty ("location", entry->location);
        e->setProperty ("resolvedFile", entry->resolvedFile.getFullPathName());
        e->setProperty ("startMode", entry->startMode);
        e->setProperty ("waitTime", entry->waitTime);
        entries.add (juce::var (e));
    }
    o.setProperty ("entries", entries);
}

juce::var nodeToJson (const TargetTreeNode& node)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", typeName (node.nodeType));
    o->setProperty ("file", node.file.getFullPathName());
    o->setProperty ("name", node.displayName);
    o->setProperty ("libraryPath", node.libraryPath);
    o->setProperty ("model", node.model);
    // Messages come from messagesOf, so an unreadable stereo wav carries its note in the JSON even
    // though the scan did not record one.
    o->setProperty ("messages", toVar (messagesOf (node)));
    // Song or playlist fields are added only when the node's type and its pointer agree; a
    // multitrack node without a song keeps only the common fields.
    if (node.nodeType == TargetTreeNode::multitrackNode && node.song != nullptr)
        addSongFields (*o, *node.song);
    if (node.nodeType == TargetTreeNode::playlistNode && node.playlist != nullptr)
        addPlaylistFields (*o, *node.playlist);
    juce::Array<juce::var> children;
    // The recursion gives every child the same shape, so the root's object holds the whole tree,
    // and the root itself is the outermost node with its own type and file.
    for (auto* child : node.children)
        children.add (nodeToJson (*child));
    o->setProperty ("children", children);
    return juce::var (o);
}

juce::String describe (const TargetTreeNode& node)
{
    // modelKnown decides the label, not the model value, so a node whose model was never
    // determined reads "unknown model".
    auto model =
        node.modelKnown ? deviceModelToDisplayName (node.model) : juce::String ("unknown model");
    if (node.nodeType == TargetTreeNode::multitrackNode && node.song != nullptr)
    {
        auto& s = *node.song;
        return "  [" + model + ", " + juce::String (s.samplingRate) + " Hz, "
               + bitsToText (s.resolution) + ", " + juce::String (s.channels.size()) + " channels, "
               + CliText::formatLength (s.getDurationSeconds (true), ExportPlanning::maxSongSeconds)
               + "]";
    }
    // This is checked before the stereo branch so that a wav with no channels reads "[unreadable]"
    // and never reaches the channel count.
    if (isUnreadableStereo (node))
        return "  [unreadable]";
    if (node.nodeType == TargetTreeNode::stereoNode && node.stereoFile != nullptr)
        return "  [" + juce::String (node.stereoFile->getNumChannels()) + " ch, "
               + node.stereoFile->getLengthText() + "]";
    if (node.nodeType == TargetTreeNode::playlistNode && node.playlist != nullptr)
        return "  [" + model + ", " + juce::String (node.playlist->entries.size()) + " songs]";
    // Folders, and any node without the data for its type, get no bracket, so their line ends
    // after the path.
    return {};
}

/** Prints the node's children, and counts the nodes with problems. */
void printTree (
    const TargetTreeNode& node, const juce::File& root, int depth, bool print, int& problems)
{
    // Only children are visited, so the root folder itself is neither printed nor counted; depth 0
    // indents the root's children by two spaces, and each level adds two more.
    for (auto* child : node.children)
    {
        auto notes = messagesOf (*child);
        // In the text walk a missing song becomes a note only when its entry resolved to a
        // non-empty path; the path is shown relative to the target root.
        if (child->nodeType == TargetTreeNode::playlistNode && child->playlist != nullptr)
            for (auto* entry : child->playlist->entries)
                if (entry->resolvedFile != juce::File() && ! entry->resolvedFile.existsAsFile())
                    notes.add ("Song not found: " + entry->resolvedFile.getRelativePathFrom (root));
        // A node counts once however many notes it has: a playlist with three missing songs adds
        // one problem.
        problems += notes.isEmpty() ? 0 : 1;
        if (print)
        {
            auto indent = juce::String::repeatedString ("  ", depth + 1);
            CliContext::out (indent + (notes.isEmpty() ? "" : "! ") + typeName (child->nodeType)
                             + "  " + CliText::escape (child->file.getRelativePathFrom (root))
                             + CliText::escape (describe (*child)));
            for (auto& n : notes)
                CliContext::out (indent + "    " + CliText::escape (n));
        }
        // The recursion runs even when print is false, so a quiet run still gets the problem count
        // that sets the exit status.
        printTree (*child, root, depth + 1, print, problems);
    }
}

int countJsonProblems (const TargetTreeNode& node)
{
    int problems = 0;
    for (auto* child : node.children)
    {
        // The same per-node rule as printTree, but missing songs are found through
        // countMissingSongs, and each subtree's count is added in.
        bool bad = ! messagesOf (*child).isEmpty();
        if (child->nodeType == TargetTreeNode::playlistNode && child->playlist != nullptr)
            bad = bad || countMissingSongs (*child->playlist) > 0;
        problems += (bad ? 1 : 0) + countJsonProblems (*child);
    }
    return problems;
}
} // namespace

int runScanTarget (CliContext& context)
{
    auto& args = context.getArgs();
    // Exactly one argument, the target folder, is accepted, and checkNoOptionsLeft must also pass.
    if (! context.checkNoOptionsLeft() || args.size() != 1)
    {
        CliContext::err ("usage: plexa2-cli scan-target TARGET");
        return CliContext::exitBadInput;
    }
    auto target = CliContext::fileFromArgument (args[0]);
    if (! target.isDirectory())
    {
        CliContext::err ("plexa2-cli: the target is not a folder: " + target.getFullPathName());
        return CliContext::exitBadInput;
    }

    AllTargetCollection collection;
    // The root is given before scanNow is called, so the scan runs over this folder.
    collection.setRoot (target.getFullPathName());
    collection.scanNow();
    auto rootNode = collection.getRootNode();

    // A name that is not valid UTF-8 cannot be opened by its text path: the scan never sees
    // it, so it is listed here, escaped, as a problem.
    const auto unreadableNames = CliText::findUnreadableNames (target);
    // The count starts with the unreadable names; each is a problem even though no node stands for
    // it.
    int problems = unreadableNames.size();
    if (context.wantsJson())
    {
        // JSON mode counts with countJsonProblems because printTree is not called in this branch.
        problems += countJsonProblems (*rootNode);
        auto tree = nodeToJson (*rootNode);
        // unreadableNames is added to the root object next to its children, so the output stays
        // one JSON object.
        if (auto* o = tree.getDynamicObject())
            o->setProperty ("unreadableNames", toVar (unreadableNames));
        // Passing false asks JUCE for the indented, multi-line form rather than a single line.
        CliContext::out (juce::JSON::toString (tree, false));
    }
    else
    {
        if (! context.isQuiet())
            CliContext::out ("Target: " + CliText::escape (target.getFullPathName()));
        // printTree is called even when quiet, with printing off, so that the problems are still
        // counted.
        printTree (*rootNode, target, 0, ! context.isQuiet(), problems);
        if (! context.isQuiet())
            for (auto& name : unreadableNames)
                CliContext::out ("  ! " + name + "    The name is not valid UTF-8.");
    }
    // Returns exitItemFailed when anything was found wrong and exitOk otherwise; bad arguments
    // have already returned exitBadInput above.
    return problems > 0 ? CliContext::exitItemFailed : CliContext::exitOk;
}
