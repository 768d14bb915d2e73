#pragma once
// The animated module properties: the names under which animation curves reach the float, integer,
// bool and colour-byte settings of a particle system's modules, such as
// "EmissionModule.rateOverTime.scalar". Every name is found by its CRC-32 in one array sorted by the
// hash read as signed, so binding a curve needs no string comparison and a sample costs one binary
// search. The animation module owns the curves; this registry is one binding kind registered with it
// for the ParticleSystem class, and exists only while an animation module is present.
//
// Built and registered on the main thread at the class's start-up and read-only afterwards; reads
// may come from any thread. Every write first waits for the particle update jobs.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ParticleSystem;
class AnimationBindingKind;
class ModulePropertyAccessor;

// The custom binding type the particle properties are registered under.
inline constexpr int32_t kParticleSystemBindingType = 27;

// How a property's float maps to its field.
enum ModulePropertyKind : uint8_t
{
    // A MinMaxCurve's scalar; a write rebuilds the fast form.
    kModulePropertyCurveScalar,
    kModulePropertyFloat,
    // Written truncated toward zero as the vector conversion does: NaN and values out of range
    // become -2147483648.
    kModulePropertyInt,
    // Written as value != 0, so a NaN sets it.
    kModulePropertyBool,
    // A bool field that animation binds as a float (the collision module's dynamic colliders).
    kModulePropertyBoolAsFloat,
    // A colour channel: the truncated value's low 8 bits (300.7 stores 44, -1 stores 255).
    kModulePropertyByte,
};

// One property of a module: its full name, its kind and where its field lives in a system.
struct ModulePropertyRow
{
    const char* name;
    ModulePropertyKind kind;
    void* (*field)(ParticleSystem& system);
};

struct AnimatedPropertyEntry
{
    uint32_t nameHash;
    const ModulePropertyAccessor* accessor;
    // kBoundTypeBool for bool fields, kBoundTypeFloat for every other.
    int32_t valueType;
    int32_t index;
};

// The properties of one module, in their list order. Holds no state of its own: every value lives
// in the target system.
class ModulePropertyAccessor
{
public:
    constexpr ModulePropertyAccessor(const ModulePropertyRow* rows, int32_t count) : m_Rows(rows), m_Count(count) {}

    // One entry per name, in list order.
    void RegisterProperties(dynamic_array<AnimatedPropertyEntry>& entries) const;
    // The field as a float (a bool as 0 or 1, a byte as 0..255); 0 for an index outside the list.
    float GetValue(ParticleSystem& target, int32_t index) const;
    // Waits for the particle jobs, then writes; no range is enforced. An index outside the list
    // neither waits nor writes.
    void SetValue(ParticleSystem& target, int32_t index, float value) const;

    int32_t GetPropertyCount() const { return m_Count; }
    const char* GetPropertyName(int32_t index) const;

private:
    const ModulePropertyRow* m_Rows;
    int32_t m_Count;
};

// The twenty accessors in registration order (the modules' class names alphabetically, the
// initial module carrying the main settings' three); the sub-emitter module has none.
inline constexpr int32_t kModulePropertyAccessorCount = 20;
const ModulePropertyAccessor& GetModulePropertyAccessor(int32_t order);

// Builds the registry and registers it with the animation module for class 198; nothing when no
// animation module has published its interface, or when it exists already.
void RegisterParticleSystemPropertyBinding();
// Frees the registry; the animation module must not use the kind afterwards.
void DestroyParticleSystemPropertyBinding();
// The registered kind, or null.
AnimationBindingKind* GetParticleSystemPropertyBinding();
// The sorted entries of the registered kind; count 0 without it.
const AnimatedPropertyEntry* GetParticleSystemPropertyEntries(int32_t& count);
