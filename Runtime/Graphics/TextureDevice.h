#pragma once
// The graphics device as the texture classes reach it: the texture operations of the device
// interface (ids, sampler state, uploads, names, the hand-back of shared pixel records) and the
// device capabilities that decide texture sizes, formats and filtering.
//
// Unless a device is installed with SetTextureDevice (tests install recording devices), the calls
// go through a bridge to the graphics device layer's device: each operation to the slot of the same
// name, with the device's 32-bit sizes. While no graphics device exists the bridge mints ids from
// the device layer's counter and drops everything else, so that a texture owns an id from birth.
// Read-backs reach the device's slot as an ImageReference over the same pixels; the pixel records
// uploads hand over go back through the device's ReleaseSharedTextureData.
//
// The capabilities are copied from the graphics capabilities when the device is made (the fields
// those name), and set by tests with presets; they are read from any thread without locks, as the
// rest of the graphics capabilities are.

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// The name of a texture on the graphics device; 0 names none.
typedef uint32_t TextureID;

class ImageView;
class SharedTextureData;

class TextureDevice
{
public:
    // Atomically increments the process-wide texture-id counter and returns the new value: the
    // counter starts at 10, so the first id is 11. Any thread.
    virtual TextureID AllocTextureID();
    // Ids are not reused: nothing by default.
    virtual void FreeTextureID(TextureID textureID);

    // The sampler state of one texture; the anisotropy arrives clamped to the global limits.
    // compareMode: 0 depth comparison with less-or-equal, 1 none, 2 leave the state as it is.
    virtual void SetTextureParams(TextureID textureID, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                  float mipBias, bool hasMipMaps, int colorSpace, int compareMode) = 0;

    // Creates or replaces a 2D texture with its mip levels (the caller has dropped the levels it
    // skips). Upload flags bit 0: the data stay valid after the call, so a recording device may keep
    // the pointer instead of copying. usage is the texture's usage word.
    virtual void UploadTexture2D(TextureID textureID, int dimension, const uint8_t* data, size_t dataSize, int width,
                                 int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int usage,
                                 int colorSpace) = 0;
    // Creates or replaces a cube texture: six faces of faceDataSize bytes each (a face holds its mip
    // levels, largest first), in face order +X, -X, +Y, -Y, +Z, -Z; dataSize covers all six. Upload
    // flags as for 2D textures. Null data creates the texture without pixels.
    virtual void UploadTextureCube(TextureID textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int faceSize, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                   int colorSpace) = 0;
    // Six faces of every cube, each face a full mip chain of faceDataSize bytes.
    virtual void UploadTextureCubeArray(TextureID textureID, const uint8_t* data, size_t faceDataSize, int faceSize,
                                        int cubeCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                        int colorSpace) = 0;
    // Creates or replaces a volume texture from its whole mip chain (levels largest first, each depth
    // slices of height rows). Upload flags as for 2D textures. Nothing by default.
    virtual void UploadTexture3D(TextureID textureID, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, TextureFormat format, int mipCount, uint32_t uploadFlags);
    // Creates or replaces a 2D array texture: elementCount slices of elementSize bytes, each a full mip
    // chain. Nothing by default.
    virtual void UploadTexture2DArray(TextureID textureID, const uint8_t* data, size_t elementSize, int width, int height,
                                      int elementCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                      int colorSpace);
    // Creates the sparse texture of the id and answers the device's tile size (1 x 1 by default, when
    // the device makes none).
    virtual void CreateSparseTexture(TextureID textureID, int width, int height, TextureFormat format, int mipCount,
                                     int colorSpace, int* outTileWidth, int* outTileHeight);
    // Commits and fills one tile of a sparse texture; null data releases the tile. Nothing by default.
    virtual void UploadSparseTextureTile(TextureID textureID, int tileX, int tileY, int mip, const uint8_t* data,
                                         size_t dataSize, int rowBytes);
    virtual void DeleteTexture(TextureID textureID) = 0;
    // A debug label; nothing by default.
    virtual void SetTextureName(TextureID textureID, const char* name);
    // Adopts a native texture object for the id, and forgets it; nothing by default.
    virtual void RegisterNativeTexture(TextureID textureID, intptr_t nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID textureID);
    // The native handle of the id's texture; 0 by default.
    virtual intptr_t GetNativeTexturePointer(TextureID textureID);

