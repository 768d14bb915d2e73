#include "Runtime/Animation/Runtime/Clips/Clip.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
// A frame's header words (time, key count) and a key's words (curve index, a, b, c, d).
const uint32_t kFrameHeaderWords = 2;
const uint32_t kKeyWords = 5;

float WordAsFloat(uint32_t word)
{
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

// Consumes every frame at or before t, except the stream's terminator: a time of +infinity stops
// before it, so the cursor never passes the end of the stream. A time that is not a number stops
// at once.
void SeekStreamedClip(const StreamedClip& stream, ClipEvalCache& cache, float t)
{
    const uint32_t* words = stream.data.Get();
    uint32_t cursor = cache.m_Cursor;
    for (;;)
    {
        const uint32_t* frame = words + cursor / 4;
        const float frameTime = WordAsFloat(frame[0]);
        if (!(t >= frameTime) || frameTime == kInfinity)
            break;
        const uint32_t keyCount = frame[1];
        const uint32_t* key = frame + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            StreamedCurveKey& entry = cache.m_Keys[key[0]];
            entry.time = frameTime;
            entry.a = WordAsFloat(key[1]);
            entry.b = WordAsFloat(key[2]);
            entry.c = WordAsFloat(key[3]);
            entry.d = WordAsFloat(key[4]);
        }
        cursor += 4 * (kFrameHeaderWords + kKeyWords * keyCount);
    }
    cache.m_LastTime = t;
    cache.m_Cursor = cursor;
}

void SeekOrRestart(const StreamedClip& stream, ClipEvalCache& cache, float t)
{
    if (t == cache.m_LastTime)
        return;
    if (cache.m_LastTime > t)
    {
        cache.m_LastTime = -kInfinity;
        cache.m_Cursor = 0;
    }
    SeekStreamedClip(stream, cache, t);
}

float EvaluateKey(const StreamedCurveKey& key, float t)
{
    const float x = t - key.time;
    return ((key.a * x + key.b) * x + key.c) * x + key.d;
}

// Four keys at a time, lane by lane the same operations in the same order as EvaluateKey.
void SampleStreamedClip(const StreamedClip& stream, ClipEvalCache& cache, float t, float* out)
{
    SeekOrRestart(stream, cache, t);
    const StreamedCurveKey* keys = cache.m_Keys;
    const uint32_t count = cache.m_CurveCount;
    const __m128 time = _mm_set1_ps(t);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128 r0 = _mm_loadu_ps(&keys[i].time);
        __m128 r1 = _mm_loadu_ps(&keys[i + 1].time);
        __m128 r2 = _mm_loadu_ps(&keys[i + 2].time);
        __m128 r3 = _mm_loadu_ps(&keys[i + 3].time);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 d = _mm_setr_ps(keys[i].d, keys[i + 1].d, keys[i + 2].d, keys[i + 3].d);
        const __m128 x = _mm_sub_ps(time, r0);
        const __m128 value = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(r1, x), r2), x), r3), x), d);
        _mm_storeu_ps(out + i, value);
    }
    for (; i < count; ++i)
        out[i] = EvaluateKey(keys[i], t);
}

// The two frames around t and the fraction between them; the fraction keeps its sign, so one
// frame period before the first frame extrapolates along frames 0 and 1.
void FindDenseFrames(const DenseClip& dense, float t, uint32_t& frame0, uint32_t& frame1, float& fraction)
{
    const float x = (t - dense.m_BeginTime) * dense.m_SampleRate;
    float whole;
    fraction = std::modf(x, &whole);
    const int32_t last = dense.m_FrameCount - 1;
    // Clamped as a float first: the integer conversion of a value outside the int range (an
    // infinite or huge time) has no defined result. A value that is not a number takes frame 0.
    if (!(whole > -1.0f))
        whole = -1.0f;
    if (whole > float(last))
        whole = float(last);
    const int32_t i = static_cast<int32_t>(whole);
    frame0 = static_cast<uint32_t>(i < 0 ? 0 : (i > last ? last : i));
    frame1 = static_cast<uint32_t>(i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1));
}

float InterpolateDense(const DenseClip& dense, uint32_t frame0, uint32_t frame1, float fraction, uint32_t curve)
{
    const float* samples = dense.m_SampleArray.Get();
    const float p = samples[frame0 * dense.m_CurveCount + curve];
    const float q = samples[frame1 * dense.m_CurveCount + curve];
    return (q - p) * fraction + p;
}

void SampleDenseClip(const DenseClip& dense, float t, float* out)
{
    // A clip of dense curves without frames samples zeros.
    if (dense.m_FrameCount <= 0)
    {
        memset(out, 0, dense.m_CurveCount * sizeof(float));
        return;
    }
    uint32_t frame0, frame1;
    float fraction;
    FindDenseFrames(dense, t, frame0, frame1, fraction);
    for (uint32_t c = 0; c < dense.m_CurveCount; ++c)
        out[c] = InterpolateDense(dense, frame0, frame1, fraction, c);
}

