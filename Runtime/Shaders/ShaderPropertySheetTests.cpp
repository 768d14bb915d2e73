#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
float StoredFloat(const ShaderPropertySheet& sheet, int index)
{
    float value;
    memcpy(&value, sheet.GetValueAddress(index), 4);
    return value;
}

int g_ColorSpace = 0;
int TestColorSpace()
{
    return g_ColorSpace;
}

TEST(ShaderPropertySheet, EntriesGroupByKindWhileValuesKeepTheirInsertionOffsets)
{
    ShaderPropertySheet sheet(kMemShader);
    const float vector[4] = {1, 2, 3, 4};
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    sheet.SetVector(100, vector);   // value bytes 0..15
    sheet.SetFloat(101, 0.5f);      // 16..19
    sheet.SetMatrix(102, matrix);   // 20..83
    sheet.SetFloat(103, 0.25f);     // 84..87
    sheet.SetBuffer(104, 77);       // 88..91
    sheet.SetVector(105, vector);   // 92..107

    // Floats first, then vectors, matrices, (textures) and buffers, each group in insertion order.
    ASSERT_EQ(6, sheet.GetPropertyCount());
    const int32_t expectedNames[] = {101, 103, 100, 105, 102, 104};
    const uint32_t expectedOffsets[] = {16, 84, 0, 92, 20, 88};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expectedNames[i], sheet.GetNameAt(i)) << i;
        EXPECT_EQ(expectedOffsets[i], sheet.GetDescriptorAt(i) & ShaderPropertySheet::kValueOffsetMask) << i;
    }
    EXPECT_EQ(0, sheet.GetKindBegin(kShaderPropertyFloat));
    EXPECT_EQ(2, sheet.GetKindBegin(kShaderPropertyVector));
    EXPECT_EQ(4, sheet.GetKindBegin(kShaderPropertyMatrix));
    EXPECT_EQ(5, sheet.GetKindBegin(kShaderPropertyTexture));
    EXPECT_EQ(5, sheet.GetKindBegin(kShaderPropertyBuffer));
    EXPECT_EQ(6, sheet.GetKindEnd(kShaderPropertyBuffer));
    EXPECT_EQ(108u, sheet.GetValueByteSize());

    EXPECT_EQ(1, sheet.Find(kShaderPropertyFloat, 103));
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyVector, 103)); // same name, other kind
    EXPECT_TRUE(sheet.HasProperty(104));
    EXPECT_FALSE(sheet.HasProperty(999));
    EXPECT_FLOAT_EQ(0.25f, StoredFloat(sheet, 1));
    EXPECT_EQ(0, memcmp(matrix, sheet.GetValueAddress(4), 64));

    // Setting again overwrites in place; the same name under another kind is another entry.
    sheet.SetFloat(103, 0.75f);
    sheet.SetFloat(100, 9.0f);
    EXPECT_EQ(7, sheet.GetPropertyCount());
    EXPECT_FLOAT_EQ(0.75f, StoredFloat(sheet, 1));
    EXPECT_EQ(2, sheet.Find(kShaderPropertyFloat, 100));
    EXPECT_EQ(3, sheet.Find(kShaderPropertyVector, 100));
    EXPECT_EQ(108u, sheet.GetDescriptorAt(2) & ShaderPropertySheet::kValueOffsetMask);
}

TEST(ShaderPropertySheet, ColoursAreStoredLinearOnlyWhenTheProjectRendersLinear)
{
    SetActiveColorSpaceQuery(&TestColorSpace);
    ShaderPropertySheet sheet(kMemShader);
    g_ColorSpace = 0;
    sheet.SetFloat(1, 0.5f, kShaderPropertySetColor);
    EXPECT_FLOAT_EQ(0.5f, StoredFloat(sheet, 0));
    g_ColorSpace = 1;
    sheet.SetFloat(2, 0.5f, kShaderPropertySetColor);
    const float expected = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_FLOAT_EQ(expected, StoredFloat(sheet, 1));
    EXPECT_NEAR(0.5f, sheet.GetFloatAt(1), 1e-6f);
    // The colour flag stays: a later plain set of the name is converted too.
    sheet.SetFloat(2, 0.02f);
    EXPECT_FLOAT_EQ(0.02f / 12.92f, StoredFloat(sheet, 1));
    const float color[4] = {1.0f, 2.0f, 0.0f, 0.5f};
    sheet.SetVector(3, color, kShaderPropertySetColor);
    float stored[4];
    memcpy(stored, sheet.GetValueAddress(sheet.Find(kShaderPropertyVector, 3)), 16);
    EXPECT_FLOAT_EQ(1.0f, stored[0]);
    EXPECT_FLOAT_EQ(powf(2.0f, 2.2f), stored[1]);
    EXPECT_FLOAT_EQ(0.0f, stored[2]);
    EXPECT_FLOAT_EQ(0.5f, stored[3]); // alpha is not converted
    SetActiveColorSpaceQuery(nullptr);
}

