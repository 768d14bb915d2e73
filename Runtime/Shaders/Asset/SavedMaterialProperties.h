#pragma once
// A material's saved properties: what it stores and what survives a change of shader, including
// values for properties the current shader does not declare. Three maps ordered by property name
// index (floats, colours and vectors, texture environments), the operations that move values
// between them and a built ShaderPropertySheet, and the sorted sequences the writer stores (by the
// names' text, since name indices differ from run to run).
//
// Plain values, owned by their material; main thread.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

class ShaderPropertySheet;

// A stored reference to a texture ("PPtr<Texture>"): an instance id in memory, 0 for none.
struct MaterialTextureReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<MaterialTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(MaterialTextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// One saved texture: scale (1, 1), offset (0, 0) and no texture unless set.
struct ZanthTexEnv
{
    MaterialTextureReference m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};

    static const char* GetTypeName() { return "ZanthTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// A map from property name to value ordered by name index, kept as one sorted array. It has the
// shape the map transfers expect (key_type, mapped_type, insert, clear); an insert of a name that
// is present keeps the value there, so a name stored twice keeps its first value.
template<class T>
class SavedPropertyMap
{
public:
    typedef FastPropertyName key_type;
    typedef T mapped_type;
    typedef std::pair<FastPropertyName, T> value_type;

    SavedPropertyMap() : m_Entries(kMemMaterial) {}

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    value_type* begin() { return m_Entries.begin(); }
    value_type* end() { return m_Entries.end(); }
    const value_type* begin() const { return m_Entries.begin(); }
    const value_type* end() const { return m_Entries.end(); }

    // Null when the name has no entry.
    T* Find(int32_t name)
    {
        value_type* at = LowerBound(name);
        return at != m_Entries.end() && at->first.index == name ? &at->second : nullptr;
    }
    const T* Find(int32_t name) const { return const_cast<SavedPropertyMap*>(this)->Find(name); }
    bool Contains(int32_t name) const { return Find(name) != nullptr; }
    // True when the entry was added; a present name keeps its value.
    bool Insert(int32_t name, const T& value)
    {
        value_type* at = LowerBound(name);
        if (at != m_Entries.end() && at->first.index == name)
            return false;
        const size_t position = static_cast<size_t>(at - m_Entries.begin());
        FastPropertyName key;
        key.index = name;
        m_Entries.insert(m_Entries.begin() + position, value_type(key, value));
        return true;
    }
    void insert(const value_type& element) { Insert(element.first.index, element.second); }

private:
    value_type* LowerBound(int32_t name)
    {
        value_type* first = m_Entries.begin();
        size_t count = m_Entries.size();
        while (count > 0)
        {
            const size_t half = count / 2;
            if (first[half].first.index < name)
            {
                first += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
        return first;
    }

    dynamic_array<value_type> m_Entries;
};

// The entries of one saved map in the order the writer stores them: by name text, byte-wise. The
// same shape as the map for the map transfers.
template<class T>
struct SortedSavedEntries
{
    typedef FastPropertyName key_type;
    typedef T mapped_type;
    typedef std::pair<FastPropertyName, T> value_type;

    dynamic_array<value_type> entries{kMemTempAlloc};

    size_t size() const { return entries.size(); }
    value_type* begin() { return entries.begin(); }
    value_type* end() { return entries.end(); }
};

// Map-shaped containers (the saved maps, their sorted copies, the material's tags) are stored as
// "map" of "pair" elements.
template<class Map>
struct SavedMapSerializeTraits
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template<class T>
struct SerializeTraits<SavedPropertyMap<T>> : SavedMapSerializeTraits<SavedPropertyMap<T>>
{
};
template<class T>
struct SerializeTraits<SortedSavedEntries<T>> : SavedMapSerializeTraits<SortedSavedEntries<T>>
{
};

struct SavedMaterialProperties
{
    SavedPropertyMap<ZanthTexEnv> m_TexEnvs;
    SavedPropertyMap<float> m_Floats;
    SavedPropertyMap<ColorRGBA> m_Colors;

    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    // The stored type name, which type trees compare, is the format's.
    static const char* GetTypeName() { return "ZanthPropertySheet"; }
    // Version 2. Writers store each map sorted by name text.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

SortedSavedEntries<ZanthTexEnv> SortSavedTexEnvs(const SavedMaterialProperties& saved);
SortedSavedEntries<float> SortSavedFloats(const SavedMaterialProperties& saved);
SortedSavedEntries<ColorRGBA> SortSavedColors(const SavedMaterialProperties& saved);

// Every saved value whose name the sheet holds with the same kind, set into the sheet: floats and
// vectors without the colour request, textures resolved (loaded when needed) with their scale and
// offset. Other entries are left alone.
void ApplySavedPropertiesToSheet(const SavedMaterialProperties& saved, ShaderPropertySheet& sheet);
// Every float, vector (not a texture's companion) and texture of the sheet that the saved
// properties lack, added with the sheet's value (a texture: no texture, scale and offset from its
// "_ST" companion, else (1, 1) and (0, 0)). Saved values are never overwritten; true when anything
// was added.
bool AddMissingSavedPropertiesFromSheet(SavedMaterialProperties& saved, const ShaderPropertySheet& sheet);
// Every entry of the source that the destination lacks, added with the source's value.
void MergeMissingSavedProperties(SavedMaterialProperties& destination, const SavedMaterialProperties& source);

template<class TransferFunction>
void SavedMaterialProperties::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsWriting)
    {
        SortedSavedEntries<ZanthTexEnv> texEnvs = SortSavedTexEnvs(*this);
        SortedSavedEntries<float> floats = SortSavedFloats(*this);
        SortedSavedEntries<ColorRGBA> colors = SortSavedColors(*this);
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
    else
    {
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }
}
