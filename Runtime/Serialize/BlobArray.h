#pragma once
// Blob arrays and single links of runtime data records through every transfer kind. A runtime data
// record (RuntimeAllocator.h) reaches its variable parts through OffsetPtr links: a counted array
// is a count field and a link to that many contiguous elements (count 0 and a null link when
// empty), a single link reaches one record (null when absent). Stored forms:
//   - an array: the count, then the elements ("vector" over "Array" with "size" and "data" in type
//     trees); the link itself is never stored;
//   - a single link: the fields of the record it reaches ("OffsetPtr" over "data" in type trees),
//     with no presence flag.
//   - an array of links (each element a link to a record of its own): the count, then each record
//     as a single link stores it; a null element is written as a default record and read into a new
//     one.
// What each kind does:
//   - the type-tree generator describes a default element or record; nothing is allocated;
//   - the streamed writers write what the record holds, a default record in place of a null link;
//   - the streamed readers read the stored count, check it against the bytes that remain, allocate
//     the elements anew from the allocator (an array held before is not released) and read them;
//     a null link first gets a new default record;
//   - the checked reader does the same by name; an array or link that is not stored keeps what the
//     record holds;
//   - the blob writer writes the link and lays the target out behind it; the record writes its
//     counts itself (TransferBlobCount), where it holds them.
// A stored count that cannot fit in the bytes that remain is the reader's corruption report; the
// array then reads as empty and nothing is allocated for it. When the allocator is missing or has no
// block, the stored elements are passed over and the array reads as empty (a link stays null).
//
// Records declare `static const char* GetTypeName()` and a Transfer routine (SerializeTraits.h);
// one whose stored form has a fixed size declares `static constexpr uint32_t kMinimumStoredSize`,
// which bounds its stored counts more tightly than the one byte assumed otherwise. Elements are
// created by value-initialisation, so records give their defaults as member initialisers.
//
// Like TransferFunctions.h this header brings every kind it serves: the source files that define
// the records' transfer routines include it, the records' own headers do not.

#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

class PPtrRemapper;

// One array of a record, as its transfer hands it to the array transfers. Owns nothing.
template<class T>
struct BlobArrayRef
{
    OffsetPtr<T>& elements;
    uint32_t& count;
    RuntimeAllocator* allocator;
};

// The array of a record being transferred, with the transfer's allocator.
template<class T, class TransferFunction>
BlobArrayRef<T> MakeBlobArrayRef(TransferFunction& transfer, OffsetPtr<T>& elements, uint32_t& count)
{
    return BlobArrayRef<T>{elements, count, transfer.GetTransferAllocator()};
}

// The checked reads of the "unsigned int", "float" and "int" arrays, from the stored "Array" on (the
// caller has begun the array's field): the array stays as it was when nothing is stored for it.
void TransferBlobUIntArray(SafeBinaryReader& reader, BlobArrayRef<uint32_t> array);
void TransferBlobFloatArray(SafeBinaryReader& reader, BlobArrayRef<float> array);
void TransferBlobIntArray(SafeBinaryReader& reader, BlobArrayRef<int32_t> array);

template<class TransferFunction>
inline constexpr bool kIsBlobWriter = std::is_same_v<TransferFunction, BlobWriter>;
template<class TransferFunction>
inline constexpr bool kIsStreamedBlobReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                                              std::is_same_v<TransferFunction, StreamedBinaryReaderSwapped>;
template<class TransferFunction>
inline constexpr bool kIsStreamedBlobWriter = std::is_same_v<TransferFunction, StreamedBinaryWriter> ||
                                              std::is_same_v<TransferFunction, StreamedBinaryWriterSwapped>;

// A record whose stored form is its memory, 4-byte words in order without padding (a record
// declares `static constexpr bool kStoredAsWords = true`): the streamed kinds move its arrays as
// bytes, swapping each word where the order is swapped.
template<class T>
constexpr bool BlobElementIsStoredAsWords()
{
    if constexpr (requires { T::kStoredAsWords; })
    {
        static_assert(!T::kStoredAsWords || (sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>),
                      "a record stored as its words is made of 4-byte words");
        return T::kStoredAsWords;
    }
    else
        return false;
}

