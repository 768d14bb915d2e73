#pragma once
// Which refusals to systems without a connection go out, kit-internal: the answers to data from a
// stranger and to confirmations that fail. All of them together stay within a rate, so that no
// flood is answered in kind. Within it, a source refused once is not refused again for a pause,
// so that a flood from some sources cannot take the refusals that other sources need: a system
// that hears its refusal stops (a requester's attempt fails, a forgotten peer's connection ends),
// so one is all it needs, and a lost one is made good after the pause.
//
// The sources live in a fixed table, so that any number of sources costs the same memory: sets of
// a few entries, each source's set chosen by a keyed hash, so that a stranger can aim at no other
// source's set. A new source takes its set's free entry, else the one refused longest ago, so a
// source pushed out is at worst refused once more. Used under the peer's lock.

#include <cstdint>

namespace RakNetKit
{
class StrangerRefusals
{
public:
    static constexpr uint32_t kSourceSets = 128;
    static constexpr uint32_t kSourcesPerSet = 8;

    // Forgets every source and starts a fresh budget; the key places the sources in their slots.
    void Reset(uint64_t keyLow, uint64_t keyHigh);
    // Whether a refusal may go to the source at `now` (milliseconds); counts it when it may.
    bool Take(uint32_t address, uint16_t port, uint64_t now);

private:
    struct Source
    {
        uint64_t refusedMs;
        uint32_t address;
        uint16_t port;
        bool used;
    };

    uint64_t m_Key[2] = {0, 0};
    // The refusals of the current second.
    uint64_t m_WindowStartMs = 0;
    uint32_t m_InWindow = 0;
    Source m_Sources[kSourceSets][kSourcesPerSet] = {};
};
} // namespace RakNetKit
