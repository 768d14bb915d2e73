#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZANTH_STREAMS_SSE 1
#else
#define ZANTH_STREAMS_SSE 0
#endif

namespace
{
constexpr size_t kStreamAlignment = 16;
constexpr float kInfiniteLifetime = std::numeric_limits<float>::infinity();

uint32_t RoundUpTo4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

uint32_t WordsForBits(uint32_t bits)
{
    return (bits + 31u) / 32u;
}

// Fills a freshly created stream with value in groups of 4 up to the count rounded up to 4. False,
// with nothing written, when the stream cannot have the capacity.
template<class T>
bool FillNewStream(ParticleStream<T>& stream, uint32_t capacity, uint32_t count, T value)
{
    if (!stream.Grow(capacity))
        return false;
    stream.size = count;
    uint32_t end = RoundUpTo4(count);
    if (end > stream.Capacity())
        end = stream.Capacity();
    for (uint32_t i = 0; i < end; ++i)
        stream.data[i] = value;
    return true;
}

void Copy3(ParticleStream3& s, uint32_t dst, uint32_t src)
{
    s.x[dst] = s.x[src];
    s.y[dst] = s.y[src];
    s.z[dst] = s.z[src];
}

void Read3(const ParticleStream3& s, uint32_t i, float out[3])
{
    out[0] = s.x[i];
    out[1] = s.y[i];
    out[2] = s.z[i];
}

void Write3(ParticleStream3& s, uint32_t i, const float in[3])
{
    s.x[i] = in[0];
    s.y[i] = in[1];
    s.z[i] = in[2];
}

// The record of particle i; absent streams read as the values a particle without them has.
void ReadRecord(const ParticleStreams& s, ParticleSystemParticle& record, uint32_t i)
{
    Read3(s.position, i, record.position);
    Read3(s.velocity, i, record.velocity);
    Read3(s.animatedVelocity, i, record.animatedVelocity);
    if (s.hasInitialVelocity)
        Read3(s.initialVelocity, i, record.initialVelocity);
    else
        record.initialVelocity[0] = record.initialVelocity[1] = record.initialVelocity[2] = 0.0f;
    if (s.hasAxisOfRotation)
        Read3(s.axisOfRotation, i, record.axisOfRotation);
    else
    {
        record.axisOfRotation[0] = 0.0f;
        record.axisOfRotation[1] = 1.0f;
        record.axisOfRotation[2] = 0.0f;
    }
    record.rotation[0] = s.has3DRotation ? s.rotation.x[i] : 0.0f;
    record.rotation[1] = s.has3DRotation ? s.rotation.y[i] : 0.0f;
    record.rotation[2] = s.rotation.z[i];
    const bool angular3D = s.hasAngularVelocity && s.has3DRotation;
    record.angularVelocity[0] = angular3D ? s.angularVelocity.x[i] : 0.0f;
    record.angularVelocity[1] = angular3D ? s.angularVelocity.y[i] : 0.0f;
    record.angularVelocity[2] = s.hasAngularVelocity ? s.angularVelocity.z[i] : 0.0f;
    record.size[0] = s.size.x[i];
    record.size[1] = s.has3DSize ? s.size.y[i] : s.size.x[i];
    record.size[2] = s.has3DSize ? s.size.z[i] : s.size.x[i];
    record.color = s.color[i];
    record.randomSeed = s.randomSeed[i];
    record.remainingLifetime = (1.0f - s.agePercent[i] * 0.01f) / s.invStartLifetime[i];
    record.startLifetime = 1.0f / s.invStartLifetime[i];
    for (int32_t a = 0; a < ParticleStreams::kAccumulatorStreams; ++a)
        record.emitAccumulator[a] = a < s.accumulatorCount ? s.emitAccumulator[a][i] : 0.0f;
}

#if ZANTH_STREAMS_SSE
// The records of whole groups of four particles from first, each group's streams turned into
// records four words at a time; returns how many records it wrote. Which streams are in use is
// settled once per call, so a group has no branch: a word whose stream is absent reads its default
// from a constant, its mask dropping the group's offset. The lifetimes divide the same single-precision
// values as the one-record path, so both give the same bits, and the colour and seed words are
// only moved, never used as floats.
int32_t ReadRecordGroups(const ParticleStreams& s, ParticleSystemParticle* records, int32_t n, uint32_t first)
{
    // Words 0 to 23: the eight three-component fields in record order.
    constexpr int kVectorWords = 24;
    static_assert(offsetof(ParticleSystemParticle, color) == kVectorWords * sizeof(float) &&
                      offsetof(ParticleSystemParticle, startLifetime) == 27 * sizeof(float) &&
                      offsetof(ParticleSystemParticle, emitAccumulator) == 28 * sizeof(float),
                  "the record's words in the order the groups write them");
    alignas(16) static const float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) static const float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* base[kVectorWords];
    uintptr_t follows[kVectorWords];
    int word = 0;
    auto from = [&](const ParticleStream<float>& stream) {
        base[word] = stream.data + first;
        follows[word++] = ~uintptr_t(0);
    };
    auto fixed = [&](const float* value) {
        base[word] = value;
        follows[word++] = 0;
    };
    auto from3 = [&](const ParticleStream3& stream) {
        from(stream.x);
        from(stream.y);
        from(stream.z);
    };
    from3(s.position);
    from3(s.velocity);
    from3(s.animatedVelocity);
    if (s.hasInitialVelocity)
        from3(s.initialVelocity);
    else
    {
        fixed(kZeros);
        fixed(kZeros);
        fixed(kZeros);
    }
    if (s.hasAxisOfRotation)
        from3(s.axisOfRotation);
    else
    {
        fixed(kZeros);
        fixed(kOnes);
        fixed(kZeros);
    }
    s.has3DRotation ? from(s.rotation.x) : fixed(kZeros);
    s.has3DRotation ? from(s.rotation.y) : fixed(kZeros);
    from(s.rotation.z);
    const bool angular3D = s.hasAngularVelocity && s.has3DRotation;
    angular3D ? from(s.angularVelocity.x) : fixed(kZeros);
    angular3D ? from(s.angularVelocity.y) : fixed(kZeros);
    s.hasAngularVelocity ? from(s.angularVelocity.z) : fixed(kZeros);
    from(s.size.x);
    from(s.has3DSize ? s.size.y : s.size.x);
    from(s.has3DSize ? s.size.z : s.size.x);
    const float* accumulator[ParticleStreams::kAccumulatorStreams];
    uintptr_t accumulatorFollows[ParticleStreams::kAccumulatorStreams];
    for (int32_t a = 0; a < ParticleStreams::kAccumulatorStreams; ++a)
    {
        const bool used = a < s.accumulatorCount;
        accumulator[a] = used ? s.emitAccumulator[a].data + first : kZeros;
        accumulatorFollows[a] = used ? ~uintptr_t(0) : 0;
    }

