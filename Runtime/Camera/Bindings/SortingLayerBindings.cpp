// The natives of the managed SortingLayer: the project's sorting layers as ids, names and values
// (positions counted from the default layer), read from the tag manager of the moment. Without a
// tag manager only the default layer (id 0) exists.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
InlineString NameArgument(ScriptingObjectPtr name)
{
    ScriptingObjectRef holder;
    const std::string text = ScriptingStringToCpp(StoreScriptingObjectRef(holder, name));
    return InlineString(text.c_str(), text.size(), kMemString);
}
} // namespace

ScriptingObject* SortingLayer_CUSTOM_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    const int count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_uninitialized(static_cast<size_t>(count));
    const size_t made = ids.size();
    for (size_t i = 0; i < made; ++i)
        ids[i] = static_cast<int32_t>(tags->GetSortingLayerUniqueID(static_cast<int>(i)));
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_int32_class(), sizeof(int32_t), made);
    if (array != nullptr && made > 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), ids.data(), made * sizeof(int32_t));
    return array;
}

bool SortingLayer_CUSTOM_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->FindLayerByID(static_cast<uint32_t>(id)) : id == 0;
}

int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->LayerToIndex(static_cast<uint32_t>(id)) : 0;
}

ScriptingObject* SortingLayer_CUSTOM_IDToName(int32_t id)
{
    const InlineString name = SortingLayerNameForID(static_cast<uint32_t>(id));
    return NewScriptingStringOrEmpty(name.c_str(), name.size());
}

int32_t SortingLayer_CUSTOM_NameToID(ScriptingObject* name)
{
    return static_cast<int32_t>(SortingLayerIDForName(NameArgument(name)));
}

int32_t SortingLayer_CUSTOM_GetLayerValueFromName(ScriptingObject* name)
{
    const TagManager* tags = GetTagManager();
    const InlineString text = NameArgument(name);
    return tags != nullptr ? tags->GetSortingLayerValueFromName(text) : 0;
}
