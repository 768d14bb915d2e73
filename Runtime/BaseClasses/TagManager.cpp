#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace
{
// Every text the tag manager logs.
constexpr const char* kTagNameAlreadyRegisteredPrefix = "Default GameObject Tag: ";
constexpr const char* kTagIDAlreadyRegisteredPrefix = "Default GameObject Tag for name: ";
constexpr const char* kLayerNameAlreadyRegisteredPrefix = "Default GameObject BitMask: ";
constexpr const char* kLayerAlreadyNamedPrefix = "Default GameObject BitMask for name: ";
constexpr const char* kAlreadyRegisteredSuffix = " already registered";
constexpr const char* kLayerIndexOutOfBoundsMessage = "Layer index out of bounds";
constexpr const char* kTagIDOutOfRangeFormat = "Tag '%s' was not registered: its id %d does not fit a game object's tag (0 to 65535).";
constexpr const char* kStoredTagsBeyondRangeFormat =
    "%u stored tags were not registered: their ids would lie beyond 65535, the largest tag a game object can hold.";
// Fields of the layers in data of class version 1.
constexpr const char* kBuiltinLayerFieldFormat = "Builtin Layer %d";
constexpr const char* kUserLayerFieldFormat = "User Layer %d";

struct BuiltinTag
{
    int tagID;
    const char* name;
};
// In registration order; tag id 4 is not used.
constexpr BuiltinTag kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};

struct BuiltinLayer
{
    int layerIndex;
    const char* name;
};
constexpr BuiltinLayer kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};

constexpr const char* kDefaultSortingLayerName = "Default";

// The empty string that lookups return by reference when nothing matches.
const InlineString& EmptyTagManagerName()
{
    static constinit const InlineString* empty = nullptr;
    // An InlineString made empty is constant data once built; built on first use, never destroyed.
    alignas(InlineString) static unsigned char storage[sizeof(InlineString)];
    if (empty == nullptr)
        empty = new (storage) InlineString(kMemString);
    return *empty;
}

void LogAlreadyRegistered(const char* prefix, const InlineString& name, int instanceID)
{
    InlineString message(prefix, kMemTempAlloc);
    message += name;
    message += kAlreadyRegisteredSuffix;
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeLog, instanceID, 0, 0);
}

template<class TransferFunction>
bool StoredFieldWasRead(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

template<class Map>
Map* NewTagManagerMap()
{
    void* storage = NewWithLabel(sizeof(Map), kMemResource, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) Map() : nullptr;
}
}

TagManager* GetTagManager()
{
    return static_cast<TagManager*>(GetGlobalManager(kTagManagerSlot));
}

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_TagIDsByName(NewTagManagerMap<NameToNumberMap>()),
      m_TagNamesByID(NewTagManagerMap<NumberToNameMap>()), m_LayerIndicesByName(NewTagManagerMap<NameToNumberMap>()),
      m_SortingLayers(kMemResource), m_DefaultSortingLayerIndex(0)
{
    ResetDefaults();
}

TagManager::~TagManager()
{
    DeleteWithLabel(m_TagIDsByName, kMemResource);
    DeleteWithLabel(m_TagNamesByID, kMemResource);
    DeleteWithLabel(m_LayerIndicesByName, kMemResource);
}

const ClassRecord* TagManager::GetClassRecord() const
{
    return &g_TagManagerClassRecord;
}

void TagManager::ResetToDefaults()
{
    ResetDefaults();
}

void TagManager::ClearTables()
{
    if (m_TagIDsByName != nullptr)
        m_TagIDsByName->clear();
    if (m_TagNamesByID != nullptr)
        m_TagNamesByID->clear();
    if (m_LayerIndicesByName != nullptr)
        m_LayerIndicesByName->clear();
    for (InlineString& name : m_LayerNames)
        name = InlineString(kMemString);
}

void TagManager::ResetDefaults()
{
    ClearTables();
    m_SortingLayers.clear();
    SortingLayerEntry& defaultLayer = m_SortingLayers.emplace_back();
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinTag& tag : kBuiltinTags)
        RegisterDefaultTag(tag.tagID, InlineString(tag.name, kMemString));
    for (const BuiltinLayer& layer : kBuiltinLayers)
        RegisterDefaultLayer(layer.layerIndex, InlineString(layer.name, kMemString));
}

