#include "Runtime/GI/Enlighten/GIDataReaders.h"

#include "Runtime/Files/File.h"
#include "Runtime/GI/EcmGrid.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <new>

namespace
{

void* KitAlloc(size_t size, size_t alignment, const char* description)
{
    return GIKit::GeoAlignedMalloc(size, alignment, __FILE__, __LINE__, description);
}

void KitFree(void* p, const char* description)
{
    GIKit::GeoAlignedFree(p, __FILE__, __LINE__, description);
}

// The common prefix: false for a wrong magic (reported) or version (silent).
bool ReadPrefix(GIFileStream& stream, uint32_t version, const char* invalidMessage)
{
    uint32_t magic = 0, stored = 0;
    if (stream.Read(&magic, 4, 1) != 1 || magic != GIKit::kDataMagic)
    {
        GIKit::GeoLog(GIKit::kLogError, invalidMessage);
        return false;
    }
    return stream.Read(&stored, 4, 1) == 1 && stored == version;
}

// One stored block: its header, then its data when the length is positive. A length past the end
// of the file fails before anything is allocated.
bool ReadBlock(GIFileStream& stream, GIKit::DataBlock& block)
{
    if (stream.Read(&block.m_Type, 2, 1) != 1 || stream.Read(&block.m_Extra, 2, 1) != 1 ||
        stream.Read(&block.m_Length, 4, 1) != 1)
        return false;
    if (block.m_Length <= 0)
    {
        block.m_Data = nullptr;
        return true;
    }
    if (static_cast<uint64_t>(block.m_Length) > stream.GetRemainingBytes())
        return false;
    block.m_Data = KitAlloc(static_cast<size_t>(block.m_Length), GIKit::DataBlock::GetRequiredAlignment(),
                            "block->m_Length block->GetRequiredAlignment()");
    if (block.m_Data == nullptr)
        return false;
    return stream.Read(block.m_Data, 1, static_cast<size_t>(block.m_Length)) == static_cast<size_t>(block.m_Length);
}

// Reads the blocks in order; stops at the first that fails. True when all were read whole.
bool ReadBlocks(GIFileStream& stream, GIKit::DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        if (!ReadBlock(stream, blocks[i]))
            return false;
    return true;
}

void ClearBlocks(GIKit::DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        blocks[i] = GIKit::DataBlock{nullptr, 0, 0, 0};
}

template<class T>
T* AllocateStructure(size_t alignment, const char* description)
{
    void* memory = KitAlloc(sizeof(T), alignment, description);
    return memory == nullptr ? nullptr : new (memory) T();
}

template<class Kind>
bool LoadKind(Kind** out, const std::string& folder, const Hash128& hash, const std::string& extension,
              Kind* (*read)(GIFileStream&))
{
    const std::string relative = GetGIFilePath(hash, extension.c_str());
    File file;
    if (!OpenGIFile(file, folder, relative, false))
        return false;
    GIFileStream stream(&file);
    Kind* result = read(stream);
    if (result == nullptr)
    {
        EmitLogMessage(FormatString(kGIReadFailedFormat, relative.c_str()).c_str(), 0, __FILE__, __LINE__, kLogModeError,
                       0, 0, 0);
        *out = nullptr;
        return false;
    }
    *out = result;
    return true;
}

std::string WithSolver(const char* kind)
{
    return std::string(kind) + "." + GetSolverTypeName(-1);
}

ProbeSetPositions* ReadPositions(GIFileStream& stream)
{
    ProbeSetPositions* positions = ProbeSetPositions::Create();
    if (positions != nullptr && !positions->Read(stream))
    {
        ProbeSetPositions::Destroy(positions);
        return nullptr;
    }
    return positions;
}

EcmGrid* ReadEcm(GIFileStream& stream)
{
    EcmGrid* grid = EcmGrid::Create(0, 0);
    if (grid != nullptr && !grid->Read(stream))
    {
        EcmGrid::Destroy(grid);
        return nullptr;
    }
    return grid;
}

GIKit::GeoRGBXTexture* ReadTexture(GIFileStream& stream)
{
    GIKit::GeoRGBXTexture* texture = GIKit::GeoRGBXTexture::Create();
    if (texture != nullptr && !texture->Load(stream, -1))
    {
        texture->Release();
        return nullptr;
    }
    return texture;
}
} // namespace