    // Reads a rectangle of the current render target (left, bottom, width, height) into the image
    // at (destinationX, destinationY); false when nothing was read.
    virtual bool ReadbackImage(const ImageView& destination, int left, int bottom, int width, int height,
                               int destinationX, int destinationY);
    // Between the frame's start and its end.
    virtual bool IsInsideFrame() const;
    // Colour surface 0 is the back buffer.
    virtual bool IsBackBufferBound() const;
    // 8 OpenGL ES 2, 11 OpenGL ES 3, 17 OpenGL Core; 0 without a device.
    virtual int GetRendererType() const;

    // The render-texture formats that 7 (default) and 9 (default HDR) stand for: 0 and 2 by default.
    virtual int GetDefaultRTFormat() const;
    virtual int GetDefaultHDRRTFormat() const;

    // Drops one reference of a pixel record that an upload handed over with the upload; the device
    // may keep the record while it still reads its bytes (a threaded device does).
    virtual void ReleaseSharedTextureData(SharedTextureData* data);

protected:
    // Not deleted through this interface: the device layer owns its device.
    ~TextureDevice() = default;
};

// The installed device, else the bridge to the graphics device layer's real device (the render
// thread's when one runs, else the main one). Never null.
TextureDevice& GetRealTextureDevice();
// The installed device, else the bridge to the calling thread's graphics device (or the main one).
TextureDevice& GetTextureDeviceForThreadOrMain();
// Not owned; null puts the bridges back.
void SetTextureDevice(TextureDevice* device);
bool IsTextureDeviceInstalled();

// Render-texture formats 0 to 22 and depth-buffer formats 0 to 2.
enum
{
    kRenderTextureFormatTableSize = 23,
    kDepthBufferFormatTableSize = 3,
};

// The capabilities of the installed device the texture classes ask for. The defaults are those of a
// device that has not filled them: no non-power-of-two support, 256 texels at most.
struct TextureDeviceCaps
{
    // 0 none, 1 restricted (no mip maps, clamp wrapping), 2 full.
    int npotSupport = 0;
    // Compressed textures need power-of-two sides unless npotSupport is 2.
    bool compressedTexturesRequirePowerOfTwo = false;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    // Layers of an array texture; a cube-map array takes six per cube map.
    int maxTextureArraySlices = 1;
    bool hasHalfFloatTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool hasFilterableDepthTextures = true;
    bool hasCubeArrayTextures = false;
    bool has3DTextures = false;
    bool has2DArrayTextures = false;
    bool hasSparseTextures = false;
    // Render textures: mip levels can be rendered into (not for volumes when no3DRenderTextureMips),
    // depth (format 1) and shadow-map (format 3) textures are rendered as their depth surface, the
    // depth buffer of a one-sample 2D texture can be sampled, and texture rows run bottom-up.
    // The largest side of a render texture the device makes.
    int maxRenderTextureSize = 256;
    // Non-power-of-two render textures: 0 none, otherwise allowed.
    int npotRenderTextureSupport = 0;
    bool hasRenderToMipmaps = false;
    bool no3DRenderTextureMips = false;
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = true;
    bool hasSampledDepthBuffer = false;
    bool usesOpenGLTextureCoords = false;
    bool hasRenderToCubemap = true;
    // Volume render textures need random writes without this.
    bool hasRenderTo3DTexture = false;
    // Multi-sampled render targets, and whether they resolve into their texture by themselves
    // (otherwise a render texture keeps a single-sample surface it resolves into).
    bool hasMultiSample = false;
    bool hasMultiSampleAutoResolve = false;
    // Indexed by render-texture format 0 to 22: render textures of the format can be made (by
    // default only format 0, the default format), and made for random writes (all by default).
    uint8_t supportsRenderTextureFormat[kRenderTextureFormatTableSize] = {1};
    uint8_t supportsRandomWriteRenderTextureFormat[kRenderTextureFormatTableSize] = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Bit n set: n samples allowed. Per render-texture format, the first 23 for plain formats and the
    // next 23 for their sRGB variants; then per depth-buffer format 0 to 2. All bits by default.
    uint32_t sampleCountMasks[kRenderTextureFormatTableSize * 2] = {
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    uint32_t depthSampleCountMasks[kDepthBufferFormatTableSize] = {~0u, ~0u, ~0u};
    // Indexed by texture format 0 to 61: textures of that format can be created.
    uint8_t supportsTextureFormat[kTextureFormatTableSize] = {};
};

// The process-wide record; the device that is being created writes it.
TextureDeviceCaps& GetTextureDeviceCaps();
// Takes the fields the graphics capabilities name from them (the texture classes call it when the
// graphics device has been made and its capabilities finalised); the others keep their values.
void CopyGraphicsCapsToTextureDeviceCaps();
// Whether the device can create textures of the format; false outside 0-61.
bool IsTextureFormatSupported(TextureFormat format);
