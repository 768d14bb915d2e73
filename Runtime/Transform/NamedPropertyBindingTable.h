#pragma once
// A custom animation binding over a few plain properties of a component class, each reached
// through a getter and a setter instead of a serialized field and named by its property path
// (found through the path's CRC-32, exact and case-sensitive). Its owner fills it with up to 16
// properties and registers it with the animation binding interface for a class and a binding type;
// the renderers use one for "m_ReceiveShadows". Curves of object references are never bound.
//
// Main thread only, as the animation binding interface is.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

#include <cstdint>

class NamedPropertyBindingTable : public AnimationBindingKind
{
public:
    enum { kMaxProperties = 16 };

    typedef float (*Getter)(Object* target, const BoundProperty& bound);
    typedef void (*Setter)(Object* target, float value);

    NamedPropertyBindingTable();

    // Appends a property; false (with an error logged) once the table holds kMaxProperties.
    bool Register(const char* propertyPath, int32_t typeCode, Getter getter, Setter setter);
    // The entry of the path hash, the first registered on a tie; -1 when none.
    int32_t IndexOf(uint32_t hash) const;
    int32_t GetCount() const { return m_Count; }

    // The bound entry (the key BindTarget stored) reads or writes its target; an entry the table
    // does not hold reads 0 and writes nothing.
    float ReadFloat(const BoundProperty& bound) const override;
    void WriteFloat(const BoundProperty& bound, float value) const override;
    void WriteReference(const BoundProperty& bound, int32_t instanceID) const override;
    int32_t ReadReference(const BoundProperty& bound) const override;
    bool MakeBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The entry's type code with its index as the bound key; -1 for an unknown attribute or a curve
    // of object references.
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override;
    // The table names nothing: both answer false with an empty text.
    bool AttributeName(Object* object, uint32_t attribute, char* out, uint32_t capacity) const override;
    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override;

private:
    // Parallel per-property records, filled in registration order.
    uint32_t m_Hashes[kMaxProperties];
    Getter m_Getters[kMaxProperties];
    Setter m_Setters[kMaxProperties];
    int32_t m_TypeCodes[kMaxProperties];
    int32_t m_Count;
};

// The CRC-32 of the path's bytes, the attribute a curve on it is bound with.
uint32_t NamedPropertyPathHash(const char* propertyPath);
