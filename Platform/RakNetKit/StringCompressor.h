#pragma once
// The kit's string compressor: text goes on a bit stream as a 32-bit count of code bits followed by
// one Huffman code per byte, from a fixed table weighted for English text and identifiers. RPC
// names and the engine's string values use it.
//
// Limits count the terminator: with a limit of 4096 at most 4095 bytes are written, longer text is
// cut (bytes, not characters), and a decode never writes more than the limit into its buffer,
// whatever the stream claims; the rest of the claimed bits is skipped so that the stream stays in
// step with its writer. Threads: any; the code tables are constant data.

#include <cstdint>

namespace RakNetKit
{
class BitStream;

class StringCompressor
{
public:
    static constexpr uint32_t kDefaultLimit = 4096;

    // Encodes at most limit - 1 bytes of the text (null counts as empty).
    static void EncodeString(const char* text, uint32_t limit, BitStream& output);
    // Decodes into a buffer of `limit` bytes (terminated). False, with an empty text, when the
    // stream holds fewer bits than the text claims or its last code is cut; the read position
    // then stays where it was.
    static bool DecodeString(char* output, uint32_t limit, BitStream& input);
};
} // namespace RakNetKit
