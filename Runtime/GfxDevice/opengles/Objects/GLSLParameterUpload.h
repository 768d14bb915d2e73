#pragma once
// Getting a GLSL program's parameter values into GL: the prepared parameter buffer the shader
// runtime writes before each apply is walked front to back; global uniforms go out through
// glUniform* unless the program's value cache shows the same bits, values inside uniform blocks go
// into the device's shadow of its constant buffers (uploaded before the next draw when a byte
// changed), textures and random-write buffers through the device's binding operations.
//
// ConstantBufferState: the device's constant buffers, one per distinct (property name index, size)
// pair, each with its shadow bytes, GL buffer, bind point and dirty flag. Entries live until the
// device ends.
//
// Device thread with the device's GL context current. Nothing here allocates while the arrays a
// value needs fit the stack.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class DataBufferGLES;
class GpuProgramParameters;
class GpuUniformValueCache;
struct GfxTextureBinding;
struct GLEntryPoints;
class GLStateCache;

class ConstantBufferState
{
public:
    struct Entry
    {
        int32_t nameIndex;
        int32_t size;
        uint8_t* shadow;
        DataBufferGLES* buffer;
        int16_t bindPoint;
        uint8_t dirty;
    };

    ConstantBufferState();
    ~ConstantBufferState();
    ConstantBufferState(const ConstantBufferState&) = delete;
    ConstantBufferState& operator=(const ConstantBufferState&) = delete;

    // Registers the (name, size) buffer with zeros or the data, dirty and unbound; an existing entry
    // takes the data (and turns dirty) when data is given, else stays as it is. Sizes below 1 or
    // above 65536 bytes (GL's guaranteed block size is far below) register nothing.
    void Create(int32_t nameIndex, int32_t size, const void* data);
    // The first entry with exactly this name index and size; its bind point is set when the given
    // one is not negative. -1 when none.
    int Find(int32_t nameIndex, int32_t bindPoint, int32_t size);
    // Stores the bytes at the offset (one word compared when length is 4, else the range compared)
    // and marks the entry dirty when they differ. Ranges outside the entry are ignored.
    void Write(int entry, int32_t offset, const void* data, int32_t length);
    void ResetBindings();
    // Before a draw: dirty entries are uploaded (a GL buffer the GPU may still read replaced first),
    // bound entries bound as uniform buffers, and every dirty flag cleared.
    void UploadAndBind(GLStateCache& cache);
    // After a draw: the GL buffers of bound entries are recorded as used this frame.
    void MarkBoundUsed();
    // Device end: shadows freed, GL buffers released.
    void Release();

    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    dynamic_array<Entry> m_Entries;
};

// What uploading reaches of the device: its entry points, constant buffers and three operations.
struct GLSLUploadDevice
{
    const GLEntryPoints* gl;
    ConstantBufferState* constantBuffers;
    void* device;
    void (*activateProgram)(void* device, uint32_t program, bool hasTessellation, int patchSize);
    void (*setTextures)(void* device, int count, const GfxTextureBinding* textures);
    void (*bindRandomWriteBuffer)(void* device, ComputeBufferID buffer, int32_t binding, int32_t counterBinding,
                                  int32_t counterOffset);
};

// The walk of one prepared buffer (size bytes) for the program: made current first, constant
// buffer bindings reset, then the global values, each constant buffer's values, the textures and
// the buffers. A record whose position lies outside its list, or that runs past the buffer's end,
// ends the walk; element counts beyond a parameter's array are cut to the array; records of a
// constant buffer the device does not know are skipped. Global values are compared with the cache
// only when it was laid out from this very table (BuildUniformValueCache); with any other table
// every value is sent and the cache is left alone. Nothing for program 0.
void ApplyGLSLParameters(const GLSLUploadDevice& device, uint32_t program, bool hasTessellation, int patchSize,
                         const GpuProgramParameters& parameters, GpuUniformValueCache& valueCache,
                         const uint8_t* buffer, size_t size);
