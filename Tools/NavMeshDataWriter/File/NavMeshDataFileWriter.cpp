#include "Tools/NavMeshDataWriter/File/NavMeshDataFileWriter.h"

#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace navmesh_data_file_writer
{
constexpr int32_t kNavMeshDataClassID = 238;

void Describe(SerializedFileWriter& writer, const NavMeshDataDescription& asset, const NavMeshDataFileOptions& options)
{
    constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    const NavMeshTileByteOrder order =
        options.bigEndian == kHostBigEndian ? NavMeshTileByteOrder::kNative : NavMeshTileByteOrder::kReversed;
    NavMeshDataLayout layout;
    std::vector<uint8_t> data = WriteNavMeshDataObject(asset, order, &layout);
    if (!options.withLinks)
        data.resize(layout.linkCountOffset);

    writer.SetBigEndian(options.bigEndian);
    writer.SetTypeTreesEnabled(options.typeTrees);
    const int type = writer.AddType(kNavMeshDataClassID, options.tree);
    writer.AddRawObject(options.localID, type, data.data(), static_cast<uint32_t>(data.size()));
}
} // namespace navmesh_data_file_writer

bool WriteNavMeshDataFile(const NavMeshDataDescription& asset, const NavMeshDataFileOptions& options,
                          dynamic_array<uint8_t>& file)
{
    SerializedFileWriter writer;
    navmesh_data_file_writer::Describe(writer, asset, options);
    return writer.WriteToBuffer(file);
}

bool WriteNavMeshDataFileToPath(const NavMeshDataDescription& asset, const NavMeshDataFileOptions& options,
                                const char* path)
{
    SerializedFileWriter writer;
    navmesh_data_file_writer::Describe(writer, asset, options);
    return writer.WriteToPath(path);
}
