// The natives of the managed class LODGroup and the conversion of managed LOD values. A managed LOD
// is two floats and a renderer array reference; its size and field offsets are read from the
// runtime, since the reference's width and the packing differ between word sizes. SetLODs checks
// every level before the group, and a failed check changes nothing and raises nothing.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
enum
{
    kMaximumLODs = 8,
};

// The typos are kept: tools match these texts.
const char* const kTooManyLODsFormat = "SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping";
const char* const kLODHeightOrderMessage =
    "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.";
const char* const kDurationNotPositiveMessage = "Duration must be positive.";

// Where the fields of a managed LOD sit inside one array element.
struct ManagedLODLayout
{
    int32_t elementSize = 0;
    ptrdiff_t height = -1;
    ptrdiff_t width = -1;
    ptrdiff_t renderers = -1;

    bool IsValid() const { return elementSize > 0 && height >= 0 && width >= 0 && renderers >= 0; }
};

ptrdiff_t ValueFieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return -1;
    return ptrdiff_t(ScriptingFieldGetOffset(field)) - ptrdiff_t(GetScriptingObjectLayout().headerSize);
}

ManagedLODLayout ReadManagedLODLayout()
{
    ManagedLODLayout layout;
    ScriptingClassPtr klass = GetCoreManagedClasses().lod;
    if (klass == nullptr)
        return layout;
    layout.elementSize = ScriptingClassArrayElementSize(klass);
    layout.height = ValueFieldOffset(klass, "screenRelativeTransitionHeight");
    layout.width = ValueFieldOffset(klass, "fadeTransitionWidth");
    layout.renderers = ValueFieldOffset(klass, "renderers");
    return layout;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

char* ElementAt(ScriptingArrayPtr array, uintptr_t index, const ManagedLODLayout& layout)
{
    return static_cast<char*>(GetScriptingArrayElementPtr(array, index, size_t(layout.elementSize)));
}

float ReadFloat(const char* element, ptrdiff_t offset)
{
    float value;
    memcpy(&value, element + offset, sizeof(value));
    return value;
}

ScriptingObjectPtr ReadReference(const char* element, ptrdiff_t offset)
{
    ScriptingObjectPtr value;
    memcpy(&value, element + offset, sizeof(value));
    return value;
}

void LogWithoutContext(const char* message, uint32_t mode)
{
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}

// The managed levels as native ones, clamped and checked; false (logged) when the heights are not
// strictly decreasing.
bool ConvertLODs(ScriptingArrayPtr lods, const ManagedLODLayout& layout, dynamic_array<LOD>& levels)
{
    uintptr_t count = lods != nullptr ? GetScriptingArraySize(lods) : 0;
    if (count > kMaximumLODs)
    {
        char message[128];
        snprintf(message, sizeof(message), kTooManyLODsFormat, int(kMaximumLODs));
        LogWithoutContext(message, kLogModeWarning);
        count = kMaximumLODs;
    }
    if (count > 0 && !layout.IsValid())
        return false;
    for (uintptr_t i = 0; i < count; ++i)
    {
        const char* element = ElementAt(lods, i, layout);
        const float height = Clamp01(ReadFloat(element, layout.height));
        if (i > 0 && height >= levels[i - 1].screenRelativeHeight)
        {
            LogWithoutContext(kLODHeightOrderMessage, kLogModeError);
            return false;
        }
        LOD& level = levels.emplace_back(height, Clamp01(ReadFloat(element, layout.width)), kMemTempAlloc);
        ScriptingArrayPtr renderers = ReadReference(element, layout.renderers);
        const uintptr_t rendererCount = renderers != nullptr ? GetScriptingArraySize(renderers) : 0;
        for (uintptr_t r = 0; r < rendererCount; ++r)
        {
            ScriptingObjectPtr renderer =
                *static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(renderers, r, sizeof(ScriptingObjectPtr)));
            // A null or destroyed renderer keeps its place as an empty entry.
            Object* native = GetScriptingObjectNativePointer(renderer);
            level.renderers.push_back(LODRenderer{native != nullptr ? native->GetInstanceID() : 0});
        }
    }
    return true;
}
} // namespace

void LODGroup_CUSTOM_INTERNAL_get_localReferencePoint(LODGroup& self, Vector3f* value)
{
    *value = self.GetLocalReferencePoint();
}