    const __m128 hundredth = _mm_set1_ps(0.01f);
    const __m128 one = _mm_set1_ps(1.0f);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const uint32_t i = first + uint32_t(j);
        const uintptr_t offset = uintptr_t(j);
        float* out[4];
        for (int k = 0; k < 4; ++k)
            out[k] = reinterpret_cast<float*>(&records[j + k]);
        for (int w = 0; w < kVectorWords; w += 4)
        {
            __m128 a = _mm_loadu_ps(base[w] + (offset & follows[w]));
            __m128 b = _mm_loadu_ps(base[w + 1] + (offset & follows[w + 1]));
            __m128 c = _mm_loadu_ps(base[w + 2] + (offset & follows[w + 2]));
            __m128 d = _mm_loadu_ps(base[w + 3] + (offset & follows[w + 3]));
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(out[0] + w, a);
            _mm_storeu_ps(out[1] + w, b);
            _mm_storeu_ps(out[2] + w, c);
            _mm_storeu_ps(out[3] + w, d);
        }

        __m128 color = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.color.data + i)));
        __m128 seed = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.randomSeed.data + i)));
        const __m128 inverse = _mm_loadu_ps(s.invStartLifetime.data + i);
        const __m128 age = _mm_mul_ps(_mm_loadu_ps(s.agePercent.data + i), hundredth);
        __m128 remaining = _mm_div_ps(_mm_sub_ps(one, age), inverse);
        __m128 start = _mm_div_ps(one, inverse);
        _MM_TRANSPOSE4_PS(color, seed, remaining, start);
        _mm_storeu_ps(out[0] + kVectorWords, color);
        _mm_storeu_ps(out[1] + kVectorWords, seed);
        _mm_storeu_ps(out[2] + kVectorWords, remaining);
        _mm_storeu_ps(out[3] + kVectorWords, start);

        // The last two words of each record; a full store would reach into the next record or
        // past the array.
        const __m128 firstAccumulator = _mm_loadu_ps(accumulator[0] + (offset & accumulatorFollows[0]));
        const __m128 secondAccumulator = _mm_loadu_ps(accumulator[1] + (offset & accumulatorFollows[1]));
        const __m128 low = _mm_unpacklo_ps(firstAccumulator, secondAccumulator);
        const __m128 high = _mm_unpackhi_ps(firstAccumulator, secondAccumulator);
        _mm_storel_pi(reinterpret_cast<__m64*>(out[0] + 28), low);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out[1] + 28), low);
        _mm_storel_pi(reinterpret_cast<__m64*>(out[2] + 28), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out[3] + 28), high);
    }
    return j;
}
#endif
} // namespace

