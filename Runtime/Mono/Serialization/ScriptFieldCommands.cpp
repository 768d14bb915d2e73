#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <new>
#include <string>

namespace
{
constexpr const char* kListSizeFieldName = "_size";

enum
{
    kMaxScriptSerializationExtensions = 8,
};

constinit ScriptSerializationExtension g_Extensions[kMaxScriptSerializationExtensions] = {};
constinit int g_ExtensionCount = 0;

void FreeSerializationRecord(void* record)
{
    FreeScriptSerializationCache(static_cast<ScriptSerializationCache*>(record));
}

std::string FieldLocation(ScriptingFieldPtr field)
{
    ScriptingClassPtr declaring = ScriptingFieldGetParent(field);
    const char* classNamespace = ScriptingClassGetNamespace(declaring);
    const char* className = ScriptingClassGetName(declaring);
    const char* fieldName = ScriptingFieldGetName(field);
    std::string location;
    if (classNamespace != nullptr && classNamespace[0] != '\0')
    {
        location += classNamespace;
        location += "::";
    }
    location += className != nullptr ? className : "";
    location += '.';
    location += fieldName != nullptr ? fieldName : "";
    return location;
}

void ReportDepthLimit(const ScriptFieldInfo& info)
{
    std::string hierarchy;
    int number = kScriptSerializationDepthLimit + 1;
    for (const ScriptFieldInfo* step = &info; step != nullptr; step = step->parent, --number)
        hierarchy += std::to_string(number) + ": " + FieldLocation(step->field) + "\n";
    const std::string message = "Serialization depth limit " + std::to_string(kScriptSerializationDepthLimit) +
                                " exceeded at '" + FieldLocation(info.field) +
                                "'. There may be an object composition cycle in one or more of your serialized "
                                "classes.\n\nSerialization hierarchy:\n" +
                                hierarchy;
    int instanceID = 0;
    if (CurrentThreadIsMainThread())
    {
        ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
        if (functions.FindMonoScriptForClass != nullptr)
        {
            if (Object* script = functions.FindMonoScriptForClass(ScriptingFieldGetParent(info.field)))
                instanceID = script->GetInstanceID();
        }
    }
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, instanceID, 0, 0);
}

bool IsCoreLibraryClass(ScriptingClassPtr klass)
{
    return ScriptingClassGetImage(klass) == ScriptingGetCorlib();
}
} // namespace

bool ScriptFieldCategoryMayHoldReferences(ScriptFieldCategory category)
{
    return category == kScriptFieldGUIStyle || category == kScriptFieldObjectReference;
}

// --- Field rules ---------------------------------------------------------------------------------

void ScriptFieldInfo::Init(ScriptingFieldPtr handle)
{
    field = handle;
    name = ScriptingFieldGetName(handle);
    fieldType = ScriptingFieldGetType(handle);
    fieldClass = ScriptingTypeToClass(fieldType);
    typeClassName = ScriptingClassGetName(fieldClass);
    typeCode = ScriptingTypeGetType(fieldType);
    offset = static_cast<int32_t>(ScriptingFieldGetOffset(handle));
}

bool PrepareScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field,
                            ScriptingClassPtr walkedClass, const ScriptCommandBuildContext& context,
                            ScriptFieldCommandList& list)
{
    info.Init(field);
    info.attributeFlags = ScriptingFieldGetFlags(field);
    info.kindKey = context.kindKey;
    info.metaFlags = 0;
    info.depth = context.depth;
    info.coreClasses = context.coreClasses;
    info.parent = parent;
    return IsSerializedScriptField(list, walkedClass, context.depth, info, *context.coreClasses);
}

bool IsArrayOrListClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return false;
    return ScriptingTypeGetType(ScriptingClassGetType(klass)) == kScriptingTypeSZArray || IsManagedListClass(klass);
}

