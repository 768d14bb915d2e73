#include "Runtime/Shaders/ShaderPropertyNameSet.h"

#include <algorithm>

void ShaderPropertyNameSet::Insert(int32_t nameIndex)
{
    ReadWriteSpinLock::AutoWriteLock guard(lock);
    int32_t* position = std::lower_bound(names.begin(), names.end(), nameIndex);
    if (position != names.end() && *position == nameIndex)
        return;
    names.insert(position, nameIndex);
}

bool ShaderPropertyNameSet::Contains(int32_t nameIndex) const
{
    ReadWriteSpinLock::AutoReadLock guard(lock);
    return std::binary_search(names.begin(), names.end(), nameIndex);
}

size_t ShaderPropertyNameSet::Count() const
{
    ReadWriteSpinLock::AutoReadLock guard(lock);
    return names.size();
}
