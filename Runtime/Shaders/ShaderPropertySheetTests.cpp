#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
float StoredFloat(const ShaderPropertySheet& sheet, int index)
{
    float value;
    memcpy(&value, sheet.GetValueAddress(index), 4);
    return value;
}

// A registered name, so that messages name the property.
int32_t Named(const char* text)
{
    ExecuteRuntimeInitializations();
    FastPropertyName name;
    name.Init(text);
    return name.index;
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
    const int32_t kArrayName = Named("_A");
    const int32_t kBigArray = Named("_BigArray");
    const int32_t kEmptyArray = Named("_EmptyArray");
    const int32_t kPlainFloat = Named("_PlainFloat");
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
        EXPECT_EQ(1, log.Count("Property (_A) exceeds previous array size (10 vs 8). Cap to previous size."));
        values = reinterpret_cast<const float*>(sheet.GetArrayAt(index, &count));
        EXPECT_EQ(8, count);
        EXPECT_FLOAT_EQ(7.0f, values[7]);
        EXPECT_EQ(32u, sheet.GetValueByteSize()); // nothing beyond the first length was added
    }
    {
        LogCapture log;
        const int big = sheet.SetArrayProperty(kBigArray, kShaderPropertyVector, nullptr, 16, 2000);
        EXPECT_EQ(1, log.Count("Property (_BigArray) exceeds maximum allowed array size (2000). Cap to (1023)."));
        const uint8_t* bytes = sheet.GetArrayAt(big, &count);
        EXPECT_EQ(1023, count);
        EXPECT_EQ(32u + 1023u * 16u, sheet.GetValueByteSize());
        bool allZero = true;
        for (int i = 0; i < 1023 * 16; ++i)
            allZero = allZero && bytes[i] == 0;
        EXPECT_TRUE(allZero);
    }
    EXPECT_EQ(-1, sheet.SetArrayProperty(kEmptyArray, kShaderPropertyFloat, eight, 4, 0));
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyFloat, kEmptyArray));

    // A plain entry is not an array: its array view is empty and an array write is capped to 0.
    sheet.SetFloat(kPlainFloat, 3.0f);
    const int plain = sheet.Find(kShaderPropertyFloat, kPlainFloat);
    EXPECT_EQ(nullptr, sheet.GetArrayAt(plain, &count));
    EXPECT_EQ(0, count);
    {
        LogCapture log;
        sheet.SetArrayProperty(kPlainFloat, kShaderPropertyFloat, four, 4, 4);
        EXPECT_EQ(1, log.Count("Property (_PlainFloat) exceeds previous array size (4 vs 0). Cap to previous size."));
    }
    EXPECT_FLOAT_EQ(3.0f, StoredFloat(sheet, plain));

    // Reserving leaves an existing entry alone, adds nothing for no elements and adds a new one with
    // the kind's element size.
    const int propertiesBefore = sheet.GetPropertyCount();
    const size_t before = sheet.GetValueByteSize();
    sheet.ReserveArrayProperty(kArrayName, kShaderPropertyFloat, 3);
    sheet.GetArrayAt(index, &count);
    EXPECT_EQ(8, count);
    sheet.ReserveArrayProperty(13, kShaderPropertyVector, 0);
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyVector, 13));
    EXPECT_EQ(propertiesBefore, sheet.GetPropertyCount());
    EXPECT_EQ(before, sheet.GetValueByteSize());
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


// The published MurmurHash2A, written out here so that the sheet's hashes are checked against an
// implementation of their own.
uint32_t ReferenceMurmurHash2A(const uint8_t* data, int length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995u;
    const auto mix = [](uint32_t& h, uint32_t k) {
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
    };
    const uint32_t total = static_cast<uint32_t>(length);
    uint32_t h = seed;
    for (; length >= 4; data += 4, length -= 4)
        mix(h, static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
    uint32_t tail = 0;
    for (int i = length - 1; i >= 0; --i)
        tail ^= static_cast<uint32_t>(data[i]) << (8 * i);
    mix(h, tail);
    mix(h, total);
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::vector<uint8_t> Flat(const ShaderPropertySheet& sheet)
{
    std::vector<uint8_t> flat(sheet.GetMemorySize());
    sheet.WriteFlat(flat.data());
    return flat;
}

float ExpectedGammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return powf((v + 0.055f) / 1.055f, 2.4f);
    return v == 1.0f ? 1.0f : powf(v, 2.2f);
}

float ExpectedLinearToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * powf(v, 0.41666669f) - 0.055f;
    return v == 1.0f ? 1.0f : powf(v, 0.45454547f);
}