float SampleDenseCurve(const DenseClip& dense, float t, uint32_t curve)
{
    if (dense.m_FrameCount <= 0)
        return 0.0f;
    uint32_t frame0, frame1;
    float fraction;
    FindDenseFrames(dense, t, frame0, frame1, fraction);
    return InterpolateDense(dense, frame0, frame1, fraction, curve);
}

ClipEvalCache* NewClipEvalCache(const Clip& clip, uint32_t constantCount, RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipEvalCache), alignof(ClipEvalCache));
    if (block == nullptr)
        return nullptr;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    StreamedCurveKey* keys = nullptr;
    if (streamed != 0)
    {
        keys = static_cast<StreamedCurveKey*>(allocator.Allocate(size_t(streamed) * sizeof(StreamedCurveKey),
                                                                 alignof(StreamedCurveKey)));
        if (keys == nullptr)
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        memset(static_cast<void*>(keys), 0, size_t(streamed) * sizeof(StreamedCurveKey));
    }
    ClipEvalCache* cache = ::new (block) ClipEvalCache;
    cache->m_Keys = keys;
    cache->m_CurveCount = streamed;
    cache->m_LastTime = -kInfinity;
    cache->m_Cursor = 0;
    cache->m_ConstantCount = constantCount;
    return cache;
}

ClipSampleBuffer* NewSampleBuffer(uint32_t count, RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipSampleBuffer), alignof(ClipSampleBuffer));
    if (block == nullptr)
        return nullptr;
    float* values = nullptr;
    if (count != 0)
    {
        values = static_cast<float*>(allocator.Allocate(size_t(count) * sizeof(float), alignof(float)));
        if (values == nullptr)
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        memset(values, 0, size_t(count) * sizeof(float));
    }
    ClipSampleBuffer* buffer = ::new (block) ClipSampleBuffer;
    buffer->m_Values = values;
    buffer->m_Count = count;
    return buffer;
}

template<class T>
bool AllocWords(uint32_t& count, OffsetPtr<T>& words, uint32_t n, RuntimeAllocator& allocator)
{
    static_assert(sizeof(T) == 4, "a word array");
    count = n;
    words.Set(nullptr);
    if (n == 0)
        return true;
    void* block = allocator.Allocate(size_t(n) * 4, 4);
    if (block == nullptr)
    {
        count = 0;
        return false;
    }
    memset(block, 0, size_t(n) * 4);
    words.Set(static_cast<T*>(block));
    return true;
}

// Only what would make the seek read or write outside the stream and the cache: every frame and its
// keys within the words, every key's curve within the cache, and a frame at +infinity, where the
// seek always stops, before the words run out. How the frames are ordered and filled is the
// builder's business; sampling stays within bounds whatever they hold.
const char* ValidateKeyStream(const StreamedClip& stream)
{
    const uint32_t size = stream.dataSize;
    const uint32_t* words = stream.data.Get();
    if (size == 0)
        return stream.curveCount == 0 ? nullptr : AnimationRuntimeMessages::kClipStreamUnterminated;
    if (words == nullptr)
        return AnimationRuntimeMessages::kClipArrayMissing;
    // The cache keeps its cursor as a 32-bit byte offset.
    if (size > 0xFFFFFFFFu / 4)
        return AnimationRuntimeMessages::kClipStreamTooLong;
    uint32_t position = 0;
    for (;;)
    {
        if (size - position < kFrameHeaderWords)
            return AnimationRuntimeMessages::kClipStreamUnterminated;
        const float frameTime = WordAsFloat(words[position]);
        // The seek stops here without reading the frame's keys or anything after it.
        if (frameTime == kInfinity)
            return nullptr;
        const uint32_t keyCount = words[position + 1];
        const uint32_t keyWords = size - position - kFrameHeaderWords;
        if (keyCount > keyWords / kKeyWords)
            return AnimationRuntimeMessages::kClipFrameKeysPastEnd;
        const uint32_t* key = words + position + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            if (key[0] >= stream.curveCount)
                return AnimationRuntimeMessages::kClipKeyCurvePastCount;
        }
        position += kFrameHeaderWords + kKeyWords * keyCount;
    }
}

// Sampling reads frames times curves samples; a clip without frames samples zeros and reads none.
const char* ValidateDenseClip(const DenseClip& dense)
{
    if (dense.m_SampleArraySize != 0 && dense.m_SampleArray.IsNull())
        return AnimationRuntimeMessages::kClipArrayMissing;
    if (dense.m_CurveCount == 0 || dense.m_FrameCount <= 0)
        return nullptr;
    if (uint64_t(dense.m_SampleArraySize) < uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount)
        return AnimationRuntimeMessages::kClipDenseSamplesShort;
    return nullptr;
}
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}