// The fewest stored bytes one element of T takes.
template<class T>
constexpr uint32_t BlobElementMinimumStoredSize()
{
    if constexpr (SerializeTraits<T>::kIsBasicType)
        return sizeof(T);
    else if constexpr (requires { T::kMinimumStoredSize; })
        return T::kMinimumStoredSize;
    else
        return SerializeTraits<T>::kMinimumStoredSize;
}

// count value-initialised elements from the allocator (at T's alignment), or null when count is 0,
// there is no allocator or it has no block.
template<class T>
T* NewBlobElements(RuntimeAllocator* allocator, uint32_t count)
{
    if (count == 0 || allocator == nullptr)
        return nullptr;
    void* block = allocator->Allocate(size_t(count) * sizeof(T), alignof(T));
    if (block == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(elements + i)) T();
    return elements;
}

// One value-initialised record, or null.
template<class T>
T* NewBlobRecord(RuntimeAllocator* allocator)
{
    if (allocator == nullptr)
        return nullptr;
    void* block = allocator->Allocate(sizeof(T), alignof(T));
    return block != nullptr ? ::new (block) T() : nullptr;
}

// A value-initialised record holding one array of count value-initialised elements (count and link
// set; a null link for 0), or null with nothing kept when the allocator has no block.
template<class Record, class T>
Record* NewBlobRecordWithArray(RuntimeAllocator* allocator, uint32_t count, uint32_t Record::*countField,
                               OffsetPtr<T> Record::*link)
{
    Record* record = NewBlobRecord<Record>(allocator);
    if (record == nullptr)
        return nullptr;
    T* elements = NewBlobElements<T>(allocator, count);
    if (count != 0 && elements == nullptr)
    {
        allocator->Deallocate(record);
        return nullptr;
    }
    record->*countField = count;
    (record->*link).Set(elements);
    return record;
}

// A slot of an array of links (each element a link to a record of its own): stored as the record it
// reaches ("OffsetPtr" over "data"). Readers give a null slot a new default record before reading
// into it; writers write a default record for a null slot without keeping one. A stored slot takes
// at least the bytes of its record's fixed part.
template<class T>
struct SerializeTraits<OffsetPtr<T>, std::enable_if_t<std::is_class_v<T>>>
{
    static const char* GetTypeName() { return "OffsetPtr"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = BlobElementMinimumStoredSize<T>();

    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& link, TransferFunction& transfer)
    {
        if constexpr (kIsBlobWriter<TransferFunction>)
            transfer.TransferOffsetPtr(link, "data");
        else if constexpr (TransferFunction::kGeneratesTypeTree || kIsStreamedBlobWriter<TransferFunction>)
        {
            T local{};
            T* target = link.Get() != nullptr ? link.Get() : &local;
            transfer.Transfer(*target, "data");
        }
        else if constexpr (kIsStreamedBlobReader<TransferFunction> || std::is_same_v<TransferFunction, SafeBinaryReader>)
        {
            T* target = link.Get();
            if (target == nullptr)
            {
                target = NewBlobRecord<T>(transfer.GetTransferAllocator());
                link.Set(target);
            }
            if (target != nullptr)
                transfer.Transfer(*target, "data");
            else if constexpr (!std::is_same_v<TransferFunction, SafeBinaryReader>)
            {
                // No storage: the stored record is passed over.
                T dropped{};
                transfer.Transfer(dropped, "data");
            }
        }
        else
        {
            (void)link;
            (void)transfer;
        }
    }
};

// A count the record holds in memory: only the blob writer writes it there; the stored forms carry
// it with the array.
template<class TransferFunction>
void TransferBlobCount(TransferFunction& transfer, uint32_t& count, const char* name)
{
    if constexpr (kIsBlobWriter<TransferFunction>)
        transfer.Transfer(count, name);
    else
    {
        (void)transfer;
        (void)count;
        (void)name;
    }
}

namespace BlobArrayDetail
{
template<class T>
void SafeReadElements(SafeBinaryReader& reader, T* elements, uint32_t count)
{
    typedef SerializeTraits<T> Traits;
    if constexpr (Traits::kIsBasicType)
        reader.ReadArrayElementsFromZeros(elements, count);
    else
    {
        const int found = reader.ProbeArrayElements(Traits::GetTypeName(), true);
        if (found == kSafeReadFixedSize)
        {
            // One open element moved over the fixed-size elements.
            for (uint32_t i = 0; i < count && reader.SeekFixedSizeElement(i); ++i)
                Traits::Transfer(elements[i], reader);
            reader.EndField();
        }
        else if (found != kSafeReadNotFound)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                if (reader.BeginField("data", Traits::GetTypeName(), nullptr, true) == kSafeReadNotFound)
                    break;
                Traits::Transfer(elements[i], reader);
                reader.EndField();
            }
        }
    }
}
}

