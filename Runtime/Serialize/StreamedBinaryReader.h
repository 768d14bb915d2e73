#pragma once
// The streamed reading kinds: an object's fields strictly in the order of its transfer routine, with
// no names, no type information and no framing, through a CachedReader. `StreamedBinaryReader`
// reads data in the host's byte order, `StreamedBinaryReaderSwapped` data in the opposite order
// (every multi-byte value reversed; single bytes and raw byte runs as stored).
//
// The owner binds the reader with GetCachedReader().InitRead(...), calls the object's transfer
// routine and ends with GetCachedReader().End(). Reading past the window is reported by the cached
// reader, which yields zeros; stored counts and lengths are checked against the bytes that remain
// before anything is allocated, and a count that cannot fit is reported the same way and read as 0.
// Containers that carry a memory label take the reader's while they have no storage yet.
//
// Readers only meet data of the current layout, so the version queries answer as if the stored
// version were the one the transfer routine declares with SetVersion (1 unless declared).

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

template<class Kind, bool kSwapBytes>
class StreamedBinaryReaderBase : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    CachedReader& GetCachedReader() { return m_Cache; }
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
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            uint8_t byte;
            m_Cache.Read(&byte, 1);
            data = byte != 0;
        }
        else
        {
            m_Cache.ReadValue(data);
            if constexpr (kSwapBytes && sizeof(T) > 1)
                SwapEndianBytesInPlace(data);
        }
    }

    // int32 count, then the elements. The container is resized to exactly the stored count.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // int32 count, then the (first, second) pairs; the map is emptied first.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0);

    // The two parts of an object reference: with kTransferFlagFileReferences a stored (file id, path
    // id) translated into an instance id, else the instance id itself followed by an ignored int64.
    void TransferReference(int32_t& instanceID);

    // A raw block: its stored int32 byte count (0 when it cannot fit in what remains), then, once the
    // caller has room for them, the bytes and the padding to a multiple of 4.
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t byteCount, void* data) { ReadBytesAligned(byteCount, data); }

    // One 32-bit word (floats pass through as their bits), reversed by the swapping kind; the value
    // is also the result.
    int32_t ReadInt32(int32_t& value)
    {
        TransferBasicData(value);
        return value;
    }
    // Raw bytes, never swapped, no alignment.
    void ReadBytes(void* destination, uint32_t count) { m_Cache.ReadLarge(destination, count); }
    // Nothing for count 0; otherwise the bytes (skipped when destination is null), then alignment.
    void ReadBytesAligned(uint32_t count, void* destination);
    // Moves the position forward to the next multiple of 4.
    void Align() { m_Cache.Align(); }

    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsStoredVersion(int version) const { return version == m_DeclaredVersion; }
    bool IsStoredVersionAtMost(int version) const { return m_DeclaredVersion <= version; }

protected:
    StreamedBinaryReaderBase(uint32_t flags, MemoryLabel label) : TransferBase(flags, label), m_DeclaredVersion(1) {}

    // The stored count of a container whose elements take at least elementBytes each; 0 (reported)
    // when it is negative or the remaining bytes cannot hold it.
    uint32_t ReadCount(uint32_t elementBytes)
    {
        int32_t count;
        TransferBasicData(count);
        if (count < 0)
        {
            m_Cache.RequireBytes(~uint64_t(0));
            return 0;
        }
        if (!m_Cache.RequireBytes(uint64_t(static_cast<uint32_t>(count)) * elementBytes))
            return 0;
        return static_cast<uint32_t>(count);
    }

    CachedReader m_Cache;
    int m_DeclaredVersion;
};

class StreamedBinaryReader final : public StreamedBinaryReaderBase<StreamedBinaryReader, false>
{
public:
    // label: the memory label of the object being read.
    explicit StreamedBinaryReader(uint32_t flags, MemoryLabel label = kMemDefault)
        : StreamedBinaryReaderBase<StreamedBinaryReader, false>(flags, label)
    {
    }
};

class StreamedBinaryReaderSwapped final : public StreamedBinaryReaderBase<StreamedBinaryReaderSwapped, true>
{
public:
    explicit StreamedBinaryReaderSwapped(uint32_t flags, MemoryLabel label = kMemDefault)
        : StreamedBinaryReaderBase<StreamedBinaryReaderSwapped, true>(flags, label)
    {
    }
};

template<class Kind, bool kSwapBytes>
template<class Container>
void StreamedBinaryReaderBase<Kind, kSwapBytes>::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef SerializedElementType<Container> Element;
    typedef SerializeTraits<Element> ElementTraits;
    uint32_t count = ReadCount(ElementTraits::kMinimumStoredSize);
    AdoptTransferMemoryLabel(data, m_MemoryLabel);

    constexpr bool kBlock = ElementTraits::kIsBlockCopyable && (!kSwapBytes || ElementTraits::kIsBasicType);
    if constexpr (kBlock)
    {
        ResizeForOverwrite(data, count);
        uint64_t bytes = uint64_t(count) * sizeof(Element);
        if (data.size() != count)
        {
            // Out of memory (already reported): the stored elements are passed over.
            data.resize(0);
            m_Cache.Skip(static_cast<uint32_t>(bytes));
            return;
        }
        if (count == 0)
            return;
        m_Cache.ReadLarge(data.data(), static_cast<uint32_t>(bytes));
        if constexpr (kSwapBytes && sizeof(Element) > 1)
        {
            for (Element& element : data)
                SwapEndianBytesInPlace(element);
        }
    }
    else
    {
        data.resize(count);
        uint32_t held = static_cast<uint32_t>(data.size());
        for (uint32_t i = 0; i < held; ++i)
            Transfer(data.data()[i], "data");
        // Out of memory (already reported): the remaining stored elements are read and dropped.
        for (uint32_t i = held; i < count; ++i)
        {
            Element dropped{};
            Transfer(dropped, "data");
        }
    }
}

template<class Kind, bool kSwapBytes>
template<class Map>
void StreamedBinaryReaderBase<Kind, kSwapBytes>::TransferSTLStyleMap(Map& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef std::pair<typename Map::key_type, typename Map::mapped_type> Element;
    uint32_t count = ReadCount(SerializeTraits<Element>::kMinimumStoredSize);
    data.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        Element element{};
        Transfer(element, "data");
        data.insert(std::move(element));
    }
}

template<class Kind, bool kSwapBytes>
void StreamedBinaryReaderBase<Kind, kSwapBytes>::TransferReference(int32_t& instanceID)
{
    if (UsesFileReferences())
    {
        FileReference reference;
        TransferBasicData(reference.fileID);
        TransferBasicData(reference.localID);
        FileReferenceToInstanceID(reference, instanceID);
    }
    else
    {
        int64_t ignored;
        TransferBasicData(instanceID);
        TransferBasicData(ignored);
    }
}

template<class Kind, bool kSwapBytes>
void StreamedBinaryReaderBase<Kind, kSwapBytes>::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags)
{
    (void)name;
    (void)metaFlags;
    *byteCount = ReadCount(1);
}

template<class Kind, bool kSwapBytes>
void StreamedBinaryReaderBase<Kind, kSwapBytes>::ReadBytesAligned(uint32_t count, void* destination)
{
    if (count == 0)
        return;
    if (destination != nullptr)
        m_Cache.ReadLarge(destination, count);
    else
        m_Cache.Skip(count);
    m_Cache.Align();
}
