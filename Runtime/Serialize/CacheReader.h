#pragma once
// The block cache that serialized reading goes through, and the cursor that reads from it. A cache
// presents its contents as equally sized blocks (the last may be short); the reader keeps exactly
// one of them locked, so reading a field is one comparison and one copy, and only a read that
// reaches the end of the block takes the out-of-line path. A block the cache gives shorter or not at
// all although the contents go on (one it could read only in part) reads as zeros where it lacks
// bytes.
//
// A reader is bound to a window [start, start + size] of absolute positions. It never stops: a read
// outside the window or outside the cache logs the corrupted-file report once per violated bound,
// sets the sticky out-of-bounds flag and yields zero bytes from then on (every later read, however
// small, and no later read moves the position). Callers detect the damage by the flag or by
// comparing the final position with the expected one.
//
// One reader uses one cache on one thread at a time; nothing here locks. Positions and sizes are
// unsigned 32-bit: a cache holds at most 4 GiB.

#include <cstdint>
#include <cstring>
#include <string>

struct ResourceImageGroup;
class ResourceImage;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes starting at absolute position into buffer without touching any locked block.
    virtual void DirectRead(void* buffer, uint32_t position, uint32_t size) = 0;
    // Makes block `block` available: `begin` receives its first byte and `end` one past its last valid
    // byte. A block outside the contents may be given as null pointers.
    virtual void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    // A multiple of 4.
    virtual int GetCacheBlockSize() const = 0;
    // Names the cache's source in messages.
    virtual std::string GetPathName() const = 0;
    virtual uint32_t GetFileLength() const = 0;
    // The whole contents when they lie in one piece; caches that cannot offer that keep this default,
    // which logs an error and returns null.
    virtual const void* GetAddressOfMemory();
};

class CachedReader
{
public:
    // Unbound: no cache, no block, not out of bounds.
    CachedReader();

    // Binds the reader to the window [position, position + size] of the cache and locks the block
    // holding position. A window starting outside the cache is reported and leaves the reader out of
    // bounds, still holding a block.
    void InitRead(CacheReaderBase& cache, uint32_t position, uint32_t size);

