#pragma once
// The host's answers to connect requests, kept nowhere. A request is answered with a ping whose
// session, packet id and send time are a keyed hash of the request (the requester's address, its
// id and session, the relay slots towards it) with the slot offered and the period of the host's
// clock it was made in; the key is drawn when the host starts. The requester's ping that echoes
// both the session and the send time shows that it heard the offer, and only then is a slot taken:
// however many requests arrive from however many addresses, none costs the host a byte of memory,
// and no request pushes out another.
//
// An offer is taken up within the period it was made in and the next one. The proof is 48 bits
// (16 of the session, never 0, and 32 of the send time), so a requester that never heard the offer
// needs some 2^47 answers for each offer it hopes to take: at 5,000 a second about 900 years. An
// offer of another run of the host (another key), or made to another address, port, id or session,
// or naming another slot, relay slots or network, proves nothing.
//
// A relayed requester's answer comes through the relay without the relay fields its request
// carried, so those are kept (`RelayedOfferBook`), each under what the answer does carry: the
// answer is proved against the fields of its own request. Requests that come from the host's own
// relay are kept apart from anyone else's: no other sender's requests push them out.
//
// Worker thread only (the protocol engine's); the tests give it their own clock and key.

#include <cstdint>
#include <sys/socket.h>

// What an offer is made to, and what it offers.
struct OfferedRequest
{
    const sockaddr_storage* address;
    int32_t addressLength;
    uint16_t requesterId;
    uint8_t requesterSession[2]; // as received
    const uint16_t* relaySlots;  // the two slots towards the requester; null: a direct request
    uint16_t offeredId;          // the slot, the host's connection id in its ping
    uint64_t networkId = 0;      // of a relayed request
};

struct ConnectOffer
{
    uint8_t session[2];  // network order; the connection keeps it once the offer is taken up
    uint16_t packetId;   // of the offer's ping; the connection's packet ids go on from it
    uint32_t token;      // the offer's send time, which the requester's pings echo; never 0
};

class ConnectOffers
{
public:
    // Draws a key of the system's randomness; offers take up to two periods (ms, at least 1).
    void Start(uint32_t periodMs);
    void SetKeyForTests(uint64_t key0, uint64_t key1);

    ConnectOffer Make(const OfferedRequest& request, uint32_t now) const;
    // Whether the echoed session (as the ping carries it, bytes the other way round) and send time
    // are those of an offer to the request made in this period or the one before; the offer found.
    bool Find(const OfferedRequest& request, const uint8_t echoedSession[2], uint32_t echoedToken, uint32_t now,
              ConnectOffer* offer) const;
    // Whether the echoed session is an offer's whose send time did not come back (a requester's
    // first ping, sent before it had anything to echo).
    bool SessionOnly(const OfferedRequest& request, const uint8_t echoedSession[2], uint32_t now) const;

    uint32_t GetPeriod() const { return m_Period; }
    // A keyed hash of what a relayed requester's answer carries of its request (address, id,
    // session, slot offered), under which the request's relay fields are kept.
    uint64_t AnswererTag(const OfferedRequest& request) const;
    // A keyed hash of the request's sender: its address without the port, for a sender that asks
    // from many ports is still one sender.
    uint64_t SenderTag(const OfferedRequest& request) const;

private:
    ConnectOffer MakeForPeriod(const OfferedRequest& request, uint32_t period) const;

    uint64_t m_Key[2] = {0, 0};
    uint32_t m_Period = 1;
};

// What the host's line about unanswered offers counts: offers made, offers taken up and answers to
// a slot on offer that proved no offer, told at most once a second.
class OfferLedger
{
public:
    void Start(uint32_t now) { m_LastReport = now; }
    void Offered() { ++m_Offered; }
    void TakenUp() { ++m_TakenUp; }
    void Unproven() { ++m_Unproven; }
    // True when a second has passed since the last report and there is something to tell: the
    // offers not taken up (an offer made just before a report and taken up just after counts in
    // the one and is not held against the next) and the unproven answers. Every second the counts
    // start again.
    bool Report(uint32_t now, uint32_t* notTakenUp, uint32_t* unproven);

private:
    uint32_t m_Offered = 0;
    uint32_t m_TakenUp = 0;
    uint32_t m_Unproven = 0;
    uint32_t m_LastReport = 0;
};

