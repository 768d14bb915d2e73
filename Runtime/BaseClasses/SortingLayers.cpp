#include "Runtime/BaseClasses/TagManager.h"

// The sorting-layer queries: every one is a scan of the list from the front, so duplicate ids or
// names resolve to the earliest entry.

namespace
{
constexpr const char* kDefaultSortingLayerQueryName = "Default";
constexpr const char* kUnknownSortingLayerName = "<unknown layer>";
}

uint32_t SortingLayerIDForName(const InlineString& name)
{
    const TagManager* manager = GetTagManager();
    return manager != nullptr ? manager->FindSortingLayerIDByName(name) : 0;
}

InlineString SortingLayerNameForID(uint32_t uniqueID)
{
    if (uniqueID == 0)
        return InlineString(kDefaultSortingLayerQueryName, kMemString);
    const TagManager* manager = GetTagManager();
    if (manager == nullptr)
        return InlineString(kUnknownSortingLayerName, kMemString);
    return manager->FindSortingLayerNameByID(uniqueID);
}

uint32_t TagManager::FindSortingLayerIDByName(const InlineString& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    return 0;
}

InlineString TagManager::FindSortingLayerNameByID(uint32_t uniqueID) const
{
    // Whatever the stored entry of id 0 is called, the default layer answers to its fixed name.
    if (uniqueID == 0)
        return InlineString(kDefaultSortingLayerQueryName, kMemString);
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return InlineString(entry.name, entry.name.get_memory_label());
    }
    return InlineString(kUnknownSortingLayerName, kMemString);
}

int TagManager::LayerToIndex(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t position = 0; position < m_SortingLayers.size(); ++position)
    {
        if (m_SortingLayers[position].uniqueID == uniqueID)
            return static_cast<int>(position) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

int TagManager::GetSortingLayerValueFromName(const InlineString& name) const
{
    if (name.empty())
        return 0;
    for (size_t position = 0; position < m_SortingLayers.size(); ++position)
    {
        if (m_SortingLayers[position].name == name)
            return static_cast<int>(position) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::FindLayerByID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int layerValue) const
{
    const int64_t position = int64_t(layerValue) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= GetSortingLayerCount())
        return 0;
    return m_SortingLayers[static_cast<size_t>(position)].uniqueID;
}

int TagManager::GetSortingLayerIndexFromValue(int layerValue) const
{
    // Computed wide, so that a value near the int range cannot wrap into a valid position.
    const int64_t position = int64_t(layerValue) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= GetSortingLayerCount())
        return 0;
    return static_cast<int>(position);
}

InlineString TagManager::GetSortingLayerName(int position) const
{
    if (position < 0 || position >= GetSortingLayerCount())
        return InlineString(kMemString);
    return InlineString(m_SortingLayers[position].name, m_SortingLayers[position].name.get_memory_label());
}
