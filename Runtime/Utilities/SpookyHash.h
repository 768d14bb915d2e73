#pragma once
// SpookyHash V2: the engine's 128-bit content digest (see Hash128.h), one-shot and incremental.
// Results equal the published V2 algorithm for the same bytes and seeds, on every word size, since
// stored digests depend on them. Input is read in place, little-endian, with unaligned loads; nothing
// allocates. Any thread.

#include <cstddef>
#include <cstdint>

// 128-bit hash of the bytes seeded with hash1 and hash2; the result's two halves replace them, so a
// digest can be continued by passing the previous result back in. Inputs shorter than 192 bytes take
// the short form.
void SpookyHash128(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2);

// The short-message form; SpookyHash128 reaches it for lengths below 192.
void SpookyHashShort(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2);

// Incremental form: Init, any number of Update calls, then Final gives what SpookyHash128 gives for
// the concatenated input with the same seeds. One object per stream, used by one thread at a time.
class SpookyHash
{
public:
    enum
    {
        kStateWords = 12,
        kBlockBytes = kStateWords * 8,   // 96
        kBufferBytes = 2 * kBlockBytes,  // 192: below this the short form is taken
    };

    void Init(uint64_t seed1, uint64_t seed2);
    void Update(const void* data, size_t length);
    // Leaves the object as it was, so more data may follow and Final be asked again.
    void Final(uint64_t& hash1, uint64_t& hash2) const;

private:
    // Bytes not yet mixed: up to two blocks, so that a stream shorter than 192 bytes can still be
    // finished with the short form.
    uint64_t m_Data[2 * kStateWords];
    uint64_t m_State[kStateWords];
    // Total bytes given so far.
    size_t m_Length;
    // Bytes waiting in m_Data (0 to 191).
    uint8_t m_Remainder;
};