void LODGroup_CUSTOM_INTERNAL_set_localReferencePoint(LODGroup& self, const Vector3f* value)
{
    self.SetLocalReferencePoint(*value);
}

float LODGroup_Get_Custom_PropSize(LODGroup& self)
{
    return self.GetSize();
}

void LODGroup_Set_Custom_PropSize(LODGroup& self, float value)
{
    self.SetSize(value);
}

int32_t LODGroup_Get_Custom_PropLodCount(LODGroup& self)
{
    return self.GetLODCount();
}

int32_t LODGroup_Get_Custom_PropFadeMode(LODGroup& self)
{
    return self.GetFadeMode();
}

void LODGroup_Set_Custom_PropFadeMode(LODGroup& self, int32_t value)
{
    self.SetFadeMode(value);
}

bool LODGroup_Get_Custom_PropAnimateCrossFading(LODGroup& self)
{
    return self.GetAnimateCrossFading();
}

void LODGroup_Set_Custom_PropAnimateCrossFading(LODGroup& self, uint8_t value)
{
    self.SetAnimateCrossFading(value != 0);
}

bool LODGroup_Get_Custom_PropEnabled(LODGroup& self)
{
    return self.GetEnabled();
}

void LODGroup_Set_Custom_PropEnabled(LODGroup& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

void LODGroup_CUSTOM_RecalculateBounds(LODGroup& self)
{
    self.RecalculateBounds();
}

ScriptingObject* LODGroup_CUSTOM_GetLODs(LODGroup& self)
{
    const ManagedLODLayout layout = ReadManagedLODLayout();
    if (!layout.IsValid())
        return nullptr;
    const int count = self.GetLODCount();
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().lod, layout.elementSize, uintptr_t(count));
    if (array == nullptr)
        return nullptr;
    ScriptingClassPtr rendererClass = ManagedClassForNativeType(&g_RendererClassRecord);
    for (int i = 0; i < count; ++i)
    {
        // The level is read again after each allocation: loading a renderer may run engine code.
        const size_t rendererCount = self.GetLOD(i).renderers.size();
        ScriptingArrayPtr renderers = CreateScriptingArray(rendererClass, int32_t(sizeof(ScriptingObjectPtr)), rendererCount);
        for (size_t r = 0; renderers != nullptr && r < rendererCount && r < self.GetLOD(i).renderers.size(); ++r)
        {
            Renderer* renderer = ResolveStoredReferenceAs<Renderer>(self.GetLOD(i).renderers[r].renderer, g_RendererClassRecord);
            SetScriptingArrayElementRef(renderers, r, GetManagedWrapper(renderer));
        }
        char* element = ElementAt(array, uintptr_t(i), layout);
        const LOD& level = self.GetLOD(i);
        memcpy(element + layout.height, &level.screenRelativeHeight, sizeof(float));
        memcpy(element + layout.width, &level.fadeTransitionWidth, sizeof(float));
        // A reference field inside an array element: stored through the runtime's write barrier.
        ScriptingStoreReference(element + layout.renderers, renderers);
    }
    return array;
}

void LODGroup_CUSTOM_SetLODs(ScriptingObject* self, ScriptingObject* lods)
{
    const ManagedLODLayout layout = ReadManagedLODLayout();
    bool converted;
    {
        dynamic_array<LOD> levels(kMemTempAlloc);
        converted = ConvertLODs(lods, layout, levels);
        if (converted)
        {
            // The group is looked at only once every level passed; the raise below leaves no list.
            Object* native = GetScriptingObjectNativePointer(self);
            if (native != nullptr)
            {
                LODGroup& group = *static_cast<LODGroup*>(native);
                group.SetLODs(levels.data(), int(levels.size()));
                group.RecalculateBounds();
                return;
            }
        }
    }
    if (converted)
        RaiseNullReferenceExceptionEmpty();
}

void LODGroup_CUSTOM_ForceLOD(LODGroup& self, int32_t index)
{
    self.ForceLOD(index);
}

float LODGroup_Get_Custom_PropCrossFadeAnimationDuration()
{
    const LODGroupRegistry* registry = GetLODGroupRegistry();
    return registry != nullptr ? registry->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_Set_Custom_PropCrossFadeAnimationDuration(float value)
{
    // NaN is not positive either.
    if (!(value > 0.0f))
        RaiseArgumentException("%s", kDurationNotPositiveMessage);
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->SetCrossFadeAnimationDuration(value);
}
