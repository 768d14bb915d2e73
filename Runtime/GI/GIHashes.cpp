#include "Runtime/GI/GIHashes.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void HashBytesInto(Hash128& h, const void* data, size_t length)
{
    uint64_t first = h.hashData.u64[0], second = h.hashData.u64[1];
    SpookyHash128(data, length, first, second);
    h.hashData.u64[0] = first;
    h.hashData.u64[1] = second;
}

int32_t QuantizeForHash(float x)
{
    // Two single-precision steps: the product rounds before the half is added.
    const float scaled = x * 1000.0f;
    const float shifted = scaled + 0.5f;
    // A value no 32-bit integer holds (a broken transform) saturates instead of being undefined.
    if (!(shifted == shifted))
        return 0;
    if (shifted >= 2147483648.0f)
        return INT32_MAX;
    if (shifted <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(shifted);
}

Hash128 QuantizedVector3Hash(const Vector3f& v)
{
    const int32_t q[3] = {QuantizeForHash(v.x), QuantizeForHash(v.y), QuantizeForHash(v.z)};
    Hash128 h;
    HashBytesInto(h, q, sizeof(q));
    return h;
}

Hash128 QuantizedMatrixHash(const Matrix4x4f& m)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = QuantizeForHash(m.m_Data[i]);
    Hash128 h;
    HashBytesInto(h, q, sizeof(q));
    return h;
}

namespace
{
Hash128 CombineList(const Hash128& seed, const Hash128* const* hashes, int count)
{
    Hash128 h = seed;
    for (int i = 0; i < count; ++i)
        HashBytesInto(h, hashes[i]->hashData.bytes, sizeof(hashes[i]->hashData.bytes));
    return h;
}
} // namespace

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b)
{
    const Hash128* list[] = {&a, &b};
    return CombineList(seed, list, 2);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c)
{
    const Hash128* list[] = {&a, &b, &c};
    return CombineList(seed, list, 3);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d)
{
    const Hash128* list[] = {&a, &b, &c, &d};
    return CombineList(seed, list, 4);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d,
                      const Hash128& e)
{
    const Hash128* list[] = {&a, &b, &c, &d, &e};
    return CombineList(seed, list, 5);
}

Hash128 HashHash128Array(const dynamic_array<Hash128>& hashes)
{
    Hash128 h;
    for (const Hash128& element : hashes)
        HashBytesInto(h, element.hashData.bytes, sizeof(element.hashData.bytes));
    return h;
}

void SortHash128s(Hash128* hashes, size_t count)
{
    std::sort(hashes, hashes + count);
}

float GIGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}
