#pragma once

#include "ExportPlanning.h"
#include "core/LatestRequestWorker.h"
#include "library/PlaylistProjectLibraryNode.h"
#include "library/SongProjectLibraryNode.h"

/** Runs the export planning of the Export panel and of the batch slots away from the message
    thread, and is the one way both the window and the command line plan: the planning asks the
   target disk whether each item's files exist, the library disk for the size of stereo songs and
   MIDI files, and the target's volume for its free space, and any of these can wait for a disk that
   spins up or has just been unplugged.

    Each request replaces the one waiting; a plan under way finishes, but only the result of the
    newest request reaches the listener. Plan nodes (items new to the target) are added to the
    collection's tree; the nodes the previous plan added are removed first, and every node's
    verdict is cleared, so the tree shows one plan at a time.

    Threads: request(), the destructor and the Listener call run on the message thread. The plan
    runs on the planner's own thread "ExportPlanner" (a LatestRequestWorker); it changes the
    collection's tree only under the collection's lock, as the scan does. planNow runs on the
    calling thread. */
class ExportPlanner final
{
public:
    /** One library item to plan: a song or a playlist node of the library (shared, read-only). */
    struct Item
    {
        SongProjectLibraryNode::Ptr song;
        PlaylistProjectLibraryNode::Ptr playlist;
        bool isAutoPlaylist = false;
    };

    struct Request
    {
        juce::File root; // no file: no target chosen
        int model = 0;
        int mode = ExportPlanning::quickExport;
        int unit = 0;
        juce::Array<Item> items;
    };

    /** What the planner learnt of the target while planning. */
    struct TargetFacts
    {
        bool exists = false;           // the target folder is there
        bool writable = false;         // and may be written
        juce::int64 freeBytes = -1;    // on its volume, -1 when unknown
        juce::int64 selectedBytes = 0; // what the chosen items write in all ("Selected:")
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** The plan of the newest request, and the facts of its target. */
        virtual void
        planReady (ExportPlanner&, std::shared_ptr<ExportPlanning> /*plan*/, const TargetFacts&)
        {}
    };

    ExportPlanner (AllTargetCollection& collection, Listener& listener);
    ~ExportPlanner();

    /** Plans the request soon, on the planner's thread. */
    void request (Request newRequest);
    /** True from a request until its result has been delivered. */
    bool isBusy() const;

    /** The whole plan on the calling thread (tests, the benchmark). */
    static std::shared_ptr<ExportPlanning>
    planNow (AllTargetCollection& target, const Request& wanted, TargetFacts& facts);
    /** What the target folder tells: reads its volume. Any thread. */
    static TargetFacts readTargetFacts (const juce::File& root);

private:
    struct Answer
    {
        std::shared_ptr<ExportPlanning> plan;
        TargetFacts facts;
    };

    AllTargetCollection& collection;
    Listener& listener;
    LatestRequestWorker<Request, Answer> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPlanner)
};