    // Copies size bytes (at most one block) at the position into buffer and advances.
    void Read(void* buffer, uint32_t size)
    {
        if (m_Cursor + size <= m_BlockEnd)
        {
            memcpy(buffer, m_Cursor, size);
            m_Cursor += size;
            return;
        }
        ReadSlow(buffer, size);
    }
    // Reads one plain value of its own width. The bytes go through a local, so that the compiler
    // knows the store into the value cannot change the cursor and keeps the cursor in a register
    // across a run of fields.
    template<class T>
    void ReadValue(T& value)
    {
        T local;
        if (__builtin_expect(m_Cursor + sizeof(T) <= m_BlockEnd, 1))
        {
            memcpy(&local, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            local = ReadValueSlow<T>();
        value = local;
    }
    // The same for any size; whole blocks are copied straight from the cache into buffer.
    void ReadLarge(void* buffer, uint32_t size)
    {
        if (m_Cursor + size <= m_BlockEnd)
        {
            memcpy(buffer, m_Cursor, size);
            m_Cursor += size;
            return;
        }
        ReadLargeSlow(buffer, size);
    }
    // Advances without copying; nothing moves once the reader is out of bounds.
    void Skip(uint32_t size)
    {
        if (m_Cursor + size <= m_BlockEnd)
        {
            m_Cursor += size;
            return;
        }
        SkipSlow(size);
    }
    // Between InitRead and End: the value at an absolute position inside the window when it lies in
    // the locked block and no damage was met; the reader ends after it, as moving there and reading
    // would leave it. False, changing nothing, in every other case, which the caller serves by moving
    // and reading.
    template<class T>
    bool ReadValueInBlockAt(uint32_t position, T& value)
    {
        if (position < m_RangeStart || position > m_PositionLimit)
            return false;
        return ReadValueInBlockInsideWindow(position, value);
    }
    // The same for a caller that knows the position lies inside the window (IsInsideWindow). Always
    // inlined: it is the whole cost of a checked read's field that a plan answers.
    template<class T>
    __attribute__((always_inline)) bool ReadValueInBlockInsideWindow(uint32_t position, T& value)
    {
        const uint32_t inBlock = position - m_BlockPosition;
        const uintptr_t blockLength = static_cast<uintptr_t>(m_BlockEnd - m_BlockBegin);
        if (m_OutOfBounds || inBlock > blockLength || blockLength - inBlock < sizeof(T))
            return false;
        memcpy(&value, m_BlockBegin + inBlock, sizeof(T));
        m_Cursor = m_BlockBegin + inBlock + sizeof(T);
        return true;
    }
    // For a caller that knows the position lies inside the window: the locked block's bytes from
    // there, with how many of them the block holds, when the position lies in the block and no damage
    // was met; else null. Nothing moves.
    __attribute__((always_inline)) const uint8_t* GetBlockBytesInsideWindow(uint32_t position, uint32_t& available) const
    {
        const uint32_t inBlock = position - m_BlockPosition;
        const uintptr_t blockLength = static_cast<uintptr_t>(m_BlockEnd - m_BlockBegin);
        if (m_OutOfBounds || inBlock > blockLength)
            return nullptr;
        available = static_cast<uint32_t>(blockLength - inBlock);
        return m_BlockBegin + inBlock;
    }
    // After GetBlockBytesInsideWindow answered for a range reaching `position`: the cursor where
    // reads ending there leave it.
    void PlaceCursorInBlock(uint32_t position) { m_Cursor = m_BlockBegin + (position - m_BlockPosition); }
    // Whether every position in [start, end] may be moved to: inside the window and the file.
    bool IsInsideWindow(uint32_t start, uint64_t end) const { return start >= m_RangeStart && end <= m_PositionLimit; }
    void SetAbsolutePosition(uint32_t position);
    uint32_t GetPosition() const
    {
        return static_cast<uint32_t>(m_Cursor - m_BlockBegin) + static_cast<uint32_t>(m_Block) * m_BlockSize;
    }
    // Advances to the next multiple of 4 of the absolute position (block sizes are multiples of 4).
    void Align()
    {
        uintptr_t offset = static_cast<uintptr_t>(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3) & ~uintptr_t(3));
    }
    // Releases the block and returns the final position (checked against the window once more).
    uint32_t End();

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    CacheReaderBase* GetCache() const { return m_Cache; }
    uint32_t GetRangeStart() const { return m_RangeStart; }
    uint32_t GetRangeEnd() const { return m_RangeEnd; }

    // The resource images of the file being read; the pointers are copied, the images stay the file's.
    void SetActiveResourceImages(const ResourceImageGroup& group);
    // Pointer to byte `offset` of active image `index` (0 to 2), for a range of `size` bytes there.
    // An absent image logs "Resource image for '<path>' couldn't be loaded!" and gives null; a range
    // that does not lie inside the image gives the corrupted-file report and null.
    const uint8_t* GetResourceImageData(int index, uint32_t offset, uint32_t size = 0);

    // Bytes between the position and the nearer of the window's end and the cache's end; 0 once out
    // of bounds. Readers bound stored counts by it before they allocate.
    uint32_t GetBytesRemaining() const;
    // True when size more bytes can be read at the position. Otherwise runs the bounds check for that
    // read (reporting and setting the flag) unless the reader is already out of bounds, and answers
    // false. Inline for the common answer, which every stored count and length asks for.
    __attribute__((always_inline)) bool RequireBytes(uint64_t size)
    {
        const uint32_t position = GetPosition();
        if (__builtin_expect(!m_OutOfBounds && position >= m_RangeStart && position <= m_PositionLimit &&
                                 size <= uint64_t(m_PositionLimit - position),
                             1))
            return true;
        return RequireBytesSlow(size);
    }

private:
    // Returned by value so that the fast path's local never needs an address.
    template<class T>
    __attribute__((noinline)) T ReadValueSlow()
    {
        T value;
        ReadSlow(&value, sizeof(T));
        return value;
    }
    void ReadSlow(void* buffer, uint32_t size);
    bool RequireBytesSlow(uint64_t size);
    void ReadLargeSlow(void* buffer, uint32_t size);
    void SkipSlow(uint32_t size);
    // The three bound tests for a read of size bytes at position; each failure is reported.
    bool CheckBounds(uint32_t position, uint64_t size);
    void ReportOutOfBounds();
    // Locks the block holding position (when it is not the locked one) and places the cursor there.
    void MoveTo(uint32_t position);
    void LockBlock(int block);

    const uint8_t* m_Cursor;
    const uint8_t* m_BlockBegin;
    const uint8_t* m_BlockEnd;
    CacheReaderBase* m_Cache;
    int32_t m_Block;
    uint32_t m_BlockSize;
    // The cache's length, fetched once by InitRead: a cache does not change while it is read.
    uint32_t m_FileLength;
    uint32_t m_RangeStart;
    uint32_t m_RangeEnd;
    // The position of the locked block's first byte, and the last position a move may go to (the
    // window's end or the file's, whichever comes first).
    uint32_t m_BlockPosition;
    uint32_t m_PositionLimit;
    bool m_OutOfBounds;
    // Not owned; null where absent or when the reader serves no file.
    ResourceImage* m_ActiveResourceImages[3];
};
