#pragma once
// Stores that leave a slot alone when it already holds the value.

#include <cstring>

// Stores the value unless the slot holds it already, bit for bit. A record that one thread
// prepares every frame and others read stays in their caches while its values stay the same: a
// slot stored again with the value it had takes the record's cache line from every reader for
// nothing.
template<class T>
inline void StoreIfChanged(T& slot, const T& value)
{
    if (std::memcmp(&slot, &value, sizeof(T)) != 0)
        slot = value;
}
