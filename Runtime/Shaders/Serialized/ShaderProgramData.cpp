#include "Runtime/Shaders/Serialized/ShaderProgramData.h"

#include "Runtime/Compression/Compression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
const char* const kMissingPlatformMessage = "Desired shader compiler platform %u is not available in shader blob";
constexpr int32_t kNoCompilerPlatform = -1;
// The platform of the device types the table gives no platform of their own.
constexpr int32_t kFallbackCompilerPlatform = 19;
// No LZ4 block makes more than 255 bytes of each byte it holds: a larger stated length is damage,
// and would only allocate memory the decompression can never fill.
constexpr uint64_t kLargestDecompressionRatio = 255;

// By device type 0 to 21.
const int32_t kCompilerPlatformByDeviceType[] = {
    19, 1, 4, 19, kNoCompilerPlatform, 19, 19, 19, 5, 19, 19, 9, 10, 11, 12, 13, 14, 15, 4, 16, 17, 18,
};
constexpr int kDeviceTypeTableSize = static_cast<int>(sizeof(kCompilerPlatformByDeviceType) / sizeof(int32_t));

uint32_t ReadWord(const uint8_t* bytes)
{
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}
} // namespace

int32_t GetShaderCompilerPlatform(int deviceType)
{
    if (deviceType < 0 || deviceType >= kDeviceTypeTableSize)
        return kFallbackCompilerPlatform;
    return kCompilerPlatformByDeviceType[deviceType];
}

uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms, int deviceType)
{
    const int32_t platform = GetShaderCompilerPlatform(deviceType);
    if (platform == kNoCompilerPlatform)
        return 0;
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == static_cast<uint32_t>(platform))
            return static_cast<uint32_t>(i);
    char message[128];
    FormatBuffer(message, sizeof(message), kMissingPlatformMessage, static_cast<unsigned>(platform));
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    return 0;
}

int GetShaderReadingDeviceType()
{
    GfxDevice* device = GetRealGfxDeviceOrMain();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

void DecompressShaderPlatformData(Decompressor* decompressor, const dynamic_array<uint8_t>& blob,
                                  dynamic_array<uint8_t>& programData, uint32_t decompressedLength,
                                  uint32_t compressedLength, uint32_t offset)
{
    if (offset >= blob.size() || compressedLength == 0 || decompressedLength == 0)
        return;
    // The part must lie inside the blob and the stated lengths must be ones a codec can produce.
    if (uint64_t(offset) + compressedLength > blob.size() || compressedLength > kLargestCodecBufferSize ||
        decompressedLength > kLargestCodecBufferSize ||
        uint64_t(decompressedLength) > uint64_t(compressedLength) * kLargestDecompressionRatio)
        return;
    if (decompressor == nullptr)
        return;
    programData.resize_uninitialized(decompressedLength);
    if (programData.size() != decompressedLength)
    {
        // Out of memory (reported by the memory manager).
        programData.clear();
        return;
    }
    uint32_t sourceSize = compressedLength;
    uint32_t producedSize = decompressedLength;
    const bool decompressed =
        decompressor->Decompress(blob.data() + offset, sourceSize, programData.data(), producedSize);
    // Program data shorter than stated would leave blobs reading bytes that were never written.
    if (!decompressed || producedSize != decompressedLength)
        programData.clear();
}

bool FindSubProgramBlob(const dynamic_array<uint8_t>& programData, uint32_t index, const uint8_t** start,
                        uint32_t* length)
{
    *start = nullptr;
    *length = 0;
    const uint64_t size = programData.size();
    if (size < 4)
        return false;
    const uint32_t count = ReadWord(programData.data());
    if (index >= count || 4 + 8 * uint64_t(count) > size)
        return false;
    const uint8_t* entry = programData.data() + 4 + 8 * uint64_t(index);
    const uint32_t blobOffset = ReadWord(entry);
    const uint32_t blobLength = ReadWord(entry + 4);
    if (uint64_t(blobOffset) + blobLength > size)
        return false;
    *start = programData.data() + blobOffset;
    *length = blobLength;
    return true;
}
