#pragma once
// The stored records the kinds share, for their sources' Transfer only.

#include "Runtime/Graphics/OwnedPixelsTexture.h"
#include "Runtime/Serialize/TransferBase.h"

template<class TransferFunction>
uint32_t OwnedPixelsTexture::TransferSettingsAndPixelCount(TransferFunction& transfer, bool storesColorSpace)
{
    uint32_t storedDataSize = m_DataSize;
    transfer.Transfer(storedDataSize, "m_DataSize", kMetaFlagDescriptive);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if (storesColorSpace)
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();

    uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypeless(&byteCount, "image data", kMetaFlagHidden);
    if constexpr (!TransferFunction::kIsReading)
        transfer.TransferTypelessData(byteCount, m_Data);
    return byteCount;
}

template<class TransferFunction>
void OwnedPixelsTexture::TransferImageArray(TransferFunction& transfer, int width, int height, int elementCount,
                                            int imagesPerElement, int largestSide, const char* damagedMessage)
{
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kMetaFlagDescriptive);
    const uint32_t byteCount = TransferSettingsAndPixelCount(transfer, true);
    if constexpr (TransferFunction::kIsReading)
        ReadImagePixelBytes(transfer, byteCount, width, height, elementCount, imagesPerElement, largestSide,
                            damagedMessage);
}
