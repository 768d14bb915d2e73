#include "Runtime/Transport/ConnectOffers.h"
#include "Runtime/Transport/Testing/SocketAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <vector>

namespace
{
sockaddr_storage Address4(uint32_t address, uint16_t port)
{
    return TransportTest::SocketAddress4(address, port);
}

// A request and what its answer echoes: the offer's session bytes the other way round and its
// send time.
struct Answer
{
    uint8_t session[2];
    uint32_t token;
};

Answer EchoOf(const ConnectOffer& offer)
{
    return Answer{{offer.session[1], offer.session[0]}, offer.token};
}

struct Request
{
    sockaddr_storage address = Address4(0x7F000001u, 40000);
    int32_t length = sizeof(sockaddr_in);
    uint16_t relaySlots[2] = {0x0102, 0x0304};
    OfferedRequest request{&address, length, 7, {0x12, 0x35}, nullptr, 1};

    Request() = default;
    Request(const Request& other) : address(other.address), length(other.length), request(other.request)
    {
        memcpy(relaySlots, other.relaySlots, sizeof(relaySlots));
        request.address = &address;
        if (other.request.relaySlots != nullptr)
            request.relaySlots = relaySlots;
    }
};

ConnectOffers KeyedOffers(uint64_t key0 = 0x0123456789ABCDEFull, uint64_t key1 = 0xFEDCBA9876543210ull)
{
    ConnectOffers offers;
    offers.Start(2000);
    offers.SetKeyForTests(key0, key1);
    return offers;
}
} // namespace

// An offer is taken up by the whole echo of itself from the request it was made to, and by nothing
// that differs from either in one field: the address, the port, the requester's id, either byte
// of its session, a relay's slots (or their absence) or network, the slot offered, either byte of
// the echoed session, the send time, or the host's key (another run of the host).
TEST(ConnectOffers, AnOfferIsTakenUpOnlyByTheWholeEchoOfItsOwnRequest)
{
    const ConnectOffers offers = KeyedOffers();
    const uint32_t now = 100000;
    for (bool relayed : {false, true})
    {
        SCOPED_TRACE(relayed ? "relayed" : "direct");
        Request base;
        if (relayed)
            base.request.relaySlots = base.relaySlots;
        const ConnectOffer offer = offers.Make(base.request, now);
        EXPECT_FALSE(offer.session[0] == 0 && offer.session[1] == 0);
        EXPECT_NE(offer.token, 0u);
        ConnectOffer found{};
        const Answer echo = EchoOf(offer);
        ASSERT_TRUE(offers.Find(base.request, echo.session, echo.token, now, &found));
        EXPECT_EQ(found.packetId, offer.packetId);
        EXPECT_EQ(found.session[0], offer.session[0]);
        EXPECT_EQ(found.session[1], offer.session[1]);

        struct Case
        {
            const char* what;
            void (*change)(Request&);
            bool relayedOnly;
        };
        const Case requestCases[] = {
            {"another address", [](Request& r) { r.address = Address4(0x7F000002u, 40000); }, false},
            {"another port", [](Request& r) { r.address = Address4(0x7F000001u, 40001); }, false},
            {"another id", [](Request& r) { r.request.requesterId = 8; }, false},
            {"the session's high byte another", [](Request& r) { r.request.requesterSession[0] ^= 0x40; }, false},
            {"the session's low byte another", [](Request& r) { r.request.requesterSession[1] ^= 0x40; }, false},
            {"another slot offered", [](Request& r) { r.request.offeredId = 2; }, false},
            {"the relay's first slot another", [](Request& r) { r.relaySlots[0] ^= 1; }, true},
            {"the relay's second slot another", [](Request& r) { r.relaySlots[1] ^= 1; }, true},
            {"another network", [](Request& r) { r.request.networkId ^= 1; }, true},
            {"relayed or not the other way",
             [](Request& r) { r.request.relaySlots = r.request.relaySlots == nullptr ? r.relaySlots : nullptr; },
             false}};
        for (const Case& c : requestCases)
        {
            if (c.relayedOnly && !relayed)
                continue;
            SCOPED_TRACE(c.what);
            Request other(base);
            c.change(other);
            EXPECT_FALSE(offers.Find(other.request, echo.session, echo.token, now, &found));
            EXPECT_FALSE(offers.SessionOnly(other.request, echo.session, now));
        }
        const Answer echoCases[] = {{{static_cast<uint8_t>(echo.session[0] ^ 1), echo.session[1]}, echo.token},
                                    {{echo.session[0], static_cast<uint8_t>(echo.session[1] ^ 1)}, echo.token},
                                    {{echo.session[1], echo.session[0]}, echo.token},
                                    {{echo.session[0], echo.session[1]}, echo.token ^ 1u},
                                    {{echo.session[0], echo.session[1]}, echo.token ^ 0x80000000u},
                                    {{echo.session[0], echo.session[1]}, 0}};
        for (const Answer& wrong : echoCases)
        {
            if (wrong.session[0] == echo.session[0] && wrong.session[1] == echo.session[1] && wrong.token == echo.token)
                continue; // a session whose two bytes are the same reads alike either way round
            EXPECT_FALSE(offers.Find(base.request, wrong.session, wrong.token, now, &found));
        }
        // A first ping echoes the session without the send time: it is told from a stranger's.
        EXPECT_TRUE(offers.SessionOnly(base.request, echo.session, now));
        const ConnectOffers otherRun = KeyedOffers(0x0123456789ABCDEFull, 0xFEDCBA9876543211ull);
        EXPECT_FALSE(otherRun.Find(base.request, echo.session, echo.token, now, &found));
    }
}