// ---- ParticleStream and ParticleBitSet

template<class T>
bool ParticleStream<T>::Grow(uint32_t capacity)
{
    if (capacity <= Capacity())
        return true;
    void* buffer = data;
    if (!DynamicArrayReserve(buffer, size, capacityWord, capacity, sizeof(T), kStreamAlignment, kMemDynamicArray))
        return false;
    data = static_cast<T*>(buffer);
    return true;
}

template<class T>
void ParticleStream<T>::Free()
{
    if (OwnsData() && data != nullptr)
        FreeWithLabel(data, kMemDynamicArray);
    data = nullptr;
    size = 0;
    capacityWord = 0;
}

template struct ParticleStream<float>;
template struct ParticleStream<uint32_t>;

void ParticleBitSet::Set(uint32_t i, bool on)
{
    const uint32_t mask = 1u << (i & 31);
    if (on)
        words[i >> 5] |= mask;
    else
        words[i >> 5] &= ~mask;
}

bool ParticleBitSet::ResizeBits(uint32_t count)
{
    if (count == 0)
    {
        Free();
        return true;
    }
    const uint32_t newWordCount = WordsForBits(count);
    uint32_t* fresh = static_cast<uint32_t*>(MallocWithLabel(newWordCount * sizeof(uint32_t), alignof(uint32_t), label, 0,
                                                             __FILE__, __LINE__));
    if (fresh == nullptr)
        return false;
    const uint32_t kept = wordCount < newWordCount ? wordCount : newWordCount;
    if (kept > 0)
        memcpy(fresh, words, kept * sizeof(uint32_t));
    for (uint32_t w = kept; w < newWordCount; ++w)
        fresh[w] = 0;
    // Bits from the old count up, and those at and above the new count in the last word, clear.
    for (uint32_t bit = bitCount; bit < count && (bit & 31) != 0; ++bit)
        fresh[bit >> 5] &= ~(1u << (bit & 31));
    if ((count & 31) != 0)
        fresh[newWordCount - 1] &= (1u << (count & 31)) - 1u;
    if (words != nullptr)
        FreeWithLabel(words, label);
    words = fresh;
    bitCount = count;
    wordCount = newWordCount;
    return true;
}