std::vector<float> StoredVector(const ShaderPropertySheet& sheet, int32_t name)
{
    const int index = sheet.Find(kShaderPropertyVector, name);
    if (index < 0)
        return {};
    const float* value = reinterpret_cast<const float*>(sheet.GetValueAddress(index));
    return std::vector<float>(value, value + 4);
}

class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int space)
    {
        g_ColorSpace = space;
        SetActiveColorSpaceQuery(&TestColorSpace);
    }
    ~ColorSpaceScope() { SetActiveColorSpaceQuery(nullptr); }
};

TEST(ShaderPropertySheet, ColourCurvesMatchTheirFormulasOnBothSidesOfEachBreakPoint)
{
    ColorSpaceScope scope(1);
    const float gammaValues[] = {-0.5f, 0.0f, 0.04045f, 0.040451f, 0.5f, 0.999f, 1.0f, 1.0001f, 2.0f};
    const float linearValues[] = {-1.0f, 0.0f, 0.0031308f, 0.0031309f, 0.5f, 0.999f, 1.0f, 1.0001f, 2.0f};
    ShaderPropertySheet sheet(kMemShader);
    int32_t name = 1;
    for (float v : gammaValues)
    {
        sheet.SetFloat(name, v, kShaderPropertySetColor);
        EXPECT_FLOAT_EQ(ExpectedGammaToLinear(v), StoredFloat(sheet, sheet.Find(kShaderPropertyFloat, name))) << v;
        ++name;
    }
    EXPECT_EQ(1.0f, StoredFloat(sheet, sheet.Find(kShaderPropertyFloat, 7)));
    for (float v : linearValues)
    {
        // Stored as given in gamma space, read back converted once the project renders linear.
        g_ColorSpace = 0;
        sheet.SetFloat(name, v, kShaderPropertySetColor);
        g_ColorSpace = 1;
        EXPECT_FLOAT_EQ(ExpectedLinearToGamma(v), sheet.GetFloatAt(sheet.Find(kShaderPropertyFloat, name))) << v;
        ++name;
    }
}

