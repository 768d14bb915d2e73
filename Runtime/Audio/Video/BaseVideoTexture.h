#pragma once
// BaseVideoTexture: the abstract texture whose pixels change while the game runs (class 237): the
// movie texture and the camera texture derive from it. It owns a CPU frame of 32-bit pixels (bytes
// alpha, red, green, blue; texture format 5), makes the device texture from it and uploads each new
// frame as a rectangle of that texture. Frame producers write into the frame with the YUV converters
// below and then call UploadFrame.
//
// Every live video texture (woken by AfterLoad, not yet prepared for destruction) is in the process
// wide VideoTextureList, which the audio module walks once per frame (UpdateAllVideoTextures) and on
// scene replacement and quit (PauseAllVideoTextures, StopAndRestoreAllVideoTextures).
//
// Main thread only: the list, the conversion tables and the device calls have no lock.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

// A planar 4:2:0 picture as the movie decoder hands it over.
struct YuvFrameDesc
{
    const uint8_t* yPlane;
    const uint8_t* uPlane;
    const uint8_t* vPlane;
    int32_t width;
    int32_t height;
    int32_t yStride;
    int32_t uvStride;
    int32_t offsetX;
    int32_t offsetY;
    // Bytes the chroma pointers advance per two pixels (1 for 4:2:0).
    int32_t chromaStep;
};

class BaseVideoTexture : public Texture
{
public:
    // 16 x 16, no frame, readable, not playing.
    BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode);
    // Releases the frame.
    ~BaseVideoTexture() override;

    const ClassRecord* GetClassRecord() const override;
    // Joins VideoTextureList (once) and builds the YUV tables on the first call in the process.
    void AfterLoad(int32_t mode) override;
    // Deletes the device texture, leaves the list, then the texture's own step.
    void PrepareForDestruction() override;
    uint32_t GetDataMemorySize() const override;

    int GetDataWidth() const override { return m_FrameWidth; }
    int GetDataHeight() const override { return m_FrameHeight; }
    int GetDimension() const override;
    // The kinds that keep their source decide what dropping and restoring mean.
    void UnloadFromGfxDevice(bool forceUnloadAll) override { (void)forceUnloadAll; }
    void UploadToGfxDevice() override {}
    // The frame blitted into the destination; false without a frame.
    bool ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const override;

    // Sets the frame size and texel size, makes a frame of opaque black with one spare row in front
    // of it, makes the device texture and applies the fixed sampling (bilinear, clamp). Sizes whose
    // bytes overflow 32 bits log an error and make no frame. A frame it replaces must be released
    // first: the release uses the current width.
    virtual void AllocateFrameBuffer(int32_t width, int32_t height);
    // Frees the frame; nothing without one.
    virtual void ReleaseFrameBuffer();
    // Null without a frame. Rows of width x 4 bytes follow each other with no gap.
    virtual uint32_t* GetFrameBuffer() { return m_FrameBuffer; }
    // The whole frame to the device texture; marks the texture updated this frame.
    virtual void UploadFrame();
    // Advances the source and uploads a new frame: every concrete kind supplies it.
    virtual void UpdateFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void ReservedHook1() {}
    virtual void ReservedHook2() {}
    virtual int32_t GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual TextureFormat GetBufferTextureFormat() const;

    // Writes a planar 4:2:0 picture into the frame upside down (the first source row becomes the last
    // frame row); the alpha bytes keep their values. Nothing without a U plane or a frame.
    void ConvertYuv420Frame(const YuvFrameDesc& frame);
    // Writes packed Y0 U Y1 V rows (pitch in pixels) into the frame upside down with alpha 255. The
    // form without a pitch uses the frame width.
    void ConvertYuyvFrame(const uint8_t* source, int32_t pitch);
    void ConvertYuyvFrame(const uint8_t* source) { ConvertYuyvFrame(source, GetDataWidth()); }

    // Deletes the device texture and uploads the pixels as a new one (frame size, format 5).
    void RecreateDeviceTexture(const uint32_t* pixels);
    // Uploads the kept frame as a new device texture, then the fixed sampling.
    void RefreshDeviceTexture();

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }
    bool IsReadable() const { return m_IsReadable; }
    void SetReadable(bool readable) { m_IsReadable = readable; }

protected:
    void ApplyFixedSampling();
    int GetDeviceColorSpace() const { return GetActiveTextureColorSpace(); }

    // The frame: its allocation begins one row before the pointer.
    uint32_t* m_FrameBuffer;
    int32_t m_FrameWidth;
    int32_t m_FrameHeight;
    bool m_IsPlaying;
    bool m_DidUpdateThisFrame;
    // A texture that is not readable keeps no frame; its kind updates the device texture itself.
    bool m_IsReadable;
};

// The passes over every listed texture, front to back.
// Clears every texture's updated flag and updates the playing ones.
void UpdateAllVideoTextures();
void PauseAllVideoTextures();
// Stop, drop the device texture, restore it: the quit sequence.
void StopAndRestoreAllVideoTextures();
void CallReservedHook1OnAll();
void CallReservedHook2OnAll();

// The listed textures in insertion order, for tests and the passes.
int GetVideoTextureCount();
BaseVideoTexture* GetVideoTexture(int index);

// The YUV lookup tables, built once per process by the first AfterLoad (or here).
void BuildYuvTables();
// Red, green, blue of one sample triple, from the tables (which it builds when missing).
void YuvToRgb(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]);

extern ClassRecord g_BaseVideoTextureClassRecord;
