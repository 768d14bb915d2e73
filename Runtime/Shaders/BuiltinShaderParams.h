#pragma once
// The built-in shader parameters: the inputs the engine fills itself (lights, transforms, fog,
// ambient and probe values, time, shadow matrices, default textures). They live in fixed slots of
// every device's state, and shaders name them; this registry maps the names, older spellings
// included, to slot indices and back. The shader property code asks it for every property name it
// meets, so that a built-in name becomes a built-in index.
//
// The property-name registry builds the tables when it starts and frees them when it stops
// (FastPropertyName.h); in between they are immutable, so lookups from any thread need no lock.
// Lookups before InitBuiltinShaderParamRegistry find nothing.

#include <cstdint>
#include <string>

enum
{
    kBuiltinPerDrawMatrixCount = 6,
    kBuiltinVectorCount = 110,
    kBuiltinMatrixCount = 19,
    kBuiltinTextureCount = 22,
};

// A built-in parameter inside a 32-bit property index: its kind in the top two bits, its slot
// below. -1 is no property; other values are ordinary property names.
enum : uint32_t
{
    kBuiltinPropertyVector = 0x40000000u,
    kBuiltinPropertyMatrix = 0x80000000u,
    kBuiltinPropertyTexture = 0xC0000000u,
    kBuiltinPropertyKindMask = 0xC0000000u,
};

// Builds the registry; nothing when it exists already.
void InitBuiltinShaderParamRegistry();
// Frees the registry; lookups find nothing afterwards.
void CleanupBuiltinShaderParamRegistry();

// Exact, case-sensitive lookups of canonical names, aliases and array names; true and the slot
// when found, false (out untouched) otherwise.
bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex);
bool FindBuiltinVector(const char* name, int* outIndex);
bool FindBuiltinMatrix(const char* name, int* outIndex);
bool FindBuiltinTexture(const char* name, int* outIndex);

// The canonical name of a slot; "<noninit>" for a slot outside the kind's range. These answer
// without the registry.
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);

// The element count stored at a slot: the array's length at the first slot of a built-in array,
// 1 elsewhere; 0 for a slot outside the range or before the registry exists.
int GetBuiltinVectorArraySize(int index);
int GetBuiltinMatrixArraySize(int index);

// Where one per-draw matrix is bound in a GPU program; the values are the program parameter
// code's, stored as given.
struct BuiltinPerDrawParamBinding
{
    int32_t location;
    int16_t rowCount;
    int16_t columnCount;
    int32_t arraySize;
    int32_t reserved; // left as it is by SetBuiltinPerDrawParamBinding
    uint8_t type;
};

// When `name` is a per-draw matrix, stores the values in that matrix's entry of `bindings` (six
// entries) and returns true; otherwise stores nothing and returns false.
bool SetBuiltinPerDrawParamBinding(BuiltinPerDrawParamBinding* bindings, const char* name, int32_t location,
                                   int16_t rowCount, int16_t columnCount, int32_t arraySize, uint8_t type);

// The vertex channel a semantic names, ignoring case: VERTEX 0, NORMAL 1, COLOR 2, TEXCOORD 3,
// TEXCOORD1 4, TEXCOORD2 5, TEXCOORD3 6, TANGENT 7; 255 for anything else.
uint8_t GetVertexChannelByName(const std::string& name);