void TagManager::RegisterDefaultTag(int tagID, const InlineString& name)
{
    if (tagID < 0 || tagID > kLargestTagID)
    {
        const std::string message = FormatString(kTagIDOutOfRangeFormat, name.c_str(), tagID);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    if (m_TagIDsByName == nullptr || m_TagNamesByID == nullptr)
        return;
    const InlineString key(name, kMemString);
    if (!m_TagIDsByName->emplace(key, tagID).second && !name.empty())
        LogAlreadyRegistered(kTagNameAlreadyRegisteredPrefix, name, GetInstanceID());
    if (!m_TagNamesByID->emplace(static_cast<unsigned int>(tagID), key).second)
        LogAlreadyRegistered(kTagIDAlreadyRegisteredPrefix, name, GetInstanceID());
}

void TagManager::RegisterDefaultLayer(int layerIndex, const InlineString& name)
{
    if (m_LayerIndicesByName == nullptr)
        return;
    if (!m_LayerIndicesByName->emplace(InlineString(name, kMemString), layerIndex).second && !name.empty())
        LogAlreadyRegistered(kLayerNameAlreadyRegisteredPrefix, name, GetInstanceID());
    InlineString& layerName = m_LayerNames[layerIndex];
    if (layerName.empty())
        layerName = name;
    else
        LogAlreadyRegistered(kLayerAlreadyNamedPrefix, name, GetInstanceID());
}

int TagManager::StringToTag(const InlineString& name) const
{
    if (m_TagIDsByName == nullptr)
        return -1;
    NameToNumberMap::const_iterator found = m_TagIDsByName->find(name);
    return found != m_TagIDsByName->end() ? found->second : -1;
}

const InlineString& TagManager::TagToString(unsigned int tagID) const
{
    if (m_TagNamesByID == nullptr)
        return EmptyTagManagerName();
    NumberToNameMap::const_iterator found = m_TagNamesByID->find(tagID);
    return found != m_TagNamesByID->end() ? found->second : EmptyTagManagerName();
}

int TagManager::StringToLayer(const InlineString& name) const
{
    if (m_LayerIndicesByName == nullptr)
        return -1;
    NameToNumberMap::const_iterator found = m_LayerIndicesByName->find(name);
    return found != m_LayerIndicesByName->end() ? found->second : -1;
}

const InlineString& TagManager::LayerToString(int layerIndex) const
{
    if (static_cast<unsigned int>(layerIndex) < kLayerCount)
        return m_LayerNames[layerIndex];
    EmitLogMessage(kLayerIndexOutOfBoundsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    return EmptyTagManagerName();
}

TagManager::NumberToNameMap TagManager::GetNamedTags() const
{
    NumberToNameMap named;
    if (m_TagNamesByID == nullptr)
        return named;
    for (const NumberToNameMap::value_type& tag : *m_TagNamesByID)
    {
        if (!tag.second.empty())
            named.emplace(tag.first, tag.second);
    }
    return named;
}

void TagManager::AddDefaultSortingLayer()
{
    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    AddDefaultSortingLayer();
}

void TagManager::RepairSortingLayersAfterLoad()
{
    EnsureDefaultSortingLayer();
    m_DefaultSortingLayerIndex = 0;
    for (size_t position = 0; position < m_SortingLayers.size(); ++position)
    {
        if (m_SortingLayers[position].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int>(position);
            break;
        }
    }
}

void TagManager::RegisterStoredTags(const dynamic_array<InlineString>& tags)
{
    for (size_t position = 0; position < tags.size(); ++position)
    {
        const size_t tagID = kFirstUserTag + position;
        if (tagID > kLargestTagID)
        {
            const std::string message =
                FormatString(kStoredTagsBeyondRangeFormat, static_cast<unsigned int>(tags.size() - position));
            EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
            return;
        }
        RegisterDefaultTag(static_cast<int>(tagID), tags[position]);
    }
}

void TagManager::RegisterStoredLayers(const dynamic_array<InlineString>& layers)
{
    // Stored names of the built-in layers 0..7 never replace the built-in ones; names beyond 31 have
    // no layer.
    const size_t count = layers.size() < kLayerCount ? layers.size() : size_t(kLayerCount);
    for (size_t index = kFirstUserLayer; index < count; ++index)
        RegisterDefaultLayer(static_cast<int>(index), layers[index]);
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading)
    {
        ResetDefaults();

        dynamic_array<InlineString> tags(kMemString);
        transfer.Transfer(tags, "tags");
        RegisterStoredTags(tags);

        if (transfer.IsStoredVersion(1))
        {
            // Data of class version 1 keeps every layer in a field of its own.
            for (int index = 0; index < kLayerCount; ++index)
            {
                char fieldName[64];
                snprintf(fieldName, sizeof(fieldName), index < kFirstUserLayer ? kBuiltinLayerFieldFormat : kUserLayerFieldFormat,
                         index);
                InlineString layerName(m_LayerNames[index], kMemString);
                transfer.Transfer(layerName, fieldName);
                if (index >= kFirstUserLayer && StoredFieldWasRead(transfer))
                    RegisterDefaultLayer(index, layerName);
            }
        }
        else
        {
            dynamic_array<InlineString> layers(kMemString);
            for (const InlineString& name : m_LayerNames)
                layers.push_back(name);
            transfer.Transfer(layers, "layers");
            if (StoredFieldWasRead(transfer))
                RegisterStoredLayers(layers);
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        RepairSortingLayersAfterLoad();
    }
    else
    {
        dynamic_array<InlineString> tags(kMemTempAlloc);
        if constexpr (!TransferFunction::kGeneratesTypeTree)
        {
            if (m_TagNamesByID != nullptr)
            {
                NumberToNameMap::const_iterator tag = m_TagNamesByID->lower_bound(kFirstUserTag);
                for (; tag != m_TagNamesByID->end() && tag->first <= kLastWrittenUserTag; ++tag)
                {
                    // A file drops empty user tags, so the next load numbers the tags after them anew.
                    if (tag->second.empty() && transfer.UsesFileReferences())
                        continue;
                    tags.push_back(tag->second);
                }
            }
        }
        transfer.Transfer(tags, "tags");

        dynamic_array<InlineString> layers(kMemTempAlloc);
        for (const InlineString& name : m_LayerNames)
            layers.push_back(name);
        transfer.Transfer(layers, "layers");

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager);
