#pragma once
// Small facilities the whole transport shares: its millisecond clock, its random generator, the
// wrap-around comparisons of serial numbers, the atomic pointer exchange of latest-only slots and
// the bandwidth bucket that paces relayed connections.
//
// Threads: the clock and the comparisons are free of state. The random generator is one
// process-wide state without a lock (its words are relaxed atomics, so concurrent draws are
// defined but may repeat a value); the main thread draws when hosts and connections are made and
// the worker when it resets a closed connection.

#include <atomic>
#include <cstdint>

// The transport clock: the player clock's seconds × 1000, truncated to 32 bits; compared with
// wrap-around (`TimeIsAfter`). Scripts read it as the network time stamp.
uint32_t GetTimeMs();
// The same without truncation.
double GetTimeMsPrecise();
// Puts a clock of a test's in the place of the player clock for every thread of the transport, so
// that a test can show what happens after a time without waiting for it; null gives the player
// clock back.
void SetTransportClockForTests(uint32_t (*now)());
// a is after b when a − b, as a signed 32-bit number, is positive.
inline bool TimeIsAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

// xorshift128 seeded once from time(NULL).
uint32_t RandomU32();
// The same with bit 0 set.
uint32_t RandomOddU32();

// a is newer than b: a > b and a − b below half the range, or a < b and b − a at least half of it.
// Equal values are not newer; operands are taken modulo 2^n.
bool SequenceNewer32(uint32_t a, uint32_t b);
bool SequenceNewer16(uint32_t a, uint32_t b);
bool SequenceNewer8(uint32_t a, uint32_t b);

// Stores the new value and answers the old one, as one atomic step.
template<class T>
inline T* AtomicExchangePointer(std::atomic<T*>* address, T* value)
{
    return address->exchange(value, std::memory_order_acq_rel);
}

// Bytes per second with a bucket of tokens; a bucket size of 0 admits everything.
struct BandwidthBucket
{
    uint32_t m_Rate;
    uint32_t m_BucketSize;
    uint32_t m_Tokens;
    uint32_t m_RefillTime;

    void Clear();
    // Bucket size = rate × max(1, factor) in single precision, truncated, but never below
    // `largestPacket` while there is a rate: a bucket smaller than a packet would never send the
    // packet, however long it waited. Full; refilled now.
    void Init(uint32_t now, uint32_t rate, float bucketSizeFactor, uint32_t largestPacket);
    // Refills for the time since the last refill, then takes the amount when the tokens cover it.
    bool TryConsume(uint32_t now, uint32_t amount);
    // Takes the amount, not below 0.
    void Deduct(uint32_t amount);
};
