#include "Runtime/GI/Enlighten/ZanthGPUTexture.h"

#include <new>

ZanthGPUTextureUpdater* ZanthGPUTextureUpdater::Create(int formatCode, int rowPitch, void* texelData, int width, int height,
                                                       int colorSpace, int textureFormat, int outputKind)
{
    void* memory = GIKit::GeoAlignedMalloc(sizeof(ZanthGPUTextureUpdater), 4, __FILE__, __LINE__, "ZanthGPUTextureUpdater");
    if (memory == nullptr)
        return nullptr;
    ZanthGPUTextureUpdater* updater = new (memory) ZanthGPUTextureUpdater();
    updater->m_FormatCode = formatCode;
    updater->m_RowPitch = rowPitch;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_TexelData = texelData;
    updater->m_ColorSpace = colorSpace;
    updater->m_TextureFormat = textureFormat;
    updater->m_OutputKind = outputKind;
    return updater;
}

void ZanthGPUTextureUpdater::Release()
{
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