// An IPv6 requester's offer is made to its whole address: the same request from another IPv6
// address or port proves nothing, and its flow label, which a peer may change, does not matter.
TEST(ConnectOffers, AnIPv6RequestersOfferIsMadeToItsAddressAndPort)
{
    const ConnectOffers offers = KeyedOffers();
    const uint32_t now = 100000;
    Request base;
    base.address = TransportTest::SocketAddress6(1, 40000, 0);
    base.request.addressLength = sizeof(sockaddr_in6);
    const ConnectOffer offer = offers.Make(base.request, now);
    const Answer echo = EchoOf(offer);
    ConnectOffer found{};
    ASSERT_TRUE(offers.Find(base.request, echo.session, echo.token, now, &found));
    struct Case
    {
        const char* what;
        sockaddr_storage address;
        bool proves;
    };
    const Case cases[] = {
        {"another flow label", TransportTest::SocketAddress6(1, 40000, 0x12345), true},
        {"another address", TransportTest::SocketAddress6(2, 40000, 0), false},
        {"another port", TransportTest::SocketAddress6(1, 40001, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Request other(base);
        other.address = c.address;
        EXPECT_EQ(offers.Find(other.request, echo.session, echo.token, now, &found), c.proves);
    }
}

// An offer lives through the period it was made in (the host's connect time-out, 2 s here) and
// the next, to the last millisecond of that, and no longer: made at 10.000 s or at 11.999 s, it is
// taken up at 13.999 s and not at 14.000 s. Within its life the same request is made the same offer.
TEST(ConnectOffers, AnOfferLivesThroughItsPeriodAndTheNextAndNoLonger)
{
    const ConnectOffers offers = KeyedOffers();
    Request request;
    for (uint32_t made : {10000u, 11999u})
    {
        SCOPED_TRACE(made);
        const ConnectOffer offer = offers.Make(request.request, made);
        const Answer echo = EchoOf(offer);
        ConnectOffer found{};
        EXPECT_TRUE(offers.Find(request.request, echo.session, echo.token, made, &found));
        EXPECT_TRUE(offers.Find(request.request, echo.session, echo.token, 13999, &found));
        EXPECT_FALSE(offers.Find(request.request, echo.session, echo.token, 14000, &found));
        EXPECT_FALSE(offers.Find(request.request, echo.session, echo.token, made - 2000, &found)) << "before it was made";
    }
    const ConnectOffer first = offers.Make(request.request, 10000);
    const ConnectOffer again = offers.Make(request.request, 11999);
    EXPECT_EQ(first.token, again.token);
    EXPECT_NE(first.token, offers.Make(request.request, 12000).token) << "a new period makes a new offer";
}

// 5,000 wrong answers a second for 60 s, on the host's clock, take up no offer: a guesser that
// knows everything of a request but the key asks anew every second and sends its guesses of the
// session and send time for that second's offer. Each guess hits with a chance of at most 2 in
// 2^48 (two periods' offers, 16 bits of session and 32 of send time), so 300,000 guesses hit with a
// chance below 1 in 400 million. The other side: each second's true answer is taken up.
TEST(ConnectOffers, FiveThousandWrongAnswersASecondForAMinuteTakeUpNoOffer)
{
    const ConnectOffers offers = KeyedOffers();
    Request request;
    uint64_t guesser = 0x9E3779B97F4A7C15ull;
    uint32_t takenUp = 0;
    uint32_t guesses = 0;
    for (uint32_t second = 0; second < 60; ++second)
    {
        const uint32_t asked = 50000 + second * 1000;
        request.request.requesterSession[1] = static_cast<uint8_t>(second);
        const ConnectOffer offer = offers.Make(request.request, asked);
        for (uint32_t i = 0; i < 5000; ++i)
        {
            guesser ^= guesser << 13;
            guesser ^= guesser >> 7;
            guesser ^= guesser << 17;
            const uint8_t session[2] = {static_cast<uint8_t>(guesser), static_cast<uint8_t>(guesser >> 8)};
            const uint32_t token = static_cast<uint32_t>(guesser >> 32);
            if (session[0] == offer.session[1] && session[1] == offer.session[0] && token == offer.token)
                continue;
            ConnectOffer found{};
            takenUp += offers.Find(request.request, session, token, asked + i / 5, &found) ? 1u : 0u;
            ++guesses;
        }
        const Answer echo = EchoOf(offer);
        ConnectOffer found{};
        EXPECT_TRUE(offers.Find(request.request, echo.session, echo.token, asked + 999, &found)) << second;
    }
    EXPECT_EQ(guesses, 300000u);
    EXPECT_EQ(takenUp, 0u);
}

// Two hosts started apart draw two keys: the same request is made other offers.
TEST(ConnectOffers, EachStartDrawsItsOwnKey)
{
    ConnectOffers first, second;
    first.Start(2000);
    second.Start(2000);
    Request request;
    const ConnectOffer a = first.Make(request.request, 1000);
    const ConnectOffer b = second.Make(request.request, 1000);
    EXPECT_FALSE(a.token == b.token && a.session[0] == b.session[0] && a.session[1] == b.session[1]);
}

// The line comes at most once a second, and only with something to tell: the offers not taken up
// (taken up ones offset, never below none) and the unproven answers, each second's counted afresh.
TEST(OfferLedger, TellsEachSecondsUnansweredOffersOnceTheSecondIsOver)
{
    OfferLedger ledger;
    ledger.Start(1000);
    for (int i = 0; i < 3; ++i)
        ledger.Offered();
    ledger.TakenUp();
    ledger.Unproven();
    ledger.Unproven();
    uint32_t notTakenUp = 99, unproven = 99;
    EXPECT_FALSE(ledger.Report(1999, &notTakenUp, &unproven));
    ASSERT_TRUE(ledger.Report(2000, &notTakenUp, &unproven));
    EXPECT_EQ(notTakenUp, 2u);
    EXPECT_EQ(unproven, 2u);
    ledger.Offered();
    EXPECT_FALSE(ledger.Report(2999, &notTakenUp, &unproven)) << "a second line within the second";
    ASSERT_TRUE(ledger.Report(3000, &notTakenUp, &unproven));
    EXPECT_EQ(notTakenUp, 1u);
    EXPECT_EQ(unproven, 0u);
    // Everything offered was taken up, and more (an offer of the second before): nothing to tell.
    ledger.Offered();
    ledger.TakenUp();
    ledger.TakenUp();
    EXPECT_FALSE(ledger.Report(4000, &notTakenUp, &unproven));
    EXPECT_EQ(notTakenUp, 0u);
    ledger.Unproven();
    EXPECT_FALSE(ledger.Report(4999, &notTakenUp, &unproven)) << "the silent report started the second";
    ASSERT_TRUE(ledger.Report(5000, &notTakenUp, &unproven));
    EXPECT_EQ(unproven, 1u);
}

// A relayed request's fields are kept under what its answer carries: requests that differ only in
// their relay slots or network share a tag, and one that differs in anything the answer carries
// (address, port, id, either session byte, the slot offered) or is tagged by another run of the
// host does not.
TEST(ConnectOffers, ARelayedAnswersTagIsWhatTheAnswerCarries)
{
    const ConnectOffers offers = KeyedOffers();
    Request base;
    base.request.relaySlots = base.relaySlots;
    base.request.networkId = 11;
    const uint64_t tag = offers.AnswererTag(base.request);
    struct Case
    {
        const char* what;
        void (*change)(Request&);
        bool sameTag;
    };
    const Case cases[] = {
        {"other relay slots", [](Request& r) { r.relaySlots[0] ^= 1; r.relaySlots[1] ^= 1; }, true},
        {"another network", [](Request& r) { r.request.networkId = 12; }, true},
        {"another address", [](Request& r) { r.address = Address4(0x7F000002u, 40000); }, false},
        {"another port", [](Request& r) { r.address = Address4(0x7F000001u, 40001); }, false},
        {"another id", [](Request& r) { r.request.requesterId = 8; }, false},
        {"the session's high byte another", [](Request& r) { r.request.requesterSession[0] ^= 1; }, false},
        {"the session's low byte another", [](Request& r) { r.request.requesterSession[1] ^= 1; }, false},
        {"another slot offered", [](Request& r) { r.request.offeredId = 2; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Request other(base);
        c.change(other);
        EXPECT_EQ(offers.AnswererTag(other.request) == tag, c.sameTag);
    }
    const ConnectOffers otherRun = KeyedOffers(0x0123456789ABCDEFull, 0xFEDCBA9876543211ull);
    EXPECT_NE(otherRun.AnswererTag(base.request), tag);
}

namespace
{
// A tag of the book's set `set`, told from the set's others by `low`.
uint64_t TagInSet(uint32_t set, uint32_t low)
{
    return (static_cast<uint64_t>(set) << 40) | low;
}

// The networks kept under the tag that are live at the time, in the order of the set's entries.
std::vector<uint64_t> KeptUnder(const RelayedOfferBook& book, uint64_t tag, uint32_t now, uint32_t lifetime)
{
    std::vector<uint64_t> networks;
    book.FindUnder(tag, now, lifetime, [&](const RelayedOfferBook::Fields& fields) {
        networks.push_back(fields.networkId);
        return false;
    });
    return networks;
}
} // namespace

// No relayed request replaces another's fields while a set has room: requests under one tag (one
// answerer's) with other slots or networks, or with only another network, are kept beside each
// other, a repeat of the same request refreshes its own entry and takes no other, and an entry is
// found until its lifetime is over and not from then on. A set whose every entry is live and of one
// sender gives up its oldest, and only that one; an expired entry is taken before any live one.
TEST(RelayedOfferBook, KeepsEveryRequestItHasRoomForAndGivesUpOnlyTheOldest)
{
    const uint32_t lifetime = 4000;
    const uint32_t start = 100000;
    const uint64_t sender = 0x5E;
    RelayedOfferBook book;
    EXPECT_TRUE(book.IsEmpty());
    const uint64_t tag = TagInSet(7, 1);
    const RelayedOfferBook::Fields first{{0x0102, 0x0304}, 1}, second{{0x0102, 0x0305}, 2};
    ASSERT_TRUE(book.Keep(tag, sender, false, first, start, lifetime));
    ASSERT_TRUE(book.Keep(tag, sender, false, second, start + 1, lifetime));
    ASSERT_TRUE(book.Keep(tag, sender, false, first, start + 2, lifetime));
    EXPECT_EQ(KeptUnder(book, tag, start + 2, lifetime), (std::vector<uint64_t>{1, 2}));
    RelayedOfferBook networks;
    const RelayedOfferBook::Fields third{{0x0102, 0x0304}, 3};
    ASSERT_TRUE(networks.Keep(tag, sender, false, first, start, lifetime));
    ASSERT_TRUE(networks.Keep(tag, sender, false, third, start + 1, lifetime));
    EXPECT_EQ(KeptUnder(networks, tag, start + 1, lifetime), (std::vector<uint64_t>{1, 3}));
    EXPECT_TRUE(KeptUnder(book, TagInSet(7, 2), start + 2, lifetime).empty());
    EXPECT_TRUE(KeptUnder(book, TagInSet(8, 1), start + 2, lifetime).empty());
    // The repeat at start + 2 refreshed the first: it outlives the second by two milliseconds.
    EXPECT_EQ(KeptUnder(book, tag, start + 1 + lifetime - 1, lifetime), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(KeptUnder(book, tag, start + 1 + lifetime, lifetime), (std::vector<uint64_t>{1}));
    EXPECT_EQ(KeptUnder(book, tag, start + 2 + lifetime - 1, lifetime), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(KeptUnder(book, tag, start + 2 + lifetime, lifetime).empty());
    EXPECT_EQ(book.GetDisplaced(), 0u);

    // A full set of live requests, the oldest first; one more gives up the oldest alone.
    RelayedOfferBook full;
    for (uint32_t way = 0; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(
            full.Keep(TagInSet(3, way), sender, false, RelayedOfferBook::Fields{{1, 2}, way}, start + way, lifetime));
    EXPECT_EQ(full.GetDisplaced(), 0u);
    const uint32_t now = start + RelayedOfferBook::kWays;
    ASSERT_TRUE(full.Keep(TagInSet(3, 100), sender, false, RelayedOfferBook::Fields{{1, 2}, 100}, now, lifetime));
    EXPECT_EQ(full.GetDisplaced(), 1u);
    EXPECT_TRUE(KeptUnder(full, TagInSet(3, 0), now, lifetime).empty());
    for (uint32_t way = 1; way < RelayedOfferBook::kWays; ++way)
        EXPECT_EQ(KeptUnder(full, TagInSet(3, way), now, lifetime), std::vector<uint64_t>{way}) << way;
    EXPECT_EQ(KeptUnder(full, TagInSet(3, 100), now, lifetime), std::vector<uint64_t>{100});
    // Once the second oldest has expired, a newcomer takes its entry and displaces no live one.
    const uint32_t later = start + 1 + lifetime;
    ASSERT_TRUE(full.Keep(TagInSet(3, 200), sender, false, RelayedOfferBook::Fields{{1, 2}, 200}, later, lifetime));
    EXPECT_EQ(full.GetDisplaced(), 1u);
    EXPECT_EQ(KeptUnder(full, TagInSet(3, 2), later, lifetime), std::vector<uint64_t>{2});
    EXPECT_EQ(KeptUnder(full, TagInSet(3, 200), later, lifetime), std::vector<uint64_t>{200});
    full.Release();
    EXPECT_TRUE(full.IsEmpty());
}

// Of senders other than the host's relay, a full set gives up an entry of the sender that holds the
// most of it, counting the newcomer for its own, the oldest of those. One sender's requests in a
// set where another sender holds one entry push out only each other, the oldest first, however
// many come; the other sender's entry lives out its lifetime. Of two senders holding four each,
// the newcomer's own sender gives up its oldest, whichever of the two it is; a third sender's
// newcomer takes the older of their oldest.
TEST(RelayedOfferBook, AFullSetGivesUpAnEntryOfTheSenderThatHoldsTheMostOfIt)
{
    const uint32_t lifetime = 4000;
    const uint32_t start = 100000;
    const uint64_t first = 0x11, stranger = 0x22, third = 0x33;
    auto network = [](uint32_t way) { return RelayedOfferBook::Fields{{1, 2}, way}; };

    RelayedOfferBook book;
    ASSERT_TRUE(book.Keep(TagInSet(5, 0), first, false, network(0), start, lifetime));
    for (uint32_t way = 1; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(book.Keep(TagInSet(5, way), stranger, false, network(way), start + way, lifetime));
    // The first sender's entry is the oldest of the set, and every later one is the stranger's: each
    // pushes out the stranger's oldest, so that after 2,000 of them the stranger holds its last seven.
    const uint32_t kLater = 2000;
    for (uint32_t i = 0; i < kLater; ++i)
    {
        const uint32_t way = RelayedOfferBook::kWays + i;
        ASSERT_TRUE(book.Keep(TagInSet(5, way), stranger, false, network(way), start + way, lifetime));
    }
    const uint32_t now = start + RelayedOfferBook::kWays + kLater;
    EXPECT_EQ(book.GetDisplaced(), kLater);
    EXPECT_EQ(KeptUnder(book, TagInSet(5, 0), now, lifetime), std::vector<uint64_t>{0});
    for (uint32_t way = now - start - 7; way < now - start; ++way)
        EXPECT_EQ(KeptUnder(book, TagInSet(5, way), now, lifetime), std::vector<uint64_t>{way}) << way;
    EXPECT_TRUE(KeptUnder(book, TagInSet(5, now - start - 8), now, lifetime).empty());
    EXPECT_TRUE(KeptUnder(book, TagInSet(5, 0), start + lifetime, lifetime).empty());

    // Four and four, the first sender's the older; the stranger's newcomer counts five for the
    // stranger.
    RelayedOfferBook tied;
    for (uint32_t way = 0; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(
            tied.Keep(TagInSet(6, way), way < 4 ? first : stranger, false, network(way), start + way, lifetime));
    const uint32_t at = start + RelayedOfferBook::kWays;
    ASSERT_TRUE(tied.Keep(TagInSet(6, 100), stranger, false, network(100), at, lifetime));
    EXPECT_FALSE(KeptUnder(tied, TagInSet(6, 0), at, lifetime).empty()) << "the first sender holds fewer";
    EXPECT_TRUE(KeptUnder(tied, TagInSet(6, 4), at, lifetime).empty()) << "the stranger's oldest";
    // Now four of the first sender's against four of the stranger's: the first sender's newcomer
    // counts five.
    ASSERT_TRUE(tied.Keep(TagInSet(6, 101), first, false, network(101), at + 1, lifetime));
    EXPECT_TRUE(KeptUnder(tied, TagInSet(6, 0), at + 1, lifetime).empty()) << "the first sender's oldest";
    EXPECT_FALSE(KeptUnder(tied, TagInSet(6, 5), at + 1, lifetime).empty());
    // A third sender's newcomer against four and four: the older of the two oldest goes, the
    // first sender's of start + 1 before the stranger's of start + 5.
    ASSERT_TRUE(tied.Keep(TagInSet(6, 102), third, false, network(102), at + 2, lifetime));
    EXPECT_TRUE(KeptUnder(tied, TagInSet(6, 1), at + 2, lifetime).empty()) << "the oldest of those tied";
    EXPECT_FALSE(KeptUnder(tied, TagInSet(6, 5), at + 2, lifetime).empty());
    EXPECT_FALSE(KeptUnder(tied, TagInSet(6, 102), at + 2, lifetime).empty());
    EXPECT_EQ(tied.GetDisplaced(), 3u);
}

// The requests of the host's relay are pushed out by no other sender's. In a set where the relay's
// one entry is the oldest and each of the other seven is a stranger's of its own, 2,000 requests of
// 2,000 more strangers, each holding one entry as every other does, push out only each other (the
// oldest first); the relay's entry lives out its lifetime, and once it has expired a stranger takes
// its place. The relay's newcomer takes a stranger's entry, the oldest, though its own is older.
// A set of the relay's eight live entries has no room for a stranger's request (not kept, nothing
// pushed out) and gives up its oldest to the relay's next.
TEST(RelayedOfferBook, TheRelaysRequestsArePushedOutByNoOtherSendersHoweverMany)
{
    const uint32_t lifetime = 4000;
    const uint32_t start = 100000;
    const uint64_t relay = 0x11;
    auto network = [](uint32_t way) { return RelayedOfferBook::Fields{{1, 2}, way}; };
    auto stranger = [](uint32_t way) { return 0x1000 + static_cast<uint64_t>(way); };

    RelayedOfferBook book;
    ASSERT_TRUE(book.Keep(TagInSet(5, 0), relay, true, network(0), start, lifetime));
    for (uint32_t way = 1; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(book.Keep(TagInSet(5, way), stranger(way), false, network(way), start + way, lifetime));
    const uint32_t kLater = 2000;
    for (uint32_t i = 0; i < kLater; ++i)
    {
        const uint32_t way = RelayedOfferBook::kWays + i;
        ASSERT_TRUE(book.Keep(TagInSet(5, way), stranger(way), false, network(way), start + way, lifetime));
    }
    const uint32_t now = start + RelayedOfferBook::kWays + kLater;
    EXPECT_EQ(book.GetDisplaced(), kLater);
    EXPECT_EQ(KeptUnder(book, TagInSet(5, 0), now, lifetime), std::vector<uint64_t>{0});
    for (uint32_t way = now - start - 7; way < now - start; ++way)
        EXPECT_EQ(KeptUnder(book, TagInSet(5, way), now, lifetime), std::vector<uint64_t>{way}) << way;
    EXPECT_TRUE(KeptUnder(book, TagInSet(5, now - start - 8), now, lifetime).empty());
    const uint32_t expired = start + lifetime;
    ASSERT_TRUE(book.Keep(TagInSet(5, 9000), stranger(9000), false, network(9000), expired, lifetime));
    EXPECT_EQ(book.GetDisplaced(), kLater) << "the relay's expired entry was taken";
    EXPECT_EQ(KeptUnder(book, TagInSet(5, 9000), expired, lifetime), std::vector<uint64_t>{9000});

    RelayedOfferBook mixed;
    ASSERT_TRUE(mixed.Keep(TagInSet(6, 0), relay, true, network(0), start, lifetime));
    for (uint32_t way = 1; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(mixed.Keep(TagInSet(6, way), stranger(way), false, network(way), start + way, lifetime));
    const uint32_t at = start + RelayedOfferBook::kWays;
    ASSERT_TRUE(mixed.Keep(TagInSet(6, 100), relay, true, network(100), at, lifetime));
    EXPECT_FALSE(KeptUnder(mixed, TagInSet(6, 0), at, lifetime).empty()) << "the relay's own older entry";
    EXPECT_TRUE(KeptUnder(mixed, TagInSet(6, 1), at, lifetime).empty()) << "the strangers' oldest";
    EXPECT_FALSE(KeptUnder(mixed, TagInSet(6, 100), at, lifetime).empty());

    RelayedOfferBook relays;
    for (uint32_t way = 0; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(relays.Keep(TagInSet(7, way), relay, true, network(way), start + way, lifetime));
    EXPECT_FALSE(relays.Keep(TagInSet(7, 100), stranger(100), false, network(100), at, lifetime));
    EXPECT_TRUE(KeptUnder(relays, TagInSet(7, 100), at, lifetime).empty());
    EXPECT_EQ(relays.GetDisplaced(), 0u);
    for (uint32_t way = 0; way < RelayedOfferBook::kWays; ++way)
        EXPECT_FALSE(KeptUnder(relays, TagInSet(7, way), at, lifetime).empty()) << way;
    ASSERT_TRUE(relays.Keep(TagInSet(7, 101), relay, true, network(101), at, lifetime));
    EXPECT_TRUE(KeptUnder(relays, TagInSet(7, 0), at, lifetime).empty()) << "the relay's oldest";
    EXPECT_FALSE(KeptUnder(relays, TagInSet(7, 101), at, lifetime).empty());
    EXPECT_EQ(relays.GetDisplaced(), 1u);
}

// A full set of the relay's live entries gives up the one made first to the relay's next request,
// whichever way holds it: entries refreshed by their repeats were made later than the ways' order
// says. Eight entries kept in way order at start + 0 to + 7, the first four of them repeated the
// other way round, the fourth way's at start + 10 to the first way's at start + 13: the oldest is
// then the fifth way's, of start + 4, not the first way's (the newest). Once the last four ways
// were pushed out, the oldest is the fourth way's, each way before it a millisecond newer than the
// next. Every newcomer pushes out the oldest left.
TEST(RelayedOfferBook, TheRelaysOldestEntryIsTheOneMadeFirstWhateverItsWay)
{
    const uint32_t lifetime = 4000;
    const uint32_t start = 100000;
    const uint64_t relay = 0x11;
    auto network = [](uint32_t way) { return RelayedOfferBook::Fields{{1, 2}, way}; };
    RelayedOfferBook book;
    for (uint32_t way = 0; way < RelayedOfferBook::kWays; ++way)
        ASSERT_TRUE(book.Keep(TagInSet(9, way), relay, true, network(way), start + way, lifetime));
    for (uint32_t way = 0; way < 4; ++way)
        ASSERT_TRUE(book.Keep(TagInSet(9, way), relay, true, network(way), start + 13 - way, lifetime));
    EXPECT_EQ(book.GetDisplaced(), 0u) << "repeats refresh their own entries";
    // Newcomers at start + 20 onwards push out the ways of start + 4, + 5, + 6, + 7, then the
    // refreshed ones of start + 10 to + 13 in that order.
    const uint32_t pushedOut[] = {4, 5, 6, 7, 3, 2, 1, 0};
    std::vector<uint32_t> kept = {0, 1, 2, 3, 4, 5, 6, 7};
    for (uint32_t i = 0; i < RelayedOfferBook::kWays; ++i)
    {
        const uint32_t now = start + 20 + i;
        ASSERT_TRUE(book.Keep(TagInSet(9, 100 + i), relay, true, network(100 + i), now, lifetime));
        EXPECT_EQ(book.GetDisplaced(), i + 1);
        kept.erase(std::find(kept.begin(), kept.end(), pushedOut[i]));
        kept.push_back(100 + i);
        for (uint32_t low = 0; low <= 100 + i; low = low == 7 ? 100 : low + 1)
        {
            const bool isKept = std::find(kept.begin(), kept.end(), low) != kept.end();
            EXPECT_EQ(KeptUnder(book, TagInSet(9, low), now, lifetime).empty(), !isKept)
                << "newcomer " << i << ", entry " << low;
        }
    }
}

// A sender is its address: another port of it is the same sender, another address or family (or
// another run of the host's key) another.
TEST(ConnectOffers, ASendersTagIsItsAddressWithoutThePort)
{
    const ConnectOffers offers = KeyedOffers();
    Request base;
    const uint64_t tag = offers.SenderTag(base.request);
    Request otherPort(base);
    otherPort.address = Address4(0x7F000001u, 40001);
    otherPort.request.requesterId = 9;
    EXPECT_EQ(offers.SenderTag(otherPort.request), tag);
    Request otherAddress(base);
    otherAddress.address = Address4(0x7F000002u, 40000);
    EXPECT_NE(offers.SenderTag(otherAddress.request), tag);
    Request six(base);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(40000);
    in6.sin6_addr.s6_addr[15] = 1;
    memcpy(&six.address, &in6, sizeof(in6));
    six.request.addressLength = sizeof(in6);
    Request sixOtherPort(six);
    reinterpret_cast<sockaddr_in6&>(sixOtherPort.address).sin6_port = htons(40001);
    EXPECT_NE(offers.SenderTag(six.request), tag);
    EXPECT_EQ(offers.SenderTag(sixOtherPort.request), offers.SenderTag(six.request));
    EXPECT_NE(KeyedOffers(1, 2).SenderTag(base.request), tag);
}