bool IsSerializedScriptField(ScriptFieldCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                             const ScriptFieldInfo& info, const CoreManagedClasses& coreClasses)
{
    if ((info.attributeFlags & kScriptingFieldStatic) != 0)
        return false;
    if ((info.attributeFlags & (kScriptingFieldInitOnly | kScriptingFieldNotSerialized)) != 0)
        return false;
    if (IsManagedDictionaryClass(info.fieldClass))
        return false;
    if (info.typeCode == kScriptingTypeClass)
    {
        const ScriptClassRegistry* registry = GetScriptClassRegistry();
        ScriptingClassPtr multicastDelegate = registry != nullptr ? registry->m_CommonClasses.multicastDelegate : nullptr;
        if (multicastDelegate != nullptr && ScriptingClassIsSubclassOf(info.fieldClass, multicastDelegate))
            return false;
        if (info.fieldClass == ScriptingFieldGetParent(info.field) &&
            !(coreClasses.object != nullptr && ScriptingClassIsSubclassOf(info.fieldClass, coreClasses.object)))
            return false;
    }
    if (depth > kScriptSerializationDepthLimit &&
        (info.typeCode == kScriptingTypeClass || IsArrayOrListClass(info.fieldClass)))
    {
        if (!list.depthLimitReported)
        {
            ReportDepthLimit(info);
            list.depthLimitReported = true;
        }
        return false;
    }
    if (info.name == nullptr || strchr(info.name, '.') != nullptr)
        return false;
    if (ScriptingFieldFlagsArePublic(info.attributeFlags))
        return true;
    if (coreClasses.serializePrivateVariables != nullptr &&
        ScriptingClassHasAttribute(walkedClass, coreClasses.serializePrivateVariables))
        return true;
    return coreClasses.serializeField != nullptr &&
           ScriptingFieldHasAttribute(walkedClass, info.field, coreClasses.serializeField);
}

bool IsNestableScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kScriptingTypeSerializable) == 0)
        return false;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass) || IsCoreLibraryClass(klass))
        return false;
    const MonoManager* manager = GetMonoManagerIfExists();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(ScriptingClassGetImage(klass)) != -1;
}

ScriptingMethod ResolveScriptFieldReceiverMethod(ScriptingClassPtr klass, const CoreManagedClasses& coreClasses, bool before)
{
    const ScriptingMethod& interfaceMethod = before ? coreClasses.iSerializationCallbackReceiver_OnBeforeSerialize
                                                    : coreClasses.iSerializationCallbackReceiver_OnAfterDeserialize;
    if (interfaceMethod.IsNull())
        return ScriptingMethod();
    // The override is asked of an instance; its constructor is not run.
    ScriptingObjectPtr instance = ScriptingObjectNew(klass);
    if (instance == nullptr)
        return ScriptingMethod();
    return ScriptingObjectGetVirtualMethod(instance, interfaceMethod);
}

// --- Runs ----------------------------------------------------------------------------------------

void RunScriptFieldCommands(const ScriptFieldCommand* begin, uint32_t count, const ScriptFieldTarget& target, void* transfer)
{
    ScriptCommandCursor cursor{begin, begin, begin + count};
    ScriptCommandRunState state{target, &cursor, transfer, nullptr};
    while (cursor.next != cursor.end)
    {
        const ScriptFieldCommand* command = cursor.next;
        cursor.next = command + 1;
        command->callback(*command, state);
    }
}

ScriptFieldTarget GetNestedScriptFieldTarget(const ScriptFieldCommand& command, const ScriptFieldTarget& current)
{
    if (command.classTypeCode == kScriptingTypeValueType)
    {
        ScriptFieldTarget nested;
        nested.isObject = false;
        nested.data = current.data;
        nested.klass = command.klass;
        nested.offset = command.fieldOffset +
                        (current.isObject ? 0 : current.offset - static_cast<int32_t>(GetScriptingObjectLayout().headerSize));
        return nested;
    }
    ScriptFieldTarget nested = GetOrCreateManagedFieldObject(command.field, current, true);
    nested.klass = command.klass;
    return nested;
}

