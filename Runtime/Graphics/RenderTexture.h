#pragma once
// RenderTexture, as far as the texture library reaches it today: a texture the device renders
// into, described by its size, colour and depth formats, dimension, sRGB, VR usage and sample
// count, whose device surfaces are made on demand (EnsureCreated) and released with it. The render
// texture class extends this with its own upload, mips, read-back and scripting, and its factory;
// today the temporary pool constructs its textures itself.
//
// Main thread only.

#include "Runtime/Graphics/Texture.h"

enum : int32_t
{
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
};

// Surface flag of the creation option.
enum : uint32_t
{
    kRenderSurfaceCreationOption = 0x20,
};

class RenderTexture : public Texture
{
public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    const ClassRecord* GetClassRecord() const override;
    void PrepareForDestruction() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_Dimension; }
    int GetVRUsage() const override { return m_VRUsage; }
    void UnloadFromGfxDevice(bool) override { ReleaseSurfaces(); }
    void UploadToGfxDevice() override {}
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    // Setters of the description; they take effect at the next creation. The sample count must be
    // 1, 2, 4 or 8, else "Invalid antiAliasing value (must be 1, 2, 4 or 8)" and nothing changes.
    void SetWidth(int width) { m_Width = width; }
    void SetHeight(int height) { m_Height = height; }
    void SetColorFormat(int format) { m_ColorFormat = format; }
    void SetDepthFormat(int format) { m_DepthFormat = format; }
    void SetDimension(int dimension) { m_Dimension = dimension; }
    void SetSRGBReadWrite(bool sRGB) { m_SRGB = sRGB; }
    void SetVRUsage(int usage) { m_VRUsage = usage; }
    void SetAntiAliasing(int samples);
    void SetCreationOption(bool option) { m_CreationOption = option; }
    void SetDiscardOnCreate(bool discard) { m_DiscardOnCreate = discard; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    bool GetDiscardOnCreate() const { return m_DiscardOnCreate; }
    bool GetFlipState() const { return m_FlipState; }

    // Makes the device surfaces when they do not exist.
    void EnsureCreated();
    bool IsCreated() const { return m_Created; }
    // The surfaces' contents are no longer needed; only while created.
    void DiscardContents();
    void SetFlipState(bool flipped) { m_FlipState = flipped; }
    // Releases the device surfaces.
    void ReleaseSurfaces();

private:
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_ColorFormat;
    int32_t m_DepthFormat;
    int32_t m_Dimension;
    int32_t m_VRUsage;
    int32_t m_AntiAliasing;
    bool m_SRGB;
    bool m_CreationOption;
    bool m_DiscardOnCreate;
    bool m_FlipState;
    bool m_Created;
    void* m_ColorSurface;
    void* m_DepthSurface;
};

extern ClassRecord g_RenderTextureClassRecord;
