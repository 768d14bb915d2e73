#pragma once
// The one builder of field command lists, instantiated once per transfer kind over the kind's
// callback table: the class walk (receiver commands, base classes first, the field rule), the
// classification of a field into its category, arrays and lists, and nested classes and structs.
// Included only by the kinds' sources.

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

#include <vector>

namespace ScriptFieldBuilderDetail
{
// The primitive category of a type code 2-14 with its meta flag, or -1.
int PrimitiveCategory(int32_t typeCode, uint32_t& metaFlags);
// The engine math struct or value type the class is, or -1.
int EngineClassCategory(ScriptingClassPtr klass, const CoreManagedClasses& coreClasses);
// The type code of an enum's underlying type.
int32_t EnumUnderlyingTypeCode(ScriptingClassPtr enumClass);
void ReportUnsupportedEnum(ScriptingFieldPtr field);
// Words 1-9 of a field's command.
ScriptFieldCommand MakeFieldDescriptor(const ScriptFieldInfo& info);
ScriptFieldCommand MakeReceiverCommand(ScriptFieldCallback callback, ScriptingMethod method, bool before);
// Fills the list members of an array command of a list field.
void DescribeListField(ScriptFieldCommand& command);
ScriptingClassPtr ArrayElementClass(const ScriptFieldInfo& info);
} // namespace ScriptFieldBuilderDetail

template<const ScriptFieldKindCallbacks& kKind>
struct ScriptFieldBuilder
{
    static void BuildClassCommands(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                                   const ScriptFieldInfo* parent)
    {
        const CoreManagedClasses& core = *context.coreClasses;
        ScriptingClassPtr klass = context.klass;
        const bool receives = !isBaseClass && core.iSerializationCallbackReceiver != nullptr &&
                              ScriptingClassIsSubclassOf(klass, core.iSerializationCallbackReceiver);
        if (receives && kKind.receiver != nullptr)
        {
            ScriptingMethod method = ResolveScriptFieldReceiverMethod(klass, core, true);
            if (!method.IsNull())
                list.Append(ScriptFieldBuilderDetail::MakeReceiverCommand(kKind.receiver, method, true));
        }
        ScriptingClassPtr parentClass = ScriptingClassGetParent(klass);
        if (parentClass != nullptr && parentClass != core.monoBehaviour && parentClass != core.scriptableObject &&
            parentClass != core.object && !IsManagedDictionaryClass(parentClass))
        {
            ScriptCommandBuildContext baseContext = context;
            baseContext.klass = parentClass;
            BuildClassCommands(baseContext, list, true, nullptr);
        }
        std::vector<ScriptingFieldPtr> fields;
        ScriptingClassGetFields(klass, fields);
        for (ScriptingFieldPtr field : fields)
        {
            ScriptFieldInfo info;
            if (PrepareScriptFieldInfo(info, parent, field, klass, context, list))
                BuildFieldCommand(info, list);
        }
        if (receives && kKind.receiver != nullptr)
        {
            ScriptingMethod method = ResolveScriptFieldReceiverMethod(klass, core, false);
            if (!method.IsNull())
                list.Append(ScriptFieldBuilderDetail::MakeReceiverCommand(kKind.receiver, method, false));
        }
        // The outermost walk marks the runs once the whole list stands.
        if (!isBaseClass && parent == nullptr && context.depth == 0)
            MarkRuns(list.commands.data(), list.commands.data() + list.commands.size());
    }

    static bool RunsInARow(ScriptFieldCallback callback)
    {
        for (int category = 0; category < kScriptFieldCategoryCount; ++category)
        {
            if (kKind.fieldRuns[category] && kKind.field[category] == callback)
                return true;
        }
        return false;
    }

