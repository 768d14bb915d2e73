#pragma once
// GLSLGpuProgram: the OpenGL device's GPU program, built from a program variant's combined GLSL
// text: the stage sources are prepared (GLSLSource.h), compiled and linked into one GL program,
// compile and link failures are printed, and the linked program is reflected into the parameter
// table the creation record hands back (GLSLReflection.h), its constant buffers registered with the
// device and its uniform value cache laid out. Every program is compiled from source each time it
// is made; no program binary is kept.
//
// States: empty (no source: no GL objects, supported), unsupported (a compile, link or texture-unit
// failure; GL objects already made stay until destruction) or usable. A program never changes state
// after creation. Device thread with the device's context current, for creation and destruction.

#include "Runtime/GfxDevice/opengles/Objects/GLSLSource.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"

#include <cstddef>
#include <cstdint>

class GLStateCache;
struct GLDeviceCaps;

enum
{
    kGLSLProgramKind = 6,
    // Shader slots: 0 stays empty, then vertex, fragment, geometry, hull, domain.
    kGLSLShaderSlotCount = 6,
};

// What program creation needs of the device around it. The two device operations are optional: the
// device installs them; without them the program is made current through the state cache and its
// constant buffers reach no device.
struct GLSLProgramContext
{
    GLStateCache* cache;
    const GLDeviceCaps* glCaps;
    // Texture image units of the device (clamped to 32); more texture parameters make the program
    // unsupported.
    int textureImageUnits;
    // Compute programs, storage blocks and atomic counters are reflected only with compute.
    bool hasCompute;
    void* device;
    void (*activateProgram)(void* device, uint32_t program, bool hasTessellation, int patchSize);
    void (*createConstantBuffer)(void* device, int32_t nameIndex, int32_t size, const void* data);
};

class GLSLGpuProgram : public GpuProgram
{
public:
    // Builds the program from the combined text (length bytes). The record receives the channel
    // mask and the reflected parameter table; its program name (null: "<unknown>") names the shader
    // in messages.
    GLSLGpuProgram(int kind, const char* source, size_t length, GpuProgramCreateOutput& output,
                   const GLSLProgramContext& context);
    // Deletes the shaders and the program through the state cache.
    ~GLSLGpuProgram() override;
    // The fourth operation of device programs; nothing to do for GLSL.
    virtual void DeviceOperation() {}

    // Compiles the stages into shader slots and links them; true when the program is linked.
    bool CompileAndLinkStages(const GLSLStageSources& stages, uint32_t& channelMask);
    // Walks the prepared values (size bytes) into GL, the device's constant buffers and bindings
    // (GLSLParameterDevice.cpp); nothing without a GL program or a device.
    void ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size);
    // Reflects the program into the table (current for the while) and registers its constant
    // buffers; the program current before is current again after. False when the table cannot be
    // made ready (the program stays failed).
    bool PostLinkSetup(uint32_t program, GpuProgramParameters& parameters, ShaderPropertyNameSet* usedNames);

    int GetKind() const { return m_Kind; }
    uint32_t GetProgramName() const { return m_Program; }
    uint32_t GetShaderName(int slot) const { return m_Shaders[slot]; }
    bool HasGeometry() const { return m_HasGeometry; }
    bool HasHull() const { return m_HasHull; }
    bool HasDomain() const { return m_HasDomain; }
    bool HasTessellation() const { return m_HasHull || m_HasDomain; }
    // The primitive topology the geometry stage takes (triangles 0, strip 1, lines 3, line strip 4,
    // points 5); 0 without one.
    int GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int GetPatchSize() const { return m_PatchSize; }
    // The vertex channels the program's attributes were bound for (bit n: channel n); 0 unlinked.
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    GpuUniformValueCache& GetValueCache() { return m_ValueCache; }
    const GpuUniformValueCache& GetValueCache() const { return m_ValueCache; }
    const GLSLProgramContext& GetContext() const { return m_Context; }

private:
    void Activate(uint32_t program, bool hasTessellation, int patchSize);

    GLSLProgramContext m_Context;
    int m_Kind;
    GpuUniformValueCache m_ValueCache;
    uint32_t m_Shaders[kGLSLShaderSlotCount] = {};
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    uint32_t m_Program = 0;
    int m_GeometryInputTopology = 0;
    int m_PatchSize = 0;
    uint32_t m_ChannelMask = 0;
};

// The device program maker of the OpenGL device (installed into the device layer while a device
// exists): a GLSL program of a type the device listed as supported, else null.
GpuProgram* CreateGLSLGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                 GpuProgramCreateOutput& output);
// A program made on the given context (label GfxDevice); the caller owns it.
GLSLGpuProgram* NewGLSLGpuProgram(int programType, const char* source, size_t length, GpuProgramCreateOutput& output,
                                  const GLSLProgramContext& context);
