#pragma once
// The field command lists of managed object serialization. For each script class and transfer kind
// the serialized fields are chosen, checked against the depth limit and classified once, into a
// flat list of commands (the pre-order flattening of the tree of serialized fields: a nested field's
// command is followed by the commands of its class, counted in its nested count); a transfer of an
// object only runs that list, one indirect call per command. The lists of the cached kinds are kept
// in a ScriptSerializationCache hung on the class's script cache entry, built on first use for all
// of them at once and installed with one compare-and-swap; an installed cache is never modified.
//
// Every kind has its own callback table (ScriptFieldKindCallbacks) and builds with the one builder
// template of ScriptFieldBuilder.h, so a class yields the same fields in the same order in every
// kind. Building runs runtime queries and runs may create managed objects: the thread must be
// attached to the scripting runtime. Managed references live only on the stack of a run (the
// collector scans it) or in managed memory, stored through the write barrier.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class MonoScriptCache;
struct CoreManagedClasses;
struct ScriptFieldCommand;
struct ScriptCommandRunState;

// The transfer kinds that have command lists. No list uses kind 4.
enum ScriptTransferKind : uint8_t
{
    kScriptTransferRead = 1,
    kScriptTransferReadSwapped = 2,
    kScriptTransferWrite = 3,
    kScriptTransferSafeRead = 5,
    kScriptTransferTypeTree = 6,
    kScriptTransferRemap = 7,
    kScriptTransferJsonWrite = 8,
    kScriptTransferJsonRead = 9,
};

struct TransferKindKey
{
    uint8_t kind;
    // Only fields that can hold object references get commands (the remapping kind).
    uint8_t referencesOnly;

    bool operator==(const TransferKindKey& other) const
    {
        return kind == other.kind && referencesOnly == other.referencesOnly;
    }
};

// The runtime's type codes the classification reads.
enum ScriptingTypeCode : int32_t
{
    kScriptingTypeBoolean = 2,
    kScriptingTypeChar = 3,
    kScriptingTypeSByte = 4,
    kScriptingTypeByte = 5,
    kScriptingTypeInt16 = 6,
    kScriptingTypeUInt16 = 7,
    kScriptingTypeInt32 = 8,
    kScriptingTypeUInt32 = 9,
    kScriptingTypeInt64 = 10,
    kScriptingTypeUInt64 = 11,
    kScriptingTypeSingle = 12,
    kScriptingTypeDouble = 13,
    kScriptingTypeString = 14,
    kScriptingTypeValueType = 17,
    kScriptingTypeClass = 18,
    kScriptingTypeGenericInstance = 21,
    kScriptingTypeSZArray = 29,
};

// Field attribute flags.
enum : uint32_t
{
    kScriptingFieldStatic = 0x10,
    kScriptingFieldInitOnly = 0x20,
    kScriptingFieldNotSerialized = 0x80,
    // Type attribute flag of a serializable class.
    kScriptingTypeSerializable = 0x2000,
};

// Nesting depth beyond which class, array and list fields are refused.
enum
{
    kScriptSerializationDepthLimit = 7,
};

// The field categories; bool shares UInt8's callbacks and char UInt16's.
enum ScriptFieldCategory : int
{
    kScriptFieldBool,
    kScriptFieldChar,
    kScriptFieldSInt8,
    kScriptFieldUInt8,
    kScriptFieldSInt16,
    kScriptFieldUInt16,
    kScriptFieldSInt32,
    kScriptFieldUInt32,
    kScriptFieldSInt64,
    kScriptFieldUInt64,
    kScriptFieldFloat,
    kScriptFieldDouble,
    kScriptFieldString,
    kScriptFieldVector3,
    kScriptFieldVector2,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldQuaternion,
    kScriptFieldMatrix4x4,
    kScriptFieldBounds,
    kScriptFieldColor,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldAnimationCurve,
    kScriptFieldGradient,
    kScriptFieldRectOffset,
    kScriptFieldGUIStyle,
    kScriptFieldObjectReference,
    kScriptFieldCategoryCount
};

