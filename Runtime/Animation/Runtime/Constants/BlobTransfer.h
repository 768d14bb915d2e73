#pragma once
// What the transfer routines of the runtime's records share, for the source files that define them
// (never for headers): every transfer kind with the blob-array and link transfers, the fixed-size
// arrays, and the one instantiation of a record's routine per kind.
//
// A fixed array ("staticvector") is stored as a count and that many values; writers write the full
// capacity. The streamed readers keep at most the capacity and pass over the rest, the checked
// reader reads min(stored count, capacity) values by name; values beyond the stored count keep
// theirs. The blob writer writes the values in place, as part of the record.

#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <cstdint>

template<class TransferFunction, class T>
void TransferStaticVector(TransferFunction& transfer, T* values, uint32_t capacity, const char* name)
{
    typedef SerializeTraits<T> Traits;
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        transfer.BeginField(name, "staticvector", values, 0);
        transfer.BeginArray("Array", "Array", nullptr, 0);
        transfer.Transfer(values[0], "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (kIsStreamedBlobWriter<TransferFunction>)
    {
        transfer.Transfer(capacity, "size");
        for (uint32_t i = 0; i < capacity; ++i)
            transfer.Transfer(values[i], "data");
    }
    else if constexpr (kIsStreamedBlobReader<TransferFunction>)
    {
        uint32_t stored = 0;
        transfer.Transfer(stored, "size");
        const uint32_t kept = stored < capacity ? stored : capacity;
        for (uint32_t i = 0; i < kept; ++i)
            transfer.Transfer(values[i], "data");
        // Values beyond the capacity are passed over; a count the bytes cannot hold is reported
        // by the check and skips nothing.
        const uint32_t extra = stored - kept;
        if (extra != 0 && transfer.GetCachedReader().RequireBytes(uint64_t(extra) * BlobElementMinimumStoredSize<T>()))
        {
            for (uint32_t i = 0; i < extra; ++i)
            {
                T dropped{};
                transfer.Transfer(dropped, "data");
            }
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.BeginField(name, "staticvector", nullptr, true) == kSafeReadNotFound)
            return;
        int32_t stored = static_cast<int32_t>(capacity);
        if (transfer.BeginArray("Array", "Array", stored))
        {
            uint32_t accepted;
            if (transfer.AcceptStoredCount(stored, accepted) && accepted != 0)
            {
                const uint32_t kept = accepted < capacity ? accepted : capacity;
                // Only the first min(stored, capacity) values are read: the others keep theirs.
                if constexpr (Traits::kIsBasicType)
                    transfer.ReadArrayElementsFromZeros(values, kept);
                else
                    BlobArrayDetail::SafeReadElements(transfer, values, kept);
            }
            transfer.EndArray();
        }
        transfer.EndField();
    }
    else if constexpr (kIsBlobWriter<TransferFunction>)
    {
        for (uint32_t i = 0; i < capacity; ++i)
            transfer.Transfer(values[i], "data");
    }
    else
    {
        (void)transfer;
        (void)values;
        (void)capacity;
        (void)name;
    }
}

