#include "Runtime/Terrain/Bindings/TerrainPrototypeConversions.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <cstring>

namespace TerrainPrototypeConversionDetail
{
// Where the named field of the record's class lies in the record; null when the class has none.
char* FieldAddress(ScriptingObjectPtr record, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(record), name);
    return field != nullptr ? reinterpret_cast<char*>(record) + ScriptingFieldGetOffset(field) : nullptr;
}

template<class T>
void Write(ScriptingObjectPtr record, const char* name, const T& value)
{
    if (char* address = FieldAddress(record, name))
        memcpy(address, &value, sizeof(T));
}

template<class T>
void Read(ScriptingObjectPtr record, const char* name, T& value)
{
    if (const char* address = FieldAddress(record, name))
        memcpy(&value, address, sizeof(T));
}

void WriteObject(ScriptingObjectPtr record, const char* name, int32_t instanceID)
{
    if (char* address = FieldAddress(record, name))
        ScriptingStoreReference(address, GetManagedWrapperFromInstanceID(instanceID));
}

int32_t ReadObjectID(ScriptingObjectPtr record, const char* name)
{
    const char* address = FieldAddress(record, name);
    if (address == nullptr)
        return 0;
    ScriptingObjectPtr wrapper = nullptr;
    memcpy(&wrapper, address, sizeof(wrapper));
    Object* native = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Each record's fields, in the managed record's order; one list serves both directions.
template<class Visitor>
void VisitSplatFields(Visitor& visit, SplatPrototype& prototype)
{
    visit.Reference("m_Texture", prototype.texture.instanceID);
    visit.Reference("m_NormalMap", prototype.normalMap.instanceID);
    visit.Value("m_TileSize", prototype.tileSize);
    visit.Value("m_TileOffset", prototype.tileOffset);
    visit.Value("m_SpecularMetallic", prototype.specularMetallic);
    visit.Value("m_Smoothness", prototype.smoothness);
}

template<class Visitor>
void VisitDetailFields(Visitor& visit, DetailPrototype& prototype)
{
    visit.Reference("m_Prototype", prototype.prototype.instanceID);
    visit.Reference("m_PrototypeTexture", prototype.prototypeTexture.instanceID);
    visit.Value("m_HealthyColor", prototype.healthyColor);
    visit.Value("m_DryColor", prototype.dryColor);
    visit.Value("m_MinWidth", prototype.minWidth);
    visit.Value("m_MaxWidth", prototype.maxWidth);
    visit.Value("m_MinHeight", prototype.minHeight);
    visit.Value("m_MaxHeight", prototype.maxHeight);
    visit.Value("m_NoiseSpread", prototype.noiseSpread);
    visit.Value("m_BendFactor", prototype.bendFactor);
    visit.Value("m_RenderMode", prototype.renderMode);
    visit.Value("m_UsePrototypeMesh", prototype.usePrototypeMesh);
}

template<class Visitor>
void VisitTreeFields(Visitor& visit, TreePrototype& prototype)
{
    visit.Reference("m_Prefab", prototype.prefab.instanceID);
    visit.Value("m_BendFactor", prototype.bendFactor);
}

// Native to managed: references become wrappers. The visitors only read the native record.
struct ToManaged
{
    ScriptingObjectPtr record;
    void Reference(const char* name, int32_t& instanceID) { WriteObject(record, name, instanceID); }
    template<class T>
    void Value(const char* name, T& value)
    {
        Write(record, name, value);
    }
};

// Managed to native: wrappers become instance ids.
struct FromManaged
{
    ScriptingObjectPtr record;
    void Reference(const char* name, int32_t& instanceID) { instanceID = ReadObjectID(record, name); }
    template<class T>
    void Value(const char* name, T& value)
    {
        Read(record, name, value);
    }
};
} // namespace TerrainPrototypeConversionDetail

using namespace TerrainPrototypeConversionDetail;

void SplatPrototypeToScript(const SplatPrototype& prototype, ScriptingObjectPtr record)
{
    ToManaged visit{record};
    if (record != nullptr)
        VisitSplatFields(visit, const_cast<SplatPrototype&>(prototype));
}

void SplatPrototypeFromScript(ScriptingObjectPtr record, SplatPrototype& prototype)
{
    FromManaged visit{record};
    if (record != nullptr)
        VisitSplatFields(visit, prototype);
}

void DetailPrototypeToManaged(const DetailPrototype& prototype, ScriptingObjectPtr record)
{
    ToManaged visit{record};
    if (record != nullptr)
        VisitDetailFields(visit, const_cast<DetailPrototype&>(prototype));
}

void DetailPrototypeFromManaged(ScriptingObjectPtr record, DetailPrototype& prototype)
{
    FromManaged visit{record};
    if (record != nullptr)
        VisitDetailFields(visit, prototype);
}

void TreePrototypeToManaged(const TreePrototype& prototype, ScriptingObjectPtr record)
{
    ToManaged visit{record};
    if (record != nullptr)
        VisitTreeFields(visit, const_cast<TreePrototype&>(prototype));
}

void TreePrototypeToNative(ScriptingObjectPtr record, TreePrototype& prototype)
{
    FromManaged visit{record};
    if (record != nullptr)
        VisitTreeFields(visit, prototype);
}
