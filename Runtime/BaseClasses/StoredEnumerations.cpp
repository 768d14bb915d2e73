#include "Runtime/BaseClasses/StoredEnumerations.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

namespace
{
const char kValueOutsideEnumerationFormat[] = "%s '%s': the stored %s %d is none of its values; it reads as %d.";
} // namespace

bool KeepStoredValueInEnumeration(const Object& owner, const char* field, int32_t& value, const int32_t* values,
                                  int count, int32_t resetValue)
{
    for (int i = 0; i < count; ++i)
    {
        if (values[i] == value)
            return true;
    }
    const std::string warning =
        FormatString(kValueOutsideEnumerationFormat, owner.GetClassName(), owner.GetName(), field, value, resetValue);
    EmitLogMessage(warning.c_str(), 0, "", 0, kLogModeWarning, owner.GetInstanceID(), 0, 0);
    value = resetValue;
    return false;
}
