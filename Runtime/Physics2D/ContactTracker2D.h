#pragma once
// ContactTracker2D: the world's contact listener. The solver speaks of fixture contacts; scripts want
// to hear of touches between colliders, once when one begins, each step while it lasts and once when
// it ends. The tracker keeps one entry per touching collider pair (however many fixture contacts
// make the touch), turns the entries into reports at the end of each fixed step and delivers the
// collision or trigger messages to the game objects of both sides. The same table answers whether
// two colliders, or a collider and a layer mask, touch.
//
// Main thread only. The listener operations run inside the world's step; the dispatch runs after
// it, when callbacks may make and destroy 2D objects (destruction is deferred meanwhile).

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Collider2DPair.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Collider2D;
class Rigidbody2D;

enum ContactState2D : int32_t
{
    // Dropped at the next dispatch without a message.
    kContactStateNone = 0,
    kContactStateEnter = 1,
    // Ended after its beginning was delivered.
    kContactStateExit = 2,
    // Began and ended before it was ever delivered.
    kContactStateEnterExit = 3,
    kContactStateStay = 4,
    // A collider was rebuilt: the touch goes on when the new shapes touch again in the same step,
    // else it ends.
    kContactStateChanged = 5,
};

// One touching pair as scripts see it; also the queued form of an event. Sides A and B are the
// solver's order of the fixtures when the touch (re)began.
struct ContactReport2D
{
    Rigidbody2D* rigidbodyA;
    Rigidbody2D* rigidbodyB;
    Collider2D* colliderA;
    Collider2D* colliderB;
    // Contact points of the latest pre-solve, 0 to 2.
    int32_t pointCount;
    // Fixture contacts of the pair that touch now.
    int32_t touchCount;
    // World normal from A towards B.
    Vector2f normal;
    Vector2f points[2];
    float separations[2];
    // Velocity of B minus velocity of A at the first point.
    Vector2f relativeVelocity;
    int32_t state;
    // While a report is delivered: 1 to side A, 0 to side B.
    uint8_t perspective;
    uint8_t trigger;
    // Delivered at least once.
    uint8_t reported;
    // The solver contact's enabled flag at the latest begin or pre-solve.
    uint8_t enabled;
};

// The table's bucket: the ordered collider pair and its report.
typedef OpenHashMapEntry<Collider2DPair, ContactReport2D> ContactPair2D;

class ContactTracker2D : public b2ContactListener
{
public:
    typedef OpenHashMap<Collider2DPair, ContactReport2D, Collider2DPairHash> Table;

    ContactTracker2D();
    ~ContactTracker2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2ManifoldSnapshot* previous) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Once at the end of each fixed step: ended and dropped pairs leave the table, and every event
    // is delivered to both sides.
    void DispatchCallbacks();

    bool IsTouching(const Collider2D& a, const Collider2D& b) const;
    bool IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const;

    // Every live pair of the collider gets the state (changed when its shapes are rebuilt, none when
    // they go); its queued reports are dropped.
    void SetColliderContactState(const Collider2D& collider, int32_t state);
    // The collider's pairs leave the table and its queued reports are dropped, so that nothing keeps
    // a collider that is destroyed.
    void ForgetColliderContacts(const Collider2D& collider);
    void ForgetRigidbodyContacts(const Rigidbody2D& rigidbody);

    const Table& GetTable() const { return m_Table; }
    size_t GetQueuedReportCount() const { return m_Reports.size(); }

private:
    void QueueReport(const ContactReport2D& entry, int32_t state);
    void Deliver(ContactReport2D& report);
    void DropReportsOf(const void* component);

    Table m_Table;
    dynamic_array<ContactReport2D> m_Reports;
};

// The tracker of the module state's world, or null without one.
ContactTracker2D* GetContactTracker2D();
// False for a null collider or a collider paired with itself.
bool Physics2DIsTouching(const Collider2D* a, const Collider2D* b);
bool Physics2DIsTouchingLayers(const Collider2D* collider, uint32_t layerMask);
// Forwarded to the tracker when there is one.
void Physics2DSetColliderContactState(const Collider2D& collider, int32_t state);
void Physics2DForgetColliderContacts(const Collider2D& collider);
void Physics2DForgetRigidbodyContacts(const Rigidbody2D& rigidbody);
