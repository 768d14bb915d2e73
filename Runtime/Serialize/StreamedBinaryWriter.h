#pragma once
// The streamed writing kinds: an object's fields strictly in the order of its transfer routine, with
// no names, no type information and no framing, through a CachedWriter. `StreamedBinaryWriter`
// writes in the host's byte order, `StreamedBinaryWriterSwapped` with every multi-byte value
// reversed (for data meant for a machine of the other byte order).
//
// The owner binds the writer with GetCachedWriter().InitWrite(cache), calls the object's transfer
// routine and ends with GetCachedWriter().CompleteWriting(). Version queries answer for the current
// layout, the only one a writer produces.

#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

#include <utility>

template<class Kind, bool kSwapBytes>
class StreamedBinaryWriterBase : public TransferBase
{
public:
    static constexpr bool kIsWriting = true;

    CachedWriter& GetCachedWriter() { return m_Cache; }
    constexpr bool ConvertsByteOrder() const { return kSwapBytes; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        (void)name;
        (void)metaFlags;
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(data);
        else
        {
            int declaredVersion = m_DeclaredVersion;
            m_DeclaredVersion = 1;
            SerializeTraits<T>::Transfer(data, static_cast<Kind&>(*this));
            m_DeclaredVersion = declaredVersion;
        }
    }

    template<class T>
    void TransferBasicData(const T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            uint8_t byte = data ? 1 : 0;
            m_Cache.Write(&byte, 1);
        }
        else if constexpr (kSwapBytes && sizeof(T) > 1)
        {
            T swapped = data;
            SwapEndianBytesInPlace(swapped);
            m_Cache.Write(&swapped, sizeof(T));
        }
        else
            m_Cache.Write(&data, sizeof(T));
    }

    // int32 count, then the elements.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // int32 count, then each element's first and second.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0);

    // With kTransferFlagFileReferences the (file id, path id) of the instance id, else the instance
    // id itself followed by an int64 0.
    void TransferReference(int32_t& instanceID);

    // A raw block: the int32 byte count, then the bytes and zero padding to a multiple of 4.
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0)
    {
        (void)name;
        (void)metaFlags;
        TransferBasicData(static_cast<int32_t>(*byteCount));
    }
    void TransferTypelessData(uint32_t byteCount, const void* data) { WriteBytesAligned(byteCount, data); }

    // Four bytes in the writer's byte order; the name and meta flags are not stored.
    void WriteInt32(int32_t value, const char* name = nullptr, uint32_t metaFlags = 0)
    {
        (void)name;
        (void)metaFlags;
        TransferBasicData(value);
    }
    // The bytes as they are, then zero padding to a multiple of 4.
    void WriteBytesAligned(uint32_t count, const void* bytes)
    {
        m_Cache.WriteLarge(bytes, count);
        m_Cache.Align();
    }
    // Zero bytes up to the next multiple of 4 of the position.
    void Align() { m_Cache.Align(); }

    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsStoredVersion(int version) const { return version == m_DeclaredVersion; }
    bool IsStoredVersionAtMost(int version) const { return m_DeclaredVersion <= version; }

protected:
    explicit StreamedBinaryWriterBase(uint32_t flags) : TransferBase(flags, kMemDefault), m_DeclaredVersion(1) {}

    CachedWriter m_Cache;
    int m_DeclaredVersion;
};

class StreamedBinaryWriter final : public StreamedBinaryWriterBase<StreamedBinaryWriter, false>
{
public:
    explicit StreamedBinaryWriter(uint32_t flags) : StreamedBinaryWriterBase<StreamedBinaryWriter, false>(flags) {}
};

class StreamedBinaryWriterSwapped final : public StreamedBinaryWriterBase<StreamedBinaryWriterSwapped, true>
{
public:
    explicit StreamedBinaryWriterSwapped(uint32_t flags)
        : StreamedBinaryWriterBase<StreamedBinaryWriterSwapped, true>(flags)
    {
    }
};

template<class Kind, bool kSwapBytes>
template<class Container>
void StreamedBinaryWriterBase<Kind, kSwapBytes>::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef SerializedElementType<Container> Element;
    typedef SerializeTraits<Element> ElementTraits;
    const Container& elements = data;
    int32_t count = static_cast<int32_t>(elements.size());
    TransferBasicData(count);
    if constexpr (ElementTraits::kIsBlockCopyable && !kSwapBytes)
    {
        if (count > 0)
            m_Cache.WriteLarge(elements.data(), static_cast<uint32_t>(count) * sizeof(Element));
    }
    else
    {
        Element* first = const_cast<Element*>(elements.data());
        for (int32_t i = 0; i < count; ++i)
            Transfer(first[i], "data");
    }
}

template<class Kind, bool kSwapBytes>
template<class Map>
void StreamedBinaryWriterBase<Kind, kSwapBytes>::TransferSTLStyleMap(Map& data, uint32_t metaFlags)
{
    (void)metaFlags;
    int32_t count = static_cast<int32_t>(data.size());
    TransferBasicData(count);
    for (auto& element : data)
    {
        Transfer(const_cast<typename Map::key_type&>(element.first), "first");
        Transfer(element.second, "second");
    }
}

template<class Kind, bool kSwapBytes>
void StreamedBinaryWriterBase<Kind, kSwapBytes>::TransferReference(int32_t& instanceID)
{
    if (UsesFileReferences())
    {
        FileReference reference;
        InstanceIDToFileReference(instanceID, reference);
        TransferBasicData(reference.fileID);
        TransferBasicData(reference.localID);
    }
    else
    {
        TransferBasicData(instanceID);
        TransferBasicData(int64_t(0));
    }
}
