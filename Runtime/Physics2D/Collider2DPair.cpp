#include "Runtime/Physics2D/Collider2DPair.h"

#include "Runtime/Physics2D/Collider2D.h"

Collider2DPair MakeCollider2DPair(const Collider2D& a, const Collider2D& b)
{
    if (b.GetInstanceID() < a.GetInstanceID())
        return Collider2DPair{&b, &a};
    return Collider2DPair{&a, &b};
}

Collider2DPair EmptyCollider2DPair()
{
    return Collider2DPair{nullptr, nullptr};
}

Collider2DPair DeletedCollider2DPair()
{
    const Collider2D* const deleted = reinterpret_cast<const Collider2D*>(~static_cast<uintptr_t>(0));
    return Collider2DPair{deleted, deleted};
}

uint32_t HashCollider2DPairIDs(int32_t lowID, int32_t highID)
{
    const uint32_t x = static_cast<uint32_t>(lowID) * 4097u + 0x7ED55D16u;
    const uint32_t y = (x ^ static_cast<uint32_t>(highID) ^ 0xC761C23Cu ^ (x >> 19)) * 33u;
    return ((y + 0x165667B1u) << 9) ^ (y - 0x160733E3u);
}

uint32_t Collider2DPairHash::operator()(const Collider2DPair& pair) const
{
    return HashCollider2DPairIDs(pair.low->GetInstanceID(), pair.high->GetInstanceID());
}
