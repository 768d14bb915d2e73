#pragma once
// ShaderVariantCollection (class 200): shader by shader, the variants (a pass type and the keywords
// enabled for it) a project wants prepared on the device before their first use. Warming a
// collection up applies each listed variant once (ShaderWarmup.h).
//
// Keyword indices are handed out at run time in order of first use, so a stored collection names
// its keywords; a collection read in another run therefore holds its lists in that run's index
// order. Such a list is kept as read and put in order (and freed of repeats) before its first
// lookup or change, which is what every look-up relies on.
//
// Main thread; the reading transfers may run on a loading thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

class PPtrRemapper;

// One variant: stored as its keyword names (sorted, joined by single spaces) and its pass type.
struct VariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;

    static const char* GetTypeName() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Pass type first (signed), then the masks as 256-bit unsigned numbers, word 7 the most significant.
bool VariantPrecedes(const VariantInfo& a, const VariantInfo& b);
bool operator==(const VariantInfo& a, const VariantInfo& b);

struct ShaderVariantList
{
    dynamic_array<VariantInfo> variants{kMemShader};
    // Set by a read: the list is as stored, possibly out of order or with repeats.
    bool asStored = false;

    static const char* GetTypeName() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The mask of a list of keyword names: each trimmed of spaces and tabs, empty ones skipped; order and
// repetition do not matter. A name the keyword table refuses (it is full) sets no bit.
ShaderKeywordSet KeywordMaskFromNames(const std::string_view* names, size_t count);

class ShaderVariantCollection : public NamedObject
{
public:
    static constexpr int32_t kPassTypeCount = 13;

    struct KeyLess
    {
        bool operator()(const ShaderReference& a, const ShaderReference& b) const { return a.instanceID < b.instanceID; }
    };
    typedef std::map<ShaderReference, ShaderVariantList, KeyLess,
                     StlAllocator<std::pair<const ShaderReference, ShaderVariantList>, kMemShader>>
        ShaderMap;

    // No entries, not warmed up.
    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;

    // After the object name: "m_Shaders", a "map" of "PPtr<Shader>" and "ShaderInfo" pairs, each with
    // its "variants" "set". A shader stored twice keeps its first entry; lists are kept as stored.
    DECLARE_OBJECT_SERIALIZE();
    // Offers every key in order; keys the remapper changes move the entries (a key given twice keeps
    // the first entry).
    void SerializeRemap(PPtrRemapper& transfer) override;

    // False for a null shader, a pass type outside 0..12 or a variant already present; otherwise the
    // variant joins the shader's entry (made when missing) at its place and the warmed-up flag clears.
    bool AddVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    // False for a null shader, a pass type outside 0..12, no entry or an absent variant; otherwise
    // the variant goes (its entry stays, maybe empty) and the warmed-up flag clears.
    bool RemoveVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    // Every entry goes; the warmed-up flag clears.
    void ClearVariants();

    // Entries emptied by removal count.
    int32_t GetShaderCount() const { return static_cast<int32_t>(m_Shaders.size()); }
    int32_t GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    void SetWarmedUp(bool warmedUp) { m_WarmedUp = warmedUp; }

    // Applies every listed variant once to the calling thread's device; nothing until the
    // collection changes again (ShaderWarmup.cpp).
    void WarmUp();

    // One element per entry in key order: the shader, null where it does not resolve.
    dynamic_array<Shader*> GetShaders() const;
    // The union of the masks of the shader's variants (null: key 0); empty without an entry.
    ShaderKeywordSet CollectShaderKeywords(Shader* shader) const;

    const ShaderMap& GetShaderMap() const { return m_Shaders; }

    // The factory of class 200, installed before the core classes register.
    static void InstallClassHooks();

private:
    // The entry's list, in order and free of repeats from now on; null without an entry.
    ShaderVariantList* FindOrderedList(int32_t instanceID);

    ShaderMap m_Shaders;
    bool m_WarmedUp;
};

// A collection made by code without a script object: registered, defaults set, after-load run,
// then hidden and not saved.
ShaderVariantCollection* CreateHiddenShaderVariantCollection();