void ParticleBitSet::Free()
{
    if (words != nullptr)
        FreeWithLabel(words, label);
    words = nullptr;
    bitCount = 0;
    wordCount = 0;
}

// ---- ParticleStreams

ParticleStreams::ParticleStreams() = default;

ParticleStreams::~ParticleStreams()
{
    ForEachFloatStream([](auto& stream) { stream.Free(); });
    // Streams whose flag is clear may still hold buffers from an earlier request.
    for (ParticleStream3* s : {&initialVelocity, &axisOfRotation, &rotation, &angularVelocity, &size})
    {
        s->x.Free();
        s->y.Free();
        s->z.Free();
    }
    for (ParticleStream<float>& accumulator : emitAccumulator)
        accumulator.Free();
    lightFlags.Free();
    insideFlags.Free();
    trailHead.Free();
    trailStart.Free();
    trailCount.Free();
}

ParticleStreams* ParticleStreams::Create()
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemParticles, sizeof(ParticleStreams), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) ParticleStreams();
}

void ParticleStreams::Destroy(ParticleStreams* streams)
{
    if (streams == nullptr)
        return;
    streams->~ParticleStreams();
    ZANTH_FREE(kMemParticles, streams);
}

bool ParticleStreams::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    if (releaseHook != nullptr)
        releaseHook(this, releaseOwner);
    else
        Destroy(this);
    return true;
}

template<class Visit>
void ParticleStreams::ForEachFloatStream(Visit visit)
{
    for (ParticleStream3* s : {&position, &velocity, &animatedVelocity})
    {
        visit(s->x);
        visit(s->y);
        visit(s->z);
    }
    if (has3DRotation)
    {
        visit(rotation.x);
        visit(rotation.y);
    }
    visit(rotation.z);
    if (hasAngularVelocity)
    {
        if (has3DRotation)
        {
            visit(angularVelocity.x);
            visit(angularVelocity.y);
        }
        visit(angularVelocity.z);
    }
    if (hasInitialVelocity)
    {
        visit(initialVelocity.x);
        visit(initialVelocity.y);
        visit(initialVelocity.z);
    }
    visit(size.x);
    if (has3DSize)
    {
        visit(size.y);
        visit(size.z);
    }
    visit(color);
    visit(randomSeed);
    visit(agePercent);
    visit(invStartLifetime);
    if (hasAxisOfRotation)
    {
        visit(axisOfRotation.x);
        visit(axisOfRotation.y);
        visit(axisOfRotation.z);
    }
    for (int32_t i = 0; i < accumulatorCount; ++i)
        visit(emitAccumulator[i]);
}

bool ParticleStreams::Resize(uint32_t count)
{
    if (count == GetParticleCount())
        return true;
    if (count > GetParticleCount())
    {
        // Every block is had before any size changes, so that a storage that cannot grow keeps the
        // particles it holds and no stream claims elements past its block.
        if (!GrowStreams(count))
            return false;
        for (ParticleBitSet* set : {&lightFlags, &insideFlags})
        {
            const bool present = set == &lightFlags ? hasLightFlags : hasInsideFlags;
            if (present && count > set->bitCount && !set->ResizeBits(count))
                return false;
        }
        for (dynamic_array<Vector4f>& data : customData)
        {
            if (data.capacity() != 0 && !data.reserve(count))
                return false;
        }
    }
    ForEachFloatStream([count](auto& stream) { stream.size = count; });
    for (dynamic_array<Vector4f>& data : customData)
    {
        if (data.capacity() != 0)
            data.resize(count);
    }
    return true;
}

bool ParticleStreams::Reserve(uint32_t capacity)
{
    if (GetCapacity() >= capacity)
        return true;
    bool grown = GrowStreamsButPositionX(capacity);
    if (grown && hasLightFlags && capacity > lightFlags.bitCount)
        grown = lightFlags.ResizeBits(capacity);
    if (grown && hasInsideFlags && capacity > insideFlags.bitCount)
        grown = insideFlags.ResizeBits(capacity);
    if (grown && hasTrails)
        grown = LayOutTrails(capacity, trailLength);
    for (dynamic_array<Vector4f>& data : customData)
    {
        if (grown && data.capacity() != 0)
            grown = data.reserve(capacity);
    }
    return grown && position.x.Grow(capacity);
}

