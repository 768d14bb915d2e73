#include "Runtime/Transport/ConnectOffers.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

namespace
{
uint64_t RotateLeft(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// A keyed 64-bit hash of short messages (two compression rounds a block, four to finish), strong
// enough that its outputs cannot be told from chance without the key.
uint64_t KeyedHash(const uint64_t key[2], const uint8_t* bytes, size_t length)
{
    uint64_t v0 = 0x736f6d6570736575ull ^ key[0];
    uint64_t v1 = 0x646f72616e646f6dull ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ull ^ key[0];
    uint64_t v3 = 0x7465646279746573ull ^ key[1];
    auto round = [&] {
        v0 += v1;
        v1 = RotateLeft(v1, 13);
        v1 ^= v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17);
        v1 ^= v2;
        v2 = RotateLeft(v2, 32);
    };
    auto block = [&](uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    };
    size_t at = 0;
    for (; at + 8 <= length; at += 8)
    {
        uint64_t word = 0;
        for (int i = 7; i >= 0; --i)
            word = (word << 8) | bytes[at + static_cast<size_t>(i)];
        block(word);
    }
    uint64_t last = static_cast<uint64_t>(length & 0xFF) << 56;
    for (size_t i = 0; at + i < length; ++i)
        last |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    block(last);
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        round();
    return v0 ^ v1 ^ v2 ^ v3;
}

void DrawKey(uint64_t key[2])
{
    uint8_t bytes[16] = {};
    size_t got = 0;
    while (got < sizeof(bytes))
    {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof(bytes))
    {
        int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
        {
            while (got < sizeof(bytes))
            {
                ssize_t n = read(descriptor, bytes + got, sizeof(bytes) - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            close(descriptor);
        }
    }
    memcpy(key, bytes, sizeof(bytes));
}

// What tells an offer's tag from an offer's hash of the same request.
const uint8_t kTagDomain = 2;
// What a sender's tag begins with, where a request's description begins with its family.
const uint8_t kSenderDomain = 0xA5;

// The message hashed: the address family, address, port (and IPv6 scope), the ids and session of
// the request, the relay slots and network, the slot offered and the period. A tag leaves out the
// relay fields and the period and says that it is a tag.
size_t Describe(const OfferedRequest& request, uint32_t period, bool tag, uint8_t* out)
{
    size_t length = 0;
    auto put = [&](const void* bytes, size_t size) {
        memcpy(out + length, bytes, size);
        length += size;
    };
    const sockaddr_storage& address = *request.address;
    const uint16_t family = address.ss_family;
    put(&family, sizeof(family));
    if (family == AF_INET && request.addressLength >= static_cast<int32_t>(sizeof(sockaddr_in)))
    {
        const sockaddr_in& in = reinterpret_cast<const sockaddr_in&>(address);
        put(&in.sin_addr, sizeof(in.sin_addr));
        put(&in.sin_port, sizeof(in.sin_port));
    }
    else if (family == AF_INET6 && request.addressLength >= static_cast<int32_t>(sizeof(sockaddr_in6)))
    {
        const sockaddr_in6& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        put(&in6.sin6_addr, sizeof(in6.sin6_addr));
        put(&in6.sin6_port, sizeof(in6.sin6_port));
        put(&in6.sin6_scope_id, sizeof(in6.sin6_scope_id));
    }
    put(&request.requesterId, sizeof(request.requesterId));
    put(request.requesterSession, 2);
    const uint8_t relayed = tag ? kTagDomain : (request.relaySlots != nullptr ? 1 : 0);
    put(&relayed, 1);
    if (relayed == 1)
    {
        put(request.relaySlots, 2 * sizeof(uint16_t));
        put(&request.networkId, sizeof(request.networkId));
    }
    put(&request.offeredId, sizeof(request.offeredId));
    if (!tag)
        put(&period, sizeof(period));
    return length;
}
} // namespace

void ConnectOffers::Start(uint32_t periodMs)
{
    m_Period = periodMs == 0 ? 1 : periodMs;
    DrawKey(m_Key);
}

void ConnectOffers::SetKeyForTests(uint64_t key0, uint64_t key1)
{
    m_Key[0] = key0;
    m_Key[1] = key1;
}

ConnectOffer ConnectOffers::MakeForPeriod(const OfferedRequest& request, uint32_t period) const
{
    uint8_t message[64];
    const uint64_t hash = KeyedHash(m_Key, message, Describe(request, period, false, message));
    ConnectOffer offer;
    uint16_t session = static_cast<uint16_t>(hash);
    // A session of 0 0 is no session: the peer would take the host's packets for anyone's.
    if (session == 0)
        session = 1;
    offer.session[0] = static_cast<uint8_t>(session >> 8);
    offer.session[1] = static_cast<uint8_t>(session);
    offer.packetId = static_cast<uint16_t>(hash >> 16);
    offer.token = static_cast<uint32_t>(hash >> 32);
    // An echo of 0 is what a requester sends before it heard anything.
    if (offer.token == 0)
        offer.token = 1;
    return offer;
}

ConnectOffer ConnectOffers::Make(const OfferedRequest& request, uint32_t now) const
{
    return MakeForPeriod(request, now / m_Period);
}

bool ConnectOffers::Find(const OfferedRequest& request, const uint8_t echoedSession[2], uint32_t echoedToken,
                         uint32_t now, ConnectOffer* offer) const
{
    const uint32_t periods[2] = {now / m_Period, (now - m_Period) / m_Period};
    for (uint32_t period : periods)
    {
        const ConnectOffer candidate = MakeForPeriod(request, period);
        if (candidate.token == echoedToken && candidate.session[0] == echoedSession[1] &&
            candidate.session[1] == echoedSession[0])
        {
            *offer = candidate;
            return true;
        }
    }
    return false;
}

bool ConnectOffers::SessionOnly(const OfferedRequest& request, const uint8_t echoedSession[2], uint32_t now) const
{
    const uint32_t periods[2] = {now / m_Period, (now - m_Period) / m_Period};
    for (uint32_t period : periods)
    {
        const ConnectOffer candidate = MakeForPeriod(request, period);
        if (candidate.session[0] == echoedSession[1] && candidate.session[1] == echoedSession[0])
            return true;
    }
    return false;
}

uint64_t ConnectOffers::AnswererTag(const OfferedRequest& request) const
{
    uint8_t message[64];
    return KeyedHash(m_Key, message, Describe(request, 0, true, message));
}

uint64_t ConnectOffers::SenderTag(const OfferedRequest& request) const
{
    uint8_t message[32] = {kSenderDomain};
    size_t length = 1;
    const sockaddr_storage& address = *request.address;
    const uint16_t family = address.ss_family;
    memcpy(message + length, &family, sizeof(family));
    length += sizeof(family);
    // A received address is whole for its family, and the storage holds any family's.
    if (family == AF_INET)
    {
        const in_addr& host = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        memcpy(message + length, &host, sizeof(host));
        length += sizeof(host);
    }
    else if (family == AF_INET6)
    {
        const in6_addr& host = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        memcpy(message + length, &host, sizeof(host));
        length += sizeof(host);
    }
    return KeyedHash(m_Key, message, length);
}

RelayedOfferBook::Entry* RelayedOfferBook::Displaced(Entry* set, uint64_t sender, bool fromRelay)
{
    Entry* chosen = nullptr;
    uint32_t chosenHolds = 0;
    Entry* oldestOfRelay = nullptr;
    for (uint32_t way = 0; way < kWays; ++way)
    {
        if (set[way].fromRelay)
        {
            if (oldestOfRelay == nullptr || static_cast<int32_t>(set[way].madeAt - oldestOfRelay->madeAt) < 0)
                oldestOfRelay = &set[way];
            continue;
        }
        uint32_t holds = set[way].sender == sender ? 1 : 0;
        for (uint32_t other = 0; other < kWays; ++other)
            holds += !set[other].fromRelay && set[other].sender == set[way].sender ? 1 : 0;
        if (chosen == nullptr || holds > chosenHolds ||
            (holds == chosenHolds && static_cast<int32_t>(set[way].madeAt - chosen->madeAt) < 0))
        {
            chosen = &set[way];
            chosenHolds = holds;
        }
    }
    if (chosen == nullptr && fromRelay)
        return oldestOfRelay;
    return chosen;
}

bool RelayedOfferBook::Keep(uint64_t tag, uint64_t sender, bool fromRelay, const Fields& fields, uint32_t now,
                            uint32_t lifetimeMs)
{
    if (m_Entries == nullptr)
    {
        m_Entries = static_cast<Entry*>(ZANTH_MALLOC(kMemZnet, sizeof(Entry) * kEntries));
        if (m_Entries == nullptr)
            return false;
        memset(static_cast<void*>(m_Entries), 0, sizeof(Entry) * kEntries);
    }
    Entry* set = m_Entries + SetOf(tag) * kWays;
    Entry* chosen = nullptr;
    for (uint32_t way = 0; way < kWays; ++way)
    {
        Entry& entry = set[way];
        if (!entry.used || !IsLive(entry, now, lifetimeMs))
        {
            if (chosen == nullptr)
                chosen = &entry;
        }
        else if (entry.tag == tag && entry.fields.networkId == fields.networkId &&
                 entry.fields.relaySlots[0] == fields.relaySlots[0] && entry.fields.relaySlots[1] == fields.relaySlots[1])
        {
            chosen = &entry;
            break;
        }
    }
    if (chosen == nullptr)
    {
        chosen = Displaced(set, sender, fromRelay);
        if (chosen == nullptr)
            return false;
        ++m_Displaced;
    }
    chosen->tag = tag;
    chosen->sender = sender;
    chosen->fields = fields;
    chosen->madeAt = now;
    chosen->used = true;
    chosen->fromRelay = fromRelay;
    return true;
}

void RelayedOfferBook::Release()
{
    if (m_Entries == nullptr)
        return;
    ZANTH_FREE(kMemZnet, m_Entries);
    m_Entries = nullptr;
}

bool OfferLedger::Report(uint32_t now, uint32_t* notTakenUp, uint32_t* unproven)
{
    if (static_cast<int32_t>(now - m_LastReport) < 1000)
        return false;
    m_LastReport = now;
    *notTakenUp = m_Offered > m_TakenUp ? m_Offered - m_TakenUp : 0;
    *unproven = m_Unproven;
    m_Offered = 0;
    m_TakenUp = 0;
    m_Unproven = 0;
    return *notTakenUp != 0 || *unproven != 0;
}