ScriptFieldTarget GetNestedScriptElementTarget(const ScriptFieldCommand& command, ScriptingArrayPtr array, uintptr_t index)
{
    ScriptFieldTarget element;
    element.klass = command.klass;
    if (command.classTypeCode == kScriptingTypeValueType)
    {
        element.isObject = false;
        element.data = array;
        element.offset = static_cast<int32_t>(GetScriptingObjectLayout().arrayDataOffset +
                                              index * static_cast<uintptr_t>(ScriptingClassArrayElementSize(command.klass)));
        return element;
    }
    ScriptingObjectPtr held = GetScriptingArrayElementRef(array, index);
    if (held == nullptr)
    {
        held = ScriptingObjectNew(command.klass);
        ScriptingObjectInvokeDefaultConstructor(held);
        SetScriptingArrayElementRef(array, index, held);
    }
    element.isObject = true;
    element.data = held;
    element.offset = -1;
    return element;
}

void ScriptArrayFieldAccessor::Init(const ScriptFieldTarget& holder, const ScriptFieldCommand& command)
{
    ScriptingClassPtr arrayClass;
    if (command.typeCode == kScriptingTypeSZArray)
    {
        arrayField = command.field;
        holderTarget = holder;
        isList = false;
        listField = nullptr;
        listSizeOffset = 0;
        arrayClass = command.typeClass;
    }
    else
    {
        isList = true;
        listField = command.field;
        listHolderTarget = holder;
        listSizeOffset = command.listSizeOffset;
        arrayField = command.listItemsField;
        holderTarget = GetOrCreateManagedFieldObject(command.field, holder, false);
        holderTarget.klass = command.typeClass;
        arrayClass = ScriptingTypeToClass(ScriptingFieldGetType(arrayField));
    }
    elementClass = command.klass != nullptr ? command.klass : GetMonoRuntimeFunctions().mono_class_get_element_class(arrayClass);
}

ScriptArrayPair ScriptArrayFieldAccessor::GetArray() const
{
    if (holderTarget.data == nullptr || arrayField == nullptr)
        return ScriptArrayPair{nullptr, -1};
    ScriptingArrayPtr array;
    memcpy(&array, ScriptFieldAddress(holderTarget, static_cast<int32_t>(ScriptingFieldGetOffset(arrayField))), sizeof(array));
    if (array == nullptr)
        return ScriptArrayPair{nullptr, -1};
    int32_t length;
    if (isList)
        memcpy(&length, static_cast<char*>(holderTarget.data) + listSizeOffset, sizeof(length));
    else
        length = static_cast<int32_t>(ScriptingArrayLength(array));
    return ScriptArrayPair{array, length};
}

void ScriptArrayFieldAccessor::SetArray(const ScriptArrayPair& pair) const
{
    if (holderTarget.data == nullptr || arrayField == nullptr)
        return;
    ScriptingStoreReference(ScriptFieldAddress(holderTarget, static_cast<int32_t>(ScriptingFieldGetOffset(arrayField))), pair.array);
    if (!isList)
        return;
    memcpy(static_cast<char*>(holderTarget.data) + listSizeOffset, &pair.length, sizeof(pair.length));
    if (listHolderTarget.data != nullptr)
        ScriptingStoreReference(ScriptFieldAddress(listHolderTarget, static_cast<int32_t>(ScriptingFieldGetOffset(listField))),
                                static_cast<ScriptingObjectPtr>(holderTarget.data));
}

void RunScriptArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptArrayFieldAccessor accessor;
    accessor.Init(state.target, command);
    ScriptArrayPair pair = accessor.GetArray();
    ScriptCommandRunState elementState = state;
    elementState.array = &pair;
    command.elementCallback(command, elementState);
    if (pair.length != -1)
        accessor.SetArray(pair);
}

void ResizeScriptArrayPair(const ScriptFieldCommand& command, ScriptArrayPair& pair, int32_t count)
{
    if (count == pair.length && pair.array != nullptr)
        return;
    pair.array = CreateScriptingArray(command.klass, ScriptingClassArrayElementSize(command.klass), static_cast<uintptr_t>(count));
    pair.length = pair.array != nullptr ? count : -1;
}

