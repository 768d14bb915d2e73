#include "Platform/RakNetKit/StrangerRefusals.h"

#include "Platform/RakNetKit/KeyedHash.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

namespace RakNetKit
{
namespace
{
// The span over which the refusals' budget is counted.
constexpr uint64_t kWindowMs = 1000;
} // namespace

void StrangerRefusals::Reset(uint64_t keyLow, uint64_t keyHigh)
{
    m_Key[0] = keyLow;
    m_Key[1] = keyHigh;
    m_WindowStartMs = 0;
    m_InWindow = 0;
    for (Source(&set)[kSourcesPerSet] : m_Sources)
    {
        for (Source& source : set)
            source = Source();
    }
}

bool StrangerRefusals::Take(uint32_t address, uint16_t port, uint64_t now)
{
    const uint64_t word = (static_cast<uint64_t>(address) << 16) | port;
    Source* set = m_Sources[KeyedHash(m_Key, &word, 1) % kSourceSets];
    Source* entry = nullptr;
    for (uint32_t i = 0; i < kSourcesPerSet && entry == nullptr; ++i)
    {
        if (set[i].used && set[i].address == address && set[i].port == port)
            entry = &set[i];
    }
    if (entry != nullptr && now - entry->refusedMs < RakPeerInterface::kStrangerRefusalPauseMs)
        return false;
    if (now - m_WindowStartMs >= kWindowMs)
    {
        m_WindowStartMs = now;
        m_InWindow = 0;
    }
    if (m_InWindow >= RakPeerInterface::kStrangerRefusalsPerSecond)
        return false;
    ++m_InWindow;
    if (entry == nullptr)
    {
        entry = &set[0];
        for (uint32_t i = 0; i < kSourcesPerSet && entry->used; ++i)
        {
            if (!set[i].used || set[i].refusedMs < entry->refusedMs)
                entry = &set[i];
        }
    }
    entry->used = true;
    entry->address = address;
    entry->port = port;
    entry->refusedMs = now;
    return true;
}
} // namespace RakNetKit