TEST(ShaderPropertySheet, AColourBitOnceSetConvertsEveryLaterSetButNeverW)
{
    ColorSpaceScope scope(1);
    ShaderPropertySheet sheet(kMemShader);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float zero[4] = {0, 0, 0, 0};
    const float converted = ExpectedGammaToLinear(0.5f);
    struct Case
    {
        const char* label;
        void (*set)(ShaderPropertySheet& sheet, int32_t name, uint32_t flags);
    };
    const Case cases[] = {
        {"SetVector", [](ShaderPropertySheet& s, int32_t n, uint32_t f) {
             const float v[4] = {0.5f, 0.5f, 0.5f, 0.5f};
             s.SetVector(n, v, f);
         }},
        {"SetVectorComponent x", [](ShaderPropertySheet& s, int32_t n, uint32_t f) {
             const float d[4] = {0.5f, 0.5f, 0.5f, 0.5f};
             s.SetVectorComponent(n, 0, 0.5f, d, f);
         }},
    };
    int32_t name = 10;
    for (const Case& c : cases)
    {
        // Plain first: stored as given; then once with the colour flag; then plain again.
        c.set(sheet, name, 0);
        EXPECT_EQ(std::vector<float>(half, half + 4), StoredVector(sheet, name)) << c.label;
        c.set(sheet, name, kShaderPropertySetColor);
        c.set(sheet, name, 0);
        const std::vector<float> stored = StoredVector(sheet, name);
        ASSERT_EQ(4u, stored.size());
        EXPECT_FLOAT_EQ(converted, stored[0]) << c.label;
        EXPECT_EQ(0.5f, stored[3]) << c.label;
        float read[4];
        sheet.GetVectorAt(sheet.Find(kShaderPropertyVector, name), read);
        EXPECT_NEAR(0.5f, read[0], 1e-6f) << c.label;
        EXPECT_EQ(0.5f, read[3]) << c.label;
        ++name;
    }
    // A float, and w set on its own, of colour vectors.
    sheet.SetFloat(20, 0.5f);
    sheet.SetFloat(20, 0.5f, kShaderPropertySetColor);
    sheet.SetFloat(20, 0.5f);
    EXPECT_FLOAT_EQ(converted, StoredFloat(sheet, sheet.Find(kShaderPropertyFloat, 20)));
    sheet.SetVectorComponent(10, 3, 0.25f, zero);
    EXPECT_EQ(0.25f, StoredVector(sheet, 10)[3]);
    // A new colour vector made by a component set starts from its default, converted too.
    sheet.SetVectorComponent(30, 1, 0.5f, half, kShaderPropertySetColor);
    EXPECT_EQ((std::vector<float>{converted, converted, converted, 0.5f}), StoredVector(sheet, 30));
    // In gamma space nothing is converted.
    g_ColorSpace = 0;
    sheet.SetVector(40, half, kShaderPropertySetColor);
    EXPECT_EQ(std::vector<float>(half, half + 4), StoredVector(sheet, 40));
}

