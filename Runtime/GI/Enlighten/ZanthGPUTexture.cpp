#include "Runtime/GI/Enlighten/ZanthGPUTexture.h"

#include <cstring>
#include <new>

ZanthGPUTextureUpdater* ZanthGPUTextureUpdater::Create(int formatCode, int width, int height, int colorSpace,
                                                       int textureFormat, int outputKind, bool withTexels)
{
    void* memory = GIKit::GeoAlignedMalloc(sizeof(ZanthGPUTextureUpdater), 4, __FILE__, __LINE__, "ZanthGPUTextureUpdater");
    if (memory == nullptr)
        return nullptr;
    ZanthGPUTextureUpdater* updater = new (memory) ZanthGPUTextureUpdater();
    updater->m_FormatCode = formatCode;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_Texels = nullptr;
    updater->m_ColorSpace = colorSpace;
    updater->m_TextureFormat = textureFormat;
    updater->m_OutputKind = outputKind;
    if (withTexels && width > 0 && height > 0)
    {
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        updater->m_Texels = static_cast<uint8_t*>(GIKit::GeoAlignedMalloc(bytes, 16, __FILE__, __LINE__, "ZanthGPUTextureUpdater texels"));
        if (updater->m_Texels == nullptr)
        {
            updater->Release();
            return nullptr;
        }
        std::memset(updater->m_Texels, 0, bytes);
    }
    return updater;
}

void ZanthGPUTextureUpdater::Release()
{
    if (m_Texels != nullptr)
        GIKit::GeoAlignedFree(m_Texels, __FILE__, __LINE__, "ZanthGPUTextureUpdater texels");
    this->~ZanthGPUTextureUpdater();
    GIKit::GeoAlignedFree(this, __FILE__, __LINE__, "ZanthGPUTextureUpdater this");
}

ZanthGPUTexture* ZanthGPUTexture::Create(ZanthGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = GIKit::GeoAlignedMalloc(sizeof(ZanthGPUTexture), 4, __FILE__, __LINE__, "ZanthGPUTexture");
    return memory == nullptr ? nullptr : new (memory) ZanthGPUTexture(updater);
}

void ZanthGPUTexture::Release()
{
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    this->~ZanthGPUTexture();
    GIKit::GeoAlignedFree(this, __FILE__, __LINE__, "ZanthGPUTexture this");
}
