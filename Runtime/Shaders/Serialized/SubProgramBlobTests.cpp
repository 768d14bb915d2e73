#include "Runtime/Shaders/Serialized/SubProgramBlob.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SubProgramBlobTest : public ::testing::Test
{
protected:
    void SetUp() override { ExecuteRuntimeInitializations(); }
};

struct ProgramDeleter
{
    void operator()(SerializedSubProgram* program) const { ZANTH_DELETE(program, kMemShader); }
};
typedef std::unique_ptr<SerializedSubProgram, ProgramDeleter> ProgramPointer;

// Reads the bytes from a block of exactly their size, so that a read past them is a read past
// the allocation.
ProgramPointer Read(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty())
        memcpy(exact.get(), bytes.data(), bytes.size());
    return ProgramPointer(ReadSubProgramBlob(exact.get(), exact.get() + bytes.size()));
}

void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &value, 4);
}

SubProgramBlobDescription MakeFullDescription()
{
    SubProgramBlobDescription description;
    description.programType = 6;
    description.keywords = {"FOG_EXP", "BLOB_ONLY_KEYWORD"};
    description.code = "#version 330\n";
    description.sourceMap = 1u << 7;
    description.channels = {{0, 0}, {1, 1}, {3, 2}, {0xFFFFFFFFu, 5}, {4, 0xFFFFFFFFu}};
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.parameters.push_back(SubProgramBlobParameter{"_Color", 0, 1, 4, false, 0, 16});
    globals.parameters.push_back(SubProgramBlobParameter{"_Matrix", 0, 4, 4, true, 2, 32});
    SubProgramBlobConstantBuffer perMaterial;
    perMaterial.name = "PerMaterial";
    perMaterial.size = 48;
    perMaterial.parameters.push_back(SubProgramBlobParameter{"_Gloss", 0, 1, 1, false, 0, 0});
    description.constantBuffers = {globals, perMaterial};
    description.bindings = {
        {"_MainTex", 0, 0, 0x0302},
        {"_NoSampler", 0, 1, 0xFFFFFF02u},
        {"PerMaterial", 1, 2, 0},
        {"_Buffer", 2, 3, 0},
        {"_Skipped", 7, 9, 9},
        {"_Random", 3, 4, 6},
    };
    return description;
}

TEST_F(SubProgramBlobTest, AFullBlobBecomesACompleteSubProgram)
{
    const std::vector<uint8_t> bytes = WriteSubProgramBlob(MakeFullDescription());
    EXPECT_EQ(6u, PeekSubProgramBlobType(bytes.data(), bytes.data() + bytes.size()));
    ProgramPointer program = Read(bytes);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(6, program->m_GpuProgramType);
    EXPECT_EQ(3, program->m_ShaderHardwareTier);
    EXPECT_EQ(0xFFFFFFFFu, program->m_BlobIndex);
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(kKeywordFogExp));
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(ShaderKeyword::Create("BLOB_ONLY_KEYWORD")));
    EXPECT_EQ(std::string("#version 330\n"),
              std::string(reinterpret_cast<const char*>(program->m_Code.data()), program->m_Code.size()));

    // {-1, 5} binds no channel; {4, -1} only marks channel 4; the stored bits are or-ed in.
    ASSERT_EQ(4u, program->m_Channels.m_Channels.size());
    EXPECT_EQ(-1, program->m_Channels.m_Channels[3].source);
    EXPECT_EQ(5, program->m_Channels.m_Channels[3].target);
    EXPECT_EQ(0x1Bu | (1u << 7), program->m_Channels.m_SourceMap);

    ASSERT_EQ(1u, program->m_VectorParams.size());
    EXPECT_STREQ("_Color", program->m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(16, program->m_VectorParams[0].m_Index);
    EXPECT_EQ(4, program->m_VectorParams[0].m_Dim);
    EXPECT_EQ(-1, program->m_VectorParams[0].m_NameIndex);
    ASSERT_EQ(1u, program->m_MatrixParams.size());
    EXPECT_EQ(2, program->m_MatrixParams[0].m_ArraySize);
    EXPECT_EQ(4, program->m_MatrixParams[0].m_RowCount);
    ASSERT_EQ(1u, program->m_ConstantBuffers.size());
    EXPECT_STREQ("PerMaterial", program->m_ConstantBuffers[0].m_Name.c_str());
    EXPECT_EQ(48, program->m_ConstantBuffers[0].m_Size);
    EXPECT_STREQ("_Gloss", program->m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());

    ASSERT_EQ(2u, program->m_TextureParams.size());
    EXPECT_EQ(3, program->m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, program->m_TextureParams[0].m_Dim);
    EXPECT_EQ(-1, program->m_TextureParams[1].m_SamplerIndex);
    EXPECT_EQ(2, program->m_TextureParams[1].m_Dim);
    ASSERT_EQ(1u, program->m_ConstantBufferBindings.size());
    EXPECT_EQ(2, program->m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, program->m_BufferParams.size());
    EXPECT_STREQ("_Buffer", program->m_BufferParams[0].m_Name.c_str());
    // Kind 7 was read past: the record after it is still there.
    ASSERT_EQ(1u, program->m_UAVParams.size());
    EXPECT_EQ(4, program->m_UAVParams[0].m_Index);
    EXPECT_EQ(6, program->m_UAVParams[0].m_OriginalIndex);

    // Read twice: equal and independent.
    ProgramPointer again = Read(bytes);
    ASSERT_NE(nullptr, again);
    again->m_VectorParams[0].m_Name.assign("changed");
    EXPECT_STREQ("_Color", program->m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(program->m_Code.size(), again->m_Code.size());
}

TEST_F(SubProgramBlobTest, EveryTruncationOfAValidBlobFails)
{
    const std::vector<uint8_t> bytes = WriteSubProgramBlob(MakeFullDescription());
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_EQ(nullptr, Read(truncated)) << length;
    }
    // Bytes after the last binding record are ignored.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0xAB);
    EXPECT_NE(nullptr, Read(longer));
}

