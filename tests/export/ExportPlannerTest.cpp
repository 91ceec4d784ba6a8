/*
 * Tests the asynchronous planner and its synchronous planNow against a target folder written and
 * scanned for real. The fixture builds one-track songs from freshly written wav files and acts as
 * the planner's listener, recording the item names and target facts of each delivered plan. The
 * first test sends three requests back to back, pumps messages until the planner is idle, and
 * expects a single delivery, of the newest, on the message thread. The second checks that each
 * plan's planned nodes replace the previous plan's in the target tree while nothing is written to
 * disk.
 */
#include "export/ExportPlanner.h"
#include "ExportFixture.h"
#include "MessagePump.h"
#include "export/ExportPaths.h"
#include <gtest/gtest.h>

/** The planner as the Export panel and the command line use it, headless: a real library song,
    a real target folder scanned from disk. */
class ExportPlannerTest : public ExportFixture, public ExportPlanner::Listener
{
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        Settings::setDeviceEnabled (true, DeviceModel::Orvex);
        collection.setRoot (root.getFullPathName());
        // Scanned before any request, so plans are made against what the folder really holds.
        collection.scanNow();
    }

    ExportPlanner::Item songItem (const juce::String& name)
    {
        auto song = makeSong (DeviceModel::Orvex, name, 0.1);
        addTrack (*song, 0, "A", writeWav (audio.getChildFile (name + ".wav"), 1, 4800));
        // A clone is kept because the original is moved into the library node below; targetOf
        // looks songs up in this array by name.
        songs.add (song->clone().release());
        ExportPlanner::Item item;
        item.song = new SongProjectLibraryNode (std::move (song));
        return item;
    }

    ExportPlanner::Request requestFor (const juce::String& name)
    {
        ExportPlanner::Request request;
        request.root = root;
        request.model = DeviceModel::Orvex;
        request.items.add (songItem (name));
        return request;
    }

    juce::File targetOf (const juce::String& name)
    {
        for (auto* song : songs)
            if (song->songName == name)
                return ExportPaths::getSongTargetFile (root, DeviceModel::Orvex, *song);
        return {};
    }

    void planReady (ExportPlanner&,
                    std::shared_ptr<ExportPlanning> plan,
                    const ExportPlanner::TargetFacts& facts) override
    {
        // ANDed so that one delivery off the message thread keeps it false for the rest of the
        // test.
        deliveredOnMessageThread = deliveredOnMessageThread
                                   && juce::MessageManager::getInstance()->isThisTheMessageThread();
        juce::StringArray names;
        for (auto* item : plan->getItems())
            names.add (item->getName());
        delivered.add (names.joinIntoString (","));
        lastFacts = facts;
    }

    AllTargetCollection collection;
    juce::OwnedArray<SongProject> songs;
    juce::StringArray delivered;
    bool deliveredOnMessageThread = true;
    ExportPlanner::TargetFacts lastFacts;
};

TEST_F (ExportPlannerTest, RequestsInQuickSuccessionDeliverTheNewestPlanOnlyOnTheMessageThread)
{
    ExportPlanner planner (collection, *this);
    for (auto name : { "First", "Second", "Third" })
        planner.request (requestFor (name));
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! planner.isBusy(); }, 20000));
    // Lets a delivery still queued after isBusy turns false arrive before the deliveries are
    // counted.
    MessagePump::settle();
    ASSERT_FALSE (delivered.isEmpty());
    EXPECT_EQ (delivered.strings.getLast(), "Third");
    // Exactly one delivery means the two earlier requests were superseded rather than delivered
    // late.
    EXPECT_EQ (delivered.size(), 1) << delivered.joinIntoString (" | ");
    EXPECT_TRUE (deliveredOnMessageThread);
    EXPECT_TRUE (lastFacts.exists);
    EXPECT_TRUE (lastFacts.writable);
}

TEST_F (ExportPlannerTest, EachPlanShowsItsOwnNewItemsInTheTargetTreeAndNoneOfTheOnesBefore)
{
    ExportPlanner::TargetFacts facts;
    auto first = ExportPlanner::planNow (collection, requestFor ("Opener"), facts);
    ASSERT_EQ (first->getItems().size(), 1);
    EXPECT_EQ (first->getItems()[0]->status, ExportPlanning::newExport);
    auto tree = collection.getRootNode();
    auto* planned = tree->findNodeForFile (targetOf ("Opener"));
    ASSERT_NE (planned, nullptr) << "a new item shows where it will go";
    EXPECT_TRUE (planned->planned);
    EXPECT_EQ (planned->status, ExportPlanning::newExport);

    ExportPlanner::planNow (collection, requestFor ("Closer"), facts);
    EXPECT_EQ (tree->findNodeForFile (targetOf ("Opener")), nullptr)
        << "the previous plan's node and its folder go with the next plan";
    EXPECT_NE (tree->findNodeForFile (targetOf ("Closer")), nullptr);
    EXPECT_FALSE (targetOf ("Closer").exists()) << "planning writes nothing";
}
