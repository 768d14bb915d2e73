#include "Runtime/Camera/Lighting/ReflectionProbeBlendList.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManagedList.h"

#include <cstring>

namespace
{
struct BlendInfoLayout
{
    size_t elementBytes;
    uint32_t probeOffset;
    uint32_t weightOffset;
};

struct BlendInfoSource
{
    const dynamic_array<ReflectionProbeBlendEntry>* entries;
    BlendInfoLayout layout;
};

void WriteBlendInfos(ScriptingArrayPtr items, int32_t count, void* userData)
{
    const BlendInfoSource& source = *static_cast<const BlendInfoSource*>(userData);
    for (int32_t i = 0; i < count; ++i)
    {
        char* element = static_cast<char*>(GetScriptingArrayElementPtr(items, i, source.layout.elementBytes));
        const ReflectionProbeBlendEntry& entry = (*source.entries)[i];
        // A probe is a component: its Object part comes first.
        ScriptingObjectPtr probe = GetManagedWrapper(const_cast<Object*>(reinterpret_cast<const Object*>(entry.probe)));
        ScriptingStoreReference(element + source.layout.probeOffset, probe);
        memcpy(element + source.layout.weightOffset, &entry.weight, sizeof(entry.weight));
    }
}

bool FindBlendInfoLayout(ScriptingClassPtr klass, BlendInfoLayout& layout)
{
    ScriptingFieldPtr probe = ScriptingClassGetFieldByName(klass, "probe");
    ScriptingFieldPtr weight = ScriptingClassGetFieldByName(klass, "weight");
    if (probe == nullptr || weight == nullptr)
        return false;
    // Field offsets of a value type count the object header, which an array element does not have.
    const size_t header = GetScriptingObjectLayout().headerSize;
    layout.elementBytes = static_cast<size_t>(ScriptingClassArrayElementSize(klass));
    layout.probeOffset = static_cast<uint32_t>(ScriptingFieldGetOffset(probe) - header);
    layout.weightOffset = static_cast<uint32_t>(ScriptingFieldGetOffset(weight) - header);
    return true;
}
} // namespace

bool FillReflectionProbeBlendList(ScriptingObjectPtr list, const dynamic_array<ReflectionProbeBlendEntry>& entries)
{
    BlendInfoSource source = {&entries, {}};
    ScriptingClassPtr elementClass = GetCoreManagedClasses().reflectionProbeBlendInfo;
    if (elementClass == nullptr || !FindBlendInfoLayout(elementClass, source.layout))
        return false;
    return FillScriptingList(list, elementClass, static_cast<int32_t>(entries.size()), &WriteBlendInfos, &source);
}
