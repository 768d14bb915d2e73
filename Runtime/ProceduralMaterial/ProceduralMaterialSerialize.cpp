// The stored form of ProceduralMaterial and of its input records: one transfer body per record for
// every kind, with the side effects each kind has on the live object (the legacy flag folded into
// the loading behaviour, CacheOutdated cleared, an empty prototype name filled from the object's
// name, and version 2's single "m_MaximumSize" taken by the checked read).
#include "Runtime/ProceduralMaterial/ProceduralMaterialSerialize.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

namespace ProceduralStringsDetail
{
template<class TransferFunction>
constexpr bool kStreamedRead = TransferFunction::kIsReading && !std::is_same_v<TransferFunction, SafeBinaryReader>;

// A stored string as the streamed readers take it: its length, checked against the bytes left
// (a length that cannot fit is reported and reads as empty), the characters taken straight from
// the cache's block where they lie in it, then the padding to 4. The same bytes every other kind
// reads through the string's own traits.
template<class TransferFunction>
void ReadStreamedString(TransferFunction& transfer, InlineString& text)
{
    int32_t length = 0;
    transfer.TransferBasicData(length);
    CachedReader& cache = transfer.GetCachedReader();
    if (text.get_memory_label() != transfer.GetMemoryLabel())
        AdoptTransferMemoryLabel(text, transfer.GetMemoryLabel());
    if (length < 0 || !cache.RequireBytes(uint32_t(length)))
    {
        if (length < 0)
            cache.RequireBytes(~uint64_t(0));
        text.clear();
        cache.Align();
        return;
    }
    if (text.size() != size_t(length))
        text.resize(size_t(length));
    if (length == 0)
    {
        cache.Align();
        return;
    }
    // Names and labels are short: a byte loop copies them without a call.
    char* destination = text.data();
    uint32_t available = 0;
    const uint8_t* source = cache.GetBlockBytesInsideWindow(cache.GetPosition(), available);
    if (length <= 32 && source != nullptr && available >= uint32_t(length))
    {
        for (int32_t i = 0; i < length; ++i)
            destination[i] = static_cast<char>(source[i]);
        cache.Skip(uint32_t(length));
    }
    else
        cache.ReadLarge(destination, uint32_t(length));
    cache.Align();
}

template<class TransferFunction>
void TransferString(TransferFunction& transfer, InlineString& text, const char* name)
{
    if constexpr (kStreamedRead<TransferFunction>)
        ReadStreamedString(transfer, text);
    else
        transfer.Transfer(text, name);
}

// A stored count of elements that take at least elementBytes each; 0 (reported) when it cannot fit.
template<class TransferFunction>
uint32_t ReadStreamedCount(TransferFunction& transfer, uint32_t elementBytes)
{
    int32_t count = 0;
    transfer.TransferBasicData(count);
    CachedReader& cache = transfer.GetCachedReader();
    if (count < 0)
    {
        cache.RequireBytes(~uint64_t(0));
        return 0;
    }
    return cache.RequireBytes(uint64_t(uint32_t(count)) * elementBytes) ? uint32_t(count) : 0u;
}

template<class TransferFunction>
void TransferStrings(TransferFunction& transfer, dynamic_array<InlineString>& strings, const char* name)
{
    if constexpr (kStreamedRead<TransferFunction>)
    {
        AdoptTransferMemoryLabel(strings, transfer.GetMemoryLabel());
        strings.resize(ReadStreamedCount(transfer, 4));
        for (InlineString& text : strings)
            ReadStreamedString(transfer, text);
    }
    else
        transfer.Transfer(strings, name);
}
} // namespace ProceduralStringsDetail

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    ProceduralStringsDetail::TransferString(transfer, text, "text");
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    using namespace ProceduralStringsDetail;
    TransferString(transfer, name, "name");
    TransferString(transfer, label, "label");
    TransferString(transfer, group, "group");
    TransferString(transfer, visibleIf, "visibleIf");
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        int32_t typeCopy = type;
        transfer.Transfer(typeCopy, "type");
    }
    else
        transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        int32_t internalTypeCopy = internalType;
        transfer.Transfer(internalTypeCopy, "internalType");
    }
    else
        transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    TransferStrings(transfer, componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    if constexpr (kStreamedRead<TransferFunction>)
    {
        AdoptTransferMemoryLabel(enumValues, transfer.GetMemoryLabel());
        enumValues.resize(ReadStreamedCount(transfer, SerializeTraits<SubstanceEnumItem>::kMinimumStoredSize));
        for (SubstanceEnumItem& item : enumValues)
            item.Transfer(transfer);
    }
    else
        transfer.Transfer(enumValues, "enumValues");
    // Every input read from data is pushed at the next computation and is no longer cached.
    if constexpr (TransferFunction::kIsReading)
        flags = (flags | kSubstanceInputDirty) & ~uint32_t(kSubstanceInputCached);
}

ZANTH_INSTANTIATE_TRANSFER(SubstanceValue);
ZANTH_INSTANTIATE_TRANSFER(SubstanceEnumItem);
ZANTH_INSTANTIATE_TRANSFER(SubstanceInput);

void ProceduralMaterial::FillEmptyPrototypeName()
{
    if (m_SubstanceData.m_PrototypeName.empty())
        m_SubstanceData.m_PrototypeName = GetName();
}

namespace ProceduralMaterialSerializeDetail
{
// Version 2 and older keep one size for both sides; absent, both sides stay as they are.
void ReadMaximumSize(SafeBinaryReader& transfer, int32_t& width, int32_t& height)
{
    ConversionFunction converter = nullptr;
    const int found = transfer.BeginField("m_MaximumSize", "int", &converter, false);
    if (found == kSafeReadNotFound)
        return;
    int32_t size = width;
    if (found == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(&size, transfer);
    }
    else
        transfer.TransferBasicData(size);
    transfer.EndField();
    width = size;
    height = size;
}
} // namespace ProceduralMaterialSerializeDetail

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    constexpr bool kRemap = std::is_same_v<TransferFunction, PPtrRemapper>;
    if constexpr (kRemap)
        Material::SerializeRemap(transfer);
    else
        Material::Transfer(transfer);

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            ProceduralMaterialSerializeDetail::ReadMaximumSize(transfer, m_Width, m_Height);
        else
        {
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
        }
        // Data stored without the field generate their mip maps.
        m_GenerateMipmaps = true;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");

    uint32_t& flags = m_SubstanceData.m_Flags;
    transfer.Transfer(flags, "m_Flags");
    if constexpr (TransferFunction::kIsReading)
    {
        m_SubstanceData.m_LoadingBehavior = static_cast<int32_t>(flags & kProceduralLegacyLoadFlag);
        flags &= ~uint32_t(kProceduralLegacyLoadFlag | kProceduralCacheOutdated);
    }
    else if constexpr (!kRemap)
        flags &= ~uint32_t(kProceduralCacheOutdated);
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        int32_t behavior = m_SubstanceData.m_LoadingBehavior;
        transfer.Transfer(behavior, "m_LoadingBehavior");
    }
    else
        transfer.Transfer(m_SubstanceData.m_LoadingBehavior, "m_LoadingBehavior");

    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_SubstanceData.m_Inputs, "m_Inputs");
    transfer.Transfer(m_SubstanceData.m_PrototypeName, "m_PrototypeName");
    FillEmptyPrototypeName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_SubstanceData.m_Hash, "m_Hash");
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial);

void ProceduralMaterial::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}