    // Runs never cross into or out of the commands of a nested class, which have another target.
    static void MarkRuns(ScriptFieldCommand* begin, ScriptFieldCommand* end)
    {
        ScriptFieldCommand* head = nullptr;
        for (ScriptFieldCommand* command = begin; command < end; ++command)
        {
            command->runLength = 0;
            if (command->nestedCount > 0)
            {
                MarkRuns(command + 1, command + 1 + command->nestedCount);
                command += command->nestedCount;
                head = nullptr;
                continue;
            }
            if (command->elementCallback == nullptr && RunsInARow(command->callback))
            {
                if (head != nullptr && head->callback == command->callback)
                {
                    ++head->runLength;
                    continue;
                }
                head = command;
                head->runLength = 1;
                continue;
            }
            head = nullptr;
        }
    }

    static ScriptFieldCallback EnumFieldCallback(int32_t underlyingTypeCode, ScriptFieldCommand& descriptor)
    {
        int category = ScriptFieldBuilderDetail::PrimitiveCategory(underlyingTypeCode, descriptor.metaFlags);
        return category >= 0 ? kKind.field[category] : nullptr;
    }

    static ScriptFieldCallback EnumArrayElementCallback(int32_t underlyingTypeCode, ScriptFieldCommand& descriptor)
    {
        int category = ScriptFieldBuilderDetail::PrimitiveCategory(underlyingTypeCode, descriptor.metaFlags);
        return category >= 0 ? kKind.element[category] : nullptr;
    }

    static void BuildFieldCommand(const ScriptFieldInfo& info, ScriptFieldCommandList& list)
    {
        using namespace ScriptFieldBuilderDetail;
        if (IsArrayOrListClass(info.fieldClass))
        {
            BuildArrayFieldCommand(info, list);
            return;
        }
        const CoreManagedClasses& core = *info.coreClasses;
        ScriptFieldCommand command = MakeFieldDescriptor(info);
        int category = PrimitiveCategory(info.typeCode, command.metaFlags);
        ScriptFieldCallback callback = category >= 0 ? kKind.field[category] : nullptr;
        if (category < 0)
        {
            category = EngineClassCategory(info.fieldClass, core);
            if (category >= 0)
                callback = kKind.field[category];
        }
        if (category < 0 && ScriptingClassIsEnum(info.fieldClass))
        {
            const int32_t underlying = EnumUnderlyingTypeCode(info.fieldClass);
            ScriptFieldCommand probe = command;
            ScriptFieldCallback enumCallback = underlying == kScriptingTypeInt64 || underlying == kScriptingTypeUInt64
                                                   ? nullptr
                                                   : EnumFieldCallback(underlying, probe);
            if (enumCallback == nullptr)
                ReportUnsupportedEnum(info.field);
            else
            {
                category = PrimitiveCategory(underlying, command.metaFlags);
                callback = enumCallback;
            }
        }
        else if (category < 0 && info.typeCode == kScriptingTypeClass && core.object != nullptr &&
                 ScriptingClassIsSubclassOf(info.fieldClass, core.object))
        {
            category = kScriptFieldObjectReference;
            callback = kKind.field[category];
        }
        if (category < 0)
        {
            if (info.typeCode == kScriptingTypeValueType || info.typeCode == kScriptingTypeClass)
                BuildNestedFieldCommands(info, list);
            return;
        }
        if (callback == nullptr)
            return;
        if (info.kindKey.referencesOnly && !ScriptFieldCategoryMayHoldReferences(static_cast<ScriptFieldCategory>(category)))
            return;
        command.callback = callback;
        command.fieldCategory = static_cast<uint8_t>(category);
        list.Append(command);
    }