TEST(ShaderPropertySheet, ACopiedVectorKeepsItsStoredValueAndItsFlags)
{
    ColorSpaceScope scope(1);
    const float color[4] = {0.5f, 0.25f, 0.75f, 0.5f};
    ShaderPropertySheet source(kMemShader);
    source.SetVector(1, color, kShaderPropertySetColor);
    const std::vector<float> stored = StoredVector(source, 1);
    const int from = source.Find(kShaderPropertyVector, 1);

    // Into a sheet without the name, and into one whose entry is a colour already: the stored
    // value arrives unchanged, never converted a second time.
    ShaderPropertySheet fresh(kMemShader);
    fresh.CopyVectorFrom(source, from);
    EXPECT_EQ(stored, StoredVector(fresh, 1));
    EXPECT_NE(0u, fresh.GetDescriptorAt(fresh.Find(kShaderPropertyVector, 1)) & ShaderPropertySheet::kColorValueFlag);
    ShaderPropertySheet colored(kMemShader);
    colored.SetVector(1, color, kShaderPropertySetColor);
    colored.SetVector(1, color); // some other value first
    const float other[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    colored.SetVector(1, other);
    colored.CopyVectorFrom(source, from);
    EXPECT_EQ(stored, StoredVector(colored, 1));
}

TEST(ShaderPropertySheet, HashesAreMurmurHash2AChainedOverNamesDescriptorsAndValues)
{
    ShaderPropertySheet empty(kMemShader);
    empty.ComputeHash();
    EXPECT_EQ(0u, empty.GetHash());
    EXPECT_EQ(0u, empty.GetLayoutHash());

    const float vector[4] = {1, 2, 3, 4};
    const auto fill = [&](ShaderPropertySheet& sheet, bool floatsFirst) {
        if (floatsFirst)
            sheet.SetFloat(7, 0.5f);
        sheet.SetVector(8, vector, kShaderPropertySetColor);
        sheet.SetArrayProperty(9, kShaderPropertyFloat, vector, 4, 3);
        if (!floatsFirst)
            sheet.SetFloat(7, 0.5f);
        sheet.ComputeHash();
    };
    ShaderPropertySheet sheet(kMemShader);
    fill(sheet, true);
    const std::vector<uint8_t> flat = Flat(sheet);
    const int n = sheet.GetPropertyCount();
    const int values = static_cast<int>(sheet.GetValueByteSize());
    const uint32_t names = ReferenceMurmurHash2A(flat.data() + 24, 4 * n, 0x9747B28Cu);
    const uint32_t layout = ReferenceMurmurHash2A(flat.data() + 24 + 4 * n, 4 * n, names);
    EXPECT_EQ(layout, sheet.GetLayoutHash());
    EXPECT_EQ(ReferenceMurmurHash2A(flat.data() + 24 + 8 * n, values, layout), sheet.GetHash());

    // The same entries in the same order hash alike; in another order (other value offsets) not.
    ShaderPropertySheet same(kMemMaterial);
    fill(same, true);
    EXPECT_EQ(sheet.GetHash(), same.GetHash());
    EXPECT_EQ(sheet.GetLayoutHash(), same.GetLayoutHash());
    ShaderPropertySheet reordered(kMemShader);
    fill(reordered, false);
    EXPECT_NE(sheet.GetHash(), reordered.GetHash());
    EXPECT_NE(sheet.GetLayoutHash(), reordered.GetLayoutHash());
}

TEST(ShaderPropertySheet, ThreeFloatsAndAVectorFlattenToNinetyTwoBytes)
{
    ShaderPropertySheet sheet(kMemShader);
    const float vector[4] = {5, 6, 7, 8};
    sheet.SetFloat(1, 1.0f);
    sheet.SetVector(4, vector);
    sheet.SetFloat(2, 2.0f);
    sheet.SetFloat(3, 3.0f);
    sheet.ComputeHash();
    ASSERT_EQ(92u, sheet.GetMemorySize());
    const std::vector<uint8_t> flat = Flat(sheet);
    int32_t words[6 + 8];
    memcpy(words, flat.data(), sizeof(words));
    const int32_t expected[] = {0, 3, 4, 4, 4, 4, /* names */ 1, 2, 3, 4, /* offsets */ 0, 20, 24, 4};
    EXPECT_EQ(0, memcmp(expected, words, sizeof(words)));
    float value;
    memcpy(&value, flat.data() + 56 + 4, 4);
    EXPECT_EQ(5.0f, value);
    uint32_t hashes[2];
    memcpy(hashes, flat.data() + 84, 8);
    EXPECT_EQ(sheet.GetHash(), hashes[0]);
    EXPECT_EQ(sheet.GetLayoutHash(), hashes[1]);
}

TEST(ShaderPropertySheet, LerpAtTheEndsWritesFromThenToAndZeroForNamesOnlyFromHolds)
{
    ColorSpaceScope scope(1);
    const float fromVector[4] = {1, 2, 3, 4};
    const float toVector[4] = {5, 6, 7, 8};
    float matrix[16] = {};
    ShaderPropertySheet from(kMemShader);
    from.SetFloat(1, 0.25f);
    from.SetFloat(2, 0.5f); // only in from
    from.SetVector(3, fromVector);
    from.SetVector(4, fromVector); // only in from
    from.SetMatrix(5, matrix);
    ShaderPropertySheet to(kMemShader);
    to.SetFloat(1, 0.75f);
    to.SetVector(3, toVector);
    to.SetFloat(6, 9.0f); // only in to

    ShaderPropertySheet start(kMemShader);
    start.LerpProperties(from, to, 0.0f);
    EXPECT_EQ(0.25f, StoredFloat(start, start.Find(kShaderPropertyFloat, 1)));
    EXPECT_EQ(0.5f, StoredFloat(start, start.Find(kShaderPropertyFloat, 2)));
    EXPECT_EQ(std::vector<float>(fromVector, fromVector + 4), StoredVector(start, 3));
    EXPECT_EQ(std::vector<float>(fromVector, fromVector + 4), StoredVector(start, 4));

    ShaderPropertySheet end(kMemShader);
    end.LerpProperties(from, to, 1.0f);
    EXPECT_EQ(0.75f, StoredFloat(end, end.Find(kShaderPropertyFloat, 1)));
    EXPECT_EQ(0.0f, StoredFloat(end, end.Find(kShaderPropertyFloat, 2)));
    EXPECT_EQ(std::vector<float>(toVector, toVector + 4), StoredVector(end, 3));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), StoredVector(end, 4));
    // Names only to holds, matrices and everything else stay out.
    EXPECT_EQ(-1, end.Find(kShaderPropertyFloat, 6));
    EXPECT_EQ(-1, end.Find(kShaderPropertyMatrix, 5));
    EXPECT_EQ(4, end.GetPropertyCount());

    // A colour moved halfway towards itself in linear space keeps the linear value it was stored with.
    ShaderPropertySheet color(kMemShader);
    color.SetFloat(7, 0.5f, kShaderPropertySetColor);
    const float storedColor = StoredFloat(color, 0);
    ShaderPropertySheet halfway(kMemShader);
    halfway.LerpProperties(color, color, 0.5f);
    EXPECT_NEAR(storedColor, StoredFloat(halfway, 0), 1e-6f);
    EXPECT_NE(0u, halfway.GetDescriptorAt(0) & ShaderPropertySheet::kColorValueFlag);
}

