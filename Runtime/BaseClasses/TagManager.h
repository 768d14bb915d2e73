#pragma once
// TagManager: the project's naming tables, the global manager of slot 2. Game objects store only a
// 16-bit tag id and a layer index 0..31; this manager turns those numbers into names and back, and
// keeps the ordered list of sorting layers that renderers and canvases name by unique id. It starts
// with the built-in tags and layers and the default sorting layer; loading replaces the user part
// with the stored one.
//
// Main thread only; the tables change only during reset and loading.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <map>

// One sorting layer. A fresh entry (one added by growing the list) is {"", 1}; the default layer is
// {"Default", 0}.
struct SortingLayerEntry
{
    SortingLayerEntry() : name(kMemString), uniqueID(1) {}

    static const char* GetTypeName() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }

    InlineString name;
    uint32_t uniqueID;
};

class TagManager : public GlobalGameManager
{
public:
    enum
    {
        kLayerCount = 32,
        // The first layer that only stored data names.
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
        // Tags above this id are not written.
        kLastWrittenUserTag = 30000,
        // A game object keeps its tag in 16 bits.
        kLargestTagID = 0xFFFF,
    };

    typedef std::map<InlineString, int, std::less<InlineString>, StlAllocator<std::pair<const InlineString, int>, kMemResource>>
        NameToNumberMap;
    typedef std::map<unsigned int, InlineString, std::less<unsigned int>,
                     StlAllocator<std::pair<const unsigned int, InlineString>, kMemResource>>
        NumberToNameMap;

    // Ends with ResetDefaults, so a manager that is never loaded has the built-in state.
    TagManager(MemoryLabel label, ObjectCreationMode mode);
    ~TagManager() override;
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;

    // "tags", "layers" and "m_SortingLayers" under a "Base" of version 2. Every read starts with
    // ResetDefaults and ends by making sure the default sorting layer exists.
    DECLARE_OBJECT_SERIALIZE();

    // The built-in tags, layer names and the default sorting layer, nothing else.
    void ResetDefaults();
    // Duplicates of a name or an id are logged and the first registration stays. An id outside the
    // 16 bits of a game object's tag is refused with an error.
    void RegisterDefaultTag(int tagID, const InlineString& name);
    // The index must lie in 0..31 (callers guarantee it). A name already taken, or a layer already
    // named, is logged and the first registration stays.
    void RegisterDefaultLayer(int layerIndex, const InlineString& name);

    // -1 when no tag has the name; case-sensitive.
    int StringToTag(const InlineString& name) const;
    // The empty string when no tag has the id.
    const InlineString& TagToString(unsigned int tagID) const;
    // -1 when no layer has the name.
    int StringToLayer(const InlineString& name) const;
    // An index outside 0..31 logs "Layer index out of bounds" and gives the empty string.
    const InlineString& LayerToString(int layerIndex) const;
    // Every registered tag whose name is not empty.
    NumberToNameMap GetNamedTags() const;

    // Sorting layers. Positions are indices into the list; a layer value is the position minus the
    // default layer's position; unique id 0 always means the default layer.
    void AddDefaultSortingLayer();
    void EnsureDefaultSortingLayer();
    // Id 0 gives 0; an unknown id gives 0 too.
    int LayerToIndex(uint32_t uniqueID) const;
    // The empty name gives 0; an unknown name gives 0 too.
    int GetSortingLayerValueFromName(const InlineString& name) const;
    bool FindLayerByID(uint32_t uniqueID) const;
    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    // The position must lie in 0..count-1.
    uint32_t GetSortingLayerUniqueID(int position) const { return m_SortingLayers[position].uniqueID; }
    // 0 when the value names no position.
    uint32_t GetSortingLayerUniqueIDFromValue(int layerValue) const;
    int GetSortingLayerIndexFromValue(int layerValue) const;
    // A copy of the entry's name; the empty string for a position outside the list.
    InlineString GetSortingLayerName(int position) const;
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    // The unique id of the first layer of that name (0 for none); the name query for id 0 always
    // answers "Default". Used by SortingLayerIDForName and SortingLayerNameForID.
    uint32_t FindSortingLayerIDByName(const InlineString& name) const;
    InlineString FindSortingLayerNameByID(uint32_t uniqueID) const;

private:
    // Registers the stored user tags and user layers, as every read does.
    void RegisterStoredTags(const dynamic_array<InlineString>& tags);
    void RegisterStoredLayers(const dynamic_array<InlineString>& layers);
    // Inserts the default sorting layer when missing and finds its position.
    void RepairSortingLayersAfterLoad();
    void ClearTables();

    NameToNumberMap* m_TagIDsByName;
    NumberToNameMap* m_TagNamesByID;
    NameToNumberMap* m_LayerIndicesByName;
    InlineString m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

TagManager* GetTagManager();

// Through the TagManager of slot 2: the unique id of the first sorting layer with the name; 0 for
// the empty name, an unknown name or no manager.
uint32_t SortingLayerIDForName(const InlineString& name);
// "Default" for id 0, the first layer's name for another id, "<unknown layer>" when none has it.
InlineString SortingLayerNameForID(uint32_t uniqueID);

extern ClassRecord g_TagManagerClassRecord;