    static void BuildArrayFieldCommand(const ScriptFieldInfo& info, ScriptFieldCommandList& list)
    {
        using namespace ScriptFieldBuilderDetail;
        if (kKind.array == nullptr)
            return;
        const CoreManagedClasses& core = *info.coreClasses;
        ScriptingClassPtr elementClass = ArrayElementClass(info);
        if (elementClass == nullptr)
            return;
        const int32_t elementCode = ScriptingTypeGetType(ScriptingClassGetType(elementClass));
        ScriptFieldInfo elementInfo = info;
        elementInfo.depth = info.depth + 1;
        elementInfo.fieldClass = elementClass;
        elementInfo.typeCode = elementCode;

        ScriptFieldCommand command = MakeFieldDescriptor(info);
        command.callback = kKind.array;
        command.klass = elementClass;
        command.classTypeCode = elementCode;
        if (command.typeCode != kScriptingTypeSZArray)
            DescribeListField(command);

        int category = PrimitiveCategory(elementCode, command.metaFlags);
        ScriptFieldCallback elementCallback = category >= 0 ? kKind.element[category] : nullptr;
        if (category < 0)
        {
            category = EngineClassCategory(elementClass, core);
            if (category >= 0)
                elementCallback = kKind.element[category];
        }
        if (category < 0 && ScriptingClassIsEnum(elementClass))
        {
            const int32_t underlying = EnumUnderlyingTypeCode(elementClass);
            ScriptFieldCommand probe = command;
            ScriptFieldCallback enumCallback = underlying == kScriptingTypeInt64 || underlying == kScriptingTypeUInt64
                                                   ? nullptr
                                                   : EnumArrayElementCallback(underlying, probe);
            if (enumCallback == nullptr)
                ReportUnsupportedEnum(info.field);
            else
            {
                category = PrimitiveCategory(underlying, command.metaFlags);
                elementCallback = enumCallback;
            }
        }
        else if (category < 0 && elementCode == kScriptingTypeClass && core.object != nullptr &&
                 ScriptingClassIsSubclassOf(elementClass, core.object))
        {
            category = kScriptFieldObjectReference;
            elementCallback = kKind.element[category];
        }
        if (category < 0)
        {
            if (elementCode == kScriptingTypeValueType || elementCode == kScriptingTypeClass)
                BuildNestedElementCommands(elementInfo, command, list);
            return;
        }
        if (elementCallback == nullptr)
            return;
        if (info.kindKey.referencesOnly && !ScriptFieldCategoryMayHoldReferences(static_cast<ScriptFieldCategory>(category)))
            return;
        command.elementCallback = elementCallback;
        list.Append(command);
    }

    static void BuildNestedFieldCommands(const ScriptFieldInfo& info, ScriptFieldCommandList& list)
    {
        if (kKind.nestedField == nullptr || !IsNestableScriptClass(info.fieldClass))
            return;
        ScriptFieldCommandList nested;
        nested.depthLimitReported = list.depthLimitReported;
        ScriptCommandBuildContext context{info.fieldClass, info.coreClasses, info.depth + 1, info.kindKey};
        BuildClassCommands(context, nested, false, &info);
        list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
        if (info.kindKey.referencesOnly && nested.size() == 0)
            return;
        ScriptFieldCommand command = ScriptFieldBuilderDetail::MakeFieldDescriptor(info);
        command.callback = kKind.nestedField;
        command.nestedCount = static_cast<uint32_t>(nested.size());
        list.Append(command);
        for (const ScriptFieldCommand& inner : nested.commands)
            list.Append(inner);
    }

    static void BuildNestedElementCommands(const ScriptFieldInfo& elementInfo, ScriptFieldCommand& arrayCommand,
                                           ScriptFieldCommandList& list)
    {
        if (kKind.nestedElements == nullptr || !IsNestableScriptClass(elementInfo.fieldClass))
            return;
        ScriptFieldCommandList nested;
        nested.depthLimitReported = list.depthLimitReported;
        ScriptCommandBuildContext context{elementInfo.fieldClass, elementInfo.coreClasses, elementInfo.depth,
                                          elementInfo.kindKey};
        BuildClassCommands(context, nested, false, &elementInfo);
        list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
        if (elementInfo.kindKey.referencesOnly && nested.size() == 0)
            return;
        arrayCommand.elementClassName = ScriptingClassGetName(elementInfo.fieldClass);
        arrayCommand.elementCallback = kKind.nestedElements;
        arrayCommand.nestedCount = static_cast<uint32_t>(nested.size());
        list.Append(arrayCommand);
        for (const ScriptFieldCommand& inner : nested.commands)
            list.Append(inner);
    }
};
