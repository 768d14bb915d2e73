#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Shaders/Asset/CGProgram.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramData.h"

namespace
{
// "compressedBlob": a list of bytes whose padding belongs to the list itself (the align flag sits on
// its "Array").
struct CompressedShaderBlob
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

// One transfer's view of the compiled programs of every platform; only the running device's part
// outlives it, in the shader's program data.
struct ShaderPlatformLists
{
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    CompressedShaderBlob compressedBlob;
};

void DecompressRunningPlatformPart(const ShaderPlatformLists& lists, dynamic_array<uint8_t>& programData)
{
    if (lists.platforms.empty())
        return;
    Decompressor* decompressor = MakeDecompressorForType(kCompressionLZ4HC, kMemTempAlloc);
    const uint32_t part = FindShaderPlatformIndex(lists.platforms, GetShaderReadingDeviceType());
    // Lists of unequal length: a part one of them lacks is missing.
    if (part < lists.decompressedLengths.size() && part < lists.offsets.size() &&
        part < lists.compressedLengths.size())
        DecompressShaderPlatformData(decompressor, lists.compressedBlob.bytes, programData,
                                     lists.decompressedLengths[part], lists.compressedLengths[part],
                                     lists.offsets[part]);
    ZANTH_DELETE(decompressor, kMemTempAlloc);
}
} // namespace

template<>
struct SerializeTraits<CompressedShaderBlob>
{
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(CompressedShaderBlob& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.bytes);
        transfer.Align();
    }
};

Shader::Shader(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCasterPassIndex(0),
      m_ProgramData(kMemDynamicArray), m_Dependencies(kMemShader), m_ShaderIsBaked(false), m_NeedsParsing(false),
      m_StoredForm(ZANTH_NEW(SerializedShader, kMemShader)())
{
}

Shader::~Shader()
{
    ReleaseStoredForm();
}

const ClassRecord* Shader::GetClassRecord() const
{
    return &g_ShaderClassRecord;
}

void Shader::InstallClassHooks()
{
    InstallCoreClassHooks(g_ShaderClassRecord, CoreClassHooks{&ObjectFactory<Shader>, nullptr, nullptr, nullptr});
}

void Shader::PrepareForDestruction()
{
    ReleaseStoredForm();
}

void Shader::AfterLoadThreaded()
{
    if (m_ParsedForm == nullptr)
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParsing = true;
    }
}

void Shader::AfterLoad(int32_t mode)
{
    (void)mode;
    ParseIfNeeded();
}

void Shader::ParseIfNeeded()
{
    if (!m_NeedsParsing && m_ParsedForm != nullptr)
        return;
    if (m_StoredForm != nullptr && !m_StoredForm->m_Name.empty())
        m_ShaderName.assign(m_StoredForm->m_Name.c_str(), m_StoredForm->m_Name.size());
}

void Shader::SetName(const char* name)
{
    m_ShaderName = name != nullptr ? name : "";
}

void Shader::ReleaseStoredForm()
{
    ZANTH_DELETE(m_StoredForm, kMemShader);
    m_StoredForm = nullptr;
}

bool Shader::GetSubProgramBlob(uint32_t index, const uint8_t** start, uint32_t* length) const
{
    return FindSubProgramBlob(m_ProgramData, index, start, length);
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // A shader read again after parsing gets a new stored form.
    if (m_StoredForm == nullptr)
        m_StoredForm = ZANTH_NEW(SerializedShader, kMemShader)();
    transfer.Transfer(*m_StoredForm, "m_ParsedForm");

    // The writer never reproduces the compiled programs: a shader keeps only its own device's part.
    ShaderPlatformLists lists;
    transfer.Transfer(lists.platforms, "platforms");
    transfer.Transfer(lists.offsets, "offsets");
    transfer.Transfer(lists.compressedLengths, "compressedLengths");
    transfer.Transfer(lists.decompressedLengths, "decompressedLengths");
    transfer.Transfer(lists.compressedBlob, "compressedBlob");
    if constexpr (TransferFunction::kIsReading)
        DecompressRunningPlatformPart(lists, m_ProgramData);

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsWriting)
    {
        // What a writer stores is complete by construction.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader);

void Shader::SerializeRemap(PPtrRemapper& transfer)
{
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

void InstallShaderAssetClassHooks()
{
    Shader::InstallClassHooks();
    CGProgram::InstallClassHooks();
    ScriptMapper::InstallClassHooks();
    Material::InstallClassHooks();
    ComputeShader::InstallClassHooks();
}