TEST(ShaderPropertySheet, ArraysKeepTheirFirstLengthAndCapAtTheMaximum)
{
    // Indices beyond every registered name, so that the warnings name "<noninit>".
    const int32_t kArrayName = 0x3FFFFF00;
    ShaderPropertySheet sheet(kMemShader);
    const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float four[4] = {10, 20, 30, 40};
    const int index = sheet.SetArrayProperty(kArrayName, kShaderPropertyFloat, eight, 4, 8);
    EXPECT_EQ(index, sheet.SetArrayProperty(kArrayName, kShaderPropertyFloat, four, 4, 4));
    int count = 0;
    const float* values = reinterpret_cast<const float*>(sheet.GetArrayAt(index, &count));
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(8, count);
    const float expected[8] = {10, 20, 30, 40, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected[i], values[i]) << i;

    {
        LogCapture log;
        const float ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        sheet.SetArrayProperty(kArrayName, kShaderPropertyFloat, ten, 4, 10);
        EXPECT_EQ(1, log.Count("Property (<noninit>) exceeds previous array size (10 vs 8). Cap to previous size."));
        values = reinterpret_cast<const float*>(sheet.GetArrayAt(index, &count));
        EXPECT_EQ(8, count);
        EXPECT_FLOAT_EQ(7.0f, values[7]);
        EXPECT_EQ(32u, sheet.GetValueByteSize()); // nothing beyond the first length was added
    }
    {
        LogCapture log;
        const int big = sheet.SetArrayProperty(kArrayName + 1, kShaderPropertyVector, nullptr, 16, 2000);
        EXPECT_EQ(1, log.Count("Property (<noninit>) exceeds maximum allowed array size (2000). Cap to (1023)."));
        const uint8_t* bytes = sheet.GetArrayAt(big, &count);
        EXPECT_EQ(1023, count);
        EXPECT_EQ(32u + 1023u * 16u, sheet.GetValueByteSize());
        bool allZero = true;
        for (int i = 0; i < 1023 * 16; ++i)
            allZero = allZero && bytes[i] == 0;
        EXPECT_TRUE(allZero);
    }
    EXPECT_EQ(-1, sheet.SetArrayProperty(kArrayName + 2, kShaderPropertyFloat, eight, 4, 0));
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyFloat, kArrayName + 2));

    // A plain entry is not an array: its array view is empty and an array write is capped to 0.
    sheet.SetFloat(kArrayName + 3, 3.0f);
    const int plain = sheet.Find(kShaderPropertyFloat, kArrayName + 3);
    EXPECT_EQ(nullptr, sheet.GetArrayAt(plain, &count));
    EXPECT_EQ(0, count);
    {
        LogCapture log;
        sheet.SetArrayProperty(kArrayName + 3, kShaderPropertyFloat, four, 4, 4);
        EXPECT_EQ(1, log.Count("Property (<noninit>) exceeds previous array size (4 vs 0). Cap to previous size."));
    }
    EXPECT_FLOAT_EQ(3.0f, StoredFloat(sheet, plain));

    // Reserving leaves an existing entry alone and adds a new one with the kind's element size.
    sheet.ReserveArrayProperty(kArrayName, kShaderPropertyFloat, 3);
    sheet.GetArrayAt(index, &count);
    EXPECT_EQ(8, count);
    const size_t before = sheet.GetValueByteSize();
    sheet.ReserveArrayProperty(12, kShaderPropertyMatrix, 3);
    sheet.GetArrayAt(sheet.Find(kShaderPropertyMatrix, 12), &count);
    EXPECT_EQ(3, count);
    EXPECT_EQ(before + 3 * 64, sheet.GetValueByteSize());
}