// The relay fields of relayed requests that were offered a slot, kept until their offers expire.
// The table has a fixed size, taken from the memory manager at the first relayed request and given
// back by `Release`. A request is kept in the set its tag names (the key makes the set unknown to a
// requester); a repeat of the same request refreshes its own entry, any other request takes an empty
// or expired entry, and only when all of the set's are live it pushes out a live one:
//   - The requests of the host's own relay (every real relayed peer asks through it) are never
//     pushed out by another sender's: a request of the relay's pushes out another sender's entry
//     while the set holds one, else the relay's own oldest; a stranger's request finds no room in
//     a set of the relay's entries alone, and is not kept.
//   - Among the other senders' entries, a newcomer pushes out the oldest entry of the sender that
//     holds the most of them, counting the newcomer for its own sender. So however many requests
//     one stranger makes, once another holds an entry of the set they push out only each other; a
//     stranger loses an entry to another only while it holds at least as many of the set as that
//     one. Strangers on as many addresses as the set has entries hold one each, and the oldest goes:
//     which is why the relay's requests are kept apart, for it is the one sender known.
//
// Worker thread only (the protocol engine's).
class RelayedOfferBook
{
public:
    static const uint32_t kSets = 512;
    static const uint32_t kWays = 8;
    static const uint32_t kEntries = kSets * kWays;

    struct Fields
    {
        uint16_t relaySlots[2];
        uint64_t networkId;
    };

    RelayedOfferBook() = default;
    ~RelayedOfferBook() { Release(); }
    RelayedOfferBook(const RelayedOfferBook&) = delete;
    RelayedOfferBook& operator=(const RelayedOfferBook&) = delete;

    // Offers live for `lifetimeMs` (two offer periods). `fromRelay`: the request came from the
    // host's own relay. False when the table could not be had, or when a request of another sender
    // found its set full of the relay's live entries.
    bool Keep(uint64_t tag, uint64_t sender, bool fromRelay, const Fields& fields, uint32_t now, uint32_t lifetimeMs);
    // Calls `visit` with the fields of every live request kept under the tag until it answers true;
    // whether one did.
    template<class Visit>
    bool FindUnder(uint64_t tag, uint32_t now, uint32_t lifetimeMs, Visit visit) const
    {
        if (m_Entries == nullptr)
            return false;
        const Entry* set = m_Entries + SetOf(tag) * kWays;
        for (uint32_t way = 0; way < kWays; ++way)
        {
            if (set[way].used && set[way].tag == tag && IsLive(set[way], now, lifetimeMs) && visit(set[way].fields))
                return true;
        }
        return false;
    }
    bool IsEmpty() const { return m_Entries == nullptr; }
    // Requests that gave up their entry while it was live, since the start.
    uint32_t GetDisplaced() const { return m_Displaced; }
    void Release();

private:
    struct Entry
    {
        uint64_t tag;
        uint64_t sender;
        Fields fields;
        uint32_t madeAt;
        bool used;
        bool fromRelay;
    };
    static uint32_t SetOf(uint64_t tag) { return static_cast<uint32_t>(tag >> 40) % kSets; }
    static bool IsLive(const Entry& entry, uint32_t now, uint32_t lifetimeMs)
    {
        return now - entry.madeAt < lifetimeMs;
    }
    // Of a set whose every entry is live, the one a newcomer of the sender pushes out; null when
    // there is none it may push out.
    static Entry* Displaced(Entry* set, uint64_t sender, bool fromRelay);

    Entry* m_Entries = nullptr;
    uint32_t m_Displaced = 0;
};
