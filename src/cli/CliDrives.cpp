/*
 * Lists the drives a PnPDetector finds, either as a JSON object holding a "drives" array or as a
 * tab-separated table with a header row. The scan is asynchronous. The command registers a
 * listener, starts a refresh and pumps the message loop until the listener hears a drivesChanged
 * callback or the time limit passes. Only then does it read the detector's drive list.
 */
#include "CliCommands.h"
#include "platform/PnPDetector.h"

namespace
{
/** Notes when the detector has reported its scan. */
struct ScanWaiter final : public PnPDetector::Listener
{
    // The entries passed in are ignored; once this flag is set, the command reads the list from
    // the detector itself.
    void drivesChanged (const juce::OwnedArray<PnPDetector::DriveEntry>&) override { heard = true; }
    bool heard = false;
};

// A drive that is slow to answer holds the scan up; a command may wait longer than a window.
constexpr int scanLimitMs = 15000;

juce::String yesNo (bool value) { return value ? "yes" : "no"; }
} // namespace

int runDrives (CliContext& context)
{
    if (! context.getArgs().isEmpty())
    {
        CliContext::err ("usage: plexa2-cli drives [--json]");
        return CliContext::exitBadInput;
    }

    PnPDetector detector;
    ScanWaiter waiter;
    detector.addListener (&waiter);
    detector.refresh (false);
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) scanLimitMs;
    // Pumping the dispatch loop in 50 ms slices lets the detector's callback reach this thread.
    // The counter comparison ends the wait after about 15 seconds at most.
    while (! waiter.heard && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The listener lives in this stack frame, so it is removed before any return below.
    detector.removeListener (&waiter);
    if (! waiter.heard)
    {
        CliContext::err ("plexa2-cli: the drive scan did not finish (a drive does not answer)");
        return CliContext::exitItemFailed;
    }

    auto& drives = detector.getDrives();
    if (context.wantsJson())
    {
        juce::Array<juce::var> list;
        for (auto* drive : drives)
        {
            auto* item = new juce::DynamicObject();
            item->setProperty ("name", drive->displayName);
            item->setProperty ("root", drive->root.getFullPathName());
            item->setProperty ("present", drive->present);
            item->setProperty ("fileSystem", drive->fileSystem);
            // The detector decides whether a drive is a candidate target, and the text table's
            // last column uses the same test.
            item->setProperty ("candidate", PnPDetector::isCandidateTarget (*drive));
            list.add (juce::var (item));
        }
        auto* result = new juce::DynamicObject();
        result->setProperty ("drives", list);
        CliContext::out (juce::JSON::toString (juce::var (result), true));
        return CliContext::exitOk;
    }

    // Only the text form reports an empty list specially; JSON gives an empty "drives" array.
    if (drives.isEmpty())
    {
        CliContext::out ("No drives found.");
        return CliContext::exitOk;
    }
    CliContext::out ("NAME\tROOT\tPRESENT\tFILE SYSTEM\tCANDIDATE");
    for (auto* drive : drives)
        CliContext::out (drive->displayName + "\t" + drive->root.getFullPathName() + "\t"
                         + yesNo (drive->present) + "\t" + drive->fileSystem + "\t"
                         + yesNo (PnPDetector::isCandidateTarget (*drive)));
    return CliContext::exitOk;
}