// Whether fields of the category can hold object references (the remapping kind keeps only these).
bool ScriptFieldCategoryMayHoldReferences(ScriptFieldCategory category);

typedef void (*ScriptFieldCallback)(const ScriptFieldCommand& command, ScriptCommandRunState& state);

// One kind's callbacks. A null entry gives its category no command in that kind.
struct ScriptFieldKindCallbacks
{
    ScriptFieldCallback field[kScriptFieldCategoryCount];
    ScriptFieldCallback element[kScriptFieldCategoryCount];
    // Every array command; its element callback is stored in the command.
    ScriptFieldCallback array;
    ScriptFieldCallback nestedField;
    ScriptFieldCallback nestedElements;
    ScriptFieldCallback receiver;
    // Categories whose field callback covers a whole run of commands (runLength).
    bool fieldRuns[kScriptFieldCategoryCount];
};

// One command, in the order of its stored words; word 0 is the callback.
struct ScriptFieldCommand
{
    ScriptFieldCallback callback;
    ScriptingFieldPtr field;
    const char* fieldName;
    const char* typeClassName;
    // For an array field: the array or list class.
    ScriptingClassPtr typeClass;
    int32_t typeCode;
    // Counts the object header, also for fields of structs.
    int32_t fieldOffset;
    // 0x100 a bool byte, 0x2000000 a 16-bit char.
    uint32_t metaFlags;
    // Single field: the field class; array field: the element class.
    ScriptingClassPtr klass;
    int32_t classTypeCode;
    // Arrays of nested elements: the element class's name.
    const char* elementClassName;
    ScriptFieldCallback elementCallback;
    // Nested fields and arrays of nested elements: the commands that follow and belong to this one.
    uint32_t nestedCount;
    ScriptingMethodPtr receiverMethod;
    uint8_t receiverIsInstance;
    uint8_t beforeSerialize;
    uint8_t afterDeserialize;
    // 1 in a class's cached lists: the field name's text stays at its address until the cache is
    // freed, which advances the checked reader's lookup generation, so the checked read may let its
    // read plans know the name by its address. 0 in temporary lists.
    uint8_t nameLastsWithCache;
    // Single-field commands: the field's category (an enum's is that of its underlying type), by
    // which a callback that several categories share tells them apart; kScriptFieldCategoryCount on
    // every other command.
    uint8_t fieldCategory;
    // Array commands of list fields: the list class's items field and the runtime offset of its
    // size, found by name once at build time.
    ScriptingFieldPtr listItemsField;
    int32_t listSizeOffset;
    // Set on the first of consecutive single-field commands of one target with the same callback
    // that the kind marks as running in a row: the callback does all of them in one call and moves
    // the cursor past the others (0 or 1: the command alone).
    uint32_t runLength;
};

// The commands a run callback covers, the cursor moved past them.
inline uint32_t TakeScriptFieldCommandRun(const ScriptFieldCommand& command, ScriptCommandRunState& state);

struct ScriptFieldCommandList
{
    ScriptFieldCommandList() : commands(kMemDynamicArray), depthLimitReported(false) {}
    void Append(const ScriptFieldCommand& command) { commands.push_back(command); }
    size_t size() const { return commands.size(); }

    dynamic_array<ScriptFieldCommand> commands;
    bool depthLimitReported;
};

// Where the fields being transferred live: boxed, an object whose fields follow its header
// (offset -1); else value data inside `data` at runtime offset `offset` (counting the header).
typedef ScriptingFieldValue ScriptFieldTarget;

// Where the target's field offsets count from: the field with runtime offset d lies at base + d.
inline char* ScriptFieldBase(const ScriptFieldTarget& target)
{
    char* base = static_cast<char*>(target.data);
    if (target.isObject)
        return base;
    return base + target.offset - static_cast<ptrdiff_t>(GetScriptingObjectLayout().headerSize);
}

