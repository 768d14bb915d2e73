#pragma once
// The stand-in of the Crunch kit's decompression interface: the four calls and the info record the
// engine's unpacking (Runtime/Graphics/Image/CrunchUnpacking.h) makes, over the project's own
// container (CrunchContainer.h). Data in any other layout, real crunched textures among them, gets
// no context and no info. As with the kit, the info query reads the header alone, while a context
// needs the whole container: data cut after its header has info but no context. Every call checks
// what it is given; a level is written only within the destination size and row pitch the caller
// passes. No shared state: any thread, one context per
// caller.

#include <cstdint>

// The info record; struct_size must hold sizeof(crn_texture_info), 40, before the query.
struct crn_texture_info
{
    uint32_t struct_size;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    // A CrunchFormatCode.
    uint32_t format;
    uint32_t bytes_per_block;
    uint32_t user_data0;
    uint32_t user_data1;
    uint32_t reserved;
};
static_assert(sizeof(crn_texture_info) == 40, "the info record is 40 bytes");

typedef void* crnd_unpack_context;

// A context over the data, or null when the data is not a valid container (or memory is short).
// The data must outlive the context.
crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t dataSize);
// Fills the record from the header; false for data without a valid header or a record whose size
// field is not 40.
bool crnd_get_texture_info(const void* data, uint32_t dataSize, crn_texture_info* info);
// Writes every face of level `level` into faces[f], rows of blocks `rowPitch` bytes apart; `faces`
// holds six pointers, null past the faces the caller has room for. False,
// writing nothing, for a missing or ended context, a level of 16 or more or beyond the data's, a
// row pitch below one row of blocks, a destination size below the level's rows, or a missing face
// pointer.
bool crnd_unpack_level(crnd_unpack_context context, void** faces, uint32_t destinationSize, uint32_t rowPitch, uint32_t level);
// Ends the context; false for a missing or already ended one.
bool crnd_unpack_end(crnd_unpack_context context);