void* ReadVisibilityData(GIFileStream& stream)
{
    uint32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || length > stream.GetRemainingBytes())
        return nullptr;
    void* block = KitAlloc(length, 16, "visLength 16");
    if (block == nullptr)
        return nullptr;
    if (stream.Read(block, 1, length) == length && stream.IsOk() &&
        GIKit::ConvertEndianVisibilityData(GIKit::kByteOrderNative, block, length))
        return block;
    KitFree(block, "visLength 16");
    return nullptr;
}

GIKit::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileStream& stream)
{
    if (!ReadPrefix(stream, GIKit::kMaterialDataVersion, kGIMaterialDataInvalidFormat))
        return nullptr;
    auto* s = AllocateStructure<GIKit::ClusterAlbedoWorkspaceMaterialData>(8, "ClusterAlbedoWorkspaceMaterialData");
    if (s == nullptr)
        return nullptr;
    std::memset(s->m_Guid, 0xff, sizeof(s->m_Guid));
    ClearBlocks(s->m_Blocks, 2);
    // The status is not asked: a truncated file still yields a structure, its missing part zero.
    if (stream.Read(s->m_Guid, 1, sizeof(s->m_Guid)) == sizeof(s->m_Guid))
        ReadBlocks(stream, s->m_Blocks, 2);
    GIKit::ConvertEndian(GIKit::kByteOrderNative, *s);
    return s;
}

GIKit::InputWorkspace* ReadInputWorkspace(GIFileStream& stream)
{
    if (!ReadPrefix(stream, GIKit::kInputWorkspaceVersion, kGIInputWorkspaceInvalidFormat))
        return nullptr;
    auto* s = AllocateStructure<GIKit::InputWorkspace>(8, "InputWorkspace");
    if (s == nullptr)
        return nullptr;
    std::memset(s->m_Guid, 0xff, sizeof(s->m_Guid));
    ClearBlocks(s->m_Blocks, 4);
    const bool read = stream.Read(s->m_Guid, 1, sizeof(s->m_Guid)) == sizeof(s->m_Guid) && ReadBlocks(stream, s->m_Blocks, 4);
    if (read && stream.IsOk())
    {
        GIKit::ConvertEndian(GIKit::kByteOrderNative, *s);
        return s;
    }
    GIKit::GeoLog(GIKit::kLogError, kGIInputWorkspaceCorrupt);
    GIKit::ReleaseInputWorkspace(s);
    return nullptr;
}

GIKit::RadSystemCore* ReadRadSystemCore(GIFileStream& stream)
{
    if (!ReadPrefix(stream, GIKit::kRadSystemCoreVersion, kGISystemCoreInvalidFormat))
        return nullptr;
    auto* s = AllocateStructure<GIKit::RadSystemCore>(8, "RadSystemCore");
    if (s == nullptr)
        return nullptr;
    bool read = stream.Read(s->m_Fixed, 1, sizeof(s->m_Fixed)) == sizeof(s->m_Fixed);
    if (read)
        GIKit::ConvertEndianFixedPart(GIKit::kByteOrderNative, *s);
    read = read && ReadBlocks(stream, s->m_Blocks, 2);
    // The third block is not needed at run time: its header is read and its data skipped.
    uint16_t skippedType = 0, skippedExtra = 0;
    int32_t skippedLength = 0;
    read = read && stream.Read(&skippedType, 2, 1) == 1 && stream.Read(&skippedExtra, 2, 1) == 1 &&
           stream.Read(&skippedLength, 4, 1) == 1;
    if (read && skippedLength > 0)
    {
        // A skip past the end of the file is a truncated file.
        read = static_cast<uint64_t>(skippedLength) <= stream.GetRemainingBytes();
        if (read)
            stream.SetPosition(stream.GetPosition() + static_cast<uint64_t>(skippedLength));
    }
    if (read && stream.IsOk())
    {
        GIKit::ConvertEndian(GIKit::kByteOrderNative, *s);
        return s;
    }
    GIKit::GeoLog(GIKit::kLogError, kGISystemCoreCorrupt);
    GIKit::ReleaseRadSystemCore(s);
    return nullptr;
}