// The address of the field with runtime offset `offset` in the target.
inline char* ScriptFieldAddress(const ScriptFieldTarget& target, int32_t offset)
{
    return ScriptFieldBase(target) + offset;
}

// The next pointer is advanced before a command's callback runs.
struct ScriptCommandCursor
{
    const ScriptFieldCommand* begin;
    const ScriptFieldCommand* next;
    const ScriptFieldCommand* end;

    // Commands after next, and in the whole run.
    uint32_t Remaining() const { return static_cast<uint32_t>(end - next); }
    uint32_t Count() const { return static_cast<uint32_t>(end - begin); }
};

// A managed array (or list items array) and its length; {null, -1} for none.
struct ScriptArrayPair
{
    ScriptingArrayPtr array;
    int32_t length;
};

struct ScriptCommandRunState
{
    ScriptFieldTarget target;
    ScriptCommandCursor* cursor;
    void* transfer;
    // Element callbacks only.
    ScriptArrayPair* array;
};

// Runs commands [begin, begin + count) over the target.
void RunScriptFieldCommands(const ScriptFieldCommand* begin, uint32_t count, const ScriptFieldTarget& target, void* transfer);
inline void RunScriptFieldCommands(const ScriptFieldCommandList& list, const ScriptFieldTarget& target, void* transfer)
{
    RunScriptFieldCommands(list.commands.data(), static_cast<uint32_t>(list.commands.size()), target, transfer);
}
inline uint32_t TakeScriptFieldCommandRun(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.runLength <= 1)
        return 1;
    state.cursor->next = &command + command.runLength;
    return command.runLength;
}

// A callback that owns nested commands takes them: the range after the command, and the cursor moves past it.
inline const ScriptFieldCommand* TakeNestedScriptFieldCommands(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = state.cursor->next;
    state.cursor->next = nested + command.nestedCount;
    return nested;
}

// The target of a nested field: a struct in place, or the object of a class field, created with its
// parameterless constructor and stored when the field is null.
ScriptFieldTarget GetNestedScriptFieldTarget(const ScriptFieldCommand& command, const ScriptFieldTarget& current);
// The target of element `index` of an array of nested elements; a null class element is replaced by
// a new constructed object stored into the array.
ScriptFieldTarget GetNestedScriptElementTarget(const ScriptFieldCommand& command, ScriptingArrayPtr array, uintptr_t index);

// How an array or list field is reached.
struct ScriptArrayFieldAccessor
{
    // A null list field is worked on through a new list object that is not stored.
    void Init(const ScriptFieldTarget& holder, const ScriptFieldCommand& command);
    ScriptArrayPair GetArray() const;
    // Stores the array; for a list also its size and the list object into the list field.
    void SetArray(const ScriptArrayPair& pair) const;

    ScriptingFieldPtr arrayField;
    ScriptFieldTarget holderTarget;
    ScriptingClassPtr elementClass;
    bool isList;
    ScriptingFieldPtr listField;
    ScriptFieldTarget listHolderTarget;
    int32_t listSizeOffset;
};

// The run of an array command: its element callback with the field's pair, then the pair stored.
void RunScriptArrayFieldCommand(const ScriptFieldCommand& command, ScriptCommandRunState& state);
// The pair's array made to hold exactly `count` elements: reused when its length is the count,
// else a new array of the command's element class.
void ResizeScriptArrayPair(const ScriptFieldCommand& command, ScriptArrayPair& pair, int32_t count);

// Calls the receiver command's method on the target (exceptions logged, the transfer goes on).
void InvokeScriptFieldReceiver(const ScriptFieldCommand& command, const ScriptFieldTarget& target);

// The record with which a candidate field is judged and classified.
struct ScriptFieldInfo
{
    // The field's own members: handle, name, declared type class and its name, type code, offset.
    void Init(ScriptingFieldPtr handle);

