#pragma once
// The output memory the kit's solver writes a system's lighting into: one texture per system and
// output kind (irradiance, directionality), each owning its updater. The updater owns the system's
// texels, a block of the system's output size that only the kit's passes write; the runtime manager
// copies them into the engine's atlas texture on the main thread once no pass runs, so that a pass
// never writes pixels the device may still be reading. Both are allocated and freed through the
// kit's memory interface. The updater's description does not change after creation: the kit's
// worker reads it without a lock.

#include "Platform/GIKit/GIKit.h"

#include <atomic>
#include <cstdint>

class ZanthGPUTextureUpdater : public GIKit::IGpuTextureUpdater
{
public:
    // Null when the kit's allocator refuses. With texels the updater owns width x height texels of
    // four bytes, zeroed; without (a system the scene places in no atlas) it offers the kit no
    // memory, and the kit then makes the system no solution space.
    static ZanthGPUTextureUpdater* Create(int formatCode, int width, int height, int colorSpace, int textureFormat,
                                          int outputKind, bool withTexels);
    void Release() override;
    void* GetTexelData(int) override { return m_Texels; }
    int GetRowPitch() const override { return m_Width * 4; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    // On the kit's worker, after a pass wrote the texels.
    void OnOutputWritten() override { m_Written.store(true, std::memory_order_release); }
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int formatCode) const override { return formatCode == m_FormatCode; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetColorSpace() const override { return m_ColorSpace; }

    int GetTextureFormat() const { return m_TextureFormat; }
    int GetOutputKind() const { return m_OutputKind; }
    // On the main thread while no pass runs: true once after each pass that wrote the texels.
    bool TakeWrittenOutput() { return m_Written.exchange(false, std::memory_order_acq_rel); }
    const uint8_t* GetTexels() const { return m_Texels; }

protected:
    ~ZanthGPUTextureUpdater() override {}

private:
    ZanthGPUTextureUpdater() {}
    int m_FormatCode;
    int m_Width;
    int m_Height;
    uint8_t* m_Texels;
    int m_ColorSpace;
    int m_TextureFormat;
    int m_OutputKind;
    std::atomic<bool> m_Written{false};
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
