#include "Tools/ShaderWriter/StoredShader.h"

#include "Tools/ShaderWriter/ProgramDataWriter.h"

bool StoredShader::AddPlatformPart(uint32_t platform, const std::vector<uint8_t>& programData)
{
    const std::vector<uint8_t> compressed = CompressProgramData(programData);
    if (compressed.empty())
        return false;
    platforms.push_back(platform);
    offsets.push_back(static_cast<uint32_t>(compressedBlob.bytes.size()));
    compressedLengths.push_back(static_cast<uint32_t>(compressed.size()));
    decompressedLengths.push_back(static_cast<uint32_t>(programData.size()));
    compressedBlob.bytes.insert(compressedBlob.bytes.end(), compressed.begin(), compressed.end());
    return true;
}