void InvokeScriptFieldReceiver(const ScriptFieldCommand& command, const ScriptFieldTarget& target)
{
    if (target.data == nullptr)
        return;
    ScriptingMethod method;
    method.method = command.receiverMethod;
    method.isInstance = command.receiverIsInstance != 0;
    ManagedMethodCall call;
    if (target.isObject)
        call.InitWithTarget(static_cast<ScriptingObjectPtr>(target.data), method);
    else
        call.InitWithRawTarget(static_cast<char*>(target.data) + target.offset, method);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

// --- The cache -----------------------------------------------------------------------------------

ScriptSerializationCache* BuildScriptSerializationCache(ScriptingClassPtr klass, bool* depthReported)
{
    SetScriptSerializationRecordFreer(&FreeSerializationRecord);
    void* storage = NewWithLabel(sizeof(ScriptSerializationCache), kMemMono, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    ScriptSerializationCache* cache = new (storage) ScriptSerializationCache();
    cache->count = 0;
    for (ScriptSerializationCache::Entry& entry : cache->entries)
        entry.key = TransferKindKey{0, 0};
    cache->className = ScriptingClassGetName(klass);

    struct BuiltInKind
    {
        TransferKindKey key;
        ScriptClassCommandsBuilder builder;
    };
    const BuiltInKind kinds[] = {
        {{kScriptTransferRead, 0}, &BuildClassCommandsRead},
        {{kScriptTransferWrite, 0}, &BuildClassCommandsWrite},
        {{kScriptTransferTypeTree, 0}, &BuildClassCommandsTypeTree},
        {{kScriptTransferRemap, 1}, &BuildClassCommandsRemap},
        {{kScriptTransferSafeRead, 0}, &BuildClassCommandsSafeRead},
    };
    const CoreManagedClasses& coreClasses = GetCoreManagedClasses();
    for (const BuiltInKind& kind : kinds)
    {
        ScriptCommandBuildContext context{klass, &coreClasses, 0, kind.key};
        ScriptSerializationCache::Entry& entry = cache->entries[cache->count];
        entry.commands.depthLimitReported = *depthReported;
        kind.builder(context, entry.commands, false, nullptr);
        for (ScriptFieldCommand& command : entry.commands.commands)
            command.nameLastsWithCache = 1;
        entry.key = kind.key;
        ++cache->count;
        *depthReported = *depthReported || entry.commands.depthLimitReported;
    }
    for (int i = 0; i < g_ExtensionCount; ++i)
        g_Extensions[i](klass, *cache, depthReported);
    return cache;
}

void FreeScriptSerializationCache(ScriptSerializationCache* cache)
{
    if (cache == nullptr)
        return;
    AdvanceSafeReadLookupGeneration();
    cache->~ScriptSerializationCache();
    FreeWithLabel(cache, kMemMono);
}

const char* GetScriptFieldsClassName(MonoScriptCache* scriptCache, ScriptingClassPtr klass)
{
    if (scriptCache != nullptr && scriptCache->klass == klass && klass != nullptr)
    {
        const ScriptSerializationCache* cache =
            static_cast<const ScriptSerializationCache*>(__atomic_load_n(&scriptCache->serializationRecord, __ATOMIC_ACQUIRE));
        if (cache == nullptr)
        {
            bool depthReported = false;
            GetScriptFieldCommands(scriptCache, TransferKindKey{kScriptTransferSafeRead, 0}, &depthReported);
            cache = static_cast<const ScriptSerializationCache*>(__atomic_load_n(&scriptCache->serializationRecord, __ATOMIC_ACQUIRE));
        }
        if (cache != nullptr)
            return cache->className;
    }
    return ScriptingClassGetName(klass);
}

const ScriptFieldCommandList* GetScriptFieldCommands(MonoScriptCache* scriptCache, TransferKindKey key, bool* depthReported)
{
    // The shared entry of missing scripts has no class to build for.
    if (scriptCache == nullptr || scriptCache->klass == nullptr)
        return nullptr;
    ScriptSerializationCache* cache =
        static_cast<ScriptSerializationCache*>(__atomic_load_n(&scriptCache->serializationRecord, __ATOMIC_ACQUIRE));
    if (cache == nullptr)
    {
        ScriptSerializationCache* built = BuildScriptSerializationCache(scriptCache->klass, depthReported);
        if (built == nullptr)
            return nullptr;
        void* expected = nullptr;
        if (__atomic_compare_exchange_n(&scriptCache->serializationRecord, &expected, static_cast<void*>(built), false,
                                        __ATOMIC_RELEASE, __ATOMIC_ACQUIRE))
            cache = built;
        else
        {
            // Another thread installed its copy first.
            FreeScriptSerializationCache(built);
            cache = static_cast<ScriptSerializationCache*>(expected);
        }
    }
    for (uint32_t i = 0; i < cache->count; ++i)
    {
        if (cache->entries[i].key == key)
            return &cache->entries[i].commands;
    }
    return nullptr;
}

bool AddScriptSerializationExtension(ScriptSerializationExtension extension)
{
    if (extension == nullptr)
        return true;
    for (int i = 0; i < g_ExtensionCount; ++i)
    {
        if (g_Extensions[i] == extension)
            return true;
    }
    if (g_ExtensionCount == kMaxScriptSerializationExtensions)
        return false;
    g_Extensions[g_ExtensionCount++] = extension;
    return true;
}

void RemoveScriptSerializationExtension(ScriptSerializationExtension extension)
{
    for (int i = 0; i < g_ExtensionCount; ++i)
    {
        if (g_Extensions[i] != extension)
            continue;
        for (int j = i + 1; j < g_ExtensionCount; ++j)
            g_Extensions[j - 1] = g_Extensions[j];
        g_Extensions[--g_ExtensionCount] = nullptr;
        return;
    }
}

void TransferScriptFieldsOfKind(TransferKindKey key, ScriptClassCommandsBuilder builder, void* transfer,
                                ScriptingObjectPtr object, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    if (object == nullptr || klass == nullptr)
        return;
    bool depthReported = false;
    const ScriptFieldCommandList* list = GetScriptFieldCommands(cache, key, &depthReported);
    ScriptFieldCommandList temporary;
    if (list == nullptr)
    {
        ScriptCommandBuildContext context{klass, &GetCoreManagedClasses(), 0, key};
        builder(context, temporary, false, nullptr);
        list = &temporary;
    }
    ScriptFieldTarget target;
    target.isObject = true;
    target.data = object;
    target.klass = klass;
    target.offset = -1;
    RunScriptFieldCommands(*list, target, transfer);
}

// --- Classification helpers of the builder -------------------------------------------------------

namespace ScriptFieldBuilderDetail
{
int PrimitiveCategory(int32_t typeCode, uint32_t& metaFlags)
{
    switch (typeCode)
    {
        case kScriptingTypeBoolean: metaFlags |= kMetaFlagBoolean; return kScriptFieldBool;
        case kScriptingTypeChar: metaFlags |= kMetaFlagScriptChar16; return kScriptFieldChar;
        case kScriptingTypeSByte: return kScriptFieldSInt8;
        case kScriptingTypeByte: return kScriptFieldUInt8;
        case kScriptingTypeInt16: return kScriptFieldSInt16;
        case kScriptingTypeUInt16: return kScriptFieldUInt16;
        case kScriptingTypeInt32: return kScriptFieldSInt32;
        case kScriptingTypeUInt32: return kScriptFieldUInt32;
        case kScriptingTypeInt64: return kScriptFieldSInt64;
        case kScriptingTypeUInt64: return kScriptFieldUInt64;
        case kScriptingTypeSingle: return kScriptFieldFloat;
        case kScriptingTypeDouble: return kScriptFieldDouble;
        case kScriptingTypeString: return kScriptFieldString;
        default: return -1;
    }
}

int EngineClassCategory(ScriptingClassPtr klass, const CoreManagedClasses& core)
{
    if (klass == nullptr)
        return -1;
    const struct
    {
        ScriptingClassPtr klass;
        ScriptFieldCategory category;
    } engineClasses[] = {
        {core.vector3, kScriptFieldVector3},       {core.vector2, kScriptFieldVector2},
        {core.vector4, kScriptFieldVector4},       {core.rect, kScriptFieldRect},
        {core.quaternion, kScriptFieldQuaternion}, {core.matrix4x4, kScriptFieldMatrix4x4},
        {core.bounds, kScriptFieldBounds},         {core.color, kScriptFieldColor},
        {core.color32, kScriptFieldColor32},       {core.layerMask, kScriptFieldLayerMask},
        {core.animationCurve, kScriptFieldAnimationCurve}, {core.gradient, kScriptFieldGradient},
        {core.rectOffset, kScriptFieldRectOffset},
    };
    for (const auto& entry : engineClasses)
    {
        if (entry.klass != nullptr && entry.klass == klass)
            return entry.category;
    }
    // Styles only while the GUI module is present.
    ScriptingClassPtr style = GetScriptFieldGUIStyleClass();
    if (style != nullptr && style == klass)
        return kScriptFieldGUIStyle;
    return -1;
}

int32_t EnumUnderlyingTypeCode(ScriptingClassPtr enumClass)
{
    ScriptingTypePtr underlying = ScriptingClassEnumBaseType(enumClass);
    return underlying != nullptr ? ScriptingTypeGetType(underlying) : 0;
}

void ReportUnsupportedEnum(ScriptingFieldPtr field)
{
    const std::string message = FormatUnsupportedEnumTypeMessage(field);
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

ScriptFieldCommand MakeFieldDescriptor(const ScriptFieldInfo& info)
{
    ScriptFieldCommand command{};
    command.field = info.field;
    command.fieldName = info.name;
    command.typeClassName = info.typeClassName;
    command.typeClass = info.fieldClass;
    command.typeCode = info.typeCode;
    command.fieldOffset = info.offset;
    command.metaFlags = info.metaFlags;
    command.klass = info.fieldClass;
    command.classTypeCode = info.typeCode;
    command.fieldCategory = kScriptFieldCategoryCount;
    return command;
}

ScriptFieldCommand MakeReceiverCommand(ScriptFieldCallback callback, ScriptingMethod method, bool before)
{
    ScriptFieldCommand command{};
    command.callback = callback;
    command.receiverMethod = method.method;
    command.receiverIsInstance = method.isInstance ? 1 : 0;
    command.beforeSerialize = before ? 1 : 0;
    command.afterDeserialize = before ? 0 : 1;
    command.fieldCategory = kScriptFieldCategoryCount;
    return command;
}

void DescribeListField(ScriptFieldCommand& command)
{
    command.listItemsField = GetManagedListItemsField(command.typeClass);
    ScriptingFieldPtr size = ScriptingClassGetFieldByName(command.typeClass, kListSizeFieldName);
    command.listSizeOffset = size != nullptr ? static_cast<int32_t>(ScriptingFieldGetOffset(size)) : 0;
}

ScriptingClassPtr ArrayElementClass(const ScriptFieldInfo& info)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (ScriptingTypeGetType(ScriptingClassGetType(info.fieldClass)) == kScriptingTypeSZArray)
        return runtime.mono_class_get_element_class(info.fieldClass);
    ScriptingFieldPtr items = GetManagedListItemsField(info.fieldClass);
    if (items == nullptr || ScriptingClassGetFieldByName(info.fieldClass, kListSizeFieldName) == nullptr)
        return nullptr;
    return runtime.mono_class_get_element_class(ScriptingTypeToClass(ScriptingFieldGetType(items)));
}
} // namespace ScriptFieldBuilderDetail
