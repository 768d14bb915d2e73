#pragma once
// Stored fields whose values form an enumeration, for the classes that check them when an object
// has been read (a light's render mode and shadows, a camera's target eye): a value outside the
// enumeration, where the class gives no rule of its own for it, is reported once, naming the object,
// and the field takes its reset value, so that nothing downstream acts on a value it has no meaning
// for. Main thread (the report goes through the log with the object as its context).

#include <cstdint>

class Object;

// True when `value` is one of the `count` values; otherwise logs a warning with the object's class,
// its name, the field and the stored value, sets `value` to `resetValue` and answers false.
bool KeepStoredValueInEnumeration(const Object& owner, const char* field, int32_t& value, const int32_t* values,
                                  int count, int32_t resetValue);

template<int Count>
bool KeepStoredValueInEnumeration(const Object& owner, const char* field, int32_t& value, const int32_t (&values)[Count],
                                  int32_t resetValue)
{
    return KeepStoredValueInEnumeration(owner, field, value, values, Count, resetValue);
}
