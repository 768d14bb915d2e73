#pragma once
// A Shader object (class 48) as the tools store it: the fields of the engine's Shader in its stored
// order, with the compiled programs of each compiler platform that the player's own writer leaves
// out (it keeps only its device's part). SerializedFileWriter::AddObject takes it like any value
// with a Transfer template; its type tree is the engine class's.

#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

// The class id files store shaders under.
enum : int32_t { kStoredShaderClassID = 48 };

// "PPtr<Shader>": a file index and a local id.
struct StoredShaderReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeName() { return "PPtr<Shader>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The stored blob bytes, followed by the padding inside the field.
struct StoredShaderBlob
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};

    static const char* GetTypeName() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StoredShader
{
    // The object name ("m_Name" of the named-object part).
    InlineString name{kMemTempAlloc};
    SerializedShader form;
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    StoredShaderBlob compressedBlob;
    dynamic_array<StoredShaderReference> dependencies{kMemTempAlloc};
    bool shaderIsBaked = true;

    // Appends the program data of one compiler platform, compressed with LZ4HC, at the blob's end;
    // false when it cannot be compressed.
    bool AddPlatformPart(uint32_t platform, const std::vector<uint8_t>& programData);

    static const char* GetTypeName() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void StoredShaderReference::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(fileID, "m_FileID", kMetaFlagHidden);
    transfer.Transfer(pathID, "m_PathID", kMetaFlagHidden);
}

template<class TransferFunction>
void StoredShaderBlob::Transfer(TransferFunction& transfer)
{
    transfer.TransferSTLStyleArray(bytes);
    transfer.Align();
}

template<class TransferFunction>
void StoredShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name", kMetaFlagHidden);
    transfer.Transfer(form, "m_ParsedForm");
    transfer.Transfer(platforms, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressedBlob, "compressedBlob");
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Transfer(shaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}