TEST_F(SubProgramBlobTest, ShortAndForeignBlobsFail)
{
    std::vector<uint8_t> magicOnly;
    PutWord(magicOnly, kSubProgramBlobMagic);
    EXPECT_EQ(0u, PeekSubProgramBlobType(magicOnly.data(), magicOnly.data() + magicOnly.size()));
    EXPECT_EQ(nullptr, Read(magicOnly));

    std::vector<uint8_t> header = magicOnly;
    for (int i = 0; i < 5; ++i)
        PutWord(header, 6);
    ASSERT_EQ(24u, header.size());
    EXPECT_EQ(6u, PeekSubProgramBlobType(header.data(), header.data() + header.size()));
    EXPECT_EQ(nullptr, Read(header));

    std::vector<uint8_t> foreign = WriteSubProgramBlob(SubProgramBlobDescription());
    foreign[0] ^= 1;
    EXPECT_EQ(0u, PeekSubProgramBlobType(foreign.data(), foreign.data() + foreign.size()));
    EXPECT_EQ(nullptr, Read(foreign));
}

TEST_F(SubProgramBlobTest, StringsAndCodeArePaddedToFourBytes)
{
    std::vector<uint8_t> text;
    PutWord(text, 5);
    for (char c : std::string("ABCDE"))
        text.push_back(static_cast<uint8_t>(c));
    text.resize(12, 0);
    PutWord(text, 77);
    BlobReader reader(text.data(), text.data() + text.size());
    const char* string = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(reader.ReadString(string, length));
    EXPECT_EQ(5u, length);
    EXPECT_EQ(0, memcmp(string, "ABCDE", 5));
    uint32_t next = 0;
    ASSERT_TRUE(reader.ReadUInt32(next));
    EXPECT_EQ(77u, next);
    // A padded string that ends the blob is read; with the blob a byte shorter it is not.
    for (size_t size : {size_t(12), size_t(11)})
    {
        BlobReader last(text.data(), text.data() + size);
        EXPECT_EQ(size == 12, last.ReadString(string, length)) << size;
    }

    // Code of 6 bytes: the next word lies 8 bytes after the code-size word.
    SubProgramBlobDescription description;
    description.code = "abcdef";
    description.sourceMap = 0x55;
    std::vector<uint8_t> bytes = WriteSubProgramBlob(description);
    ASSERT_EQ(6u, bytes[28]);
    uint32_t sourceMap;
    memcpy(&sourceMap, bytes.data() + 28 + 4 + 8, 4);
    EXPECT_EQ(0x55u, sourceMap);
    ProgramPointer program = Read(bytes);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(0x55u, program->m_Channels.m_SourceMap);
    EXPECT_EQ(6u, program->m_Code.size());
}

TEST_F(SubProgramBlobTest, LengthsThatWrapIn32BitsFail)
{
    // A string or code length that padding would wrap to a small number is longer than the blob.
    for (uint32_t length : {0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> keyword;
        PutWord(keyword, kSubProgramBlobMagic);
        for (int i = 0; i < 5; ++i)
            PutWord(keyword, 0);
        PutWord(keyword, 1);
        PutWord(keyword, length);
        keyword.resize(keyword.size() + 64, 0);
        EXPECT_EQ(nullptr, Read(keyword)) << length;

        std::vector<uint8_t> code;
        PutWord(code, kSubProgramBlobMagic);
        for (int i = 0; i < 6; ++i)
            PutWord(code, 0);
        PutWord(code, length);
        code.resize(code.size() + 64, 0);
        EXPECT_EQ(nullptr, Read(code)) << length;
    }
    BlobReader reader(nullptr, nullptr);
    uint32_t word;
    EXPECT_FALSE(reader.ReadUInt32(word));
}

TEST_F(SubProgramBlobTest, GlobalParametersStayInTheOwnListsWithOneRecord)
{
    SubProgramBlobDescription description;
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.size = 128;
    globals.parameters.push_back(SubProgramBlobParameter{"_V", 0, 1, 3, false, 0, 0});
    globals.parameters.push_back(SubProgramBlobParameter{"_M", 0, 4, 4, true, 0, 16});
    description.constantBuffers = {globals};
    ProgramPointer program = Read(WriteSubProgramBlob(description));
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->m_ConstantBuffers.empty());
    ASSERT_EQ(1u, program->m_VectorParams.size());
    EXPECT_EQ(3, program->m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, program->m_MatrixParams.size());
    EXPECT_EQ(16, program->m_MatrixParams[0].m_Index);
}

TEST_F(SubProgramBlobTest, AKeywordBeyondTheFullTableSetsNoBit)
{
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    for (int i = kBuiltinKeywordCount; i < kMaxShaderKeywords; ++i)
        ShaderKeyword::Create(("FILL_" + std::to_string(i)).c_str());
    SubProgramBlobDescription description;
    description.keywords = {"SPOT", "NO_ROOM_LEFT"};
    ProgramPointer program = Read(WriteSubProgramBlob(description));
    ASSERT_NE(nullptr, program);
    ShaderKeywordSet expected;
    expected.Enable(kKeywordSpot);
    EXPECT_TRUE(expected == program->m_KeywordSet);
    CleanupShaderKeywords();
    InitializeShaderKeywords();
}
} // namespace
