#pragma once
// Test support: a small clip writer that lays out runtime clips the way the clip asset's builder
// does (keys sorted by time and then by curve, keys of one time grouped into a frame, a first frame
// at -3.4028235e38 for every curve, the +infinity terminator), and the fixture clip the clip tests
// share: 3 streamed, 2 dense and 4 constant curves driving root, foot goal and muscle slots.

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ClipFixtures
{
// The cubic a streamed curve follows from time on: ((a·x + b)·x + c)·x + d with x = t − time.
struct StreamedKey
{
    float time;
    float a, b, c, d;
};

struct ClipDescription
{
    // Per streamed curve, its keys in ascending time.
    std::vector<std::vector<StreamedKey>> streamed;
    uint32_t denseCurveCount = 0;
    int32_t denseFrameCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    // Frame-major, denseFrameCount × denseCurveCount values.
    std::vector<float> denseSamples;
    std::vector<float> constants;
};

inline uint32_t FloatWord(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// The key stream of the streamed curves. A curve whose first key lies after the lowest float gets a
// first key there holding its first key's d, so that every curve is keyed by the first frame.
inline std::vector<uint32_t> WriteKeyStream(const std::vector<std::vector<StreamedKey>>& curves)
{
    struct Entry
    {
        float time;
        uint32_t curve;
        StreamedKey key;
    };
    const float lowest = -3.4028235e38f;
    std::vector<Entry> entries;
    for (uint32_t curve = 0; curve < curves.size(); ++curve)
    {
        const std::vector<StreamedKey>& keys = curves[curve];
        if (keys.empty() || keys.front().time != lowest)
            entries.push_back(Entry{lowest, curve, StreamedKey{lowest, 0.0f, 0.0f, 0.0f, keys.empty() ? 0.0f : keys.front().d}});
        for (const StreamedKey& key : keys)
            entries.push_back(Entry{key.time, curve, key});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        return x.time < y.time || (x.time == y.time && x.curve < y.curve);
    });
    std::vector<uint32_t> words;
    for (size_t i = 0; i < entries.size();)
    {
        size_t end = i;
        while (end < entries.size() && entries[end].time == entries[i].time)
            ++end;
        words.push_back(FloatWord(entries[i].time));
        words.push_back(static_cast<uint32_t>(end - i));
        for (; i < end; ++i)
        {
            const StreamedKey& key = entries[i].key;
            words.push_back(entries[i].curve);
            words.push_back(FloatWord(key.a));
            words.push_back(FloatWord(key.b));
            words.push_back(FloatWord(key.c));
            words.push_back(FloatWord(key.d));
        }
    }
    words.push_back(FloatWord(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    return words;
}

// A clip of the description, made through AllocClip and AllocBlobWordArray as the builder makes one.
inline Clip* WriteClip(const ClipDescription& description, RuntimeAllocator& allocator)
{
    Clip* clip = AllocClip(allocator);
    if (!description.streamed.empty())
    {
        const std::vector<uint32_t> stream = WriteKeyStream(description.streamed);
        AllocBlobWordArray(clip->m_StreamedClip.dataSize, clip->m_StreamedClip.data, uint32_t(stream.size()), allocator);
        memcpy(clip->m_StreamedClip.data.Get(), stream.data(), stream.size() * sizeof(uint32_t));
        clip->m_StreamedClip.curveCount = uint32_t(description.streamed.size());
    }
    DenseClip& dense = clip->m_DenseClip;
    dense.m_CurveCount = description.denseCurveCount;
    dense.m_FrameCount = description.denseFrameCount;
    dense.m_SampleRate = description.sampleRate;
    dense.m_BeginTime = description.beginTime;
    AllocBlobWordArray(dense.m_SampleArraySize, dense.m_SampleArray, uint32_t(description.denseSamples.size()), allocator);
    if (!description.denseSamples.empty())
        memcpy(dense.m_SampleArray.Get(), description.denseSamples.data(), description.denseSamples.size() * sizeof(float));
    AllocBlobWordArray(clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data, uint32_t(description.constants.size()),
                       allocator);
    if (!description.constants.empty())
        memcpy(clip->m_ConstantClip.data.Get(), description.constants.data(), description.constants.size() * sizeof(float));
    return clip;
}

// The fixture's curves and the muscle curve slots they drive.
enum FixtureCurve : int32_t
{
    kWalkCurve = 0,     // streamed: RootT.z, a walk of 1 m/s with a sway
    kTurnCurve,         // streamed: RootQ.y, a slow turn
    kSpineCurve,        // streamed: Spine Front-Back
    kFootHeightCurve,   // dense: LeftFootT.y
    kLegCurve,          // dense: Left Upper Leg Front-Back
    kHeightCurve,       // constant: RootT.y
    kRootWCurve,        // constant: RootQ.w
    kFootWCurve,        // constant: LeftFootQ.w
    kUnboundCurve,      // constant: drives no slot
    kFixtureCurveCount
};

inline ClipDescription FixtureClipDescription()
{
    ClipDescription d;
    d.streamed.resize(3);
    // Keys at staggered times, so that frames key one, two or three curves.
    for (int i = 0; i <= 10; ++i)
    {
        const float t = 0.1f * float(i);
        d.streamed[kWalkCurve].push_back(StreamedKey{t, 0.5f, -0.25f, 1.0f, t + 0.01f * float(i % 3)});
        if (i % 2 == 0)
            d.streamed[kTurnCurve].push_back(StreamedKey{t, 0.0f, 0.02f, 0.1f, 0.05f * t});
        if (i % 3 == 0)
            d.streamed[kSpineCurve].push_back(StreamedKey{t, -1.0f, 0.5f, 0.25f, 0.1f * float(i)});
    }
    d.denseCurveCount = 2;
    d.denseFrameCount = 31;
    d.sampleRate = 30.0f;
    d.beginTime = 0.0f;
    for (int f = 0; f < d.denseFrameCount; ++f)
    {
        d.denseSamples.push_back(0.05f + 0.02f * float(f % 7));
        d.denseSamples.push_back(-0.5f + float(f) / 30.0f);
    }
    d.constants = {0.9f, 1.0f, 1.0f, 42.0f};
    return d;
}

// The slot each fixture curve drives, -1 for none.
inline const int32_t kFixtureSlots[kFixtureCurveCount] = {
    kRootCurveSlot + 2, kRootCurveSlot + 4, kBodyMuscleCurveSlot + 0, kGoalCurveSlot + 1, kBodyMuscleCurveSlot + 18,
    kRootCurveSlot + 1, kRootCurveSlot + 6, kGoalCurveSlot + 6, -1,
};

// One streamed curve: the root moving 1 m along z from time 0 to 1 at constant speed, then resting.
inline ClipDescription WalkClipDescription()
{
    ClipDescription d;
    d.streamed.resize(1);
    d.streamed[0].push_back(StreamedKey{0.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    d.streamed[0].push_back(StreamedKey{1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    return d;
}

// A muscle constant over the clip whose curve c drives slot slots[c] (-1 for none), one second long;
// the caller sets the flags and prepares it.
inline ClipMuscleConstant* CreateMuscleConstantWithSlots(Clip* clip, const int32_t* slots, size_t slotCount,
                                                         RuntimeAllocator& allocator)
{
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    for (size_t curve = 0; curve < slotCount; ++curve)
    {
        if (slots[curve] != -1)
            constant->m_IndexArray[slots[curve]] = int32_t(curve);
    }
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    return constant;
}

inline ClipMuscleConstant* CreateFixtureMuscleConstant(Clip* clip, RuntimeAllocator& allocator)
{
    return CreateMuscleConstantWithSlots(clip, kFixtureSlots, kFixtureCurveCount, allocator);
}

// A written clip and its muscle constant, released together.
struct MuscleClipFixture
{
    RecordingRuntimeAllocator allocator;
    Clip* clip;
    ClipMuscleConstant* constant;

    MuscleClipFixture(const ClipDescription& description, const int32_t* slots, size_t slotCount)
    {
        clip = WriteClip(description, allocator);
        constant = CreateMuscleConstantWithSlots(clip, slots, slotCount, allocator);
    }
    ~MuscleClipFixture()
    {
        DestroyClipMuscleConstant(constant, allocator);
        FreeClip(clip, allocator);
    }
    MuscleClipFixture(const MuscleClipFixture&) = delete;
    MuscleClipFixture& operator=(const MuscleClipFixture&) = delete;
};
}
