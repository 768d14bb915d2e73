#pragma once
// The base of the particle system's twenty-one modules: the "enabled" byte, first in every module's
// stored form (one byte padded to four), and a virtual destructor so that a module can be destroyed
// without knowing its class. The system calls each module's reset, transfer and update routines
// directly by type; nothing else is virtual.
//
// Also the small stored types the modules share: object references kept as instance ids, and the
// seeding of the four-lane generators some modules carry.

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

class ParticleSystem;
class SafeBinaryReader;
struct ParticleSystemMainState;
struct ParticleSystemState;

// The map of a speed range onto 0..1: speed * scale + offset is 0 at min and 1 at max.
inline void SpeedRangeToScaleOffset(float min, float max, float& scale, float& offset)
{
    scale = 1.0f / (max - min);
    offset = -min / (max - min);
}

// The same for a module's stored range, which scripts may leave empty or reversed: it maps as the
// narrowest valid range from its lower end, so that no speed divides by zero.
inline void StoredSpeedRangeToScaleOffset(const Vector2f& range, float& scale, float& offset)
{
    const float top = range.y >= range.x + 0.001f ? range.y : range.x + 0.001f;
    SpeedRangeToScaleOffset(range.x, top, scale, offset);
}

// Where a speed lies in a range mapped by scale and offset, held to 0..1 (a NaN gives 0).
inline float SpeedFraction(float vx, float vy, float vz, float scale, float offset)
{
    const float t = std::sqrt(vx * vx + vy * vy + vz * vz) * scale + offset;
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// The rotation that takes a module's space to the system's: none when both are the same, else the
// rotation of systemToModule when the system simulates in world space, of moduleToSystem otherwise.
inline Matrix3x3f SelectSpaceRotation(bool systemWorld, bool moduleWorld, const Matrix4x4f& a, const Matrix4x4f& b)
{
    if (systemWorld == moduleWorld)
        return Matrix3x3f::kIdentity;
    return Matrix3x3f(systemWorld ? a : b);
}
// Both ways: the rotation above and the one for the way back.
inline void SelectSpaceRotation(bool systemWorld, bool moduleWorld, const Matrix4x4f& a, const Matrix4x4f& b,
                                Matrix3x3f& there, Matrix3x3f& back)
{
    there = SelectSpaceRotation(systemWorld, moduleWorld, a, b);
    back = systemWorld == moduleWorld ? Matrix3x3f::kIdentity : Matrix3x3f(systemWorld ? b : a);
}

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;

    bool enabled;

protected:
    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

// Four lanes that all hold the state of a single-lane generator seeded with seed.
inline void SeedIdenticalLanes(SimdRandom& random, uint32_t seed)
{
    uint32_t lane[4];
    Rand(seed).GetState(lane);
    for (int i = 0; i < 4; ++i)
    {
        random.x[i] = lane[0];
        random.y[i] = lane[1];
        random.z[i] = lane[2];
        random.w[i] = lane[3];
    }
}

inline constexpr char kParticleRefMesh[] = "PPtr<Mesh>";
inline constexpr char kParticleRefMeshRenderer[] = "PPtr<MeshRenderer>";
inline constexpr char kParticleRefSkinnedMeshRenderer[] = "PPtr<SkinnedMeshRenderer>";
inline constexpr char kParticleRefTransform[] = "PPtr<Transform>";
inline constexpr char kParticleRefComponent[] = "PPtr<Component>";
inline constexpr char kParticleRefLight[] = "PPtr<Light>";
inline constexpr char kParticleRefParticleSystem[] = "PPtr<ParticleSystem>";

// A stored object reference ("PPtr<Class>": file id and path id) held as the object's instance id;
// 0 is none.
template<const char* TypeName>
struct ParticleObjectReference
{
    int32_t instanceID = 0;
};

template<const char* TypeName>
struct SerializeTraits<ParticleObjectReference<TypeName>>
{
    static const char* GetTypeName() { return TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ParticleObjectReference<TypeName>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