    ScriptingFieldPtr field;
    const char* name;
    const char* typeClassName;
    ScriptingClassPtr fieldClass;
    ScriptingTypePtr fieldType;
    int32_t typeCode;
    int32_t offset;
    uint32_t attributeFlags;
    TransferKindKey kindKey;
    uint32_t metaFlags;
    int32_t depth;
    const CoreManagedClasses* coreClasses;
    const ScriptFieldInfo* parent;
};

struct ScriptCommandBuildContext
{
    ScriptingClassPtr klass;
    const CoreManagedClasses* coreClasses;
    int32_t depth;
    TransferKindKey kindKey;
};

// A kind's class walk: appends the commands of the class (base classes first) to the list.
typedef void (*ScriptClassCommandsBuilder)(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                           bool isBaseClass, const ScriptFieldInfo* parent);

bool PrepareScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field,
                            ScriptingClassPtr walkedClass, const ScriptCommandBuildContext& context,
                            ScriptFieldCommandList& list);
// The field rule; logs the depth-limit warning once per list.
bool IsSerializedScriptField(ScriptFieldCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                             const ScriptFieldInfo& info, const CoreManagedClasses& coreClasses);
bool IsArrayOrListClass(ScriptingClassPtr klass);
// A serializable, concrete, non-interface class of a loaded script assembly.
bool IsNestableScriptClass(ScriptingClassPtr klass);
// The receiver method of the class for OnBeforeSerialize (before = true) or OnAfterDeserialize.
ScriptingMethod ResolveScriptFieldReceiverMethod(ScriptingClassPtr klass, const CoreManagedClasses& coreClasses, bool before);

// The cache of one class: up to nine lists by key.
struct ScriptSerializationCache
{
    enum { kSlotCount = 9 };
    struct Entry
    {
        TransferKindKey key;
        ScriptFieldCommandList commands;
    };
    uint32_t count;
    Entry entries[kSlotCount];
    // The class's name, asked of the runtime once.
    const char* className;
};

// The list of the key for the entry's class, building and installing the class's cache when it has
// none; null for a null entry or a key without a list. depthReported: the caller's flag.
const ScriptFieldCommandList* GetScriptFieldCommands(MonoScriptCache* cache, TransferKindKey key, bool* depthReported);
ScriptSerializationCache* BuildScriptSerializationCache(ScriptingClassPtr klass, bool* depthReported);
// Also ends the checked reader's trust in the names of the cache's lists (the lookup generation
// advances), since another class's lists may come to hold other names at the same addresses.
void FreeScriptSerializationCache(ScriptSerializationCache* cache);

// Extensions, the class-record hooks through which a module attaches its own per-class data, append
// entries of their own keys at the end of every cache build.
typedef void (*ScriptSerializationExtension)(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported);
// The members in registration order; adding one already present or a null one does nothing; false
// when the set is full.
bool AddScriptSerializationExtension(ScriptSerializationExtension extension);
void RemoveScriptSerializationExtension(ScriptSerializationExtension extension);

// The kind's list for the cache entry, or a temporary one built into `temporary`; runs it over the
// object as the top-level target. The shared entry-point procedure of every kind.
void TransferScriptFieldsOfKind(TransferKindKey key, ScriptClassCommandsBuilder builder, void* transfer,
                                ScriptingObjectPtr object, ScriptingClassPtr klass, MonoScriptCache* cache);

// The builders of the built-in kinds (ScriptFieldWrite.cpp, ScriptFieldRead.cpp, and the kinds
// whose commands are not built yet).
void BuildClassCommandsRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                            const ScriptFieldInfo* parent);
void BuildClassCommandsReadSwapped(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                   bool isBaseClass, const ScriptFieldInfo* parent);
void BuildClassCommandsWrite(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                             const ScriptFieldInfo* parent);
void BuildClassCommandsSafeRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent);
void BuildClassCommandsTypeTree(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent);
void BuildClassCommandsRemap(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                             const ScriptFieldInfo* parent);
