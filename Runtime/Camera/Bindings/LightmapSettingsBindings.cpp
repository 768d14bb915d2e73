// The natives of the managed LightmapSettings (static, over the active scene's settings in slot 26)
// and LightProbes (the probe asset, and the static query that samples the scene's probes).
//
// Arrays handed to scripts are fresh copies; a LightmapData is a new managed object per call,
// made without a constructor, its two texture references written at the field offsets the
// runtime gives. With no settings in slot 26 the getters answer what a new settings object reads
// (no lightmaps, mode 1, no probes) and the setters and Reset do nothing, raising nothing.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The texts these bindings raise.
const char* const kNullLightmapElementFormat = "Element %d is null";
const char* const kInvalidLightmapsModeMessage = "Invalid value for lightmaps mode";
const char* const kBakedProbeCountMessage =
    "Coefficients array must have the same amount of elements as the probe count.";

// A new settings object's mode, answered while no scene is loaded.
const int32_t kNewSettingsLightmapsMode = 1;
const uint32_t kLargestLightmapsMode = 2;

// Where LightmapData keeps its lightmap and indirect lightmap, as offsets from the object's start;
// read from the runtime, since they differ between word sizes and runtime versions.
struct LightmapDataFields
{
    uint32_t lightmap;
    uint32_t indirectLightmap;
};

bool FindLightmapDataFields(ScriptingClassPtr klass, LightmapDataFields& out)
{
    std::vector<ScriptingFieldPtr> fields;
    ScriptingClassGetFields(klass, fields);
    if (fields.size() < 2)
        return false;
    out.lightmap = ScriptingFieldGetOffset(fields[0]);
    out.indirectLightmap = ScriptingFieldGetOffset(fields[1]);
    return true;
}

ScriptingObject* WrapperOfInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}

int32_t InstanceIDAt(ScriptingObject* object, uint32_t offset)
{
    ScriptingObject* reference;
    memcpy(&reference, reinterpret_cast<const char*>(object) + offset, sizeof(reference));
    return GetInstanceIDOfManagedObject(reference);
}
} // namespace

ScriptingObject* LightmapSettings_Get_Custom_PropLightmaps()
{
    ScriptingClassPtr klass = GetCoreManagedClasses().lightmapData;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const uintptr_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(ScriptingObject*), count);
    LightmapDataFields fields;
    if (array == nullptr || count == 0 || !FindLightmapDataFields(klass, fields))
        return array;
    for (uintptr_t i = 0; i < count; ++i)
    {
        const LightmapData& entry = settings->GetLightmaps()[i];
        ScriptingObject* lightmap = WrapperOfInstanceID(entry.m_Lightmap);
        ScriptingObject* indirect = WrapperOfInstanceID(entry.m_IndirectLightmap);
        ScriptingObject* data = ScriptingObjectNew(klass);
        if (data == nullptr)
            continue;
        ScriptingStoreReference(reinterpret_cast<char*>(data) + fields.lightmap, lightmap);
        ScriptingStoreReference(reinterpret_cast<char*>(data) + fields.indirectLightmap, indirect);
        SetScriptingArrayElementRef(array, i, data);
    }
    return array;
}

// A null element raises before anything is stored: the old list stays whole.
void LightmapSettings_Set_Custom_PropLightmaps(ScriptingObject* value)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    dynamic_array<LightmapData> lightmaps;
    const uintptr_t count = value != nullptr ? GetScriptingArraySize(value) : 0;
    LightmapDataFields fields = {};
    if (count != 0 && !FindLightmapDataFields(GetCoreManagedClasses().lightmapData, fields))
        return;
    lightmaps.resize(count, LightmapData());
    for (uintptr_t i = 0; i < count; ++i)
    {
        ScriptingObject* element = GetScriptingArrayElementRef(value, i);
        if (element == nullptr)
        {
            // The raise leaves by the runtime's unwinding, past this frame's destructors.
            lightmaps.free_memory();
            RaiseNullReferenceException(kNullLightmapElementFormat, static_cast<int>(i));
        }
        lightmaps[i].m_Lightmap = InstanceIDAt(element, fields.lightmap);
        lightmaps[i].m_IndirectLightmap = InstanceIDAt(element, fields.indirectLightmap);
    }
    settings->SetLightmaps(lightmaps);
}