TEST(ShaderPropertySheet, CopiesFlatFormHashesAndReferenceCount)
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    sheet->SetFloat(5, 1.5f);
    const float vector[4] = {1, 2, 3, 4};
    sheet->SetVector(6, vector);
    sheet->ComputeHash();
    EXPECT_NE(0u, sheet->GetHash());
    EXPECT_NE(sheet->GetHash(), sheet->GetLayoutHash());

    ShaderPropertySheet copy(kMemMaterial, *sheet);
    EXPECT_EQ(sheet->GetHash(), copy.GetHash());
    EXPECT_EQ(2, copy.GetPropertyCount());
    EXPECT_FLOAT_EQ(1.5f, StoredFloat(copy, 0));

    // Same layout, other value: the layout hash stays, the full hash changes.
    copy.SetFloat(5, 2.5f);
    copy.ComputeHash();
    EXPECT_EQ(sheet->GetLayoutHash(), copy.GetLayoutHash());
    EXPECT_NE(sheet->GetHash(), copy.GetHash());

    // Flat form: 32 + 8 per entry + value bytes, laid out bounds, names, descriptors, values, hashes.
    ASSERT_EQ(32u + 16u + 20u, sheet->GetMemorySize());
    std::vector<uint8_t> flat(sheet->GetMemorySize());
    sheet->WriteFlat(flat.data());
    int32_t words[6];
    memcpy(words, flat.data(), 24);
    const int32_t expectedBounds[6] = {0, 1, 2, 2, 2, 2};
    EXPECT_EQ(0, memcmp(expectedBounds, words, 24));
    int32_t names[2];
    memcpy(names, flat.data() + 24, 8);
    EXPECT_EQ(5, names[0]);
    EXPECT_EQ(6, names[1]);
    float firstValue;
    memcpy(&firstValue, flat.data() + 40, 4);
    EXPECT_FLOAT_EQ(1.5f, firstValue);
    uint32_t hashes[2];
    memcpy(hashes, flat.data() + 60, 8);
    EXPECT_EQ(sheet->GetHash(), hashes[0]);
    EXPECT_EQ(sheet->GetLayoutHash(), hashes[1]);

    copy.CopyFrom(*sheet);
    EXPECT_EQ(sheet->GetHash(), copy.GetHash());
    EXPECT_FLOAT_EQ(1.5f, StoredFloat(copy, 0));
    copy.Clear(true);
    EXPECT_EQ(0, copy.GetPropertyCount());
    EXPECT_EQ(0u, copy.GetValueByteSize());
    EXPECT_EQ(32u, copy.GetMemorySize());

    sheet->AddRef();
    EXPECT_EQ(2, sheet->GetRefCount());
    sheet->Release();
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release(); // the last reference frees it
}

TEST(ShaderPropertySheet, AnAttachedFlatBlockReadsInPlaceAndCopiesOnGrowth)
{
    ShaderPropertySheet source(kMemShader);
    source.SetFloat(5, 1.5f);
    const float vector[4] = {1, 2, 3, 4};
    source.SetVector(6, vector);
    source.SetFloat(7, -2.0f);
    source.ComputeHash();
    std::vector<uint32_t> block((source.GetMemorySize() + 3) / 4);
    source.WriteFlat(block.data());

    ShaderPropertySheet view(kMemTempAlloc);
    ASSERT_TRUE(view.AttachFlat(block.data(), source.GetMemorySize()));
    EXPECT_EQ(3, view.GetPropertyCount());
    EXPECT_EQ(source.GetHash(), view.GetHash());
    EXPECT_EQ(source.GetLayoutHash(), view.GetLayoutHash());
    EXPECT_EQ(1, view.Find(kShaderPropertyFloat, 7));
    EXPECT_EQ(2, view.Find(kShaderPropertyVector, 6));
    EXPECT_FLOAT_EQ(-2.0f, view.GetFloatAt(1));
    // In place: the view reads the block's own bytes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(block.data()) + 24 + 8 * 3,
              view.GetValueAddress(0) - (view.GetDescriptorAt(0) & ShaderPropertySheet::kValueOffsetMask));

    // Growth copies first: the block stays as written.
    const std::vector<uint32_t> before = block;
    view.SetFloat(8, 4.0f);
    EXPECT_EQ(before, block);
    EXPECT_EQ(4, view.GetPropertyCount());
    EXPECT_FLOAT_EQ(1.5f, StoredFloat(view, 0));
    EXPECT_FLOAT_EQ(4.0f, StoredFloat(view, 2));

    // Blocks whose bounds do not fit their size are refused and change nothing.
    ShaderPropertySheet other(kMemShader);
    other.SetFloat(9, 1.0f);
    std::vector<uint32_t> bad = before;
    bad[5] = 1000; // 1000 entries in a block of 3
    EXPECT_FALSE(other.AttachFlat(bad.data(), source.GetMemorySize()));
    bad = before;
    bad[2] = 0; // bounds going down
    EXPECT_FALSE(other.AttachFlat(bad.data(), source.GetMemorySize()));
    EXPECT_FALSE(other.AttachFlat(before.data(), 31));
    EXPECT_EQ(1, other.GetPropertyCount());
    EXPECT_EQ(9, other.GetNameAt(0));
}

TEST(ShaderPropertySheet, TheGlobalSheetLivesFromCreationToRelease)
{
    EXPECT_EQ(nullptr, GetGlobalShaderPropertySheet());
    ShaderPropertySheet* global = CreateGlobalShaderPropertySheet();
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(global, GetGlobalShaderPropertySheet());
    EXPECT_EQ(global, CreateGlobalShaderPropertySheet());
    ReleaseGlobalShaderPropertySheet();
    EXPECT_EQ(nullptr, GetGlobalShaderPropertySheet());
}
} // namespace
