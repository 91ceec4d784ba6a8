#include "core/LatestRequestWorker.h"
#include "MessagePump.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
/** Squares numbers slowly on its worker, records which requests it worked on and which answers
    came back, and on which thread. */
struct SlowSquares
{
    SlowSquares()
        : worker (
            "SlowSquares",
            [this] (const int& n) {
                {
                    const juce::ScopedLock sl (lock);
                    worked.push_back (n);
                }
                gate.wait (2000);
                return n * n;
            },
            [this] (int answer) {
                delivered.push_back (answer);
                deliveredOnMessageThread =
                    deliveredOnMessageThread
                    && juce::MessageManager::getInstance()->isThisTheMessageThread();
            })
    {}

    int numWorked()
    {
        const juce::ScopedLock sl (lock);
        return (int) worked.size();
    }

    juce::CriticalSection lock;
    std::vector<int> worked; // guarded by lock
    std::vector<int> delivered;
    bool deliveredOnMessageThread = true;
    juce::WaitableEvent gate { true };
    LatestRequestWorker<int, int> worker;
};
} // namespace

TEST (LatestRequestWorkerTest, OnlyTheNewestRequestIsAnsweredAndTheOnesInBetweenAreNotWorkedOn)
{
    SlowSquares squares;
    squares.worker.request (2);
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return squares.numWorked() == 1; }));
    // While 2 is worked on, 3, 4 and 5 are asked for: 3 and 4 are replaced before they start.
    for (int n : { 3, 4, 5 })
        squares.worker.request (n);
    EXPECT_TRUE (squares.worker.isBusy());
    squares.gate.signal();
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! squares.worker.isBusy(); }));
    MessagePump::settle();

    EXPECT_EQ (squares.delivered, std::vector<int> ({ 25 })) << "the answer to 2 came too late";
    const juce::ScopedLock sl (squares.lock);
    EXPECT_EQ (squares.worked, std::vector<int> ({ 2, 5 }));
    EXPECT_TRUE (squares.deliveredOnMessageThread);
}

TEST (LatestRequestWorkerTest, AForgottenRequestIsNeverDelivered)
{
    SlowSquares squares;
    squares.worker.request (6);
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return squares.numWorked() == 1; }));
    squares.worker.forget();
    EXPECT_FALSE (squares.worker.isBusy());
    squares.gate.signal();
    MessagePump::pump (100);
    MessagePump::settle();
    EXPECT_TRUE (squares.delivered.empty());

    squares.worker.request (7);
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return ! squares.delivered.empty(); }));
    EXPECT_EQ (squares.delivered, std::vector<int> ({ 49 }));
}

// Under AddressSanitizer a delivery to the worker that is gone is a use after free.
TEST (LatestRequestWorkerTest, GoingAwayWhileAnAnswerIsUnderWayWaitsForItAndDeliversNothing)
{
    {
        SlowSquares squares;
        squares.worker.request (8);
        ASSERT_TRUE (MessagePump::pumpUntil ([&] { return squares.numWorked() == 1; }));
        squares.gate.signal();
    }
    MessagePump::settle(); // a delivery posted for the worker that is gone must not arrive
}
