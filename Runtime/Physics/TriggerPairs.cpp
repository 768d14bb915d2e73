#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/Rigidbody.h"

namespace TriggerPairsDetail
{
bool NamesCollider(const TriggerPair& pair, const Collider& collider)
{
    return pair.triggerCollider == &collider || pair.otherCollider == &collider;
}

bool NamesRigidbody(const TriggerPair& pair, const Rigidbody& body)
{
    return (pair.triggerCollider != nullptr && pair.triggerCollider->GetAttachedRigidbody() == &body) ||
           (pair.otherCollider != nullptr && pair.otherCollider->GetAttachedRigidbody() == &body);
}

template<class Predicate>
void FlagMatching(TriggerPairMap& map, Predicate names)
{
    for (auto& [key, pair] : map.pairs)
    {
        if (!pair.removed && names(pair))
        {
            pair.removed = true;
            map.removals.push_back(key);
        }
    }
}

template<class Predicate>
void PromoteMatching(TriggerPairMap& from, TriggerPairMap& into, Predicate names)
{
    for (const auto& [key, pair] : from.pairs)
    {
        if (pair.removed || !names(pair))
            continue;
        TriggerPair& promoted = into.pairs[key];
        promoted = {false, pair.triggerCollider, pair.otherCollider};
    }
}
} // namespace TriggerPairsDetail

using namespace TriggerPairsDetail;

TriggerPairMap::TriggerPairMap() : removals(kMemPhysics) {}

bool TriggerPairMap::Flag(const TriggerPairKey& key, Collider** triggerCollider, Collider** otherCollider)
{
    auto found = pairs.find(key);
    if (found == pairs.end() || found->second.removed)
        return false;
    found->second.removed = true;
    removals.push_back(key);
    if (triggerCollider != nullptr)
        *triggerCollider = found->second.triggerCollider;
    if (otherCollider != nullptr)
        *otherCollider = found->second.otherCollider;
    return true;
}

void TriggerPairMap::EraseRemoved()
{
    for (const TriggerPairKey& key : removals)
    {
        auto found = pairs.find(key);
        // A pair found again after its flag was set survives.
        if (found != pairs.end() && found->second.removed)
            pairs.erase(found);
    }
    removals.clear();
}

void TriggerPairMap::Clear()
{
    pairs.clear();
    removals.clear();
}

void PhysicsEventRecords::RecordTrigger(int32_t status, const PhysicsKit::KitShape* triggerShape,
                                        const PhysicsKit::KitShape* otherShape, bool shapeRemoved)
{
    Collider* triggerCollider = nullptr;
    Collider* otherCollider = nullptr;
    if (shapeRemoved)
    {
        // The removed shape's pointer is only a key now: the stored pair names its colliders.
        const TriggerPairKey key(triggerShape, otherShape);
        const bool inStay = triggerStayPairs.Flag(key, &triggerCollider, &otherCollider);
        const bool inOther = triggerPairs.Flag(key, &triggerCollider, &otherCollider);
        if (!inStay && !inOther)
            return;
    }
    else
    {
        triggerCollider = static_cast<Collider*>(triggerShape->userData);
        otherCollider = static_cast<Collider*>(otherShape->userData);
    }
    triggerEvents.push_back({status, triggerCollider, otherCollider});
}

void PhysicsEventRecords::ForgetTriggerPairsOfCollider(const Collider& collider)
{
    auto names = [&collider](const TriggerPair& pair) { return NamesCollider(pair, collider); };
    FlagMatching(triggerStayPairs, names);
    FlagMatching(triggerPairs, names);
}

void PhysicsEventRecords::ForgetTriggerPairsOfRigidbody(const Rigidbody& body)
{
    auto names = [&body](const TriggerPair& pair) { return NamesRigidbody(pair, body); };
    FlagMatching(triggerStayPairs, names);
    FlagMatching(triggerPairs, names);
}

void PhysicsEventRecords::PromoteTriggerPairsOfCollider(const Collider& collider)
{
    PromoteMatching(triggerPairs, triggerStayPairs,
                    [&collider](const TriggerPair& pair) { return NamesCollider(pair, collider); });
}

void PhysicsEventRecords::PromoteTriggerPairsOfRigidbody(const Rigidbody& body)
{
    PromoteMatching(triggerPairs, triggerStayPairs,
                    [&body](const TriggerPair& pair) { return NamesRigidbody(pair, body); });
}

void PhysicsEventRecords::ClearTriggerPairs()
{
    triggerStayPairs.Clear();
    triggerPairs.Clear();
}