// The checked read of an array of T from its stored "Array" on.
template<class T>
void SafeReadBlobArray(SafeBinaryReader& reader, BlobArrayRef<T> array)
{
    int32_t stored = static_cast<int32_t>(array.count);
    if (!reader.BeginArray("Array", "Array", stored))
        return;
    uint32_t count;
    if (reader.AcceptStoredCount(stored, count))
    {
        T* elements = NewBlobElements<T>(array.allocator, count);
        if (count == 0 || elements != nullptr)
        {
            array.count = count;
            array.elements.Set(elements);
            if (count != 0)
                BlobArrayDetail::SafeReadElements(reader, elements, count);
        }
    }
    reader.EndArray();
}

// An array field of a record, named `name`, through the transfer kind. The array reference comes by
// reference: a copy passed on the stack costs a stalled reload of the copy in every record's transfer.
template<class TransferFunction, class T>
void TransferBlobArray(TransferFunction& transfer, const BlobArrayRef<T>& array, const char* name)
{
    typedef SerializeTraits<T> Traits;
    static_assert(!Traits::kIsBasicType || sizeof(T) == 4 || sizeof(T) == 1, "blob array elements of 1 or 4 bytes");
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        transfer.BeginField(name, "vector", &array.elements, 0);
        transfer.BeginArray("Array", "Array", &array.count, 0);
        T element{};
        transfer.Transfer(element, "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else if constexpr (kIsStreamedBlobWriter<TransferFunction>)
    {
        T* elements = array.elements.Get();
        uint32_t count = elements != nullptr ? array.count : 0;
        transfer.Transfer(count, "size");
        if constexpr ((Traits::kIsBasicType || BlobElementIsStoredAsWords<T>()) &&
                      !std::is_same_v<TransferFunction, StreamedBinaryWriterSwapped>)
        {
            if (count != 0)
                transfer.GetCachedWriter().WriteLarge(elements, count * static_cast<uint32_t>(sizeof(T)));
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(elements[i], "data");
        }
    }
    else if constexpr (kIsStreamedBlobReader<TransferFunction>)
    {
        uint32_t stored = 0;
        transfer.Transfer(stored, "size");
        // Checked before anything is allocated: a count the bytes cannot hold is reported there.
        if (!transfer.GetCachedReader().RequireBytes(uint64_t(stored) * BlobElementMinimumStoredSize<T>()))
            stored = 0;
        T* elements = NewBlobElements<T>(array.allocator, stored);
        if (stored != 0 && elements == nullptr)
        {
            // No storage: the stored elements are passed over.
            if constexpr (Traits::kIsBasicType)
                transfer.GetCachedReader().Skip(stored * static_cast<uint32_t>(sizeof(T)));
            else
            {
                for (uint32_t i = 0; i < stored; ++i)
                {
                    T dropped{};
                    transfer.Transfer(dropped, "data");
                }
            }
            stored = 0;
        }
        array.count = stored;
        array.elements.Set(elements);
        if constexpr (Traits::kIsBasicType)
        {
            if (stored != 0)
            {
                transfer.ReadBytes(elements, stored * static_cast<uint32_t>(sizeof(T)));
                if constexpr (sizeof(T) > 1 && std::is_same_v<TransferFunction, StreamedBinaryReaderSwapped>)
                {
                    for (uint32_t i = 0; i < stored; ++i)
                        SwapEndianBytesInPlace(elements[i]);
                }
            }
        }
        else if constexpr (BlobElementIsStoredAsWords<T>())
        {
            if (stored != 0)
            {
                transfer.ReadBytes(elements, stored * static_cast<uint32_t>(sizeof(T)));
                if constexpr (std::is_same_v<TransferFunction, StreamedBinaryReaderSwapped>)
                {
                    uint8_t* bytes = reinterpret_cast<uint8_t*>(elements);
                    for (size_t at = 0; at < size_t(stored) * sizeof(T); at += 4)
                    {
                        uint32_t word;
                        memcpy(&word, bytes + at, 4);
                        SwapEndianBytesInPlace(word);
                        memcpy(bytes + at, &word, 4);
                    }
                }
            }
        }
        else
        {
            for (uint32_t i = 0; i < stored; ++i)
                transfer.Transfer(elements[i], "data");
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.BeginField(name, "vector", nullptr, true) == kSafeReadNotFound)
            return;
        if constexpr (std::is_same_v<T, uint32_t>)
            TransferBlobUIntArray(transfer, array);
        else if constexpr (std::is_same_v<T, float>)
            TransferBlobFloatArray(transfer, array);
        else if constexpr (std::is_same_v<T, int32_t>)
            TransferBlobIntArray(transfer, array);
        else
            SafeReadBlobArray(transfer, array);
        transfer.EndField();
    }
    else if constexpr (kIsBlobWriter<TransferFunction>)
        transfer.TransferBlobArray(array.elements, array.count, name);
    else
    {
        // Reference remapping: blob records hold no object references.
        static_assert(std::is_same_v<TransferFunction, PPtrRemapper>, "a transfer kind of the blob records");
        (void)transfer;
        (void)array;
        (void)name;
    }
}

// A single link field of a record, named `name`, through the transfer kind.
template<class TransferFunction, class T>
void TransferBlobOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& link, const char* name)
{
    if constexpr (TransferFunction::kGeneratesTypeTree || kIsStreamedBlobWriter<TransferFunction>)
    {
        // A null link is described and written as a default record, which the record does not keep:
        // writing never changes what it writes (a constant may be read by other threads meanwhile,
        // and a link out of a blob image would not move with the image).
        T local{};
        T* target = link.Get() != nullptr ? link.Get() : &local;
        if constexpr (TransferFunction::kGeneratesTypeTree)
        {
            transfer.BeginField(name, "OffsetPtr", &link, 0);
            transfer.Transfer(*target, "data");
            transfer.EndField();
        }
        else
            transfer.Transfer(*target, "data");
    }
    else if constexpr (kIsStreamedBlobReader<TransferFunction> || std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        constexpr bool kChecked = std::is_same_v<TransferFunction, SafeBinaryReader>;
        if constexpr (kChecked)
        {
            if (transfer.BeginField(name, "OffsetPtr", nullptr, true) == kSafeReadNotFound)
                return;
        }
        T* target = link.Get();
        if (target == nullptr)
        {
            target = NewBlobRecord<T>(transfer.GetTransferAllocator());
            link.Set(target);
        }
        if (target != nullptr)
            transfer.Transfer(*target, "data");
        else if constexpr (!kChecked)
        {
            // No storage: the stored record is passed over.
            T dropped{};
            transfer.Transfer(dropped, "data");
        }
        if constexpr (kChecked)
            transfer.EndField();
    }
    else if constexpr (kIsBlobWriter<TransferFunction>)
        transfer.TransferOffsetPtr(link, name);
    else
    {
        static_assert(std::is_same_v<TransferFunction, PPtrRemapper>, "a transfer kind of the blob records");
        (void)transfer;
        (void)link;
        (void)name;
    }
}

// The one instantiation of a record's transfer routine per kind, expanded in the record's source file
// (which includes RemapPPtrTransfer.h beside this header).
#define ZANTH_INSTANTIATE_BLOB_TRANSFER(Type)                                                           \
    template void Type::Transfer<StreamedBinaryWriter>(StreamedBinaryWriter&);                           \
    template void Type::Transfer<StreamedBinaryWriterSwapped>(StreamedBinaryWriterSwapped&);             \
    template void Type::Transfer<StreamedBinaryReader>(StreamedBinaryReader&);                           \
    template void Type::Transfer<StreamedBinaryReaderSwapped>(StreamedBinaryReaderSwapped&);             \
    template void Type::Transfer<TypeTreeGenerator>(TypeTreeGenerator&);                                 \
    template void Type::Transfer<SafeBinaryReader>(SafeBinaryReader&);                                   \
    template void Type::Transfer<BlobWriter>(BlobWriter&);                                               \
    template void Type::Transfer<PPtrRemapper>(PPtrRemapper&)
