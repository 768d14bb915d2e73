#include "Runtime/Animation/Runtime/Clips/Clip.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Clips/Testing/ClipWriter.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace ClipFixtures;

namespace ClipTests
{
const float kInfinity = std::numeric_limits<float>::infinity();

// A clip with its own cache and buffer.
struct Sampled
{
    RecordingRuntimeAllocator allocator;
    Clip* clip;
    ClipEvalCache* cache;
    ClipSampleBuffer* buffer;

    explicit Sampled(const ClipDescription& description)
    {
        clip = WriteClip(description, allocator);
        cache = AllocClipEvalCache(*clip, allocator);
        buffer = AllocClipSampleBuffer(*clip, allocator);
    }
    ~Sampled()
    {
        FreeClipSampleBuffer(buffer, allocator);
        FreeClipEvalCache(cache, allocator);
        FreeClip(clip, allocator);
    }
    std::vector<float> At(float t)
    {
        SampleClipCurves(*clip, t, *cache, *buffer);
        return std::vector<float>(buffer->m_Values, buffer->m_Values + buffer->m_Count);
    }
};

// What a new cache gives at t.
std::vector<float> FreshSample(const ClipDescription& description, float t)
{
    Sampled fresh(description);
    return fresh.At(t);
}

// Bit for bit.
void ExpectSameBits(const std::vector<float>& expected, const std::vector<float>& actual, float t)
{
    ASSERT_EQ(expected.size(), actual.size());
    EXPECT_EQ(0, memcmp(expected.data(), actual.data(), expected.size() * sizeof(float))) << "at " << t;
}

TEST(ClipSampling, FixtureCurvesFollowTheirEncodings)
{
    const ClipDescription description = FixtureClipDescription();
    Sampled s(description);
    ASSERT_EQ(9u, GetClipCurveCount(*s.clip));
    ASSERT_EQ(9u, s.buffer->m_Count);
    ASSERT_EQ(nullptr, ValidateClip(*s.clip));

    // Between keys: the cubic of the last key from its own time on, evaluated as written.
    const float t = 0.25f;
    const std::vector<float> v = s.At(t);
    const float x = t - 0.2f;
    EXPECT_FLOAT_EQ(((0.5f * x - 0.25f) * x + 1.0f) * x + 0.2f + 0.02f, v[kWalkCurve]);
    EXPECT_FLOAT_EQ(((0.0f * x + 0.02f) * x + 0.1f) * x + 0.05f * 0.2f, v[kTurnCurve]);
    const float xs = t - 0.0f;
    EXPECT_FLOAT_EQ(((-1.0f * xs + 0.5f) * xs + 0.25f) * xs + 0.0f, v[kSpineCurve]);
    // Dense: frame 7 and 8 at 30 frames per second, fraction 0.5.
    EXPECT_FLOAT_EQ(0.5f * (description.denseSamples[14] + description.denseSamples[16]), v[kFootHeightCurve]);
    EXPECT_FLOAT_EQ(0.5f * (description.denseSamples[15] + description.denseSamples[17]), v[kLegCurve]);
    EXPECT_EQ(0.9f, v[kHeightCurve]);
    EXPECT_EQ(42.0f, v[kUnboundCurve]);

    // A key at exactly the sampled time is consumed: its cubic starts at x = 0 and gives d.
    EXPECT_EQ(0.3f + 0.0f, s.At(0.3f)[kWalkCurve]);
    EXPECT_EQ(0.1f * 6.0f, s.At(0.6f)[kSpineCurve]);
}

TEST(ClipSampling, RisingTimesMatchAFreshCacheBitForBitAndAnEarlierTimeRestarts)
{
    const ClipDescription description = FixtureClipDescription();
    Sampled s(description);
    for (int i = 0; i < 1000; ++i)
    {
        // From before the first key to past the last, landing on key times now and then.
        const float t = -0.2f + 0.0015f * float(i);
        ExpectSameBits(FreshSample(description, t), s.At(t), t);
    }
    const uint32_t cursorAtEnd = s.cache->m_Cursor;
    const float earlier = 0.35f;
    ExpectSameBits(FreshSample(description, earlier), s.At(earlier), earlier);
    EXPECT_LT(s.cache->m_Cursor, cursorAtEnd);
    EXPECT_EQ(earlier, s.cache->m_LastTime);
}

TEST(ClipSampling, SamplingTheSameTimeAgainReadsNoFrame)
{
    Sampled s(FixtureClipDescription());
    const std::vector<float> first = s.At(0.45f);
    // Damage the frames already consumed: a second read of any of them would change the values.
    uint32_t* words = s.clip->m_StreamedClip.data.Get();
    std::vector<uint32_t> saved(words, words + s.cache->m_Cursor / 4);
    for (uint32_t w = 0; w < s.cache->m_Cursor / 4; ++w)
        words[w] = 0;
    ExpectSameBits(first, s.At(0.45f), 0.45f);
    memcpy(words, saved.data(), saved.size() * sizeof(uint32_t));
}

TEST(ClipSampling, FourCurvesAtATimeEqualOneByOne)
{
    ClipDescription description;
    description.streamed.resize(11);
    for (uint32_t c = 0; c < description.streamed.size(); ++c)
    {
        for (int k = 0; k < 4; ++k)
        {
            const float t = 0.3f * float(k) + 0.01f * float(c);
            description.streamed[c].push_back(StreamedKey{t, 0.3f * float(c) - 1.1f, 0.7f / float(c + 1), -0.9f, 0.1f * float(k)});
        }
    }
    Sampled s(description);
    ASSERT_EQ(nullptr, ValidateClip(*s.clip));
    for (float t : {-1.0f, 0.0f, 0.17f, 0.31f, 0.64f, 0.99f, 2.5f})
    {
        const std::vector<float> all = s.At(t);
        Sampled single(description);
        for (uint32_t c = 0; c < 11; ++c)
        {
            const float one = SampleClipCurve(*single.clip, t, *single.cache, c);
            EXPECT_EQ(0, memcmp(&one, &all[c], sizeof(float))) << c << " at " << t;
        }
    }
}

TEST(ClipSampling, DenseCurvesInterpolateAndExtrapolateOneFramePeriod)
{
    ClipDescription description;
    description.denseCurveCount = 1;
    description.denseFrameCount = 4;
    description.sampleRate = 10.0f;
    description.beginTime = 1.0f;
    description.denseSamples = {2.0f, 4.0f, 8.0f, 16.0f};
    Sampled s(description);
    const struct
    {
        float t;
        float value;
    } cases[] = {
        {1.0f, 2.0f},    // exactly frame 0
        {1.2f, 8.0f},    // exactly frame 2
        {1.25f, 12.0f},  // between 2 and 3
        {0.95f, 1.0f},   // half a period early: the line through frames 0 and 1
        {0.9f, 2.0f},    // one period early: frame 0
        {0.0f, 2.0f},    // far early: frame 0
        {1.3f, 16.0f},   // the last frame
        {1.5f, 16.0f},   // past the last frame
        {kInfinity, 16.0f},
        {-kInfinity, 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, s.At(c.t)[0], 1e-5f) << c.t;
    EXPECT_TRUE(std::isnan(s.At(std::nanf(""))[0]));

    // Curves without frames (which the clip check refuses) sample as zeros, reading no sample.
    s.clip->m_DenseClip.m_FrameCount = 0;
    EXPECT_EQ(0.0f, s.At(1.0f)[0]);
    EXPECT_EQ(0.0f, SampleClipCurve(*s.clip, 1.0f, *s.cache, 0));
}

TEST(ClipSampling, InfiniteTimeStopsBeforeTheTerminator)
{
    const ClipDescription description = FixtureClipDescription();
    Sampled s(description);
    const std::vector<float> atInfinity = s.At(kInfinity);
    // The cursor rests on the terminator frame, the last two words of the stream.
    EXPECT_EQ(4 * (s.clip->m_StreamedClip.dataSize - 2), s.cache->m_Cursor);
    // Every curve holds its last key; a later sample restarts and agrees with a fresh cache.
    EXPECT_EQ(kInfinity, s.cache->m_LastTime);
    const std::vector<float> later = s.At(2.0f);
    ExpectSameBits(FreshSample(description, 2.0f), later, 2.0f);
    EXPECT_TRUE(std::isinf(atInfinity[kWalkCurve]) || std::isnan(atInfinity[kWalkCurve]));

    // A time that is not a number consumes nothing past the first frame's time test.
    Sampled n(description);
    n.At(std::nanf(""));
    EXPECT_EQ(0u, n.cache->m_Cursor);
}

TEST(ClipSampling, EmptyClipHasNoBufferValuesAndSamplingWritesNothing)
{
    Sampled s{ClipDescription{}};
    EXPECT_EQ(0u, GetClipCurveCount(*s.clip));
    EXPECT_EQ(nullptr, s.buffer->m_Values);
    EXPECT_EQ(nullptr, s.cache->m_Keys);
    SampleClipCurves(*s.clip, 0.5f, *s.cache, *s.buffer);
    EXPECT_EQ(nullptr, ValidateClip(*s.clip));
}

TEST(ClipSampling, CacheForACurveCountCopiesOnlyTheConstantsItCovers)
{
    const ClipDescription description = FixtureClipDescription();
    RecordingRuntimeAllocator allocator;
    Clip* clip = WriteClip(description, allocator);
    // curve count -> constants copied
    const struct
    {
        uint32_t curves;
        uint32_t constants;
    } cases[] = {{9, 4}, {7, 2}, {5, 0}, {3, 0}, {0, 0}, {100, 4}};
    for (const auto& c : cases)
    {
        ClipEvalCache* cache = AllocClipEvalCacheForCurveCount(*clip, c.curves, allocator);
        ClipSampleBuffer* buffer = AllocClipSampleBuffer(*clip, allocator);
        EXPECT_EQ(c.constants, cache->m_ConstantCount) << c.curves;
        for (uint32_t i = 0; i < buffer->m_Count; ++i)
            buffer->m_Values[i] = -7.0f;
        SampleClipCurves(*clip, 0.5f, *cache, *buffer);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(k < c.constants ? description.constants[k] : -7.0f, buffer->m_Values[5 + k]) << c.curves << " " << k;
        FreeClipSampleBuffer(buffer, allocator);
        FreeClipEvalCache(cache, allocator);
    }
    FreeClip(clip, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ClipSampling, RecordsComeAndGoThroughTheirAllocator)
{
    RecordingRuntimeAllocator allocator;
    FreeClipEvalCache(nullptr, allocator);
    FreeClipSampleBuffer(nullptr, allocator);
    FreeClip(nullptr, allocator);
    EXPECT_EQ(0u, allocator.Deallocations());

    Clip* clip = AllocClip(allocator);
    EXPECT_EQ(0u, GetClipCurveCount(*clip));
    EXPECT_TRUE(clip->m_StreamedClip.data.IsNull() && clip->m_Binding.IsNull());
    EXPECT_TRUE(AllocBlobWordArray(clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data, 3, allocator));
    EXPECT_EQ(0.0f, clip->m_ConstantClip.data[2]);
    EXPECT_TRUE(AllocBlobWordArray(clip->m_DenseClip.m_SampleArraySize, clip->m_DenseClip.m_SampleArray, 0, allocator));
    EXPECT_TRUE(clip->m_DenseClip.m_SampleArray.IsNull());

    ClipSampleBuffer* buffer = AllocSampleBufferForCount(5, allocator);
    EXPECT_EQ(5u, buffer->m_Count);
    EXPECT_EQ(0.0f, buffer->m_Values[4]);
    FreeClipSampleBuffer(buffer, allocator);

    allocator.RefuseAll(true);
    uint32_t count = 9;
    OffsetPtr<float> words;
    EXPECT_FALSE(AllocBlobWordArray(count, words, 4, allocator));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, AllocClipEvalCache(*clip, allocator));
    EXPECT_EQ(nullptr, AllocSampleBufferForCount(2, allocator));
    allocator.RefuseAll(false);
    FreeClip(clip, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    EXPECT_EQ(0u, allocator.ForeignFrees());
}

// The ways a stored clip would make sampling read or write outside its arrays, each refused; the
// writer's clip accepted, and so are clips the builder would not make but sampling stays within.
TEST(ClipValidation, RefusesBrokenClipsAndAcceptsTheWritersClip)
{
    const ClipDescription description = FixtureClipDescription();
    {
        Sampled s(description);
        EXPECT_EQ(nullptr, ValidateClip(*s.clip));
    }
    struct Case
    {
        const char* name;
        void (*breakIt)(Clip& clip);
        const char* message;
    };
    const Case cases[] = {
        {"a key past the streamed curves",
         [](Clip& clip) { clip.m_StreamedClip.data[2 + 5 * 2] = 3; },  // the third key of the first frame
         AnimationRuntimeMessages::kClipKeyCurvePastCount},
        {"no terminator", [](Clip& clip) { clip.m_StreamedClip.dataSize -= 2; },
         AnimationRuntimeMessages::kClipStreamUnterminated},
        {"a short sample array", [](Clip& clip) { clip.m_DenseClip.m_SampleArraySize -= 1; },
         AnimationRuntimeMessages::kClipDenseSamplesShort},
        {"a key count past the end", [](Clip& clip) { clip.m_StreamedClip.data[1] = 0x40000000u; },
         AnimationRuntimeMessages::kClipFrameKeysPastEnd},
        {"constants without elements", [](Clip& clip) { clip.m_ConstantClip.data.Set(nullptr); },
         AnimationRuntimeMessages::kClipArrayMissing},
        {"keys out of order", [](Clip& clip) {
             clip.m_StreamedClip.data[2] = 1;
             clip.m_StreamedClip.data[2 + 5] = 0;
         }, nullptr},
        {"a first frame that misses a curve", [](Clip& clip) { clip.m_StreamedClip.curveCount = 4; }, nullptr},
        {"a first frame after the lowest time", [](Clip& clip) { clip.m_StreamedClip.data[0] = FloatWord(-1.0f); }, nullptr},
        {"dense curves without frames", [](Clip& clip) { clip.m_DenseClip.m_FrameCount = 0; }, nullptr},
    };
    for (const Case& c : cases)
    {
        Sampled s(description);
        float* constants = s.clip->m_ConstantClip.data.Get();
        c.breakIt(*s.clip);
        EXPECT_STREQ(c.message, ValidateClip(*s.clip)) << c.name;
        if (c.message == nullptr)
        {
            // Accepted: sampling at any time stays within the clip's memory (the sanitizer flavour
            // holds that) and gives numbers the clip's arrays hold or zeros.
            // A cache and buffer made for the clip as it now is, as a reader makes them.
            ClipEvalCache* cache = AllocClipEvalCache(*s.clip, s.allocator);
            ClipSampleBuffer* buffer = AllocClipSampleBuffer(*s.clip, s.allocator);
            for (float t : {-5.0f, 0.25f, 0.75f, 2.0f})
                SampleClipCurves(*s.clip, t, *cache, *buffer);
            FreeClipSampleBuffer(buffer, s.allocator);
            FreeClipEvalCache(cache, s.allocator);
        }
        s.clip->m_ConstantClip.data.Set(constants);
    }

    // The seek stops at the first frame at +infinity and never reads what follows it: keys on it, or
    // words after it, are never reached.
    Sampled s(description);
    uint32_t* words = s.clip->m_StreamedClip.data.Get();
    const uint32_t size = s.clip->m_StreamedClip.dataSize;
    words[size - 1] = 1;
    EXPECT_EQ(nullptr, ValidateClip(*s.clip)) << "a terminator that holds a key";
    s.clip->m_StreamedClip.dataSize = size - 1;
    EXPECT_STREQ(AnimationRuntimeMessages::kClipStreamUnterminated, ValidateClip(*s.clip)) << "a terminator cut short";
    s.clip->m_StreamedClip.dataSize = size;
    words[size - 1] = 0;
    EXPECT_EQ(nullptr, ValidateClip(*s.clip));
}
}