bool ParticleStreams::GrowStreams(uint32_t capacity)
{
    return GrowStreamsButPositionX(capacity) && position.x.Grow(capacity);
}

bool ParticleStreams::GrowStreamsButPositionX(uint32_t capacity)
{
    bool grown = true;
    ForEachFloatStream([&](auto& stream) {
        if (grown && static_cast<const void*>(&stream) != static_cast<const void*>(&position.x))
            grown = stream.Grow(capacity);
    });
    return grown;
}

bool ParticleStreams::LayOutTrails(uint32_t capacity, uint32_t length)
{
    const uint32_t L = length > kMinTrailLength ? length : kMinTrailLength;
    if (capacity > trailParticles)
    {
        if (!trailHead.Grow(capacity) || !trailStart.Grow(capacity) || !trailCount.Grow(capacity))
            return false;
        for (uint32_t p = trailParticles; p < capacity; ++p)
        {
            trailHead[p] = L - 1;
            trailStart[p] = 0;
            trailCount[p] = 0;
        }
        trailHead.size = capacity;
        trailStart.size = capacity;
        trailCount.size = capacity;
    }
    if (capacity <= trailParticles && L == trailLength)
        return true;

    const uint32_t newParticles = capacity > trailParticles ? capacity : trailParticles;
    dynamic_array<ParticleTrailPoint> points(kMemDynamicArray);
    points.resize_uninitialized(size_t(newParticles) * L);
    if (points.size() != size_t(newParticles) * L)
        return false;
    const uint32_t oldLength = trailLength;
    for (uint32_t p = 0; p < newParticles; ++p)
    {
        uint32_t count = p < trailParticles && oldLength != 0 ? trailCount[p] : 0;
        // A ring never holds more points than its length.
        count = count < L ? count : L;
        if (count > oldLength)
            count = oldLength;
        for (uint32_t k = 0; k < count; ++k)
            points[size_t(p) * L + k] = trailPoints[size_t(p) * oldLength + (trailStart[p] + k) % oldLength];
        trailCount[p] = count;
        trailStart[p] = 0;
        trailHead[p] = (count - 1u) % L;
    }
    trailPoints.swap(points);
    trailParticles = newParticles;
    trailLength = L;
    return true;
}

void ParticleStreams::CopyParticle(uint32_t dst, uint32_t src)
{
    Copy3(position, dst, src);
    Copy3(velocity, dst, src);
    Copy3(animatedVelocity, dst, src);
    if (hasAxisOfRotation)
        Copy3(axisOfRotation, dst, src);
    if (hasInitialVelocity)
        Copy3(initialVelocity, dst, src);
    if (has3DRotation)
    {
        rotation.x[dst] = rotation.x[src];
        rotation.y[dst] = rotation.y[src];
    }
    rotation.z[dst] = rotation.z[src];
    if (hasAngularVelocity)
    {
        if (has3DRotation)
        {
            angularVelocity.x[dst] = angularVelocity.x[src];
            angularVelocity.y[dst] = angularVelocity.y[src];
        }
        angularVelocity.z[dst] = angularVelocity.z[src];
    }
    size.x[dst] = size.x[src];
    if (has3DSize)
    {
        size.y[dst] = size.y[src];
        size.z[dst] = size.z[src];
    }
    color[dst] = color[src];
    randomSeed[dst] = randomSeed[src];
    agePercent[dst] = agePercent[src];
    invStartLifetime[dst] = invStartLifetime[src];
    for (int32_t i = 0; i < accumulatorCount; ++i)
        emitAccumulator[i][dst] = emitAccumulator[i][src];
    if (hasLightFlags)
        lightFlags.Set(dst, lightFlags.Test(src));
    if (hasTrails && trailLength != 0)
    {
        trailHead[dst] = trailHead[src];
        trailStart[dst] = trailStart[src];
        trailCount[dst] = trailCount[src];
        const uint32_t count = trailCount[src] < trailLength ? trailCount[src] : trailLength;
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t slot = (k + trailStart[dst]) % trailLength;
            trailPoints[size_t(dst) * trailLength + slot] = trailPoints[size_t(src) * trailLength + slot];
        }
    }
    for (dynamic_array<Vector4f>& data : customData)
    {
        if (data.capacity() != 0)
            data[dst] = data[src];
    }
}