TEST(ShaderPropertySheet, CommittedPendingEntriesFollowTheirGroupsAndKeepEveryOldEntry)
{
    PendingPropertySheet sheet(kMemTempAlloc);
    const float vector[4] = {1, 2, 3, 4};
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sheet.SetFloat(1, 1.0f);
    sheet.SetVector(2, vector);
    sheet.SetMatrix(3, matrix);
    sheet.SetBuffer(5, 55);
    sheet.SetTextureWithDimension(4, 7, 2, 0);
    sheet.SetFloat(6, 6.0f);
    EXPECT_FALSE(sheet.HasPendingProperties());
    ASSERT_EQ(6, sheet.GetPropertyCount());
    std::vector<std::pair<int32_t, uint32_t>> before;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        before.emplace_back(sheet.GetNameAt(i), sheet.GetDescriptorAt(i));
    const size_t valuesBefore = sheet.GetValueByteSize();

    const float pendingFloat = 0.5f;
    memcpy(sheet.AddPendingProperty(100, kShaderPropertyMatrix), matrix, 64);
    memcpy(sheet.AddPendingProperty(101, kShaderPropertyFloat), &pendingFloat, 4);
    memcpy(sheet.AddPendingProperty(102, kShaderPropertyVector), vector, 16);
    memcpy(sheet.AddPendingProperty(103, kShaderPropertyFloat), &pendingFloat, 4);
    EXPECT_TRUE(sheet.HasPendingProperties());
    EXPECT_EQ(6, sheet.GetPropertyCount());
    EXPECT_TRUE(sheet.FindPendingProperty(103, kShaderPropertyFloat).found);
    EXPECT_EQ(3, sheet.FindPendingProperty(103, kShaderPropertyFloat).position);
    EXPECT_FALSE(sheet.FindPendingProperty(103, kShaderPropertyVector).found);
    EXPECT_EQ(4, sheet.FindPendingProperty(103, kShaderPropertyVector).position);

    sheet.CommitPendingProperties();
    EXPECT_FALSE(sheet.HasPendingProperties());
    ASSERT_EQ(10, sheet.GetPropertyCount());
    // Floats 1, 6, then 101, 103; vector 2, then 102; matrix 3, then 100; the texture and the buffer.
    const int32_t expectedNames[] = {1, 6, 101, 103};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expectedNames[i], sheet.GetNameAt(i)) << i;
    EXPECT_EQ(4, sheet.GetKindBegin(kShaderPropertyVector));
    EXPECT_EQ(2, sheet.GetNameAt(4));
    EXPECT_EQ(102, sheet.GetNameAt(5));
    EXPECT_EQ(3, sheet.GetNameAt(sheet.GetKindBegin(kShaderPropertyMatrix)));
    EXPECT_EQ(100, sheet.GetNameAt(sheet.GetKindBegin(kShaderPropertyMatrix) + 1));
    EXPECT_EQ(4, sheet.GetNameAt(sheet.GetKindBegin(kShaderPropertyTexture)));
    EXPECT_EQ(5, sheet.GetNameAt(sheet.GetKindBegin(kShaderPropertyBuffer)));
    EXPECT_EQ(valuesBefore + 64 + 4 + 16 + 4, static_cast<size_t>(sheet.GetValueByteSize()));
    // Every old entry keeps its name, descriptor and value.
    for (const auto& entry : before)
    {
        bool found = false;
        for (int i = 0; i < sheet.GetPropertyCount(); ++i)
            found = found || (sheet.GetNameAt(i) == entry.first && sheet.GetDescriptorAt(i) == entry.second);
        EXPECT_TRUE(found) << entry.first;
    }
    EXPECT_EQ(6.0f, StoredFloat(sheet, 1));
    EXPECT_EQ(0.5f, StoredFloat(sheet, 3));
    EXPECT_EQ(std::vector<float>(vector, vector + 4), StoredVector(sheet, 102));
    EXPECT_EQ(0, memcmp(matrix, sheet.GetValueAddress(sheet.Find(kShaderPropertyMatrix, 100)), 64));
    EXPECT_EQ(55, *reinterpret_cast<const int32_t*>(sheet.GetValueAddress(sheet.Find(kShaderPropertyBuffer, 5))));
    // Committed entries are found like any other.
    EXPECT_EQ(3, sheet.Find(kShaderPropertyFloat, 103));
}

