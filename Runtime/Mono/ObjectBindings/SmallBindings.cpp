// The natives of the engine's small managed classes: TextAsset (its text and its bytes), LayerMask
// (layer names), CrashReport (the player keeps no crash reports), the profiling classes (only the
// memory queries answer; the player has no profiler), Gizmos (the player draws none) and
// RuntimeUndo (the player records no undo). Most of them answer fixed values; they stay registered
// so that scripts written against the full class library bind and run.
//
// Main thread, like every script, except that the temporary-allocator queries act on the calling
// thread's own allocator. The memory figures are the class library's unsigned 32-bit ones.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
const char* const kProfilerNotSupported = "Profiler is not supported in this build";

void LogProfilerNotSupported()
{
    EmitLogMessage(kProfilerNotSupported, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace

// --- TextAsset -----------------------------------------------------------------------------------

ScriptingObject* TextAsset_Get_Custom_PropText(TextAsset& self)
{
    // The text ends at the first zero byte; bytes that are not UTF-8 give the empty string.
    return ScriptingStringNew(self.GetScriptText().c_str());
}

ScriptingObject* TextAsset_Get_Custom_PropBytes(TextAsset& self)
{
    const LabelledString& bytes = self.GetScriptText();
    ScriptingObject* array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_byte_class(), 1, bytes.size());
    if (array != nullptr && !bytes.empty())
        std::memcpy(GetScriptingArrayFirstElementPtr(array), bytes.data(), bytes.size());
    return array;
}

// --- LayerMask -----------------------------------------------------------------------------------

ScriptingObject* LayerMask_CUSTOM_LayerToName(int32_t layer)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return ScriptingStringNew("");
    const InlineString& name = tags->LayerToString(layer);
    return ScriptingStringNewLength(name.c_str(), name.size());
}

int32_t LayerMask_CUSTOM_NameToLayer(ScriptingObject* layerName)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return -1;
    const std::string text = ScriptingStringToUtf8(layerName);
    return tags->StringToLayer(InlineString(text.c_str(), text.size(), kMemString));
}

// --- CrashReport ---------------------------------------------------------------------------------

ScriptingObject* CrashReport_CUSTOM_GetReports()
{
    return CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), 0);
}

ScriptingObject* CrashReport_CUSTOM_GetReportData(ScriptingObject* id, double* secondsSinceUnixEpoch)
{
    (void)id;
    const double none = 0.0;
    std::memcpy(secondsSinceUnixEpoch, &none, sizeof(none));
    return nullptr;
}

bool CrashReport_CUSTOM_RemoveReport(ScriptingObject* id)
{
    (void)id;
    return false;
}

// --- Profiler and Sampler ------------------------------------------------------------------------

bool Profiler_Get_Custom_PropSupported()
{
    return true;
}

ScriptingObject* Profiler_Get_Custom_PropLogFile()
{
    return nullptr;
}

void Profiler_Set_Custom_PropLogFile(ScriptingObject* value)
{
    (void)value;
    LogProfilerNotSupported();
}

bool Profiler_Get_Custom_PropEnableBinaryLog()
{
    return false;
}

void Profiler_Set_Custom_PropEnableBinaryLog(uint8_t value)
{
    (void)value;
    LogProfilerNotSupported();
}

bool Profiler_Get_Custom_PropEnabled()
{
    return false;
}

void Profiler_Set_Custom_PropEnabled(uint8_t value)
{
    (void)value;
    LogProfilerNotSupported();
}

void Profiler_CUSTOM_AddFramesFromFile(ScriptingObject* file)
{
    (void)file;
}

void Profiler_CUSTOM_BeginSample(ScriptingObject* name)
{
    (void)name;
}

void Profiler_CUSTOM_BeginSampleOnly(ScriptingObject* name)
{
    (void)name;
}

void Profiler_CUSTOM_EndSample() {}

int32_t Profiler_Get_Custom_PropMaxNumberOfSamplesPerFrame()
{
    return 0;
}

void Profiler_Set_Custom_PropMaxNumberOfSamplesPerFrame(int32_t value)
{
    (void)value;
}

int32_t Profiler_Get_Custom_PropUsedHeapSize()
{
    return 0;
}

int32_t Profiler_CUSTOM_GetRuntimeMemorySize(ScriptingObject* object)
{
    (void)object;
    return 0;
}

int32_t Profiler_CUSTOM_GetMonoHeapSize()
{
    return 0;
}

int32_t Profiler_CUSTOM_GetMonoUsedSize()
{
    return 0;
}

bool Profiler_CUSTOM_SetTempAllocatorRequestedSize(uint32_t size)
{
    return GetMemoryManager().SetTempAllocatorRequestedSize(size);
}

uint32_t Profiler_CUSTOM_GetTempAllocatorSize()
{
    return uint32_t(GetMemoryManager().GetTempAllocatorSize());
}

uint32_t Profiler_CUSTOM_GetTotalAllocatedMemory()
{
    return uint32_t(GetMemoryManager().GetTotalAllocatedMemory());
}

uint32_t Profiler_CUSTOM_GetTotalUnusedReservedMemory()
{
    return uint32_t(GetMemoryManager().GetTotalUnusedReservedMemory());
}

uint32_t Profiler_CUSTOM_GetTotalReservedMemory()
{
    return uint32_t(GetMemoryManager().GetTotalReservedMemory());
}

ScriptingObject* Profiler_CUSTOM_GetSampler(ScriptingObject* name)
{
    (void)name;
    return nullptr;
}

int32_t Profiler_CUSTOM_GetSamplerNames()
{
    return 0;
}

void Profiler_CUSTOM_SetSamplersEnabled(uint8_t value)
{
    (void)value;
}

ScriptingObject* Sampler_Get_Custom_PropName(ScriptingObject* self)
{
    (void)self;
    return nullptr;
}

bool Sampler_Get_Custom_PropEnabled(ScriptingObject* self)
{
    (void)self;
    return false;
}

void Sampler_Set_Custom_PropEnabled(ScriptingObject* self, uint8_t value)
{
    (void)self;
    (void)value;
}

// --- Gizmos --------------------------------------------------------------------------------------

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const float*, const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(const float*, float) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(const float*, float) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(const float*, const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const float*, const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh(ScriptingObject*, int32_t, const float*, const float*, const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireMesh(ScriptingObject*, int32_t, const float*, const float*, const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon(const float*, ScriptingObject*, uint8_t) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture(const float*, ScriptingObject*, int32_t, int32_t, int32_t, int32_t,
                                                ScriptingObject*)
{
}

void Gizmos_CUSTOM_INTERNAL_get_color(float* value)
{
    // Whatever was set: the player keeps no gizmo state.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(value, white, sizeof(white));
}

void Gizmos_CUSTOM_INTERNAL_set_color(const float*) {}

void Gizmos_CUSTOM_INTERNAL_get_matrix(float* value)
{
    float identity[16] = {};
    for (int i = 0; i < 4; ++i)
        identity[i * 5] = 1.0f;
    std::memcpy(value, identity, sizeof(identity));
}

void Gizmos_CUSTOM_INTERNAL_set_matrix(const float*) {}
void Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum(const float*, float, float, float, float) {}

// --- RuntimeUndo ---------------------------------------------------------------------------------

void RuntimeUndo_CUSTOM_SetTransformParent(ScriptingObject*, ScriptingObject*, ScriptingObject*) {}
void RuntimeUndo_CUSTOM_RecordObject(ScriptingObject*, ScriptingObject*) {}
void RuntimeUndo_CUSTOM_RecordObjects(ScriptingObject*, ScriptingObject*) {}
