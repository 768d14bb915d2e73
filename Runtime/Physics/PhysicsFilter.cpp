#include "Runtime/Physics/PhysicsFilter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdio>

namespace
{
const char* const kLayerRangeMessage = "layer numbers must be between 0 and %d";

const uint32_t* g_LayerRows = nullptr;

// Layers 32..255 (word 0 holds 8 bits): reported once each, whichever worker meets them first.
std::atomic<uint32_t> g_ReportedBadLayers[8];

void ReportBadLayerOnce(uint32_t layer)
{
    std::atomic<uint32_t>& word = g_ReportedBadLayers[(layer >> 5) & 7];
    const uint32_t bit = 1u << (layer & 31);
    if ((word.fetch_or(bit, std::memory_order_relaxed) & bit) != 0)
        return;
    char text[64];
    snprintf(text, sizeof(text), kLayerRangeMessage, kPhysicsLayerCount - 1);
    EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool LayersIgnored(uint32_t layer0, uint32_t layer1)
{
    if (layer0 >= kPhysicsLayerCount || layer1 >= kPhysicsLayerCount)
    {
        ReportBadLayerOnce(layer0 >= kPhysicsLayerCount ? layer0 : layer1);
        return false;
    }
    const uint32_t* rows = g_LayerRows;
    return rows != nullptr && (rows[layer0] & (1u << layer1)) == 0;
}

struct ColliderSlot
{
    Collider* collider;
    // The identities this collider ignores; short, searched linearly.
    dynamic_array<uint32_t>* ignoring;
};

// Slot i holds identity i + 1; freed slots wait in a free list and are handed out again.
struct ColliderSlotTable
{
    dynamic_array<ColliderSlot> slots{kMemPhysics};
    dynamic_array<uint32_t> freeSlots{kMemPhysics};
    // Slots whose ignore list exists.
    size_t listCount = 0;
};

ColliderSlotTable* g_Slots = nullptr;

ColliderSlot* SlotOf(uint32_t identity)
{
    if (g_Slots == nullptr || identity == 0 || identity > g_Slots->slots.size())
        return nullptr;
    ColliderSlot& slot = g_Slots->slots[identity - 1];
    return slot.collider != nullptr ? &slot : nullptr;
}

void RemoveFrom(dynamic_array<uint32_t>& list, uint32_t identity)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == identity)
        {
            list[i] = list[list.size() - 1];
            list.resize(list.size() - 1);
            return;
        }
    }
}
} // namespace

uint16_t PhysicsFilterShader(uint32_t attributes0, PhysicsKit::KitFilterData filterData0, uint32_t attributes1,
                             PhysicsKit::KitFilterData filterData1, uint16_t& pairFlags, const void*, uint32_t)
{
    const bool layerIgnored = LayersIgnored(filterData0.word0 & 0xFF, filterData1.word0 & 0xFF);
    const bool colliderIgnored = filterData0.word1 != 0 && filterData1.word1 != 0 &&
                                 GetColliderFromIdentity(filterData0.word1) != nullptr &&
                                 GetColliderFromIdentity(filterData1.word1) != nullptr &&
                                 IsIgnoringIdentity(filterData0.word1, filterData1.word1);
    if (layerIgnored || colliderIgnored || (filterData0.word2 & kFilterNeverCollide) != 0 ||
        (filterData1.word2 & kFilterNeverCollide) != 0)
        return PhysicsKit::kFilterSuppress;

    uint16_t flags = static_cast<uint16_t>((filterData0.word0 >> 8) | (filterData1.word0 >> 8));
    if (PhysicsKit::IsTriggerObject(attributes0) || PhysicsKit::IsTriggerObject(attributes1))
        flags |= kTriggerPairFlags;
    else
        flags |= kSolidPairFlags;
    const uint32_t w0 = filterData0.word2 & 0xFFFF;
    const uint32_t w1 = filterData1.word2 & 0xFFFF;
    if (((w0 & 0xFFF3) & (w1 >> 2)) != 0 || ((w1 & 0xFFF3) & (w0 >> 2)) != 0)
        flags |= kContinuousPairFlags;
    pairFlags = flags;
    return PhysicsKit::kFilterDefault;
}

