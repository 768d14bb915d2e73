#include "Runtime/Shaders/Bindings/ShaderBindingSupport.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

int32_t ManagedArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? static_cast<int32_t>(GetScriptingArraySize(array)) : 0;
}

bool ReadManagedList(ScriptingObjectPtr list, ScriptingArrayPtr* items, int32_t* count)
{
    *items = nullptr;
    *count = 0;
    if (list == nullptr)
        return false;
    ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr itemsField = GetManagedListItemsField(listClass);
    ScriptingFieldPtr sizeField = ScriptingClassGetFieldByName(listClass, "_size");
    if (itemsField == nullptr || sizeField == nullptr)
        return false;
    memcpy(items, reinterpret_cast<const char*>(list) + ScriptingFieldGetOffset(itemsField), sizeof(*items));
    memcpy(count, reinterpret_cast<const char*>(list) + ScriptingFieldGetOffset(sizeField), sizeof(*count));
    return true;
}

uint32_t ComputeBufferHandleOf(ScriptingObjectPtr buffer)
{
    if (buffer == nullptr)
        return 0;
    // The managed buffer's first field points to its native buffer.
    const ComputeBuffer* native = nullptr;
    memcpy(&native, reinterpret_cast<const char*>(buffer) + GetScriptingObjectLayout().headerSize, sizeof(native));
    return native != nullptr ? native->GetBufferHandle() : 0;
}

ShaderKeywordSet KeywordMaskFromScriptingArray(ScriptingArrayPtr keywords)
{
    const uintptr_t count = keywords != nullptr ? GetScriptingArraySize(keywords) : 0;
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uintptr_t i = 0; i < count; ++i)
        texts.push_back(ScriptingStringToCpp(ScriptingObjectRef{GetScriptingArrayElementRef(keywords, i)}));
    std::vector<std::string_view> names(texts.begin(), texts.end());
    return KeywordMaskFromNames(names.data(), names.size());
}
