#pragma once
// The output memory the kit's solver writes a system's lighting into: one texture per system and
// output kind (irradiance, directionality), each owning its updater, which tells the kit where the
// system's texels lie inside the engine's atlas memory. Both are allocated and freed through the
// kit's memory interface. The updater holds no state that changes after creation: the kit's worker
// reads it without a lock.

#include "Platform/GIKit/GIKit.h"

class ZanthGPUTextureUpdater : public GIKit::IGpuTextureUpdater
{
public:
    // Null when the kit's allocator refuses.
    static ZanthGPUTextureUpdater* Create(int formatCode, int rowPitch, void* texelData, int width, int height,
                                          int colorSpace, int textureFormat, int outputKind);
    void Release() override;
    void* GetTexelData(int) override { return m_TexelData; }
    int GetRowPitch() const override { return m_RowPitch; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    void OnOutputWritten() override {}
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int formatCode) const override { return formatCode == m_FormatCode; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetColorSpace() const override { return m_ColorSpace; }

    int GetTextureFormat() const { return m_TextureFormat; }
    int GetOutputKind() const { return m_OutputKind; }

protected:
    ~ZanthGPUTextureUpdater() override {}

private:
    ZanthGPUTextureUpdater() {}
    int m_FormatCode;
    int m_RowPitch;
    int m_Width;
    int m_Height;
    void* m_TexelData;
    int m_ColorSpace;
    int m_TextureFormat;
    int m_OutputKind;
};

class ZanthGPUTexture : public GIKit::IGpuTexture
{
public:
    // Null for a null updater and when the kit's allocator refuses; otherwise owns the updater.
    static ZanthGPUTexture* Create(ZanthGPUTextureUpdater* updater);
    // Releases the updater first.
    void Release() override;
    GIKit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

protected:
    ~ZanthGPUTexture() override {}

private:
    explicit ZanthGPUTexture(ZanthGPUTextureUpdater* updater) : m_Updater(updater) {}
    ZanthGPUTextureUpdater* m_Updater;
};
