#pragma once
// The property look-ups of a pass: whenever a pass needs a value (a program parameter, a render
// state, its stencil reference) it looks the name up in the local sheet (a material's properties
// or a property block), then in the global sheet, and for built-in names in the device's built-in
// values. A look-up never fails: a missing value gives a fixed default, and the caller learns
// where the value came from (PropertySource), which the threaded device uses to patch recorded
// values on replay.
//
// The built-in values belong to the graphics device, which lies above this library: callers hand
// a view of them (ShaderBuiltinValues). Look-ups only read the sheets and the view and take no
// lock; any thread, provided nobody changes those objects meanwhile.

#include <cstdint>

class ShaderPropertySheet;

// Where a value was found.
enum PropertySourceKind
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    // The name was -1: nothing was looked up.
    kPropertySourceNoName = 3,
    kPropertySourceMissing = 4,
};

// position: for sheet hits of floats, vectors, matrices and buffers the index relative to the
// first entry of that kind in the sheet; for texture sheet hits the value's byte offset in the
// sheet's value buffer; for built-ins the built-in number; -1 when nothing was found.
struct PropertySource
{
    int32_t position;
    int32_t kind;
};

// A view of a device's built-in values: 110 vectors of 4 floats and 19 matrices of 16 floats, in
// order; 22 texture records `textureStride` bytes apart, each beginning with its texture id (0 none)
// and dimension; and the 7 default texture records by dimension (0 none, 1 any, 2 2D, 3 3D, 4 cube,
// 5 2D array, 6 cube array) in the same layout. A null table reads as absent: built-in values of
// it are not found, and default textures are texture 0.
// The default texture handles by dimension are kept apart from the records because they differ in
// one place: "any" binds the 2D default while its record holds no texture. Without that table the
// records' ids are the handles.
struct ShaderBuiltinValues
{
    const float* vectors = nullptr;
    const float* matrices = nullptr;
    const uint8_t* textures = nullptr;
    const uint8_t* defaultTextures = nullptr;
    const uint32_t* defaultTextureIDs = nullptr;
    uint32_t textureStride = 0;
};

// The first two words of a texture record: a sheet's texture entry, a built-in texture record or a
// default texture record.
struct TextureRecordHead
{
    uint32_t textureID;
    int32_t dimension;
};
TextureRecordHead ReadTextureRecordHead(const uint8_t* record);

// The default texture record of a dimension (a record of texture 0 for a dimension outside 0 to 6
// or without a table).
const uint8_t* GetDefaultTextureRecord(const ShaderBuiltinValues& builtins, int dimension);
// The handle bound for a texture of the dimension that holds none: 0 outside 0 to 6 or without
// defaults.
uint32_t GetDefaultTextureHandle(const ShaderBuiltinValues& builtins, int dimension);

// Each look-up answers the value's first byte and, through outCount, the number of array elements
// there (the sheet entry's array size, the built-in's array size, 1 for plain values and
// defaults). Either sheet may be null. Defaults: float 0, vector zeros, matrix the identity, a
// buffer handle 0 (a pointer to zero bytes in every case but the matrix).
const uint8_t* LookupFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                   const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                   int* outCount);
const uint8_t* LookupVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                    int* outCount);
const uint8_t* LookupMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const ShaderBuiltinValues& builtins, int32_t name, PropertySource& out,
                                    int* outCount);
// A hit whose handle is 0 counts as absent. Buffer names have no built-in values.
const uint8_t* LookupBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    int32_t name, PropertySource& out);
// A texture record (its first words TextureRecordHead) that holds a texture and is of `dimension`
// (any for 1): the entry itself, the built-in texture its default name gives, a built-in texture of
// the name, or the default record of `dimension` (kind 4).
const uint8_t* LookupTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                     const ShaderBuiltinValues& builtins, int32_t name, int dimension,
                                     PropertySource& out);
