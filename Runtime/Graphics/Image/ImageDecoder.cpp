#include "Runtime/Graphics/Image/ImageDecoder.h"

#include <cstring>

ImageDecoder::ImageDecoder()
    : m_Failed(0), m_Width(0), m_Height(0), m_SourceUser(nullptr), m_SourceRead(nullptr), m_MemoryData(nullptr),
      m_MemoryRemaining(0), m_CodecState{nullptr, nullptr}
{
}

void ImageDecoder::SetSource(void* user, ImageReadFunction read)
{
    m_SourceUser = user;
    m_SourceRead = read;
    ReadHeader();
}

void ImageDecoder::SetSourceMemory(const void* data, uint32_t size)
{
    if (data == nullptr)
    {
        MarkFailed();
        return;
    }
    m_MemoryData = static_cast<const uint8_t*>(data);
    m_MemoryRemaining = size;
    SetSource(this, &ImageDecoder::ReadMemory);
}

void ImageDecoder::MarkFailed()
{
    m_Failed = 1;
    m_Width = 0;
    m_Height = 0;
}

uint32_t ImageDecoder::ReadSource(void* destination, uint32_t count)
{
    if (m_SourceRead == nullptr)
        return 0;
    const uint32_t delivered = m_SourceRead(m_SourceUser, destination, count);
    // A callback that claims more than it was asked for is taken at the count.
    return delivered > count ? count : delivered;
}

uint32_t ImageDecoder::ReadMemory(void* user, void* destination, uint32_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(user);
    const uint32_t copied = count < decoder->m_MemoryRemaining ? count : decoder->m_MemoryRemaining;
    memcpy(destination, decoder->m_MemoryData, copied);
    decoder->m_MemoryData += copied;
    decoder->m_MemoryRemaining -= copied;
    return copied;
}