void SetPhysicsLayerCollisionRows(const uint32_t* rows)
{
    g_LayerRows = rows;
}

const uint32_t* GetPhysicsLayerCollisionRows()
{
    return g_LayerRows;
}

uint32_t AllocateColliderIdentity(Collider* collider)
{
    if (collider == nullptr)
        return 0;
    if (g_Slots == nullptr)
        g_Slots = ZANTH_NEW(ColliderSlotTable, kMemPhysics)();
    if (g_Slots->freeSlots.size() > 0)
    {
        const uint32_t index = g_Slots->freeSlots[g_Slots->freeSlots.size() - 1];
        g_Slots->freeSlots.resize(g_Slots->freeSlots.size() - 1);
        g_Slots->slots[index] = ColliderSlot{collider, nullptr};
        return index + 1;
    }
    g_Slots->slots.push_back(ColliderSlot{collider, nullptr});
    return static_cast<uint32_t>(g_Slots->slots.size());
}

void ReleaseColliderIdentity(uint32_t identity)
{
    ColliderSlot* slot = SlotOf(identity);
    if (slot == nullptr)
        return;
    if (slot->ignoring != nullptr)
    {
        ZANTH_DELETE(slot->ignoring, kMemPhysics);
        slot->ignoring = nullptr;
        --g_Slots->listCount;
    }
    // The others forget it too, so that a later collider in the same slot starts unignored; the
    // walk is skipped while no collider ignores any other.
    for (size_t i = 0; g_Slots->listCount > 0 && i < g_Slots->slots.size(); ++i)
    {
        if (g_Slots->slots[i].ignoring != nullptr)
            RemoveFrom(*g_Slots->slots[i].ignoring, identity);
    }
    *slot = ColliderSlot{nullptr, nullptr};
    g_Slots->freeSlots.push_back(identity - 1);
}

Collider* GetColliderFromIdentity(uint32_t identity)
{
    ColliderSlot* slot = SlotOf(identity);
    return slot != nullptr ? slot->collider : nullptr;
}

Collider* GetColliderFromFilterIdentity(uint32_t word1, uint32_t)
{
    return GetColliderFromIdentity(word1);
}

bool IsIgnoringIdentity(uint32_t identity, uint32_t other)
{
    const ColliderSlot* slot = SlotOf(identity);
    if (slot == nullptr || slot->ignoring == nullptr)
        return false;
    for (size_t i = 0; i < slot->ignoring->size(); ++i)
    {
        if ((*slot->ignoring)[i] == other)
            return true;
    }
    return false;
}

bool SetIgnoringIdentity(uint32_t identity, uint32_t other, bool ignore)
{
    ColliderSlot* slot = SlotOf(identity);
    if (slot == nullptr || SlotOf(other) == nullptr)
        return false;
    if (!ignore)
    {
        if (slot->ignoring != nullptr)
            RemoveFrom(*slot->ignoring, other);
        return true;
    }
    if (IsIgnoringIdentity(identity, other))
        return true;
    if (slot->ignoring == nullptr)
    {
        slot->ignoring = ZANTH_NEW(dynamic_array<uint32_t>, kMemPhysics)(kMemPhysics);
        ++g_Slots->listCount;
    }
    slot->ignoring->push_back(other);
    return true;
}

dynamic_array<uint32_t> TakeIgnoredIdentities(uint32_t identity)
{
    dynamic_array<uint32_t> taken(kMemPhysics);
    ColliderSlot* slot = SlotOf(identity);
    if (slot == nullptr || slot->ignoring == nullptr)
        return taken;
    taken = *slot->ignoring;
    slot->ignoring->clear();
    return taken;
}

void DestroyColliderIdentities()
{
    if (g_Slots == nullptr)
        return;
    for (size_t i = 0; i < g_Slots->slots.size(); ++i)
    {
        if (g_Slots->slots[i].ignoring != nullptr)
            ZANTH_DELETE(g_Slots->slots[i].ignoring, kMemPhysics);
    }
    ZANTH_DELETE(g_Slots, kMemPhysics);
    g_Slots = nullptr;
}
