/*
 * Plans an export for the Export panel and batch slots, then shows the result in the collection's
 * tree. planNow reads the target's facts and builds an ExportPlanning from each song or playlist
 * of the request. Under the collection's lock it removes the nodes the previous plan added and
 * records every node that remains. After plan() runs, it sums the bytes the items will write. It
 * then marks the folders that appeared during planning as planned and copies each item's status
 * and index onto that item's node.
 */
#include "ExportPlanner.h"
#include <set>

namespace
{
/** Removes the nodes an earlier plan added (and the folders made for them) and clears every
    node's verdict. Under the collection's lock. */
void clearPlan (TargetTreeNode& node)
{
    node.status = ExportPlanning::none;
    node.planIndex = -1;
    // Walks backwards, so removing child i leaves the positions of the children still to visit
    // unchanged.
    for (int i = node.children.size(); --i >= 0;)
    {
        auto child = node.children[i];
        if (child->planned)
            node.children.remove (i);
        else
            clearPlan (*child);
    }
}

void collectNodes (TargetTreeNode& node, std::set<const TargetTreeNode*>& nodes)
{
    // The address set lets markNewFolders tell nodes that existed before plan() from those it
    // added.
    nodes.insert (&node);
    for (auto* child : node.children)
        collectNodes (*child, nodes);
}

/** Marks the folders the plan made for its new items as planned too, so the next plan removes
    them with their items. */
void markNewFolders (TargetTreeNode& node, const std::set<const TargetTreeNode*>& before)
{
    for (auto* child : node.children)
    {
        // A node missing from `before` was added by the plan. Its children go with it when the
        // next plan removes it, so the walk does not descend into it.
        if (before.count (child) == 0)
        {
            child->planned = true;
            child->missing = true;
        }
        else
            markNewFolders (*child, before);
    }
}
} // namespace

ExportPlanner::ExportPlanner (AllTargetCollection& c, Listener& l)
    : collection (c), listener (l),
      worker (
          "ExportPlanner",
          [this] (const Request& wanted) {
              Answer answer;
              answer.plan = planNow (collection, wanted, answer.facts);
              return answer;
          },
          [this] (Answer answer) {
              if (answer.plan != nullptr)
                  listener.planReady (*this, std::move (answer.plan), answer.facts);
          })
{}

ExportPlanner::~ExportPlanner() = default;

void ExportPlanner::request (Request newRequest) { worker.request (std::move (newRequest)); }

bool ExportPlanner::isBusy() const { return worker.isBusy(); }

ExportPlanner::TargetFacts ExportPlanner::readTargetFacts (const juce::File& root)
{
    TargetFacts facts;
    // A missing target leaves the defaults: exists false, writable false, freeBytes -1. Planning
    // still goes on.
    if (root == juce::File() || ! root.isDirectory())
        return facts;
    facts.exists = true;
    facts.writable = root.hasWriteAccess();
    facts.freeBytes = root.getBytesFreeOnVolume();
    return facts;
}

std::shared_ptr<ExportPlanning>
ExportPlanner::planNow (AllTargetCollection& target, const Request& wanted, TargetFacts& facts)
{
    facts = readTargetFacts (wanted.root);
    auto plan = std::make_shared<ExportPlanning> (
        target, wanted.root, wanted.model, wanted.mode, wanted.unit);
    for (auto& item : wanted.items)
    {
        if (item.song != nullptr && item.song->project != nullptr)
            plan->addSong (*item.song->project);
        else if (item.playlist != nullptr && item.playlist->playlist != nullptr)
            plan->addPlaylist (*item.playlist->playlist, item.isAutoPlaylist);
    }

    std::set<const TargetTreeNode*> before;
    auto tree = target.getRootNode();
    {
        // The tree changes only while this lock is held. plan() runs between the two locked
        // blocks.
        const juce::ScopedLock sl (target.getLock());
        clearPlan (*tree);
        collectNodes (*tree, before);
    }
    plan->plan();
    // Autoplay copies add nothing. Each other item without a song, such as a playlist, counts as
    // 4096 bytes.
    for (auto* item : plan->getItems())
        if (! item->isAutoplayCopy)
            facts.selectedBytes +=
                item->song != nullptr
                    ? ExportPlanning::estimateWrittenBytes (*item->song, wanted.model, wanted.unit)
                    : 4096;
    {
        const juce::ScopedLock sl (target.getLock());
        markNewFolders (*tree, before);
        // The verdicts go on the nodes too, for the views that draw the tree.
        const auto& items = plan->getItems();
        // Items whose target file has no node in the tree get no verdict there.
        for (int i = 0; i < items.size(); ++i)
            if (auto* node = tree->findNodeForFile (items[i]->targetFile))
            {
                node->status = items[i]->status;
                node->planIndex = i;
            }
    }
    return plan;
}