void ParticleStreams::RequireAxisOfRotation()
{
    if (hasAxisOfRotation)
        return;
    hasAxisOfRotation = FillNewStream(axisOfRotation.x, GetCapacity(), GetParticleCount(), 0.0f) &&
                        FillNewStream(axisOfRotation.y, GetCapacity(), GetParticleCount(), 1.0f) &&
                        FillNewStream(axisOfRotation.z, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStreams::RequireAngularVelocity()
{
    if (hasAngularVelocity)
        return;
    const bool planar = !has3DRotation || (FillNewStream(angularVelocity.x, GetCapacity(), GetParticleCount(), 0.0f) &&
                                           FillNewStream(angularVelocity.y, GetCapacity(), GetParticleCount(), 0.0f));
    hasAngularVelocity = planar && FillNewStream(angularVelocity.z, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStreams::Require3DRotation()
{
    if (has3DRotation)
        return;
    has3DRotation = FillNewStream(rotation.x, GetCapacity(), GetParticleCount(), 0.0f) &&
                    FillNewStream(rotation.y, GetCapacity(), GetParticleCount(), 0.0f);
    if (!has3DRotation)
        return;
    // The angular velocity is made again over all three axes, which also zeroes z.
    if (hasAngularVelocity)
    {
        hasAngularVelocity = false;
        RequireAngularVelocity();
    }
}

void ParticleStreams::Require3DSize()
{
    if (has3DSize)
        return;
    const uint32_t count = GetParticleCount();
    if (!size.y.Grow(GetCapacity()) || !size.z.Grow(GetCapacity()))
        return;
    has3DSize = true;
    for (ParticleStream<float>* axis : {&size.y, &size.z})
    {
        axis->size = count;
        uint32_t end = RoundUpTo4(count);
        end = end < axis->Capacity() ? end : axis->Capacity();
        end = end < size.x.Capacity() ? end : size.x.Capacity();
        for (uint32_t i = 0; i < end; ++i)
            (*axis)[i] = size.x[i];
    }
}

void ParticleStreams::RequireInitialVelocity()
{
    if (hasInitialVelocity)
        return;
    hasInitialVelocity = FillNewStream(initialVelocity.x, GetCapacity(), GetParticleCount(), 0.0f) &&
                         FillNewStream(initialVelocity.y, GetCapacity(), GetParticleCount(), 0.0f) &&
                         FillNewStream(initialVelocity.z, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStreams::RequireLightFlags()
{
    if (hasLightFlags)
        return;
    hasLightFlags = lightFlags.bitCount == GetCapacity() || lightFlags.ResizeBits(GetCapacity());
}

void ParticleStreams::RequireTrails()
{
    if (hasTrails)
        return;
    hasTrails = LayOutTrails(GetCapacity(), trailLength);
}

bool ParticleStreams::GrowTrails()
{
    const uint32_t length = trailLength > kMinTrailLength ? trailLength : kMinTrailLength;
    // Past 2^31 points a ring's length would wrap.
    if (length > (UINT32_MAX >> 1))
        return false;
    return LayOutTrails(GetCapacity(), 2 * length);
}

void ParticleStreams::SetRecordCollisionEvents(bool on)
{
    if (recordCollisionEvents == on)
        return;
    recordCollisionEvents = on;
    if (!on)
        collisionEvents.clear();
}

void ParticleStreams::SetInsideFlags(bool on)
{
    if (hasInsideFlags == on)
        return;
    if (!on)
    {
        hasInsideFlags = false;
        insideFlags.Free();
        return;
    }
    hasInsideFlags = insideFlags.bitCount == GetParticleCount() || insideFlags.ResizeBits(GetParticleCount());
}

void ParticleStreams::SetAccumulatorCount(int32_t n)
{
    n = n < 0 ? 0 : (n > kAccumulatorStreams ? kAccumulatorStreams : n);
    // Only the streams that could be had are in use.
    for (int32_t i = accumulatorCount; i < n; ++i)
    {
        if (!FillNewStream(emitAccumulator[i], GetCapacity(), GetParticleCount(), 0.0f))
        {
            n = i;
            break;
        }
    }
    accumulatorCount = n;
}


void ParticleStreams::WriteParticles(const ParticleSystemParticle* records, int32_t n, uint32_t first)
{
    for (int32_t j = 0; j < n; ++j)
    {
        const ParticleSystemParticle& record = records[j];
        const uint32_t i = first + uint32_t(j);
        Write3(position, i, record.position);
        Write3(velocity, i, record.velocity);
        Write3(animatedVelocity, i, record.animatedVelocity);
        rotation.z[i] = record.rotation[2];
        if (has3DRotation)
        {
            rotation.x[i] = record.rotation[0];
            rotation.y[i] = record.rotation[1];
        }
        if (hasAngularVelocity)
        {
            angularVelocity.z[i] = record.angularVelocity[2];
            if (has3DRotation)
            {
                angularVelocity.x[i] = record.angularVelocity[0];
                angularVelocity.y[i] = record.angularVelocity[1];
            }
        }
        if (hasAxisOfRotation)
            Write3(axisOfRotation, i, record.axisOfRotation);
        if (hasInitialVelocity)
            Write3(initialVelocity, i, record.initialVelocity);
        size.x[i] = record.size[0];
        if (has3DSize)
        {
            size.y[i] = record.size[1];
            size.z[i] = record.size[2];
        }
        color[i] = record.color;
        randomSeed[i] = record.randomSeed;
        const float L = record.startLifetime;
        const float R = record.remainingLifetime;
        agePercent[i] = (L == 0.0f || L == kInfiniteLifetime) ? 0.0f : (L - R) / L * 100.0f;
        invStartLifetime[i] = 1.0f / L;
        for (int32_t a = 0; a < accumulatorCount; ++a)
            emitAccumulator[a][i] = record.emitAccumulator[a];
        if (hasInsideFlags)
            insideFlags.Set(i, false);
    }
}

void ParticleStreams::ReadParticles(ParticleSystemParticle* records, int32_t n, uint32_t first) const
{
    int32_t j = 0;
#if ZANTH_STREAMS_SSE
    j = ReadRecordGroups(*this, records, n, first);
#endif
    for (; j < n; ++j)
        ReadRecord(*this, records[j], first + uint32_t(j));
}

void ParticleStreams::CopyCustomDataIn(int32_t index, const Vector4f* src, int32_t n)
{
    if (index < 0 || index > 1 || n <= 0)
        return;
    dynamic_array<Vector4f>& data = customData[index];
    const size_t count = size_t(n) < data.size() ? size_t(n) : data.size();
    for (size_t i = 0; i < count; ++i)
        data[i] = src[i];
}

void ParticleStreams::CopyCustomDataOut(int32_t index, Vector4f* dst, int32_t n) const
{
    if (index < 0 || index > 1 || n <= 0)
        return;
    const dynamic_array<Vector4f>& data = customData[index];
    const size_t count = size_t(n) < data.size() ? size_t(n) : data.size();
    for (size_t i = 0; i < count; ++i)
        dst[i] = data[i];
}

void SortCollisionEvents(ParticleCollisionEvent* events, size_t count)
{
    std::sort(events, events + count, [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
        return a.groupInstanceID < b.groupInstanceID;
    });
}
