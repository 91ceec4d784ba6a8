/*
 * Table-driven test of WavHeaderScan::scan on hand-built headers. Each ScanCase builds its bytes
 * with Bytes, the test scans them from a MemoryInputStream, and compares safeForReader with the
 * expected verdict. For safe cases it also compares dataStart, the offset of the first byte after
 * the data chunk's header, or -1 when none is found. The cases cover standard and odd-sized format
 * chunks, chunks claiming more bytes than the file holds, a chunk count above
 * WavHeaderScan::maxChunks, data beyond the RIFF end, and RF64.
 */
#include "audio/WavHeaderScan.h"
#include "WavFixtures.h"

using WavFixtures::Bytes;

namespace
{
struct ScanCase
{
    const char* name;
    std::function<Bytes()> make;
    bool safe;
    // Compared only when safe is true.
    juce::int64 dataStart;
};

void PrintTo (const ScanCase& c, std::ostream* os) { *os << c.name; }

// Standard: 12 bytes of RIFF header, 24 of fmt chunk, 8 of data header give 44.
const ScanCase scanCases[] = {
    { "Standard",
      [] { return Bytes().riff (36 + 8).fmt (2, 44100, 16).tag ("data").u32 (8).zeros (8); },
      true,
      44 },
    // An 18-byte format chunk puts the data chunk's header at offset 38, off the 4-byte grid.
    { "EighteenByteFormat",
      [] { return Bytes().riff (38 + 8).fmt (2, 44100, 16, 2).tag ("data").u32 (4).zeros (4); },
      true,
      46 },
    { "DataClaimsMoreThanFile",
      [] {
          // A data length far past the 10 bytes present is still safe; only the start is reported.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (0xffffff00)
              .zeros (10);
      },
      true,
      44 },
    { "NotRiff", [] { return Bytes().tag ("FORM").u32 (4).tag ("AIFF"); }, true, -1 },
    { "Empty", [] { return Bytes(); }, true, -1 },
    { "CueLongerThanFile",
      [] {
          // A cue chunk claiming nearly 4 GiB in a tiny file is judged unsafe.
          return Bytes().riff (0xfffffff0).fmt (1, 44100, 16).tag ("cue ").u32 (0xfffffff0).u32 (1);
      },
      false,
      -1 },
    { "BextLongerThanFile",
      [] { return Bytes().riff (0xfffffff0).tag ("bext").u32 (0x7fffffff).zeros (20); },
      false,
      -1 },
    { "ListLongerThanFile",
      [] { return Bytes().riff (0xfffffff0).tag ("LIST").u32 (0x100).tag ("adtl"); },
      false,
      -1 },
    // Odd length, its padding byte missing at the very end: the reader's walk would stall.
    { "ListPaddingPastEnd",
      [] {
          // After data ends at 46, the LIST body starts at 54 and claims 13 bytes, ending at 67
          // with no padding byte to reach 68.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (2)
              .zeros (2)
              .tag ("LIST")
              .u32 (13)
              .tag ("adtl")
              .tag ("labl")
              .u32 (0)
              .zeros (1);
      },
      false,
      44 },
    // The reader's text length arithmetic overflows on a label larger than its list.
    { "LabelLongerThanItsList",
      [] {
          // A label claiming 0x80000000 bytes inside a 16-byte list.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("LIST")
              .u32 (4 + 8 + 4)
              .tag ("adtl")
              .tag ("labl")
              .u32 (0x80000000)
              .u32 (1)
              .tag ("data")
              .u32 (2)
              .zeros (2);
      },
      false,
      -1 },
    { "SoundLabelList",
      [] {
          // LIST body 18 = "adtl" 4 + label header 8 + 6 bytes of label; data header at 12 + 24 +
          // 8 + 18 = 62, samples at 70.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("LIST")
              .u32 (4 + 8 + 6)
              .tag ("adtl")
              .tag ("labl")
              .u32 (6)
              .u32 (1)
              .u16 (0x41)
              .tag ("data")
              .u32 (2)
              .zeros (2);
      },
      true,
      36 + 8 + 18 + 8 },
    { "FormatDivisionTrap",
      [] {
          // A fmt chunk with extreme rate and byte-rate fields, 100 bits per sample and no data
          // chunk; expected unsafe.
          return Bytes()
              .riff (36)
              .tag ("fmt ")
              .u32 (16)
              .u16 (1)
              .u16 (1)
              .u32 (0xffffffff)
              .u32 (0x80000000)
              .u16 (1)
              .u16 (100);
      },
      false,
      -1 },
    { "TooManyChunks",
      [] {
          Bytes b;
          b.riff (0xfffffff0).fmt (1, 44100, 16);
          // One empty junk chunk more than the limit makes the file unsafe even though a data
          // chunk follows.
          for (int i = 0; i < WavHeaderScan::maxChunks + 1; ++i)
              b.tag ("junk").u32 (0);
          return b.tag ("data").u32 (2).zeros (2);
      },
      false,
      -1 },
    // The reader stops at the end of the RIFF chunk; what follows it is never parsed.
    { "ChunkAfterRiffEndIgnored",
      [] {
          // RIFF size 40 = "WAVE" 4 + fmt 24 + data 12, so the RIFF ends at 48 and the oversized
          // cue chunk lies outside it.
          return Bytes()
              .riff (4 + 24 + 12)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (4)
              .zeros (4)
              .tag ("cue ")
              .u32 (0xfffffff0);
      },
      true,
      44 },
    { "LastDataChunkWins",
      [] {
          // First data header at 36, its 2 bytes end at 46; the second header ends at 54, which is
          // reported.
          return Bytes()
              .riff (0xfffffff0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (2)
              .zeros (2)
              .tag ("data")
              .u32 (4)
              .zeros (4);
      },
      true,
      54 },
    { "Rf64",
      [] {
          // 12 header + ds64 8 + 28 = 48, fmt 24 gives 72, data header gives 80.
          return Bytes()
              .tag ("RF64")
              .u32 (0xffffffff)
              .tag ("WAVE")
              .tag ("ds64")
              .u32 (28)
              .u64 (200)
              .u64 (8)
              .u64 (2)
              .u32 (0)
              .fmt (1, 44100, 16)
              .tag ("data")
              .u32 (0xffffffff)
              .zeros (8);
      },
      true,
      80 },
    { "Rf64ShortDs64",
      [] {
          // A ds64 chunk of only 8 bytes and no data chunk: safe, with -1 as the data start.
          return Bytes().tag ("RF64").u32 (0xffffffff).tag ("WAVE").tag ("ds64").u32 (8).u64 (0);
      },
      true,
      -1 },
};
} // namespace

class WavHeaderScanTest : public ::testing::TestWithParam<ScanCase>
{};

TEST_P (WavHeaderScanTest, FindsDataAndJudgesSafety)
{
    const auto bytes = GetParam().make();
    // The stream reads the Bytes block without copying it; bytes outlives the scan.
    juce::MemoryInputStream in (bytes.data, false);
    const auto result = WavHeaderScan::scan (in);
    EXPECT_EQ (result.safeForReader, GetParam().safe);
    if (GetParam().safe)
    {
        EXPECT_EQ (result.dataStart, GetParam().dataStart);
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          WavHeaderScanTest,
                          ::testing::ValuesIn (scanCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
