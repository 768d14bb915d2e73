#include "Runtime/Mono/ScriptingManagedList.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
const char* const kListSizeFieldName = "_size";
const char* const kListVersionFieldName = "_version";

struct ListFields
{
    ScriptingFieldPtr items = nullptr;
    ScriptingFieldPtr size = nullptr;
    ScriptingFieldPtr version = nullptr;
};

bool FindListFields(ScriptingObjectPtr list, ListFields& fields)
{
    if (list == nullptr)
        return false;
    ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
    fields.items = GetManagedListItemsField(listClass);
    if (fields.items == nullptr)
        return false;
    fields.size = ScriptingClassGetFieldByName(listClass, kListSizeFieldName);
    fields.version = ScriptingClassGetFieldByName(listClass, kListVersionFieldName);
    return fields.size != nullptr && fields.version != nullptr;
}

char* FieldAddress(ScriptingObjectPtr list, ScriptingFieldPtr field)
{
    return reinterpret_cast<char*>(list) + ScriptingFieldGetOffset(field);
}

int32_t ReadInt32(ScriptingObjectPtr list, ScriptingFieldPtr field)
{
    int32_t value;
    memcpy(&value, FieldAddress(list, field), sizeof(value));
    return value;
}

void WriteInt32(ScriptingObjectPtr list, ScriptingFieldPtr field, int32_t value)
{
    memcpy(FieldAddress(list, field), &value, sizeof(value));
}

ScriptingArrayPtr ReadItems(ScriptingObjectPtr list, ScriptingFieldPtr field)
{
    ScriptingArrayPtr items;
    memcpy(&items, FieldAddress(list, field), sizeof(items));
    return items;
}
} // namespace

bool ReadScriptingList(ScriptingObjectPtr list, ScriptingListContents& contents)
{
    contents = ScriptingListContents();
    ListFields fields;
    if (!FindListFields(list, fields))
        return false;
    contents.items = ReadItems(list, fields.items);
    const int32_t count = ReadInt32(list, fields.size);
    const uintptr_t length = GetScriptingArraySize(contents.items);
    // The count is the list's own word: a script (or reflection) may have set it past the array.
    if (count <= 0)
        contents.count = 0;
    else
        contents.count = static_cast<uintptr_t>(count) > length ? static_cast<int32_t>(length) : count;
    return true;
}

bool FillScriptingList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t count,
                       ScriptingListWriter write, void* userData)
{
    ListFields fields;
    if (elementClass == nullptr || count < 0 || !FindListFields(list, fields))
        return false;
    // Elements of another class in the backing array would be written over with the wrong layout.
    ScriptingClassPtr arrayClass = ScriptingTypeToClass(ScriptingFieldGetType(fields.items));
    if (arrayClass == nullptr || GetMonoRuntimeFunctions().mono_class_get_element_class(arrayClass) != elementClass)
        return false;
    ScriptingArrayPtr items = ReadItems(list, fields.items);
    if (items == nullptr || GetScriptingArraySize(items) < static_cast<uintptr_t>(count))
    {
        items = CreateScriptingArray(elementClass, ScriptingClassArrayElementSize(elementClass), count);
        if (items == nullptr)
            return false;
        ScriptingStoreReference(FieldAddress(list, fields.items), items);
    }
    if (write != nullptr && count > 0)
        write(items, count, userData);
    WriteInt32(list, fields.size, count);
    WriteInt32(list, fields.version, ReadInt32(list, fields.version) + 1);
    return true;
}
