#include "Runtime/Compression/LzmaDecompressor.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <LzmaDec.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace
{
// The decoder of one stream and whether the stream's properties header has been read yet.
struct LzmaStreamState
{
    CLzmaDec decoder;
    uint32_t headerRead;
};

// The flag follows the decoder directly, as the stream state's last word.
static_assert(offsetof(LzmaStreamState, headerRead) == sizeof(CLzmaDec), "the header flag follows the decoder");
static_assert(sizeof(LzmaStreamState) - offsetof(LzmaStreamState, headerRead) < alignof(LzmaStreamState) + sizeof(uint32_t),
              "nothing but padding follows the header flag");

void* AllocateForLzma(void*, size_t size)
{
    // Dictionary sizes come from the stream; one that cannot be had must fail the decoder quietly.
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeForLzma(void*, void* address)
{
    FreeWithLabel(address, kMemFile);
}

// The decoder's allocator pair; the decoder takes it by a non-constant pointer but never changes it.
constinit ISzAlloc g_LzmaAllocator = {AllocateForLzma, FreeForLzma};

void ResetLzmaStreamState(LzmaStreamState& state)
{
    memset(&state, 0, sizeof(state));
    LzmaDec_Construct(&state.decoder);
}

// The streamed decoder allocates the dictionary its header names, and five bytes of any archive
// can name 4 GiB. A stream never reaches back further than the bytes it has produced, so when the
// whole stream's output is known to fit the first destination, the dictionary need be no larger
// than that destination. Otherwise this bound, the largest dictionary the SDK's encoder presets
// use, holds; a header naming more is refused as corrupt.
const uint32_t kLargestStreamDictionarySize = 64u << 20;
// The decoder raises any smaller dictionary to this.
const uint32_t kSmallestLzmaDictionarySize = 1u << 12;

uint32_t LzmaHeaderDictionarySize(const Byte* properties)
{
    return static_cast<uint32_t>(properties[1]) | (static_cast<uint32_t>(properties[2]) << 8) |
           (static_cast<uint32_t>(properties[3]) << 16) | (static_cast<uint32_t>(properties[4]) << 24);
}

// The properties to allocate the decoder with: the header's, with the dictionary cut down to what
// the stream can use. False when the header names more than an open-ended stream may have.
bool LimitLzmaStreamDictionary(const Byte* header, uint32_t streamOutputBound, bool outputBoundKnown,
                               Byte* properties)
{
    memcpy(properties, header, LZMA_PROPS_SIZE);
    uint32_t named = LzmaHeaderDictionarySize(header);
    uint32_t limit = kLargestStreamDictionarySize;
    if (outputBoundKnown)
        limit = streamOutputBound > kSmallestLzmaDictionarySize ? streamOutputBound : kSmallestLzmaDictionarySize;
    else if (named > limit)
        return false;
    if (named > limit)
    {
        properties[1] = static_cast<Byte>(limit);
        properties[2] = static_cast<Byte>(limit >> 8);
        properties[3] = static_cast<Byte>(limit >> 16);
        properties[4] = static_cast<Byte>(limit >> 24);
    }
    return true;
}
}

bool LzmaDecompressor::Decompress(const void* source, uint32_t& sourceSize, void* destination, uint32_t& destinationSize)
{
    // A block shorter than its properties header has nothing to decode.
    if (sourceSize < LZMA_PROPS_SIZE || sourceSize > kLargestCodecBufferSize || destinationSize > kLargestCodecBufferSize)
        return false;
    const Byte* properties = static_cast<const Byte*>(source);
    SizeT codedSize = sourceSize - LZMA_PROPS_SIZE;
    SizeT decodedSize = destinationSize;
    ELzmaStatus status;
    SRes result = LzmaDecode(static_cast<Byte*>(destination), &decodedSize, properties + LZMA_PROPS_SIZE, &codedSize,
                             properties, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &g_LzmaAllocator);
    if (result != SZ_OK)
        return false;
    sourceSize = static_cast<uint32_t>(codedSize + LZMA_PROPS_SIZE);
    destinationSize = static_cast<uint32_t>(decodedSize);
    return true;
}

bool LzmaDecompressor::CreateStream(void** streamState)
{
    if (streamState == nullptr)
        return false;
    LzmaStreamState* state = static_cast<LzmaStreamState*>(*streamState);
    if (state == nullptr)
    {
        void* storage = MallocWithLabel(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
        if (storage == nullptr)
            return false;
        state = new (storage) LzmaStreamState;
        *streamState = state;
    }
    else
    {
        LzmaDec_Free(&state->decoder, &g_LzmaAllocator);
    }
    ResetLzmaStreamState(*state);
    return true;
}

void LzmaDecompressor::ReleaseStream(void* streamState)
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(streamState);
    if (state == nullptr)
        return;
    LzmaDec_Free(&state->decoder, &g_LzmaAllocator);
    FreeWithLabel(state, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* streamState, const void* source, uint32_t& sourceSize,
                                        void* destination, uint32_t& destinationSize, uint8_t finish)
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(streamState);
    if (state == nullptr || sourceSize > kLargestCodecBufferSize || destinationSize > kLargestCodecBufferSize)
        return false;
    const Byte* input = static_cast<const Byte*>(source);
    Byte* output = static_cast<Byte*>(destination);

    size_t consumed = 0;
    if (state->headerRead == 0)
    {
        if (sourceSize < LZMA_PROPS_SIZE)
            return false;
        // Finishing in the first destination means the whole stream fits it.
        Byte properties[LZMA_PROPS_SIZE];
        if (!LimitLzmaStreamDictionary(input, destinationSize, finish != 0, properties))
            return false;
        if (LzmaDec_Allocate(&state->decoder, properties, LZMA_PROPS_SIZE, &g_LzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&state->decoder);
        state->headerRead = 1;
        consumed = LZMA_PROPS_SIZE;
    }

    ELzmaFinishMode finishMode = finish != 0 ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    size_t produced = 0;
    while (produced < destinationSize)
    {
        SizeT inputLength = sourceSize - consumed;
        SizeT outputLength = destinationSize - produced;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&state->decoder, output + produced, &outputLength, input + consumed, &inputLength,
                                finishMode, &status) != SZ_OK)
            return false;
        consumed += inputLength;
        produced += outputLength;
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT || status == LZMA_STATUS_FINISHED_WITH_MARK)
            break;
        // A step that neither reads nor writes would repeat forever on the same input.
        if (inputLength == 0 && outputLength == 0)
            break;
    }

    sourceSize = static_cast<uint32_t>(consumed);
    destinationSize = static_cast<uint32_t>(produced);
    return true;
}
