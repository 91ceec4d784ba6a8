/*
 * Tests AudioFileCache::load, which hands out one shared AudioFile per path and keeps the facts it
 * first read. A file that cannot be read gets a fresh empty view and no entry, so a later readable
 * version is loaded. Concurrent loads from several threads still end with exactly one object per
 * path. Paths that share a 64-bit hash and a modification time keep separate objects. WavFixtures
 * writes the files into a temporary folder that belongs to the fixture.
 */
#include "audio/AudioFileCache.h"
#include "WavFixtures.h"
#include <thread>

class AudioFileCacheTest : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return temp.folder.getChildFile (name); }

    WavFixtures::TempFolder temp;
    AudioFileCache cache;
};

TEST_F (AudioFileCacheTest, SamePathGivesTheSameObject)
{
    auto f = file ("a.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 100));
    auto first = cache.load (f);
    EXPECT_EQ (first.get(), cache.load (f).get());
    // getChildFile resolves "sub/.." here, so the same full path reaches the cache.
    EXPECT_EQ (first.get(), cache.load (temp.folder.getChildFile ("sub/../a.wav")).get());
    EXPECT_EQ (cache.getNumEntries(), 1);
}

TEST_F (AudioFileCacheTest, RewrittenFileKeepsItsFirstFacts)
{
    auto f = file ("rewritten.wav");
    ASSERT_TRUE (WavFixtures::writeWav (f, 1, 44100, 16, 100));
    auto first = cache.load (f);

    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 48000, 24, 300));
    // The modification time is moved 10 s ahead, so the rewrite is visible, yet the first object
    // and its facts come back.
    f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    auto again = cache.load (f);

    EXPECT_EQ (again.get(), first.get());
    EXPECT_EQ (again->getNumChannels(), 1);
    EXPECT_EQ (again->getSampleRate(), 44100);
    EXPECT_EQ (again->getLengthInSamples(), 100);
}

TEST_F (AudioFileCacheTest, UnreadableFileIsNotCachedAndIsTriedAgain)
{
    auto f = file ("later.wav");
    ASSERT_TRUE (f.replaceWithText ("not a wav file"));
    auto empty = cache.load (f);
    EXPECT_EQ (empty->getLengthInSamples(), 0);
    // Each failed load builds a new empty view and adds no entry.
    EXPECT_NE (empty.get(), cache.load (f).get()); // a new empty view each time
    EXPECT_EQ (cache.getNumEntries(), 0);

    ASSERT_TRUE (WavFixtures::writeWav (f, 2, 44100, 16, 64));
    EXPECT_EQ (cache.load (f)->getLengthInSamples(), 64);
    EXPECT_EQ (cache.getNumEntries(), 1);
}

TEST_F (AudioFileCacheTest, ConcurrentLoadsShareOneObjectPerPath)
{
    constexpr int numFiles = 24, numThreads = 4;
    juce::Array<juce::File> files;
    for (int i = 0; i < numFiles; ++i)
    {
        files.add (file ("f" + juce::String (i) + ".wav"));
        // Lengths of 10 + i let each loaded object be traced back to its file below.
        ASSERT_TRUE (WavFixtures::writeWav (files.getLast(), 1 + i % 3, 44100, 16, 10 + i));
    }

    std::vector<std::unique_ptr<std::thread>> threads;
    std::vector<AudioFile::Ptr> keep[numThreads];
    for (int t = 0; t < numThreads; ++t)
        threads.push_back (std::make_unique<std::thread> ([&, t] {
            for (int i = 0; i < numFiles; ++i)
            {
                // Each thread walks the files in its own order.
                auto loaded = cache.load (files[(i * (t + 1) + t) % numFiles]);
                keep[t].push_back (loaded);
            }
        }));
    for (auto& th : threads)
        th->join();

    // 24 files give exactly 24 entries, however the threads interleaved.
    EXPECT_EQ (cache.getNumEntries(), numFiles);
    for (int t = 0; t < numThreads; ++t)
        for (const auto& loaded : keep[t])
        {
            EXPECT_EQ (loaded.get(), cache.load (loaded->getFile()).get());
            EXPECT_EQ (loaded->getLengthInSamples(), 10 + files.indexOf (loaded->getFile()));
        }
}

// Regression: two paths that share a 64-bit hash and a modification time must not share facts.
TEST_F (AudioFileCacheTest, PathSharingAHashGetsItsOwnFacts)
{
    // hashCode64 is 101 * hash + character: "az" and "b" + char 21 collide.
    auto first = file ("az.wav");
    auto second =
        file (juce::String ("b") + juce::String::charToString ((juce::juce_wchar) 21) + ".wav");
    ASSERT_EQ (first.hashCode64(), second.hashCode64());
    ASSERT_TRUE (WavFixtures::writeWav (first, 1, 44100, 16, 100));
    ASSERT_TRUE (WavFixtures::writeWav (second, 2, 48000, 24, 300));
    // A shared time from an hour ago, so both files also match on modification time.
    const auto sameTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (first.setLastModificationTime (sameTime));
    ASSERT_TRUE (second.setLastModificationTime (sameTime));

    auto a = cache.load (first);
    auto b = cache.load (second);
    // Despite the hash clash, each path gets its own object with its own channel count.
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (b->getFile(), second);
    EXPECT_EQ (b->getNumChannels(), 2);
    EXPECT_EQ (a->getNumChannels(), 1); // holders keep what they were given
}
