#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

#include <cstring>

ResourceImage::ResourceImage() : m_Data(nullptr), m_Size(0)
{
}

ResourceImage::~ResourceImage()
{
    ZANTH_FREE(kMemResource, m_Data);
}

bool ResourceImage::Load(const char* path)
{
    ZANTH_FREE(kMemResource, m_Data);
    m_Data = nullptr;

    uint64_t fileSize = QueryFileSize(path);
    // Sizes are held in 32 bits; an image of 4 GiB or more is refused instead of read cut short.
    if (fileSize > 0xFFFFFFFFu)
    {
        m_Size = 0;
        EmitLogMessage(kResourceImageNotLoadedCompletely, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    m_Size = static_cast<uint32_t>(fileSize);
    // One byte at least, so that an empty image still has a buffer to point into.
    m_Data = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemResource, m_Size != 0 ? m_Size : 1, 16));
    if (m_Data == nullptr)
    {
        m_Size = 0;
        EmitLogMessage(kResourceImageNotLoadedCompletely, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }

    File file;
    uint64_t got = 0;
    bool opened = false;
    if (file.Open(path, kFileOpenRead, 0))
    {
        opened = true;
        got = m_Size != 0 ? file.ReadAt(0, m_Data, m_Size) : 0;
        file.Close();
    }
    if (!opened || got != m_Size)
    {
        // Bytes that were not read must not show what the allocator left there.
        if (got < m_Size)
            memset(m_Data + got, 0, m_Size - got);
        EmitLogMessage(kResourceImageNotLoadedCompletely, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    return true;
}

ResourceImage* LoadResourceImage(const char* path)
{
    if (!FileExists(path))
        return nullptr;
    ResourceImage* image = ZANTH_NEW(ResourceImage, kMemFile)();
    image->Load(path);
    return image;
}

void DestroyResourceImage(ResourceImage* image)
{
    if (image != nullptr)
        ZANTH_DELETE(image, kMemFile);
}
