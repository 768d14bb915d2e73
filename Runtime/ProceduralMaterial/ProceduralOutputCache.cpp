// The output cache: one folder per material content hash in the current cache, one LZ4 file per
// output ("%u.cache" of its stable id) and the folder's "__info" list. A file is a 20-byte header
// (magic, the output's descriptor, compressed size Z, data size U) and one LZ4 block.
#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/Compression/Lz4Codecs.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ProceduralOutputCacheDetail
{
constexpr uint32_t kCacheFileMagic = 0xF0000D01u;
constexpr size_t kCacheHeaderSize = 20;

bool Contains(const std::vector<std::string>& list, const std::string& path)
{
    return std::find(list.begin(), list.end(), path) != list.end();
}

void AddUnlisted(std::vector<std::string>& list, const std::string& path)
{
    if (!Contains(list, path))
        list.push_back(path);
}

void Unlist(std::vector<std::string>& list, const std::string& path)
{
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

std::string OutputFilePath(const std::string& folder, const ProceduralOutputRecord& record)
{
    char name[32];
    snprintf(name, sizeof(name), "%u.cache", record.GetStableOutputUID());
    return folder + "/" + name;
}

// The texture format a pixel format's bytes are laid out in (the upload's table, without its message).
TextureFormat LayoutOfPixelFormat(uint8_t pixelFormat)
{
    switch (pixelFormat)
    {
        case 1: return TextureFormat(10);
        case 7: return TextureFormat(33);
        case 11: return TextureFormat(34);
        case 17: return TextureFormat(12);
        default: return TextureFormat(4);
    }
}

uint64_t OutputChainBytes(const ProceduralKit::SubstanceOutputTexture& output)
{
    const TextureFormat format = LayoutOfPixelFormat(output.pixelFormat);
    return output.mipCount == 0 ? FullMipChainByteSize(output.width, output.height, format)
                                : MipChainByteSize(output.width, output.height, format, output.mipCount);
}

void ReadDescriptor(const uint8_t bytes[8], ProceduralKit::SubstanceOutputTexture& output)
{
    output.width = uint16_t(bytes[0] | (bytes[1] << 8));
    output.height = uint16_t(bytes[2] | (bytes[3] << 8));
    output.pixelFormat = bytes[4];
    output.channelOrder = bytes[5];
    output.mipCount = bytes[6];
}

void WriteDescriptor(const ProceduralKit::SubstanceOutputTexture& output, uint8_t bytes[8])
{
    bytes[0] = uint8_t(output.width);
    bytes[1] = uint8_t(output.width >> 8);
    bytes[2] = uint8_t(output.height);
    bytes[3] = uint8_t(output.height >> 8);
    bytes[4] = output.pixelFormat;
    bytes[5] = output.channelOrder;
    bytes[6] = output.mipCount;
    bytes[7] = 0;
}

bool ReadAt(FILE* file, long offset, void* destination, size_t size)
{
    return fseek(file, offset, SEEK_SET) == 0 && fread(destination, 1, size, file) == size;
}

// The compressed bytes of one read or write call: one buffer grown to the largest file of the
// call, so that a material's files do not each map fresh pages, released when the call ends.
class CacheScratch
{
public:
    CacheScratch() = default;
    CacheScratch(const CacheScratch&) = delete;
    CacheScratch& operator=(const CacheScratch&) = delete;
    ~CacheScratch()
    {
        if (m_Bytes != nullptr)
            FreeWithLabel(m_Bytes, kMemSubstance);
    }
    // At least `size` bytes (alignment 16), or null when they cannot be had.
    void* Reserve(size_t size)
    {
        if (size <= m_Size && m_Bytes != nullptr)
            return m_Bytes;
        if (m_Bytes != nullptr)
            FreeWithLabel(m_Bytes, kMemSubstance);
        m_Bytes = MallocWithLabel(size, 16, kMemSubstance, 1, __FILE__, __LINE__);
        m_Size = m_Bytes != nullptr ? size : 0;
        return m_Bytes;
    }

private:
    void* m_Bytes = nullptr;
    size_t m_Size = 0;
};

// Decompresses the file's pixels into a buffer of the Substance system's allocator. A data size
// smaller than the descriptor's mip chain is refused: the upload would read past the buffer.
bool ReadOutputCacheFile(FILE* file, ProceduralKit::SubstanceOutputTexture& output, CacheScratch& scratch)
{
    // The header in one read: magic (not compared here), descriptor, Z, U.
    uint8_t header[kCacheHeaderSize];
    if (!ReadAt(file, 0, header, sizeof(header)))
        return false;
    ReadDescriptor(header + 4, output);
    uint32_t compressedSize = 0;
    uint32_t dataSize = 0;
    memcpy(&compressedSize, header + 12, 4);
    memcpy(&dataSize, header + 16, 4);
    if (compressedSize == 0 || compressedSize >= kLargestCodecBufferSize || dataSize == 0 ||
        dataSize >= kLargestCodecBufferSize || dataSize < OutputChainBytes(output))
        return false;
    void* compressed = scratch.Reserve(compressedSize);
    if (compressed == nullptr)
        return false;
    // The file position is right after the header.
    bool ok = fread(compressed, 1, compressedSize, file) == compressedSize;
    if (ok)
    {
        FreeWithLabel(output.buffer, kMemSubstance);
        output.buffer = SubstanceSystem::OnMalloc(dataSize, 16);
        ok = output.buffer != nullptr;
    }
    if (ok)
    {
        Lz4Decompressor decompressor;
        uint32_t sourceSize = compressedSize;
        uint32_t destinationSize = dataSize;
        ok = decompressor.Decompress(compressed, sourceSize, output.buffer, destinationSize) && destinationSize == dataSize;
    }
    return ok;
}

bool WriteOutputCacheFile(FILE* file, const ProceduralKit::SubstanceOutputTexture& output, uint32_t dataSize,
                          CacheScratch& scratch)
{
    Lz4Compressor compressor;
    const uint32_t bound = compressor.GetMaxCompressedSize(dataSize);
    void* compressed = bound != 0 ? scratch.Reserve(bound) : nullptr;
    if (compressed == nullptr)
    {
        char text[128];
        snprintf(text, sizeof(text), kCacheCompressionAllocationMessage, int(bound));
        EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    uint32_t compressedSize = bound;
    bool ok = compressor.Compress(output.buffer, dataSize, compressed, compressedSize) && compressedSize != 0;
    if (!ok)
        EmitLogMessage(kCacheCompressionFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    else if (!GetCachingManager().GetCurrentCache().MakeRoom(compressedSize + uint32_t(kCacheHeaderSize)))
        ok = false;
    else
    {
        uint8_t descriptor[8];
        WriteDescriptor(output, descriptor);
        ok = fwrite(&kCacheFileMagic, 4, 1, file) == 1 && fwrite(descriptor, 8, 1, file) == 1 &&
             fwrite(&compressedSize, 4, 1, file) == 1 && fwrite(&dataSize, 4, 1, file) == 1 && dataSize != 0 &&
             fwrite(compressed, 1, compressedSize, file) == compressedSize;
        if (!ok)
            EmitLogMessage(kCacheWriteFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    return ok;
}

// The file of the record checks out: its magic and exact length, and (unless only checked) its
// pixels decompress into the table's entry of the record's texture.
bool CheckOutputCacheFile(std::string& path, dynamic_array<SubstanceGeneratedOutput>* table, const std::string& folder,
                          const ProceduralOutputRecord& record, CacheScratch* scratch)
{
    path = OutputFilePath(folder, record);
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint32_t magic = 0;
    uint32_t compressedSize = 0;
    bool valid = ReadAt(file, 0, &magic, 4) && magic == kCacheFileMagic && ReadAt(file, 12, &compressedSize, 4) &&
                 fseek(file, 0, SEEK_END) == 0 && uint64_t(ftell(file)) == uint64_t(compressedSize) + kCacheHeaderSize;
    if (table != nullptr)
    {
        SubstanceGeneratedOutput* at = std::lower_bound(
            table->begin(), table->end(), record.textureInstanceID,
            [](const SubstanceGeneratedOutput& output, int32_t key) { return output.textureID < key; });
        if (at == table->end() || at->textureID != record.textureInstanceID)
            at = table->insert(at, SubstanceGeneratedOutput{record.textureInstanceID, {}});
        valid = ReadOutputCacheFile(file, at->texture, *scratch) && valid;
    }
    fclose(file);
    return valid;
}

std::vector<std::string> ReadFileList(const std::string& folder)
{
    std::vector<std::string> names;
    int64_t time = 0;
    if (!CacheFolder::ReadInfoFile(folder, &time, &names))
        names.clear();
    return names;
}

bool IsCachingBehavior(int32_t behavior)
{
    return behavior == kProceduralGenerateAtLoadAndCache || behavior == kProceduralManualAndCache;
}
} // namespace ProceduralOutputCacheDetail

using namespace ProceduralOutputCacheDetail;

std::string ProceduralMaterialData::GetCacheFolder() const
{
    std::string name;
    char digits[8];
    for (int i = 0; i < 16; ++i)
    {
        snprintf(digits, sizeof(digits), "%d", int(m_Hash.hashData.bytes[i]));
        name += digits;
    }
    return GetCachingManager().GetCurrentCache().GetFolderPath(name, true);
}

bool ProceduralMaterialData::ReadOutputCache(SubstanceSystem& system, SubstanceUIDSet& loaded)
{
    if (!IsCachingBehavior(m_LoadingBehavior) || HasFlag(kProceduralCacheOutdated))
        return false;
    const std::string folder = GetCacheFolder();
    if (folder.empty())
        return false;
    std::vector<std::string> list = ReadFileList(folder);
    if (list.empty())
        return false;
    bool result = true;
    dynamic_array<SubstanceGeneratedOutput> table(kMemSubstance);
    CacheScratch scratch;
    for (const ProceduralOutputRecord& record : m_OutputRecords)
    {
        if (record.textureInstanceID == 0)
            continue;
        std::string path;
        if (CheckOutputCacheFile(path, &table, folder, record, &scratch))
        {
            loaded.insert(record.GetStableOutputUID());
            continue;
        }
        // What a bad file left in its entry is not handed over.
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (table[i].textureID == record.textureInstanceID)
            {
                FreeWithLabel(table[i].texture.buffer, kMemSubstance);
                table.erase(table.begin() + i);
                break;
            }
        }
        DeletePathRecursive(path);
        Unlist(list, path);
        result = false;
    }
    system.SetGeneratedOutputs(table);
    if (!list.empty())
    {
        const int64_t now = int64_t(time(nullptr));
        CacheFolder::WriteInfoFile(folder, list, now);
        GetCachingManager().GetCurrentCache().TouchEntry(folder, now);
    }
    else
    {
        DeletePathRecursive(folder);
        result = false;
    }
    return result;
}

void ProceduralMaterialData::WriteOutputCache(const dynamic_array<SubstanceGeneratedOutput>& outputs, const SubstanceUIDSet& loaded)
{
    if (!IsCachingBehavior(m_LoadingBehavior) || HasFlag(kProceduralCacheWritten) || HasFlag(kProceduralCacheOutdated))
        return;
    const std::string folder = GetCacheFolder();
    if (folder.empty())
        return;
    std::vector<std::string> list = ReadFileList(folder);
    CacheScratch scratch;
    for (const SubstanceGeneratedOutput& output : outputs)
    {
        const ProceduralOutputRecord* record = nullptr;
        for (const ProceduralOutputRecord& candidate : m_OutputRecords)
        {
            if (candidate.textureInstanceID == output.textureID)
            {
                record = &candidate;
                break;
            }
        }
        if (record == nullptr || loaded.contains(record->GetStableOutputUID()) || output.texture.buffer == nullptr)
            continue;
        const std::string path = OutputFilePath(folder, *record);
        if (FileExists(path) && (record->uploadState == kUploadStateBaked || record->uploadState == kUploadStateGenerated))
        {
            AddUnlisted(list, path);
            continue;
        }
        const uint64_t dataSize = OutputChainBytes(output.texture);
        FILE* file = dataSize != 0 && dataSize < kLargestCodecBufferSize ? fopen(path.c_str(), "wb") : nullptr;
        bool written = file != nullptr && WriteOutputCacheFile(file, output.texture, uint32_t(dataSize), scratch);
        // The bytes reach the file when it closes: a failed close is a failed write.
        if (file != nullptr && fclose(file) != 0 && written)
        {
            EmitLogMessage(kCacheWriteFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
            written = false;
        }
        if (written)
            AddUnlisted(list, path);
        else
        {
            DeletePathRecursive(path);
            Unlist(list, path);
        }
    }
    if (list.empty())
    {
        DeletePathRecursive(folder);
        return;
    }
    Cache& cache = GetCachingManager().GetCurrentCache();
    for (const std::string& path : list)
        cache.AddEntry(path, uint32_t(QueryFileSize(path)));
    CacheFolder::WriteInfoFile(folder, list, int64_t(time(nullptr)));
    SetFlag(kProceduralCacheWritten, true);
}

bool ProceduralMaterialData::IsCachedDataAvailable() const
{
    const std::string folder = GetCacheFolder();
    if (folder.empty() || ReadFileList(folder).empty())
        return false;
    for (const ProceduralOutputRecord& record : m_OutputRecords)
    {
        std::string path;
        if (!CheckOutputCacheFile(path, nullptr, folder, record, nullptr))
            return false;
    }
    return true;
}