int32_t LightmapSettings_Get_Custom_PropLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightmapsMode() : kNewSettingsLightmapsMode;
}

void LightmapSettings_Set_Custom_PropLightmapsMode(int32_t value)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    if (static_cast<uint32_t>(value) > kLargestLightmapsMode)
        RaiseArgumentException("%s", kInvalidLightmapsModeMessage);
    settings->SetLightmapsMode(value);
}

// The legacy mode is gone: it reads 0 and takes nothing.
int32_t LightmapSettings_Get_Custom_PropLightmapsModeLegacy()
{
    return 0;
}

void LightmapSettings_Set_Custom_PropLightmapsModeLegacy(int32_t)
{
}

ScriptingObject* LightmapSettings_Get_Custom_PropLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    return probes != nullptr ? GetManagedWrapper(probes) : nullptr;
}

void LightmapSettings_Set_Custom_PropLightProbes(ScriptingObject* value)
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightProbes(
            static_cast<const LightProbes*>(value != nullptr ? GetScriptingObjectNativePointer(value) : nullptr));
}

// The object's own reset, then the after-load of an in-place change.
void LightmapSettings_CUSTOM_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        Object& object = *settings;
        object.ResetToDefaults();
        object.AfterLoad(kAfterLoadChangedInPlace);
    }
}

int32_t LightProbes_Get_Custom_PropCount(LightProbes& self)
{
    return self.GetData().GetProbeCount();
}

int32_t LightProbes_Get_Custom_PropCellCount(LightProbes& self)
{
    return static_cast<int32_t>(self.GetData().m_Tetrahedralization.m_Tetrahedra.size());
}

ScriptingObject* LightProbes_Get_Custom_PropPositions(LightProbes& self)
{
    const dynamic_array<Vector3f>& positions = self.GetData().m_Positions;
    const uintptr_t count = positions.data() != nullptr ? positions.size() : 0;
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().vector3, sizeof(Vector3f), count);
    if (array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), positions.data(), count * sizeof(Vector3f));
    return array;
}

ScriptingObject* LightProbes_Get_Custom_PropBakedProbes(LightProbes& self)
{
    const dynamic_array<SphericalHarmonicsL2>& baked = self.GetBakedCoefficients();
    const uintptr_t count = baked.data() != nullptr ? baked.size() : 0;
    ScriptingArrayPtr array =
        CreateScriptingArray(GetCoreManagedClasses().sphericalHarmonicsL2, sizeof(SphericalHarmonicsL2), count);
    if (array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(SphericalHarmonicsL2)), baked.data(),
               count * sizeof(SphericalHarmonicsL2));
    return array;
}

// The length is taken before the asset is checked; a null array counts as none.
void LightProbes_Set_Custom_PropBakedProbes(ScriptingObject* self, ScriptingObject* value)
{
    const uintptr_t count = value != nullptr ? GetScriptingArraySize(value) : 0;
    LightProbes& probes = NativeObjectOrRaise<LightProbes>(self);
    if (count != static_cast<uintptr_t>(probes.GetData().GetProbeCount()))
        RaiseArgumentException("%s", kBakedProbeCountMessage);
    const SphericalHarmonicsL2* first =
        count != 0 ? static_cast<const SphericalHarmonicsL2*>(GetScriptingArrayElementPtr(value, 0, sizeof(SphericalHarmonicsL2)))
                   : nullptr;
    probes.SetBakedCoefficients(first, static_cast<int32_t>(count));
}

// The scene's probes sampled at the position: the renderer's cell hint starts the search and is
// only read; without probes the answer is the render ambient probe.
void LightProbes_CUSTOM_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObject* renderer,
                                                           SphericalHarmonicsL2* probe)
{
    LightProbeContext context;
    FillRenderNodeLighting(context, GetLightmapSettingsPtr(), GetRenderSettings());
    int32_t hint = -1;
    if (Object* native = renderer != nullptr ? GetScriptingObjectNativePointer(renderer) : nullptr)
        hint = static_cast<Renderer*>(native)->GetRendererData().lightProbeIndex;
    LightProbeSamplingCoordinates coordinates;
    FindLightProbeSamplingCoordinates(context, *position, hint, coordinates);
    SphericalHarmonicsL2 result;
    context.GetSH(coordinates, result);
    if (probe != nullptr)
        *probe = result;
}
