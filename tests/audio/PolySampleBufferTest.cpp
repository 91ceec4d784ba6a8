/*
 * Checks the conversion from float to the buffer's integer samples, and a multichannel integer
 * buffer. The conversion table shows clamping to ±1, NaN becoming 0 and infinity clamping. It also
 * shows linear scaling: 0.5 gives exactly half the full-scale value. The buffer test checks that a
 * new block is zeroed, that a copy writes only its own channel, and that it stops at the block's
 * length.
 */
#include "audio/PolySampleBuffer.h"
#include <gtest/gtest.h>

namespace
{
struct ConversionCase
{
    const char* name;
    float value;
    int expected;
};
void PrintTo (const ConversionCase& c, std::ostream* os) { *os << c.name; }

const ConversionCase conversionCases[] = {
    { "Silence", 0.0f, 0 },
    { "FullScale", 1.0f, 2147483392 },
    { "NegativeFullScale", -1.0f, -2147483392 },
    { "ClampedAbove", 3.5f, 2147483392 },
    { "ClampedBelow", -7.0f, -2147483392 },
    { "HalfTruncated", 0.5f, 1073741696 },
    { "NotANumberIsSilence", std::numeric_limits<float>::quiet_NaN(), 0 },
    { "InfinityClamped", std::numeric_limits<float>::infinity(), 2147483392 },
};
} // namespace

class PolySampleBufferConversionTest : public ::testing::TestWithParam<ConversionCase>
{};

TEST_P (PolySampleBufferConversionTest, FloatToSample)
{
    EXPECT_EQ (PolySampleBuffer::floatToSample (GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PolySampleBufferConversionTest,
                          ::testing::ValuesIn (conversionCases),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param.name);
                          });

TEST (PolySampleBufferTest, StartsSilentAndKeepsChannelsApart)
{
    // Three channels of 4096 frames.
    PolySampleBuffer::Ptr block (new PolySampleBuffer (3, 4096));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (block->getReadPointer (c)[i], 0);

    const float values[] = { 0.25f, -0.25f, 2.0f };
    // Converts three floats into channel 1: ±0.25 give a quarter of full scale, and 2.0 clamps to
    // full scale.
    block->copyFromFloat (1, values, 3);
    EXPECT_EQ (block->getReadPointer (1)[0], 536870848);
    EXPECT_EQ (block->getReadPointer (1)[1], -536870848);
    EXPECT_EQ (block->getReadPointer (1)[2], 2147483392);
    // Neighbouring channels stay zero, so the copy wrote only channel 1.
    EXPECT_EQ (block->getReadPointer (0)[4095], 0);
    EXPECT_EQ (block->getReadPointer (2)[0], 0);
    // The pointer array and the per-channel accessor refer to the same memory.
    EXPECT_EQ (block->getArrayOfReadPointers()[1], block->getReadPointer (1));

    // More samples than frames: the copy stops at the block's end.
    std::vector<float> tooMany (5000, 0.5f);
    block->copyFromFloat (2, tooMany.data(), (int) tooMany.size());
    // Frame 4095 holds 0.5's converted value, so the copy filled up to the block's end.
    EXPECT_EQ (block->getReadPointer (2)[4095], 1073741696);
}
