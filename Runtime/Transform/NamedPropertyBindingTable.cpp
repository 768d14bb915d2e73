#include "Runtime/Transform/NamedPropertyBindingTable.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
const char kTableFullMessage[] = "NamedPropertyBindingTable can hold only %d properties: '%s' is not registered";

} // namespace

uint32_t NamedPropertyPathHash(const char* propertyPath)
{
    if (propertyPath == nullptr)
        propertyPath = "";
    return Crc32Finish(Crc32Update(Crc32Init(), propertyPath, strlen(propertyPath)));
}

NamedPropertyBindingTable::NamedPropertyBindingTable() : m_Hashes{}, m_Getters{}, m_Setters{}, m_TypeCodes{}, m_Count(0)
{
}

bool NamedPropertyBindingTable::Register(const char* propertyPath, int32_t typeCode, Getter getter, Setter setter)
{
    if (m_Count >= kMaxProperties)
    {
        const std::string message = FormatString(kTableFullMessage, static_cast<int>(kMaxProperties),
                                                 propertyPath != nullptr ? propertyPath : "");
        EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return false;
    }
    m_Hashes[m_Count] = NamedPropertyPathHash(propertyPath);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_TypeCodes[m_Count] = typeCode;
    ++m_Count;
    return true;
}

int32_t NamedPropertyBindingTable::IndexOf(uint32_t hash) const
{
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_Hashes[i] == hash)
            return i;
    return -1;
}

float NamedPropertyBindingTable::ReadFloat(const BoundProperty& bound) const
{
    const uint32_t index = GetBoundKindKey(bound);
    if (index >= static_cast<uint32_t>(m_Count) || m_Getters[index] == nullptr)
        return 0.0f;
    return m_Getters[index](bound.targetObject, bound);
}

void NamedPropertyBindingTable::WriteFloat(const BoundProperty& bound, float value) const
{
    const uint32_t index = GetBoundKindKey(bound);
    if (index >= static_cast<uint32_t>(m_Count) || m_Setters[index] == nullptr)
        return;
    m_Setters[index](bound.targetObject, value);
}

void NamedPropertyBindingTable::WriteReference(const BoundProperty&, int32_t) const
{
}

int32_t NamedPropertyBindingTable::ReadReference(const BoundProperty&) const
{
    return 0;
}

bool NamedPropertyBindingTable::MakeBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (isPPtrCurve)
        return false;
    const uint32_t hash = NamedPropertyPathHash(attribute);
    if (IndexOf(hash) < 0)
        return false;
    binding.attribute = hash;
    return true;
}

int32_t NamedPropertyBindingTable::BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const
{
    if (binding.isPPtrCurve)
        return -1;
    const int32_t index = IndexOf(binding.attribute);
    if (index < 0)
        return -1;
    SetBoundKindKey(bound, static_cast<uint32_t>(index));
    return m_TypeCodes[index];
}

bool NamedPropertyBindingTable::AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}

bool NamedPropertyBindingTable::PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const
{
    return CopyBindingText("", out, capacity);
}
