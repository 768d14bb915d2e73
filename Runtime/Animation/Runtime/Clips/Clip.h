#pragma once
// The runtime clip: every animated curve of one animation clip in one of three encodings, and the
// sampling that evaluates all of them at one time into a flat float buffer. The position of a
// value in that buffer is the curve index everything downstream uses: streamed curves 0 to S-1,
// dense curves S to S+D-1, constant curves S+D to S+D+K-1.
//
//   - Streamed curves follow cubic segments stored as one stream of 32-bit words: frames in
//     ascending time, each its time, its key count k and k keys (curve index, then the cubic's
//     coefficients a, b, c, d, valid from the frame's time on), the keys of a frame ascending by
//     curve index. The first frame lies at -3.4028235e38 and keys every curve; a frame at
//     +infinity with no keys ends the stream. A curve's value at t is ((a·x + b)·x + c)·x + d with
//     x = t − the time of the frame that delivered its key.
//   - Dense curves are sampled at a fixed rate, frame-major (frame f, curve c at f·D + c), and
//     interpolated linearly between neighbouring frames, extrapolated along frames 0 and 1 for one
//     frame period before the first.
//   - Constant curves hold one value each.
//
// A clip is read-only once built (the clip asset builds and stores it, and validates what it read
// with ValidateClip; sampling trusts a validated clip). Every evaluator samples through a cache and
// a buffer of its own, made for the clip: streamed sampling then reads each key frame once while
// its times rise, and restarts from the first frame when a time is earlier than the last. Sampling
// allocates nothing and reports nothing. Evaluators of one clip may run on different threads; one
// cache or buffer serves one evaluation at a time.

#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;
struct ValueArrayConstant;

struct StreamedClip
{
    uint32_t dataSize = 0;
    // The key stream as 32-bit words.
    OffsetPtr<uint32_t> data;
    // S.
    uint32_t curveCount = 0;

    static const char* GetTypeName() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    // D.
    uint32_t m_CurveCount = 0;
    // Frames per second.
    float m_SampleRate = 0.0f;
    // The time of frame 0, in seconds.
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeName() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ConstantClip
{
    // K.
    uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static const char* GetTypeName() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The stored form and its transfer routines belong to the clip asset, which defines them.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    // What the clip's values are, for the binding code; sampling never reads it.
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeName() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The key a streamed curve follows: the time of the frame that delivered it and its cubic.
struct StreamedCurveKey
{
    float time;
    float a, b, c, d;
};

struct ClipEvalCache
{
    // One key per streamed curve; null without streamed curves.
    StreamedCurveKey* m_Keys;
    uint32_t m_CurveCount;
    // The time of the last seek; -infinity when new or restarted.
    float m_LastTime;
    // Byte offset within the key stream of the first frame not yet consumed.
    uint32_t m_Cursor;
    // How many constant values sampling copies.
    uint32_t m_ConstantCount;
};

struct ClipSampleBuffer
{
    // One float per sampled curve; null when there are none.
    float* m_Values;
    uint32_t m_Count;
};

// S + D + K.
uint32_t GetClipCurveCount(const Clip& clip);

// A cache for the clip: zeroed keys, last time -infinity, cursor 0, every constant copied.
// Null when the allocator has no block (nothing is kept).
ClipEvalCache* AllocClipEvalCache(const Clip& clip, RuntimeAllocator& allocator);
// The same copying only the constants among the first curveCount curves (min(K, n − S − D), none
// when n is below S + D): the clip player passes the curve count its bindings recorded.
ClipEvalCache* AllocClipEvalCacheForCurveCount(const Clip& clip, uint32_t curveCount, RuntimeAllocator& allocator);
// Null does nothing; else the key array (null included), then the record.
void FreeClipEvalCache(ClipEvalCache* cache, RuntimeAllocator& allocator);

// A buffer of S + D + K zeros (no float array when the sum is 0); null when the allocator has no
// block.
ClipSampleBuffer* AllocClipSampleBuffer(const Clip& clip, RuntimeAllocator& allocator);
ClipSampleBuffer* AllocSampleBufferForCount(uint32_t count, RuntimeAllocator& allocator);
void FreeClipSampleBuffer(ClipSampleBuffer* buffer, RuntimeAllocator& allocator);

// Every curve's value at the time into the buffer; a buffer made for the clip, a cache made for it.
void SampleClipCurves(const Clip& clip, float time, ClipEvalCache& cache, ClipSampleBuffer& buffer);
// One curve's value at the time (a streamed curve moves the cache like SampleClipCurves).
float SampleClipCurve(const Clip& clip, float time, ClipEvalCache& cache, uint32_t index);

// For a clip builder: every count 0, every link null. Null when the allocator has no block.
Clip* AllocClip(RuntimeAllocator& allocator);
// count := n and n zeroed words linked (a null link for 0, or when the allocator has no block:
// then false and count 0).
bool AllocBlobWordArray(uint32_t& count, OffsetPtr<uint32_t>& words, uint32_t n, RuntimeAllocator& allocator);
bool AllocBlobWordArray(uint32_t& count, OffsetPtr<float>& words, uint32_t n, RuntimeAllocator& allocator);
// Null does nothing; else the key stream, the dense samples and the constants (those linked), then
// the clip. The binding constant is its owner's.
void FreeClip(Clip* clip, RuntimeAllocator& allocator);

// Null when sampling stays within the clip's arrays and its cache, else the message of the first
// fault: the key stream's frames and keys fit its words up to a frame at +infinity (where seeking
// stops), their curve indices lie below S; the dense samples hold every frame of every curve; every
// array with a count has its elements. How the frames are ordered and keyed is not checked: a clip
// the builder did not make samples wrong values, never outside its memory. Reads only what it has
// checked.
const char* ValidateClip(const Clip& clip);
