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
} // namespace TerrainPrototypeConversionDetail

using namespace TerrainPrototypeConversionDetail;

void SplatPrototypeToScript(const SplatPrototype& prototype, ScriptingObjectPtr record)
{
    if (record == nullptr)
        return;
    WriteObject(record, "m_Texture", prototype.texture.instanceID);
    WriteObject(record, "m_NormalMap", prototype.normalMap.instanceID);
    Write(record, "m_TileSize", prototype.tileSize);
    Write(record, "m_TileOffset", prototype.tileOffset);
    Write(record, "m_SpecularMetallic", prototype.specularMetallic);
    Write(record, "m_Smoothness", prototype.smoothness);
}

void SplatPrototypeFromScript(ScriptingObjectPtr record, SplatPrototype& prototype)
{
    if (record == nullptr)
        return;
    prototype.texture.instanceID = ReadObjectID(record, "m_Texture");
    prototype.normalMap.instanceID = ReadObjectID(record, "m_NormalMap");
    Read(record, "m_TileSize", prototype.tileSize);
    Read(record, "m_TileOffset", prototype.tileOffset);
    Read(record, "m_SpecularMetallic", prototype.specularMetallic);
    Read(record, "m_Smoothness", prototype.smoothness);
}

void DetailPrototypeToManaged(const DetailPrototype& prototype, ScriptingObjectPtr record)
{
    if (record == nullptr)
        return;
    WriteObject(record, "m_Prototype", prototype.prototype.instanceID);
    WriteObject(record, "m_PrototypeTexture", prototype.prototypeTexture.instanceID);
    Write(record, "m_HealthyColor", prototype.healthyColor);
    Write(record, "m_DryColor", prototype.dryColor);
    Write(record, "m_MinWidth", prototype.minWidth);
    Write(record, "m_MaxWidth", prototype.maxWidth);
    Write(record, "m_MinHeight", prototype.minHeight);
    Write(record, "m_MaxHeight", prototype.maxHeight);
    Write(record, "m_NoiseSpread", prototype.noiseSpread);
    Write(record, "m_BendFactor", prototype.bendFactor);
    Write(record, "m_RenderMode", prototype.renderMode);
    Write(record, "m_UsePrototypeMesh", prototype.usePrototypeMesh);
}

void DetailPrototypeFromManaged(ScriptingObjectPtr record, DetailPrototype& prototype)
{
    if (record == nullptr)
        return;
    prototype.prototype.instanceID = ReadObjectID(record, "m_Prototype");
    prototype.prototypeTexture.instanceID = ReadObjectID(record, "m_PrototypeTexture");
    Read(record, "m_HealthyColor", prototype.healthyColor);
    Read(record, "m_DryColor", prototype.dryColor);
    Read(record, "m_MinWidth", prototype.minWidth);
    Read(record, "m_MaxWidth", prototype.maxWidth);
    Read(record, "m_MinHeight", prototype.minHeight);
    Read(record, "m_MaxHeight", prototype.maxHeight);
    Read(record, "m_NoiseSpread", prototype.noiseSpread);
    Read(record, "m_BendFactor", prototype.bendFactor);
    Read(record, "m_RenderMode", prototype.renderMode);
    Read(record, "m_UsePrototypeMesh", prototype.usePrototypeMesh);
}

void TreePrototypeToManaged(const TreePrototype& prototype, ScriptingObjectPtr record)
{
    if (record == nullptr)
        return;
    WriteObject(record, "m_Prefab", prototype.prefab.instanceID);
    Write(record, "m_BendFactor", prototype.bendFactor);
}

void TreePrototypeToNative(ScriptingObjectPtr record, TreePrototype& prototype)
{
    if (record == nullptr)
        return;
    prototype.prefab.instanceID = ReadObjectID(record, "m_Prefab");
    Read(record, "m_BendFactor", prototype.bendFactor);
}