GIKit::RadProbeSetCore* ReadRadProbeSetCore(GIFileStream& stream)
{
    if (!ReadPrefix(stream, GIKit::kRadProbeSetCoreVersion, kGIProbeSetCoreInvalidFormat))
        return nullptr;
    auto* s = AllocateStructure<GIKit::RadProbeSetCore>(16, "RadProbeSetCore");
    if (s == nullptr)
        return nullptr;
    bool read = stream.Read(s->m_Fixed, 1, sizeof(s->m_Fixed)) == sizeof(s->m_Fixed);
    if (read)
        GIKit::ConvertEndianFixedPart(GIKit::kByteOrderNative, *s);
    read = read && ReadBlocks(stream, s->m_Blocks, 5);
    if (read && stream.IsOk())
    {
        GIKit::ConvertEndian(GIKit::kByteOrderNative, *s);
        return s;
    }
    GIKit::GeoLog(GIKit::kLogError, kGIProbeSetCoreCorrupt);
    GIKit::ReleaseRadProbeSetCore(s);
    return nullptr;
}

// ---- Probe positions ----

ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = KitAlloc(sizeof(ProbeSetPositions), 4, "ProbeSetPositions");
    return memory == nullptr ? nullptr : new (memory) ProbeSetPositions();
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    if (positions->m_Positions != nullptr)
        KitFree(positions->m_Positions, "ProbeSetPositions data");
    positions->~ProbeSetPositions();
    KitFree(positions, "ProbeSetPositions ptr");
}

bool ProbeSetPositions::Read(GIFileStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    // Sixteen bytes a position: a count the file cannot hold fails before the storage grows.
    if (static_cast<uint64_t>(count) > stream.GetRemainingBytes() / 16)
        return false;
    if (count > m_Capacity)
    {
        float* grown = static_cast<float*>(KitAlloc(static_cast<size_t>(count) * 16, 16, "ProbeSetPositions data"));
        if (grown == nullptr)
            return false;
        if (m_Positions != nullptr)
            KitFree(m_Positions, "ProbeSetPositions data");
        m_Positions = grown;
        m_Capacity = count;
    }
    m_Count = count;
    return count == 0 || stream.Read(m_Positions, 16, count) == count;
}

bool ProbeSetPositions::Write(GIKit::IGeoStream& stream) const
{
    return stream.Write(&m_Count, 4, 1) == 1 && (m_Count == 0 || stream.Write(m_Positions, 16, m_Count) == m_Count);
}

Hash128 ProbeSetPositions::GetHash() const
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(m_Positions, static_cast<size_t>(m_Count) * 16, h1, h2);
    return Hash128(h1, h2);
}

// ---- Loaders ----

bool LoadVisibilityData(void** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind<void>(out, folder, hash, "vis", &ReadVisibilityData);
}

bool LoadClusterAlbedoWorkspaceMaterialData(GIKit::ClusterAlbedoWorkspaceMaterialData** out, const std::string& folder,
                                            const Hash128& hash)
{
    return LoadKind(out, folder, hash, "caw", &ReadClusterAlbedoWorkspaceMaterialData);
}

bool LoadProbeSetPositions(ProbeSetPositions** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, "pos", &ReadPositions);
}

bool LoadEcmGrid(EcmGrid** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, "ecm", &ReadEcm);
}

bool LoadRGBXTexture(GIKit::GeoRGBXTexture** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, "rgb", &ReadTexture);
}

bool LoadRadSystemCore(GIKit::RadSystemCore** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, WithSolver("rsc"), &ReadRadSystemCore);
}

bool LoadInputWorkspace(GIKit::InputWorkspace** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, WithSolver("iws"), &ReadInputWorkspace);
}

bool LoadRadProbeSetCore(GIKit::RadProbeSetCore** out, const std::string& folder, const Hash128& hash)
{
    return LoadKind(out, folder, hash, WithSolver("rpc"), &ReadRadProbeSetCore);
}
