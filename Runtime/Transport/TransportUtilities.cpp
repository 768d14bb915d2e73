#include "Runtime/Transport/TransportUtilities.h"

#include "Runtime/Platform/Linux/PlayerClock.h"

#include <ctime>

namespace
{
struct TransportRandomState
{
    std::atomic<uint32_t> x, y, z, w;
    std::atomic<bool> seeded;
};

TransportRandomState g_TransportRandom;
std::atomic<uint32_t (*)()> g_TestClock{nullptr};

void SeedTransportRandom()
{
    uint32_t x = static_cast<uint32_t>(time(nullptr));
    uint32_t y = x * 1812433253u + 1;
    uint32_t z = y * 1812433253u + 1;
    uint32_t w = z * 1812433253u + 1;
    g_TransportRandom.x.store(x, std::memory_order_relaxed);
    g_TransportRandom.y.store(y, std::memory_order_relaxed);
    g_TransportRandom.z.store(z, std::memory_order_relaxed);
    g_TransportRandom.w.store(w, std::memory_order_relaxed);
    g_TransportRandom.seeded.store(true, std::memory_order_release);
}

template<class Word>
bool SequenceNewerIn(uint32_t a, uint32_t b)
{
    const Word x = static_cast<Word>(a);
    const Word y = static_cast<Word>(b);
    const Word half = static_cast<Word>(Word(1) << (sizeof(Word) * 8 - 1));
    if (x > y)
        return static_cast<Word>(x - y) < half;
    if (x < y)
        return static_cast<Word>(y - x) >= half;
    return false;
}
} // namespace

uint32_t GetTimeMs()
{
    if (uint32_t (*now)() = g_TestClock.load(std::memory_order_acquire))
        return now();
    return static_cast<uint32_t>(static_cast<uint64_t>(TimeSinceFirstCall() * 1000.0));
}

double GetTimeMsPrecise()
{
    if (uint32_t (*now)() = g_TestClock.load(std::memory_order_acquire))
        return now();
    return TimeSinceFirstCall() * 1000.0;
}

void SetTransportClockForTests(uint32_t (*now)())
{
    g_TestClock.store(now, std::memory_order_release);
}

uint32_t RandomU32()
{
    if (!g_TransportRandom.seeded.load(std::memory_order_acquire))
        SeedTransportRandom();
    uint32_t x = g_TransportRandom.x.load(std::memory_order_relaxed);
    uint32_t y = g_TransportRandom.y.load(std::memory_order_relaxed);
    uint32_t z = g_TransportRandom.z.load(std::memory_order_relaxed);
    uint32_t w = g_TransportRandom.w.load(std::memory_order_relaxed);
    uint32_t t = x ^ (x << 11);
    uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
    g_TransportRandom.x.store(y, std::memory_order_relaxed);
    g_TransportRandom.y.store(z, std::memory_order_relaxed);
    g_TransportRandom.z.store(w, std::memory_order_relaxed);
    g_TransportRandom.w.store(next, std::memory_order_relaxed);
    return next;
}

uint32_t RandomOddU32()
{
    return RandomU32() | 1u;
}

bool SequenceNewer32(uint32_t a, uint32_t b)
{
    return SequenceNewerIn<uint32_t>(a, b);
}

bool SequenceNewer16(uint32_t a, uint32_t b)
{
    return SequenceNewerIn<uint16_t>(a, b);
}

bool SequenceNewer8(uint32_t a, uint32_t b)
{
    return SequenceNewerIn<uint8_t>(a, b);
}

void BandwidthBucket::Clear()
{
    m_Rate = 0;
    m_BucketSize = 0;
    m_Tokens = 0;
    m_RefillTime = 0;
}

void BandwidthBucket::Init(uint32_t now, uint32_t rate, float bucketSizeFactor, uint32_t largestPacket)
{
    m_Rate = rate;
    float factor = bucketSizeFactor > 1.0f ? bucketSizeFactor : 1.0f;
    m_BucketSize = static_cast<uint32_t>(static_cast<float>(rate) * factor);
    if (rate != 0 && m_BucketSize < largestPacket)
        m_BucketSize = largestPacket;
    m_Tokens = m_BucketSize;
    m_RefillTime = now;
}

bool BandwidthBucket::TryConsume(uint32_t now, uint32_t amount)
{
    if (m_BucketSize == 0)
        return true;
    uint32_t product = (now - m_RefillTime) * m_Rate;
    uint64_t refilled = static_cast<uint64_t>(m_Tokens) + static_cast<uint64_t>(static_cast<double>(product) / 1000.0);
    m_Tokens = refilled < m_BucketSize ? static_cast<uint32_t>(refilled) : m_BucketSize;
    m_RefillTime = now;
    if (m_Tokens < amount)
        return false;
    m_Tokens -= amount;
    return true;
}

void BandwidthBucket::Deduct(uint32_t amount)
{
    m_Tokens = m_Tokens > amount ? m_Tokens - amount : 0;
}
