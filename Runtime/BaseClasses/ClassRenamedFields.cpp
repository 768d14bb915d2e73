#include "Runtime/BaseClasses/ClassRenamedFields.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>

namespace
{
const char kRenamedFieldUnknownClassFormat[] = "Can't register renamed field '%s' for derived classes: no class named '%s'";
}

void RegisterRenamedFieldForDerivedClasses(const char* className, const char* oldName, const char* currentName)
{
    const ClassRecord* record = FindClassByName(className, false);
    if (record == nullptr)
    {
        std::string message = FormatString(kRenamedFieldUnknownClassFormat, oldName, className);
        EmitLogMessage(message.c_str(), 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return;
    }
    dynamic_array<const ClassRecord*> classes(kMemTempAlloc);
    CollectDerivedClasses(record, classes, false);
    RenamedFieldRegistry& registry = GetRenamedFieldRegistry();
    // The class itself is in its own range once numbered; before that only it is known.
    registry.Register(record->className, oldName, currentName);
    for (const ClassRecord* derived : classes)
        registry.Register(derived->className, oldName, currentName);
}
