#pragma once
// Renamed serialized fields: for a type name and a field's current name, the old names under which
// the field may be stored, so that data written before a rename is still read into the field. The
// checked reader (SafeBinaryReader.h) and the JSON reader consult it when a field is not stored under
// its current name.
//
// The type name of a key is the type name the reading code requests for the enclosing field: the
// class name for an object's top-level fields, the struct's type name for a struct's fields, and the
// script class name for a script's fields. Classes register their renames from their class
// initialisation callbacks, on the start-up thread before any data is read; afterwards the registry
// is only read, from any thread. Names are referenced, not copied: they must live for the whole run.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>

struct RenamedField
{
    const char* typeName;
    const char* currentName;
    const char* oldName;
};

// The old names of one (type name, current name) pair: a run of registry entries ordered by old
// name. Valid until the next registration.
class RenamedFieldSet
{
public:
    RenamedFieldSet() : m_First(nullptr), m_Count(0) {}
    RenamedFieldSet(const RenamedField* first, size_t count) : m_First(first), m_Count(count) {}

    bool IsEmpty() const { return m_Count == 0; }
    size_t GetCount() const { return m_Count; }
    const char* GetOldName(size_t index) const { return m_First[index].oldName; }
    // By content.
    bool Contains(const char* name) const;

private:
    const RenamedField* m_First;
    size_t m_Count;
};

class RenamedFieldRegistry
{
public:
    RenamedFieldRegistry();
    ~RenamedFieldRegistry();

    // Adds the old name to the pair's set unless it is there already.
    void Register(const char* typeName, const char* oldName, const char* currentName);
    // Empty when nothing is registered for the pair.
    RenamedFieldSet Find(const char* typeName, const char* currentName) const;
    // True when any field of the type has old names: readers ask once per field they open.
    bool HasType(const char* typeName) const;

private:
    // Ordered by type name, then current name, then old name, each by content.
    dynamic_array<RenamedField> m_Fields;
};

// The process-wide registry, made by the runtime initialisation table (label Serialization) or by
// the first registration, and destroyed at shutdown.
RenamedFieldRegistry& GetRenamedFieldRegistry();

// The same registration under a class and every class derived from it lives with the class
// registry (ClassRenamedFields.h).
void RegisterRenamedField(const char* typeName, const char* oldName, const char* currentName);
// Empty when the pair has no old names or no registry exists.
RenamedFieldSet FindRenamedFields(const char* typeName, const char* currentName);
bool HasRenamedFieldsForType(const char* typeName);