ClipEvalCache* AllocClipEvalCache(const Clip& clip, RuntimeAllocator& allocator)
{
    return NewClipEvalCache(clip, clip.m_ConstantClip.dataSize, allocator);
}

ClipEvalCache* AllocClipEvalCacheForCurveCount(const Clip& clip, uint32_t curveCount, RuntimeAllocator& allocator)
{
    // The count n − D − S of the stored rule, bounded to the constants the clip has: a count below
    // S + D would wrap around, one above the total would copy past the constants.
    const uint64_t sampled = uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    uint64_t constants = curveCount > sampled ? curveCount - sampled : 0;
    if (constants > clip.m_ConstantClip.dataSize)
        constants = clip.m_ConstantClip.dataSize;
    return NewClipEvalCache(clip, static_cast<uint32_t>(constants), allocator);
}

void FreeClipEvalCache(ClipEvalCache* cache, RuntimeAllocator& allocator)
{
    if (cache == nullptr)
        return;
    allocator.Deallocate(cache->m_Keys);
    allocator.Deallocate(cache);
}

ClipSampleBuffer* AllocClipSampleBuffer(const Clip& clip, RuntimeAllocator& allocator)
{
    return NewSampleBuffer(GetClipCurveCount(clip), allocator);
}

ClipSampleBuffer* AllocSampleBufferForCount(uint32_t count, RuntimeAllocator& allocator)
{
    return NewSampleBuffer(count, allocator);
}

void FreeClipSampleBuffer(ClipSampleBuffer* buffer, RuntimeAllocator& allocator)
{
    if (buffer == nullptr)
        return;
    allocator.Deallocate(buffer->m_Values);
    allocator.Deallocate(buffer);
}

void SampleClipCurves(const Clip& clip, float time, ClipEvalCache& cache, ClipSampleBuffer& buffer)
{
    float* out = buffer.m_Values;
    if (clip.m_StreamedClip.curveCount != 0)
    {
        SampleStreamedClip(clip.m_StreamedClip, cache, time, out);
        out += clip.m_StreamedClip.curveCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        SampleDenseClip(clip.m_DenseClip, time, out);
        out += clip.m_DenseClip.m_CurveCount;
    }
    if (cache.m_ConstantCount != 0)
        memcpy(out, clip.m_ConstantClip.data.Get(), cache.m_ConstantCount * sizeof(float));
}

float SampleClipCurve(const Clip& clip, float time, ClipEvalCache& cache, uint32_t index)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
    {
        SeekOrRestart(clip.m_StreamedClip, cache, time);
        return EvaluateKey(cache.m_Keys[index], time);
    }
    const uint32_t dense = index - streamed;
    if (dense < clip.m_DenseClip.m_CurveCount)
        return SampleDenseCurve(clip.m_DenseClip, time, dense);
    return clip.m_ConstantClip.data[dense - clip.m_DenseClip.m_CurveCount];
}

Clip* AllocClip(RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(Clip), alignof(Clip));
    return block != nullptr ? ::new (block) Clip() : nullptr;
}

bool AllocBlobWordArray(uint32_t& count, OffsetPtr<uint32_t>& words, uint32_t n, RuntimeAllocator& allocator)
{
    return AllocWords(count, words, n, allocator);
}

bool AllocBlobWordArray(uint32_t& count, OffsetPtr<float>& words, uint32_t n, RuntimeAllocator& allocator)
{
    return AllocWords(count, words, n, allocator);
}

void FreeClip(Clip* clip, RuntimeAllocator& allocator)
{
    if (clip == nullptr)
        return;
    if (!clip->m_StreamedClip.data.IsNull())
        allocator.Deallocate(clip->m_StreamedClip.data.Get());
    if (!clip->m_DenseClip.m_SampleArray.IsNull())
        allocator.Deallocate(clip->m_DenseClip.m_SampleArray.Get());
    if (!clip->m_ConstantClip.data.IsNull())
        allocator.Deallocate(clip->m_ConstantClip.data.Get());
    allocator.Deallocate(clip);
}

const char* ValidateClip(const Clip& clip)
{
    if (const char* fault = ValidateKeyStream(clip.m_StreamedClip))
        return fault;
    if (const char* fault = ValidateDenseClip(clip.m_DenseClip))
        return fault;
    if (clip.m_ConstantClip.dataSize != 0 && clip.m_ConstantClip.data.IsNull())
        return AnimationRuntimeMessages::kClipArrayMissing;
    if (uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize >
        0xFFFFFFFFull)
        return AnimationRuntimeMessages::kClipCurveCountTooLarge;
    return nullptr;
}
