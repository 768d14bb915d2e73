#pragma once
// One compiled sub-program as a blob of a shader's program data: the code and the parameter
// description outside the stored shader structure, read into a complete SerializedSubProgram.
//
// The blob, in unsigned 32-bit little-endian words: magic 201608170, program type, four reserved
// words, the keyword count and keyword strings, the code size and code (padded to 4), the
// source-map bits, the channel binding count and (source, target) pairs, the constant-buffer record
// count and records (name, size, parameter count, parameters of name, type, rows, columns, matrix
// flag, array size, index; record 0 holds the global parameters), the binding count and records
// (name, kind, index, extra). A string is its length, its bytes and zero to three bytes of padding
// to the next multiple of 4 counted from the blob's start, no terminator.
//
// Blobs come from data files and bundles: every read is checked against the blob's end, in 64-bit
// sums, and any shortfall fails the whole read. Any thread (keywords are registered on the way).

#include <cstdint>
#include <cstddef>

struct SerializedSubProgram;

enum : uint32_t { kSubProgramBlobMagic = 201608170u };

// The binding kinds of a blob's binding records; other kinds are read past.
enum SubProgramBlobBindingKind : uint32_t
{
    kBlobBindingTexture = 0,
    kBlobBindingConstantBuffer = 1,
    kBlobBindingBuffer = 2,
    kBlobBindingRandomWrite = 3,
};

// The two primitive reads over a byte cursor. Each returns false and leaves the cursor when fewer
// bytes remain than it needs; a string's padding is counted from `begin`.
class BlobReader
{
public:
    BlobReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

    bool ReadUInt32(uint32_t& value);
    // The text is not terminated: out points into the blob, length holds its byte count.
    bool ReadString(const char*& text, uint32_t& length);
    // Moves past count bytes and the padding after them; false when they do not all remain.
    bool SkipPadded(uint64_t count);
    const uint8_t* GetCursor() const { return m_Cursor; }
    uint64_t GetRemaining() const { return static_cast<uint64_t>(m_End - m_Cursor); }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

// The program type word of a blob that holds at least 8 bytes and begins with the magic, else 0.
uint32_t PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end);

// A new sub-program (label Shader) that the caller destroys with ZANTH_DELETE, or null when the blob
// is malformed (a wrong magic or too few bytes anywhere). Bytes after the last binding record are
// ignored.
SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end);
