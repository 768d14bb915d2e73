#pragma once
// The stored forms of the procedural materials' records for every transfer kind: object
// references as "PPtr<class>" (12 bytes), the input records with their fewest stored bytes (which
// bound stored counts before anything is sized), and the altered-output set, whose stored count of
// 0 or below reads as an empty set. Included by the sources that transfer these records.

#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <type_traits>

template<class Reference>
struct ProceduralReferenceSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(Reference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<ProceduralTextureReference> : ProceduralReferenceSerializeTraits<ProceduralTextureReference>
{
    static const char* GetTypeName() { return "PPtr<ProceduralTexture>"; }
};
template<>
struct SerializeTraits<SubstanceArchiveReference> : ProceduralReferenceSerializeTraits<SubstanceArchiveReference>
{
    static const char* GetTypeName() { return "PPtr<SubstanceArchive>"; }
};
template<>
struct SerializeTraits<SubstanceInputTextureReference> : ProceduralReferenceSerializeTraits<SubstanceInputTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture2D>"; }
};

template<>
struct SerializeTraits<ProceduralMaterialReference> : ProceduralReferenceSerializeTraits<ProceduralMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<ProceduralMaterial>"; }
};

template<class Record, uint32_t kLeastBytes>
struct ProceduralRecordSerializeTraits
{
    static const char* GetTypeName() { return Record::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = kLeastBytes;

    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Four strings, the type, the 28-byte value, three words, three counts, the range, the step and
// the flags.
template<>
struct SerializeTraits<SubstanceInput> : ProceduralRecordSerializeTraits<SubstanceInput, 88>
{
};
template<>
struct SerializeTraits<SubstanceValue> : ProceduralRecordSerializeTraits<SubstanceValue, 28>
{
};
// Four words.
template<>
struct SerializeTraits<TextureParameters> : ProceduralRecordSerializeTraits<TextureParameters, 16>
{
};
template<>
struct SerializeTraits<SubstanceEnumItem> : ProceduralRecordSerializeTraits<SubstanceEnumItem, 8>
{
};

template<>
struct SerializeTraits<SubstanceUIDSet>
{
    static const char* GetTypeName() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(SubstanceUIDSet& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
            (void)data;
        else if constexpr (TransferFunction::kGeneratesTypeTree)
        {
            dynamic_array<uint32_t> keys(kMemTempAlloc);
            transfer.TransferSTLStyleArray(keys);
        }
        else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        {
            int32_t count = 0;
            if (!transfer.BeginArray("Array", "Array", count))
                return;
            data.clear();
            uint32_t accepted;
            if (count > 0 && transfer.AcceptStoredCount(count, accepted))
            {
                dynamic_array<uint32_t> keys(accepted, kMemTempAlloc);
                transfer.ReadArrayElementsFromZeros(keys.data(), accepted);
                for (uint32_t key : keys)
                    data.insert(key);
            }
            transfer.EndArray();
        }
        else if constexpr (TransferFunction::kIsReading)
        {
            int32_t count = 0;
            transfer.TransferBasicData(count);
            data.clear();
            if (count <= 0 || !transfer.GetCachedReader().RequireBytes(uint64_t(count) * 4))
                return;
            for (int32_t i = 0; i < count; ++i)
            {
                uint32_t key = 0;
                transfer.TransferBasicData(key);
                data.insert(key);
            }
        }
        else
        {
            int32_t count = static_cast<int32_t>(data.size());
            transfer.TransferBasicData(count);
            for (uint32_t key : data)
                transfer.TransferBasicData(key);
        }
    }
};
