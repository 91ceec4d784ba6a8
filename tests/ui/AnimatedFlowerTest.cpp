/*
 * Tests an animated flower control that is stepped by hand in most cases and by its own timer in
 * the last one. A stop request must let the current turn finish, so the flower keeps running until
 * it reaches frame 0 again and then rests there. A start after a stop must clear the stop request,
 * so later passes over frame 0 do not end the animation. The timer-driven test also checks that
 * frames a few steps apart are painted differently. The parameterised fixture reads a stop frame
 * and a remaining step count from the case table.
 */
#include "ui/AnimatedFlower.h"
#include "MessagePump.h"
#include <gtest/gtest.h>

namespace
{
struct StopCase
{
    const char* name;
    int stopAtFrame;
    int stepsToRest; // steps after the stop until the flower rests on frame 0 (33 frames a turn)
};

void PrintTo (const StopCase& c, std::ostream* os) { *os << c.name; }

// With 33 frames a turn, a stop on frame 5 needs 33 - 5 = 28 steps. A stop on frame 0 needs a
// whole turn of 33 steps, because frame 0 ends the turn only when it is reached again. A stop on
// frame 32 needs a single step, which wraps to 0.
const StopCase stopCases[] = {
    { "MidTurn", 5, 28 },
    { "RightAfterStart", 0, 33 },
    { "OnTheLastFrame", 32, 1 },
};
} // namespace

/** The flower is stepped by hand, as its timer would step it; no message is pumped, so the
    timer never steps it as well. */
class AnimatedFlowerStopTest : public ::testing::TestWithParam<StopCase>
{
protected:
    AnimatedFlower flower;
};

TEST_P (AnimatedFlowerStopTest, AStopCompletesTheTurnAndEndsOnFrameZero)
{
    const auto& c = GetParam();
    flower.start();
    ASSERT_TRUE (flower.isRunning());
    for (int i = 0; i < c.stopAtFrame; ++i)
        flower.advanceFrame();
    ASSERT_EQ (flower.getFrame(), c.stopAtFrame);

    flower.stop();
    // The loop starts at 1 so that the last of the stepsToRest steps is taken on its own below.
    // Every step before it must leave the flower running and off frame 0.
    for (int i = 1; i < c.stepsToRest; ++i)
    {
        flower.advanceFrame();
        ASSERT_TRUE (flower.isRunning()) << "ended early, on frame " << flower.getFrame();
        ASSERT_NE (flower.getFrame(), 0);
    }
    flower.advanceFrame();
    EXPECT_EQ (flower.getFrame(), 0);
    EXPECT_FALSE (flower.isRunning());
}

INSTANTIATE_TEST_SUITE_P (Table,
                          AnimatedFlowerStopTest,
                          ::testing::ValuesIn (stopCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (AnimatedFlowerTest, StartAfterAStopTurnsAgainWithoutEnding)
{
    AnimatedFlower flower;
    flower.start();
    flower.advanceFrame();
    flower.stop();
    // Runs out whatever turn is left, so the restart below begins from a flower that has come to
    // rest.
    while (flower.isRunning())
        flower.advanceFrame();

    flower.start();
    EXPECT_TRUE (flower.isRunning());
    EXPECT_FALSE (flower.isStopRequested());
    // If the stop request outlived the restart, the next pass over frame 0 would end the turn at
    // once.
    EXPECT_EQ (flower.getFrame(), 0);
    // Two whole turns pass frame 0 without a stop being asked for.
    for (int i = 0; i < 66; ++i)
        flower.advanceFrame();
    EXPECT_TRUE (flower.isRunning());
    // 66 is two turns of 33 frames, so the flower is back on frame 0 and still running.
    EXPECT_EQ (flower.getFrame(), 0);
}

TEST (AnimatedFlowerTest, ItsTimerTurnsItAndTheHighlightMoves)
{
    AnimatedFlower flower;
    flower.setBounds (0, 0, 40, 40);
    auto first = flower.createComponentSnapshot (flower.getLocalBounds());

    flower.start();
    // Only pumped messages let the flower's own timer step it. This waits up to 5000 ms for it to
    // reach frame 5.
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return flower.getFrame() >= 5; }, 5000));
    flower.stop();

    auto later = flower.createComponentSnapshot (flower.getLocalBounds());
    // Compares the two snapshots pixel by pixel and stops at the first difference.
    bool differs = false;
    for (int y = 0; y < 40 && ! differs; ++y)
        for (int x = 0; x < 40 && ! differs; ++x)
            differs = first.getPixelAt (x, y) != later.getPixelAt (x, y);
    EXPECT_TRUE (differs) << "two frames a few steps apart look alike";
}
