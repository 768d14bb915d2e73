#include "Runtime/Serialize/RenamedFields.h"

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"

#include <cstring>

namespace
{
constinit StaticObjectHolder g_RenamedFieldRegistryHolder = {nullptr, kMemSerialization, 16, "", "RenamedFieldRegistry"};
RuntimeInitCleanupRegistrar g_RenamedFieldRegistryRegistrar(StaticObjectHolderInit<RenamedFieldRegistry>,
                                                            StaticObjectHolderCleanup<RenamedFieldRegistry>, 0,
                                                            &g_RenamedFieldRegistryHolder);

int CompareRenamedFieldKey(const RenamedField& field, const char* typeName, const char* currentName)
{
    int order = strcmp(field.typeName, typeName);
    return order != 0 ? order : strcmp(field.currentName, currentName);
}

int CompareRenamedField(const RenamedField& field, const char* typeName, const char* currentName, const char* oldName)
{
    int order = CompareRenamedFieldKey(field, typeName, currentName);
    return order != 0 ? order : strcmp(field.oldName, oldName);
}

// The first entry not below (typeName, currentName, oldName); a null old name sorts before every other.
size_t LowerBoundRenamedField(const dynamic_array<RenamedField>& fields, const char* typeName, const char* currentName,
                              const char* oldName)
{
    size_t first = 0;
    size_t count = fields.size();
    while (count > 0)
    {
        size_t half = count / 2;
        const RenamedField& middle = fields[first + half];
        int order = oldName != nullptr ? CompareRenamedField(middle, typeName, currentName, oldName)
                                       : CompareRenamedFieldKey(middle, typeName, currentName);
        if (order < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}
} // namespace

bool RenamedFieldSet::Contains(const char* name) const
{
    size_t first = 0;
    size_t count = m_Count;
    while (count > 0)
    {
        size_t half = count / 2;
        int order = strcmp(m_First[first + half].oldName, name);
        if (order == 0)
            return true;
        if (order < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return false;
}

// The checked reader's plans remember what searches found; a registry that changes makes them
// record again.
RenamedFieldRegistry::RenamedFieldRegistry() : m_Fields(kMemSerialization)
{
    AdvanceSafeReadLookupGeneration();
}

RenamedFieldRegistry::~RenamedFieldRegistry()
{
    AdvanceSafeReadLookupGeneration();
}

void RenamedFieldRegistry::Register(const char* typeName, const char* oldName, const char* currentName)
{
    if (typeName == nullptr || oldName == nullptr || currentName == nullptr)
        return;
    AdvanceSafeReadLookupGeneration();
    size_t at = LowerBoundRenamedField(m_Fields, typeName, currentName, oldName);
    if (at < m_Fields.size() && CompareRenamedField(m_Fields[at], typeName, currentName, oldName) == 0)
        return;
    m_Fields.insert(m_Fields.begin() + at, RenamedField{typeName, currentName, oldName});
}

RenamedFieldSet RenamedFieldRegistry::Find(const char* typeName, const char* currentName) const
{
    if (typeName == nullptr || currentName == nullptr || m_Fields.empty())
        return RenamedFieldSet();
    size_t first = LowerBoundRenamedField(m_Fields, typeName, currentName, nullptr);
    size_t end = first;
    while (end < m_Fields.size() && CompareRenamedFieldKey(m_Fields[end], typeName, currentName) == 0)
        ++end;
    return end > first ? RenamedFieldSet(m_Fields.data() + first, end - first) : RenamedFieldSet();
}

bool RenamedFieldRegistry::HasType(const char* typeName) const
{
    if (typeName == nullptr)
        return false;
    size_t first = 0;
    size_t count = m_Fields.size();
    while (count > 0)
    {
        size_t half = count / 2;
        if (strcmp(m_Fields[first + half].typeName, typeName) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first < m_Fields.size() && strcmp(m_Fields[first].typeName, typeName) == 0;
}

RenamedFieldRegistry& GetRenamedFieldRegistry()
{
    return *StaticObjectHolderGetOrCreate<RenamedFieldRegistry>(g_RenamedFieldRegistryHolder);
}

void RegisterRenamedField(const char* typeName, const char* oldName, const char* currentName)
{
    GetRenamedFieldRegistry().Register(typeName, oldName, currentName);
}

RenamedFieldSet FindRenamedFields(const char* typeName, const char* currentName)
{
    RenamedFieldRegistry* registry = static_cast<RenamedFieldRegistry*>(g_RenamedFieldRegistryHolder.object);
    return registry != nullptr ? registry->Find(typeName, currentName) : RenamedFieldSet();
}

bool HasRenamedFieldsForType(const char* typeName)
{
    RenamedFieldRegistry* registry = static_cast<RenamedFieldRegistry*>(g_RenamedFieldRegistryHolder.object);
    return registry != nullptr && registry->HasType(typeName);
}
