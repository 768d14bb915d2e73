#pragma once
// The OpenGL device: made for device types 8 (OpenGL ES 2), 11 (OpenGL ES 3) and 17 (OpenGL Core)
// on the master GLX context the screen manager created. Init adopts that context, loads the entry
// points, detects the capabilities, fills the translation tables and brings the state cache to
// GL's defaults; every later GL call of the device goes through the state cache.
//
// The device operations that draw, bind render targets, upload textures and run programs land
// with the render-state, buffer, texture and program layers; until then the device answers them
// as the null device does (its base), so the device can be created, initialised and destroyed on
// its own.
//
// Main thread for creation and destruction; the thread that holds the GL context for the rest.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/GLStateCache.h"

#include <cstdint>

class GLContextDataMap;
struct GLTextureRecord;

enum
{
    kGLRandomWriteTargetCount = 8,
    kGLBarrierStampCount = 13,
    kGLBuiltinSamplerCount = 4,
    kGLCounterSlotCount = 256,
};

// The device's render-state block: the state cache it draws through, the transform dirty bits
// the index-buffer binds raise, and the compute bookkeeping the barriers read. The state-object
// caches, viewport and scissor join it with the render-state layer.
struct GLRenderStateBlock
{
    GLStateCache* stateCache;
    uint32_t matrixDirtyFlags;
    uint32_t samplers[kGLBuiltinSamplerCount];
    int32_t highestRandomWriteIndex;
    uint32_t randomWriteTextures[kGLRandomWriteTargetCount];
    uint32_t randomWriteBuffers[kGLRandomWriteTargetCount];
    uint64_t barrierStamps[kGLBarrierStampCount];
    uint64_t barrierCounter;
    uint32_t pendingBarriers;
};

class GfxDeviceGLES : public NullGfxDevice
{
public:
    // Nothing reaches GL here.
    GfxDeviceGLES();
    // Makes the master current, sends the shutdown device event, deletes the GL textures it made
    // and frees every texture record still in the texture map, releases the per-context records
    // and the state cache and finally destroys the master context.
    ~GfxDeviceGLES() override;

    // False only when there is no master context (then nothing reached GL). The level may be
    // lowered by the capability detection; the device type follows the level Init was given.
    virtual bool Init(int contextLevel, const GLDetectionOptions& options);
    virtual int GetFramebufferManagerTag() const { return 0; }

    // Re-establishes the device's per-context state for the context (made current first when it
    // is not current on this thread).
    void SetActiveContext(GLContext* context);
    // Base reset, transform dirty bits, then the state cache back to GL's defaults.
    void InvalidateState() override;
    // Around a native plug-in's callback: GL errors the plug-in left are reported under their own
    // heading, and afterwards every cached state is forgotten.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;

    // Textures (GfxDeviceGLESTextures.cpp). A texture id reaches GL through its record in the
    // device layer's texture map, made on the first upload, sampler call or adoption of the id.
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override;
    // Adopts and forgets a GL texture made elsewhere: the record takes the name, the GL texture stays.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int textureWord, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                            int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationX, int destinationY) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The record of an id, or null.
    GLTextureRecord* FindTextureRecord(TextureID texture) const;

    // Programs (GLSLProgram.cpp): the device layer's creation by type, which reaches the GLSL maker
    // for the types this device listed.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                 GpuProgramCreateOutput& output) override;

    GLStateCache& GetStateCache() { return m_StateCache; }
    const GLDeviceCaps& GetGLCaps() const { return m_GLCaps; }
    const GLRenderStateBlock& GetRenderStateBlock() const { return m_RenderState; }
    GLContextDataMap* GetContextDataMap() const { return m_ContextDataMap; }

private:
    void CreateDefaultStates(GLRenderStateBlock& block);
    // The record of an id, made with the start values when absent; a GL name is generated for the
    // dimension unless the caller brings one. Null when memory runs out.
    GLTextureRecord* GetOrCreateTextureRecord(TextureID texture, int dimension, bool generateName);
    // The copy checks: both records with GL names and rows of one block size, else the error.
    bool CheckCopyFormats(const GLTextureRecord* source, const GLTextureRecord* destination) const;
    // Device destruction, with the device's context current: empties the texture map, deletes the
    // GL textures the device made (adopted ones stay) and frees every record.
    void ReleaseTextureRecords();

    GLContextDataMap* m_ContextDataMap = nullptr;
    GLStateCache m_StateCache;
    GLRenderStateBlock m_RenderState = {};
    GLDeviceCaps m_GLCaps = {};
    GLDetectionOptions m_Options = {};
    uint32_t m_CounterBuffer = 0;
    uint32_t m_CounterSlotOwners[kGLCounterSlotCount] = {};
    bool m_Initialized = false;
};

// The factory of the device layer for types 8, 11 and 17: maps the type to a context level (a
// forced level replaces it), makes the device (label GfxDevice, alignment 16) and initialises it;
// null, with nothing left behind, when Init fails. The options are those of the command line.
GfxDevice* CreateGfxDeviceGLES(int deviceType);
// The same with the detection options given (tests).
GfxDevice* CreateGfxDeviceGLES(int deviceType, const GLDetectionOptions& options);
// The context level the factory asks for a device type before a forced level applies: 1 for 8, 4
// for 11, 12 for 17, 0 for any other type.
int GetContextLevelForDeviceType(int deviceType);
// The device type Init sets for a level: 8 for 1, 11 for 2 to 4, 17 for 5 to 12; the null device's
// type for 0 and levels outside 0 to 12.
int GetDeviceTypeForContextLevel(int contextLevel);

// " <OpenGL 4.5>" and so on; the "(no extensions)" forms when clamped. " <OpenGL>" for level 0 and
// for levels outside 1 to 12.
const char* GetContextLevelName(int contextLevel, bool forceClamped);
// The same with the command line's "force-clamped" switch.
const char* GetContextLevelName(int contextLevel);

// The device Init published and its render-state block; null before Init and after destruction.
GfxDeviceGLES* GetGLESDevice();
GLRenderStateBlock* GetGLRenderStateBlock();

// The plug-in layer lies above the device: it installs the function that tells native plug-ins
// about the device (event 0 after Init, 1 at destruction, with the device type). Null removes it.
typedef void (*GLDeviceEventFunction)(void* device, int deviceType, int event);
void SetGLDeviceEventFunction(GLDeviceEventFunction function);
