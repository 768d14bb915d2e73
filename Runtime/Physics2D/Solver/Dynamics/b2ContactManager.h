#pragma once
// Turns broad-phase overlaps into contacts and keeps the world's contact list: a contact for each
// new pair of fixture children whose fat boxes overlap and whose bodies and filter allow it, one
// update per step, destruction when the boxes part or filtering changed. It holds the contact
// filter and listener the 2D physics components install, with a default of each as members. One
// per world; main thread only.

#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include <cstdint>

class b2BlockAllocator;
class b2Contact;

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad phase's pair callback, once per distinct candidate pair: the arguments are the two
    // proxies' user data (b2FixtureProxy).
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // Runs the pair update now: AddPair for each new overlap of a moved proxy, in ascending proxy
    // id order.
    void FindNewContacts();
    // Runs the pair update and drops every pair it yields, leaving existing contacts alone; a
    // proxy whose move was consumed pairs again only when it is buffered anew.
    void FlushNewPairs();
    // Updates every contact whose bodies are not all asleep or static, destroying those whose
    // filtering failed or whose fat boxes parted.
    void Collide();
    // Unlinks and frees the contact, with EndContact first when it was touching.
    void Destroy(b2Contact* contact);

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    int32_t m_contactCount;
    // Never null: the default filter until the client installs its own.
    b2ContactFilter* m_contactFilter;
    // The default listener until the client installs its own; may be null.
    b2ContactListener* m_contactListener;
    // The world's, set right after construction.
    b2BlockAllocator* m_allocator;
    // Set only for the length of FlushNewPairs.
    bool m_discardNewPairs;

    b2ContactFilter m_defaultFilter;
    b2ContactListener m_defaultListener;
};
