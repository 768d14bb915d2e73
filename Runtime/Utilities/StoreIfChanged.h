#pragma once
// Stores that leave a slot alone when it already holds the value.

#include <cstring>
#include <type_traits>

// Stores the value unless the slot holds it already, bit for bit. A record that one thread
// prepares every frame and others read stays in their caches while its values stay the same: a
// slot stored again with the value it had takes the record's cache line from every reader for
// nothing. A plain array is stored whole.
template<class T>
inline void StoreIfChanged(T& slot, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "a slot compared bit for bit is copied bit for bit");
    if (std::memcmp(&slot, &value, sizeof(T)) != 0)
        std::memcpy(&slot, &value, sizeof(T));
}