// Scripts reach the limit with 17 arrays of 1023 matrices: 16 fit below 2^20 bytes, the 17th would
// need offsets the descriptor cannot hold.
TEST(ShaderPropertySheet, ValuesPastTheOffsetLimitAreRefusedAndTheOthersStayIntact)
{
    const int32_t kFirstArray = 0x3FFFFE00;
    const int32_t kRefused = Named("_Refused");
    ShaderPropertySheet sheet(kMemShader);
    std::vector<float> matrices(1023 * 16);
    for (int array = 0; array < 16; ++array)
    {
        for (size_t i = 0; i < matrices.size(); ++i)
            matrices[i] = static_cast<float>(array * 100000 + static_cast<int>(i));
        ASSERT_GE(sheet.SetArrayProperty(kFirstArray + array, kShaderPropertyMatrix, matrices.data(), 64, 1023), 0);
    }
    const size_t full = sheet.GetValueByteSize();
    EXPECT_EQ(16u * 1023u * 64u, full);
    {
        LogCapture log;
        EXPECT_EQ(-1, sheet.SetArrayProperty(kRefused, kShaderPropertyMatrix, matrices.data(), 64, 1023));
        EXPECT_EQ(1, log.Count("Property (_Refused) cannot be added: the property sheet's values would pass 1048576 bytes."));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_NE(0u, log.Entries()[0].mode & kLogModeError);
        // Neither does a reservation, nor a plain matrix past the end.
        sheet.ReserveArrayProperty(kFirstArray + 17, kShaderPropertyMatrix, 1023);
        float matrix[16] = {};
        for (int i = 0; i < 17; ++i)
            sheet.SetMatrix(kFirstArray + 20 + i, matrix);
    }
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyMatrix, kRefused));
    EXPECT_EQ(-1, sheet.Find(kShaderPropertyMatrix, kFirstArray + 17));
    // 1024 bytes were left: sixteen plain matrices fitted, the seventeenth did not.
    EXPECT_EQ(32, sheet.GetPropertyCount());
    EXPECT_EQ(1u << 20, sheet.GetValueByteSize());
    for (int array = 0; array < 16; ++array)
    {
        int count = 0;
        const float* values = reinterpret_cast<const float*>(sheet.GetArrayAt(sheet.Find(kShaderPropertyMatrix, kFirstArray + array), &count));
        ASSERT_EQ(1023, count);
        EXPECT_EQ(static_cast<float>(array * 100000), values[0]) << array;
        EXPECT_EQ(static_cast<float>(array * 100000 + 1023 * 16 - 1), values[1023 * 16 - 1]) << array;
    }
    // Within the limit every offset is a real one: the last matrix's lies at its true place.
    const int last = sheet.Find(kShaderPropertyMatrix, kFirstArray + 35);
    EXPECT_EQ((1u << 20) - 64, sheet.GetDescriptorAt(last) & ShaderPropertySheet::kValueOffsetMask);
}
} // namespace
