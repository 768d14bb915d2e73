#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/StringSplitting.h"

#include <algorithm>
#include <string>

namespace
{
constexpr uint32_t kHiddenAndNotSaved = 61;

// False only for a checked read of a field that was not stored.
template<class TransferFunction>
bool LastFieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

// "variants": a "set" of VariantInfo, held as a plain array.
struct VariantSetField
{
    dynamic_array<VariantInfo>& variants;

    static const char* GetTypeName() { return "set"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(variants);
    }
};

// "m_Shaders" with the map's own element transfer.
struct ShaderMapField
{
    ShaderVariantCollection::ShaderMap& map;
};

Shader* ResolveCollectionShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

bool IsValidPassType(int32_t passType)
{
    return static_cast<uint32_t>(passType) < static_cast<uint32_t>(ShaderVariantCollection::kPassTypeCount);
}

VariantInfo MakeVariant(int32_t passType, const ShaderKeywordSet& keywords)
{
    VariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    return variant;
}
} // namespace

template<>
struct SerializeTraits<VariantSetField>
{
    static const char* GetTypeName() { return "set"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(VariantSetField& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template<>
struct SerializeTraits<ShaderMapField>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(ShaderMapField& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data.map);
    }
};

// ---- Variants ----

bool VariantPrecedes(const VariantInfo& a, const VariantInfo& b)
{
    if (a.passType != b.passType)
        return a.passType < b.passType;
    for (int word = kMaxShaderKeywords / 32 - 1; word >= 0; --word)
    {
        if (a.keywords.words[word] != b.keywords.words[word])
            return a.keywords.words[word] < b.keywords.words[word];
    }
    return false;
}

bool operator==(const VariantInfo& a, const VariantInfo& b)
{
    return a.passType == b.passType && a.keywords == b.keywords;
}

template<class TransferFunction>
void VariantInfo::Transfer(TransferFunction& transfer)
{
    InlineString text(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        KeywordSetToString(keywords, text);
    transfer.Transfer(text, "keywords");
    if constexpr (TransferFunction::kIsReading)
    {
        if (LastFieldWasRead(transfer))
            ParseKeywordString(text.c_str(), keywords);
    }
    transfer.Transfer(passType, "passType");
}

template<class TransferFunction>
void ShaderVariantList::Transfer(TransferFunction& transfer)
{
    VariantSetField field{variants};
    transfer.Transfer(field, "variants");
    if constexpr (TransferFunction::kIsReading)
        asStored = true;
}

ShaderKeywordSet KeywordMaskFromNames(const std::string_view* names, size_t count)
{
    ShaderKeywordSet mask;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string trimmed = TrimString(names[i], " \t");
        if (trimmed.empty())
            continue;
        int index = 0;
        if (ShaderKeyword::TryCreate(trimmed.c_str(), &index))
            mask.Enable(index);
    }
    return mask;
}

// ---- ShaderVariantCollection ----

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_WarmedUp(false)
{
}

ShaderVariantCollection::~ShaderVariantCollection()
{
}

const ClassRecord* ShaderVariantCollection::GetClassRecord() const
{
    return &g_ShaderVariantCollectionClassRecord;
}

void ShaderVariantCollection::InstallClassHooks()
{
    InstallCoreClassHooks(g_ShaderVariantCollectionClassRecord,
                          CoreClassHooks{&ObjectFactory<ShaderVariantCollection>, nullptr, nullptr, nullptr});
}

void ShaderVariantCollection::AfterLoad(int32_t mode)
{
    (void)mode;
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    ShaderMapField field{m_Shaders};
    transfer.Transfer(field, "m_Shaders");
}

IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection);

void ShaderVariantCollection::SerializeRemap(PPtrRemapper& transfer)
{
    ShaderMap remapped;
    bool changed = false;
    for (ShaderMap::value_type& entry : m_Shaders)
    {
        ShaderReference reference = entry.first;
        transfer.Transfer(reference, "first");
        if (!transfer.IsWritingBack())
            continue;
        changed = changed || reference.instanceID != entry.first.instanceID;
        remapped.emplace(reference, entry.second);
    }
    if (changed)
        m_Shaders.swap(remapped);
}

ShaderVariantList* ShaderVariantCollection::FindOrderedList(int32_t instanceID)
{
    ShaderMap::iterator found = m_Shaders.find(ShaderReference{instanceID});
    if (found == m_Shaders.end())
        return nullptr;
    ShaderVariantList& list = found->second;
    if (list.asStored)
    {
        dynamic_array<VariantInfo>& variants = list.variants;
        std::stable_sort(variants.begin(), variants.end(), VariantPrecedes);
        variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
        list.asStored = false;
    }
    return &list;
}

bool ShaderVariantCollection::AddVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    const int32_t instanceID = shader->GetInstanceID();
    ShaderVariantList* list = FindOrderedList(instanceID);
    if (list == nullptr)
        list = &m_Shaders[ShaderReference{instanceID}];
    const VariantInfo variant = MakeVariant(passType, keywords);
    dynamic_array<VariantInfo>& variants = list->variants;
    VariantInfo* at = std::lower_bound(variants.begin(), variants.end(), variant, VariantPrecedes);
    if (at != variants.end() && *at == variant)
        return false;
    variants.insert(at, variant);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    ShaderVariantList* list = FindOrderedList(shader->GetInstanceID());
    if (list == nullptr)
        return false;
    const VariantInfo variant = MakeVariant(passType, keywords);
    dynamic_array<VariantInfo>& variants = list->variants;
    VariantInfo* at = std::lower_bound(variants.begin(), variants.end(), variant, VariantPrecedes);
    if (at == variants.end() || !(*at == variant))
        return false;
    variants.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int32_t passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidPassType(passType))
        return false;
    ShaderVariantList* list = FindOrderedList(shader->GetInstanceID());
    if (list == nullptr)
        return false;
    const VariantInfo variant = MakeVariant(passType, keywords);
    const dynamic_array<VariantInfo>& variants = list->variants;
    const VariantInfo* at = std::lower_bound(variants.begin(), variants.end(), variant, VariantPrecedes);
    return at != variants.end() && *at == variant;
}

void ShaderVariantCollection::ClearVariants()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int32_t ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    for (const ShaderMap::value_type& entry : m_Shaders)
        count += entry.second.variants.size();
    return static_cast<int32_t>(count);
}

dynamic_array<Shader*> ShaderVariantCollection::GetShaders() const
{
    dynamic_array<Shader*> shaders(kMemTempAlloc);
    shaders.reserve(m_Shaders.size());
    for (const ShaderMap::value_type& entry : m_Shaders)
        shaders.push_back(ResolveCollectionShader(entry.first.instanceID));
    return shaders;
}

ShaderKeywordSet ShaderVariantCollection::CollectShaderKeywords(Shader* shader) const
{
    ShaderKeywordSet mask;
    const ShaderMap::const_iterator found =
        m_Shaders.find(ShaderReference{shader != nullptr ? shader->GetInstanceID() : 0});
    if (found == m_Shaders.end())
        return mask;
    for (const VariantInfo& variant : found->second.variants)
    {
        for (int word = 0; word < kMaxShaderKeywords / 32; ++word)
            mask.words[word] |= variant.keywords.words[word];
    }
    return mask;
}

ShaderVariantCollection* CreateHiddenShaderVariantCollection()
{
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::CreateByFactory(&g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (collection == nullptr)
        return nullptr;
    collection->ResetToDefaults();
    collection->AfterLoad(kAfterLoadCreatedByCode);
    collection->SetHideFlags(kHiddenAndNotSaved);
    return collection;
}
