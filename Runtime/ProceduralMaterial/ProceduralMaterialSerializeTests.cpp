// The stored forms of ProceduralMaterial, its input records and SubstanceArchive: round trips in
// the write, read, byte-swapped read, type-tree, checked read and remap kinds, the type trees
// compared node by node, the side effects each kind has on the live object, the version-2 size,
// the flags an input read leaves, the altered-output set, and stored counts that do not fit; and
// ProceduralTexture's stored form with the Format every kind leaves.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialSerialize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <functional>
#include <string>

using namespace ProceduralMaterialTestSupport;

namespace
{
template<class T>
dynamic_array<uint8_t> WriteStored(T& object, bool swapped, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        object.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        object.SerializeWrite(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return bytes;
}

// True when the read took exactly the bytes and met no damage.
template<class T>
bool ReadStored(T& object, const dynamic_array<uint8_t>& bytes, bool swapped, uint32_t flags = 0)
{
    MemoryCacheReader cache(bytes);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, size);
        object.SerializeReadSwapped(reader);
        const bool inside = !reader.GetCachedReader().IsOutOfBounds();
        return reader.GetCachedReader().End() == size && inside;
    }
    StreamedBinaryReader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, size);
    object.SerializeRead(reader);
    const bool inside = !reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == size && inside;
}

// The object's tree as a file keeps it (through the blob form).
template<class T>
void GenerateStoredTree(T& object, TypeTree& stored, uint32_t flags = 0)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, flags);
    object.SerializeTypeTree(generator);
    dynamic_array<uint8_t> blob(kMemTest);
    WriteTypeTreeBlob(tree, blob, false);
    const uint8_t* cursor = blob.data();
    EXPECT_TRUE(ReadTypeTree(stored, cursor, blob.data() + blob.size(), 17, false));
}

template<class T>
bool ReadChecked(T& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, bool swapped = false)
{
    MemoryCacheReader cache(bytes);
    return SafeReadObject(object, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                          swapped ? uint32_t(kTransferFlagSwapEndian) : 0u);
}

// The object's bytes read back by the native, byte-swapped and checked (both orders) readers into
// blank objects: each read takes exactly the bytes, gives the same stored fields, and what it read
// writes the same bytes again.
template<class T>
void ExpectRoundTripsThroughEveryReadingKind(T& source, const std::function<T*()>& blank,
                                             void (*expectSame)(T& expected, T& actual))
{
    const dynamic_array<uint8_t> native = WriteStored(source, false);
    const dynamic_array<uint8_t> swapped = WriteStored(source, true);
    EXPECT_EQ(native.size(), swapped.size());
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(source, tree);
    struct ReadKind
    {
        const char* name;
        std::function<bool(T&)> read;
    };
    const ReadKind kinds[] = {
        {"native", [&](T& object) { return ReadStored(object, native, false); }},
        {"byte-swapped", [&](T& object) { return ReadStored(object, swapped, true); }},
        {"checked", [&](T& object) { return ReadChecked(object, tree, native); }},
        {"checked byte-swapped", [&](T& object) { return ReadChecked(object, tree, swapped, true); }},
    };
    for (const ReadKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        T* read = blank();
        ASSERT_TRUE(kind.read(*read));
        expectSame(source, *read);
        const dynamic_array<uint8_t> again = WriteStored(*read, false);
        EXPECT_EQ(std::vector<uint8_t>(native.begin(), native.end()), std::vector<uint8_t>(again.begin(), again.end()));
    }
}

struct Row
{
    int depth;
    std::string name;
    std::string type;
    int32_t size;
    uint32_t flags;
    bool isArray;
    bool operator==(const Row& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && size == other.size &&
               flags == other.flags && isArray == other.isArray;
    }
};
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.depth << " " << row.name << " " << row.type << " " << row.size << " 0x" << std::hex << row.flags
               << std::dec << (row.isArray ? " array" : "");
}

std::vector<Row> RowsFrom(const TypeTree& tree, int first)
{
    std::vector<Row> rows;
    for (int i = first; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = node.GetNode();
        rows.push_back(Row{record.m_Depth, node.Name(), node.Type(), record.m_ByteSize, record.m_MetaFlag, record.m_IsArray != 0});
    }
    return rows;
}

int FindDepthOneNode(const TypeTree& tree, const char* name)
{
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth == 1 && strcmp(node.Name(), name) == 0)
            return i;
    }
    return -1;
}

constexpr uint32_t kHidden = kMetaFlagHidden;
constexpr uint32_t kAlignAfter = kMetaFlagAlignAfter;
constexpr uint32_t kChildAligns = kMetaFlagChildAligns;

// The three nodes every string has below its own.
void StringRows(std::vector<Row>& rows, int depth, const char* name)
{
    rows.push_back(Row{depth, name, "string", -1, kChildAligns, false});
    rows.push_back(Row{depth + 1, "Array", "Array", -1, kHidden | kAlignAfter, true});
    rows.push_back(Row{depth + 2, "size", "int", 4, kHidden, false});
    rows.push_back(Row{depth + 2, "data", "char", 1, kHidden, false});
}

void ReferenceRows(std::vector<Row>& rows, int depth, const char* name, const char* type)
{
    rows.push_back(Row{depth, name, type, 12, 0, false});
    rows.push_back(Row{depth + 1, "m_FileID", "int", 4, kHidden, false});
    rows.push_back(Row{depth + 1, "m_PathID", "SInt64", 8, kHidden, false});
}

void InputRows(std::vector<Row>& rows, int depth)
{
    rows.push_back(Row{depth, "data", "SubstanceInput", -1, kChildAligns, false});
    for (const char* name : {"name", "label", "group", "visibleIf"})
        StringRows(rows, depth + 1, name);
    rows.push_back(Row{depth + 1, "type", "int", 4, 0, false});
    rows.push_back(Row{depth + 1, "value", "SubstanceValue", 28, 0, false});
    for (const char* name : {"scalar[0]", "scalar[1]", "scalar[2]", "scalar[3]"})
        rows.push_back(Row{depth + 2, name, "float", 4, 0, false});
    ReferenceRows(rows, depth + 2, "texture", "PPtr<Texture2D>");
    rows.push_back(Row{depth + 1, "internalType", "int", 4, 0, false});
    rows.push_back(Row{depth + 1, "internalIndex", "unsigned int", 4, 0, false});
    rows.push_back(Row{depth + 1, "internalIdentifier", "unsigned int", 4, 0, false});
    rows.push_back(Row{depth + 1, "componentLabels", "vector", -1, kChildAligns, false});
    rows.push_back(Row{depth + 2, "Array", "Array", -1, kChildAligns, true});
    rows.push_back(Row{depth + 3, "size", "int", 4, 0, false});
    StringRows(rows, depth + 3, "data");
    for (const char* name : {"minimum", "maximum", "step"})
        rows.push_back(Row{depth + 1, name, "float", 4, 0, false});
    rows.push_back(Row{depth + 1, "flags", "unsigned int", 4, 0, false});
    rows.push_back(Row{depth + 1, "alteredTexturesUID", "set", -1, 0, false});
    rows.push_back(Row{depth + 2, "Array", "Array", -1, 0, true});
    rows.push_back(Row{depth + 3, "size", "int", 4, 0, false});
    rows.push_back(Row{depth + 3, "data", "unsigned int", 4, 0, false});
    rows.push_back(Row{depth + 1, "enumValues", "vector", -1, kChildAligns, false});
    rows.push_back(Row{depth + 2, "Array", "Array", -1, kChildAligns, true});
    rows.push_back(Row{depth + 3, "size", "int", 4, 0, false});
    rows.push_back(Row{depth + 3, "data", "SubstanceEnumItem", -1, kChildAligns, false});
    rows.push_back(Row{depth + 4, "value", "int", 4, 0, false});
    StringRows(rows, depth + 4, "text");
}

class ProceduralMaterialSerializeTest : public ProceduralMaterialTest
{
protected:
    // A material with two textures, a package and inputs that use every field.
    ProceduralMaterial* MakeFull()
    {
        SubstanceInput full = MakeInput("tiling", 9, 3, 0x1B);
        full.group = "Layout";
        full.visibleIf = "input.enabled";
        full.value = ValueOf(1.5f, -2.0f, 3.25f, 9.0f, 4242);
        full.internalIndex = 7;
        full.internalIdentifier = 99;
        full.componentLabels.push_back(InlineString("X"));
        full.componentLabels.push_back(InlineString("Yes"));
        full.minimum = -4.0f;
        full.maximum = 12.5f;
        full.step = 0.25f;
        full.alteredTexturesUID.insert(10);
        full.alteredTexturesUID.insert(3);
        full.enumValues.push_back(SubstanceEnumItem{4, InlineString("four")});
        full.enumValues.push_back(SubstanceEnumItem{-1, InlineString("")});
        ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10), MakeTexture(11)},
                                                    {full, MakeInput("$time", 0, 1, kSubstanceInputDirty)}, kProceduralGenerateAtLoadAndCache,
                                                    kProceduralAnimated | kProceduralReadable, "Full");
        material->m_Width = 7;
        material->m_Height = 10;
        material->m_GenerateMipmaps = false;
        material->m_AnimationUpdateRate = 33;
        material->GetSubstanceData().m_PrototypeName = "proto";
        for (int i = 0; i < 16; ++i)
            material->GetSubstanceData().m_Hash.hashData.bytes[i] = uint8_t(i * 11);
        return material;
    }
    ProceduralMaterial* Blank() { return Make<ProceduralMaterial>(g_ProceduralMaterialClassRecord); }

    static void ExpectSameStoredFields(ProceduralMaterial& expected, ProceduralMaterial& actual)
    {
        EXPECT_EQ(expected.m_Width, actual.m_Width);
        EXPECT_EQ(expected.m_Height, actual.m_Height);
        EXPECT_EQ(expected.m_GenerateMipmaps, actual.m_GenerateMipmaps);
        ASSERT_EQ(expected.m_Textures.size(), actual.m_Textures.size());
        for (size_t i = 0; i < expected.m_Textures.size(); ++i)
            EXPECT_EQ(expected.m_Textures[i].instanceID, actual.m_Textures[i].instanceID);
        const ProceduralMaterialData& a = expected.GetSubstanceData();
        const ProceduralMaterialData& b = actual.GetSubstanceData();
        EXPECT_EQ(a.m_Flags & ~uint32_t(kProceduralCacheOutdated), b.m_Flags);
        EXPECT_EQ(a.m_LoadingBehavior, b.m_LoadingBehavior);
        EXPECT_EQ(expected.m_SubstancePackage.instanceID, actual.m_SubstancePackage.instanceID);
        EXPECT_STREQ(a.m_PrototypeName.c_str(), b.m_PrototypeName.c_str());
        EXPECT_EQ(expected.m_AnimationUpdateRate, actual.m_AnimationUpdateRate);
        EXPECT_EQ(0, memcmp(a.m_Hash.hashData.bytes, b.m_Hash.hashData.bytes, 16));
        ASSERT_EQ(a.m_Inputs.size(), b.m_Inputs.size());
        for (size_t i = 0; i < a.m_Inputs.size(); ++i)
        {
            const SubstanceInput& x = a.m_Inputs[i];
            const SubstanceInput& y = b.m_Inputs[i];
            EXPECT_STREQ(x.name.c_str(), y.name.c_str());
            EXPECT_STREQ(x.label.c_str(), y.label.c_str());
            EXPECT_STREQ(x.group.c_str(), y.group.c_str());
            EXPECT_STREQ(x.visibleIf.c_str(), y.visibleIf.c_str());
            EXPECT_EQ(x.type, y.type);
            EXPECT_EQ(0, memcmp(x.value.scalar, y.value.scalar, sizeof(x.value.scalar)));
            EXPECT_EQ(x.value.texture.instanceID, y.value.texture.instanceID);
            EXPECT_EQ(x.internalType, y.internalType);
            EXPECT_EQ(x.internalIndex, y.internalIndex);
            EXPECT_EQ(x.internalIdentifier, y.internalIdentifier);
            ASSERT_EQ(x.componentLabels.size(), y.componentLabels.size());
            for (size_t c = 0; c < x.componentLabels.size(); ++c)
                EXPECT_STREQ(x.componentLabels[c].c_str(), y.componentLabels[c].c_str());
            EXPECT_EQ(x.minimum, y.minimum);
            EXPECT_EQ(x.maximum, y.maximum);
            EXPECT_EQ(x.step, y.step);
            // A read leaves Dirty set and Cached clear.
            EXPECT_EQ((x.flags | kSubstanceInputDirty) & ~uint32_t(kSubstanceInputCached), y.flags);
            EXPECT_TRUE(x.alteredTexturesUID == y.alteredTexturesUID);
            ASSERT_EQ(x.enumValues.size(), y.enumValues.size());
            for (size_t e = 0; e < x.enumValues.size(); ++e)
            {
                EXPECT_EQ(x.enumValues[e].value, y.enumValues[e].value);
                EXPECT_STREQ(x.enumValues[e].text.c_str(), y.enumValues[e].text.c_str());
            }
        }
    }
};

TEST_F(ProceduralMaterialSerializeTest, AMaterialRoundTripsThroughEveryReadingKind)
{
    ProceduralMaterial* source = MakeFull();
    ExpectRoundTripsThroughEveryReadingKind<ProceduralMaterial>(*source, [&] { return Blank(); }, &ExpectSameStoredFields);
}

TEST_F(ProceduralMaterialSerializeTest, TheRemapVisitsTexturesPackageAndInputTexturesInOrder)
{
    ProceduralMaterial* material = MakeFull();
    material->GetSubstanceData().m_PrototypeName.clear();
    struct Recorder : RemapFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
    } recorder;
    const std::vector<int32_t> references = {material->m_Textures[0].instanceID, material->m_Textures[1].instanceID,
                                             material->m_SubstancePackage.instanceID, 4242, 0};
    const uint32_t flags = material->GetSubstanceData().m_Flags;
    {
        PPtrRemapper looking(0, false);
        looking.SetGenerateIDFunctor(&recorder);
        material->SerializeRemap(looking);
    }
    // The Material part comes first: the references of the procedural part close the list.
    ASSERT_GE(recorder.seen.size(), references.size());
    EXPECT_EQ(references, std::vector<int32_t>(recorder.seen.end() - references.size(), recorder.seen.end()));
    EXPECT_EQ(references[0], material->m_Textures[0].instanceID);
    EXPECT_STREQ("Full", material->GetSubstanceData().m_PrototypeName.c_str());
    EXPECT_EQ(flags, material->GetSubstanceData().m_Flags);
    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&recorder);
    material->SerializeRemap(writing);
    EXPECT_EQ(references[1] + 1000, material->m_Textures[1].instanceID);
    EXPECT_EQ(references[2] + 1000, material->m_SubstancePackage.instanceID);
    EXPECT_EQ(5242, material->GetSubstanceData().m_Inputs[0].value.texture.instanceID);
    EXPECT_EQ(1000, material->GetSubstanceData().m_Inputs[1].value.texture.instanceID);
}

TEST_F(ProceduralMaterialSerializeTest, WritesClearCacheOutdatedAfterStoringItAndFillAnEmptyPrototypeName)
{
    ProceduralMaterial* material = MakeFull();
    ProceduralMaterialData& data = material->GetSubstanceData();
    data.m_PrototypeName.clear();
    data.SetFlag(kProceduralCacheOutdated, true);
    const dynamic_array<uint8_t> first = WriteStored(*material, false);
    EXPECT_FALSE(data.HasFlag(kProceduralCacheOutdated));
    EXPECT_STREQ("Full", data.m_PrototypeName.c_str());
    const dynamic_array<uint8_t> second = WriteStored(*material, false);
    // The first stores an empty name (4 bytes of length), the second the object's "Full".
    EXPECT_EQ(first.size() + 4, second.size());
    ProceduralMaterial* read = Blank();
    ASSERT_TRUE(ReadStored(*read, first, false));
    // An empty stored name reads as the object's own name, which the Material part read first.
    EXPECT_STREQ("Full", read->GetSubstanceData().m_PrototypeName.c_str());
    EXPECT_TRUE(read->GetSubstanceData().HasFlag(kProceduralAnimated));
    EXPECT_FALSE(read->GetSubstanceData().HasFlag(kProceduralCacheOutdated));
    // A type tree clears the bit too.
    data.SetFlag(kProceduralCacheOutdated, true);
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*material, tree);
    EXPECT_FALSE(data.HasFlag(kProceduralCacheOutdated));
}

TEST_F(ProceduralMaterialSerializeTest, TheLegacyFlagBecomesTheLoadingBehaviourOfDataWithoutOne)
{
    ProceduralMaterial* material = MakeFull();
    material->GetSubstanceData().m_Flags = 0x20001;
    material->GetSubstanceData().m_LoadingBehavior = 0;
    const dynamic_array<uint8_t> native = WriteStored(*material, false);
    ProceduralMaterial* read = Blank();
    ASSERT_TRUE(ReadStored(*read, native, false));
    EXPECT_EQ(0u, read->GetSubstanceData().m_Flags);
    EXPECT_EQ(0, read->GetSubstanceData().m_LoadingBehavior);

    // Checked data of a layout without "m_LoadingBehavior": the legacy bit decides.
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*material, tree);
    for (const uint32_t legacy : {1u, 0u})
    {
        material->GetSubstanceData().m_Flags = 0x20000 | legacy;
        material->GetSubstanceData().m_LoadingBehavior = 5;
        dynamic_array<uint8_t> bytes = WriteStored(*material, false);
        TypeTree without(tree);
        const int node = FindDepthOneNode(without, "m_LoadingBehavior");
        ASSERT_GT(node, 0);
        without.SetName(node, "m_SomethingElse");
        ProceduralMaterial* checked = Blank();
        checked->GetSubstanceData().m_LoadingBehavior = 4;
        ASSERT_TRUE(ReadChecked(*checked, without, bytes));
        EXPECT_EQ(int32_t(legacy), checked->GetSubstanceData().m_LoadingBehavior);
        EXPECT_EQ(0u, checked->GetSubstanceData().m_Flags);
    }
}

TEST_F(ProceduralMaterialSerializeTest, VersionTwoDataHoldOneMaximumSizeForBothSides)
{
    ProceduralMaterial* material = MakeFull();
    const dynamic_array<uint8_t> bytes = WriteStored(*material, false);
    for (const int version : {2, 3})
    {
        SCOPED_TRACE(version);
        TypeTree tree(kMemTypeTree);
        GenerateStoredTree(*material, tree);
        tree.GetNode(0).m_Version = static_cast<int16_t>(version);
        // The first size keeps its place under the old name; the second is stored as it is.
        tree.SetName(FindDepthOneNode(tree, "m_Width"), "m_MaximumSize");
        ProceduralMaterial* read = Blank();
        read->m_Width = 1;
        read->m_Height = 1;
        ASSERT_TRUE(ReadChecked(*read, tree, bytes));
        EXPECT_EQ(version == 2 ? 7 : 1, read->m_Width);
        EXPECT_EQ(version == 2 ? 7 : 10, read->m_Height);
    }
    {
        // Stored as another integer type, the old size is converted and still sets both sides.
        TypeTree tree(kMemTypeTree);
        GenerateStoredTree(*material, tree);
        tree.GetNode(0).m_Version = 2;
        const int node = FindDepthOneNode(tree, "m_Width");
        tree.SetName(node, "m_MaximumSize");
        tree.SetType(node, "unsigned int");
        ProceduralMaterial* read = Blank();
        read->m_Width = 1;
        read->m_Height = 1;
        ASSERT_TRUE(ReadChecked(*read, tree, bytes));
        EXPECT_EQ(7, read->m_Width);
        EXPECT_EQ(7, read->m_Height);
    }
    // Without "m_GenerateMipmaps" the material generates mip maps; stored false stays false.
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*material, tree);
    ProceduralMaterial* kept = Blank();
    ASSERT_TRUE(ReadChecked(*kept, tree, bytes));
    EXPECT_FALSE(kept->m_GenerateMipmaps);
    tree.SetName(FindDepthOneNode(tree, "m_GenerateMipmaps"), "m_Other");
    ProceduralMaterial* defaulted = Blank();
    defaulted->m_GenerateMipmaps = false;
    ASSERT_TRUE(ReadChecked(*defaulted, tree, bytes));
    EXPECT_TRUE(defaulted->m_GenerateMipmaps);
}

TEST_F(ProceduralMaterialSerializeTest, AReadResizesTheInputsToTheStoredCount)
{
    ProceduralMaterial* none = Blank();
    const dynamic_array<uint8_t> empty = WriteStored(*none, false);
    ProceduralMaterial* full = MakeFull();
    ASSERT_TRUE(ReadStored(*full, empty, false));
    EXPECT_TRUE(full->GetSubstanceData().m_Inputs.empty());
    EXPECT_TRUE(full->m_Textures.empty());
    // More stored inputs than the object holds: the new ones start from the defaults.
    ProceduralMaterial* source = Blank();
    SubstanceInput bare;
    bare.name = "only";
    source->GetSubstanceData().m_Inputs.push_back(bare);
    source->GetSubstanceData().m_Inputs.push_back(bare);
    ProceduralMaterial* read = Blank();
    ASSERT_TRUE(ReadStored(*read, WriteStored(*source, false), false));
    ASSERT_EQ(2u, read->GetSubstanceData().m_Inputs.size());
    EXPECT_EQ(1, read->GetSubstanceData().m_Inputs[1].type);
    EXPECT_EQ(-FLT_MAX, read->GetSubstanceData().m_Inputs[1].minimum);
}

TEST_F(ProceduralMaterialSerializeTest, TheTypeTreeIsTheSameNodesWhateverTheArraysHold)
{
    ProceduralMaterial* material = Blank();
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*material, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("ProceduralMaterial", root.Type());
    EXPECT_EQ(6, root.GetNode().m_Version);
    EXPECT_EQ(kChildAligns, root.GetNode().m_MetaFlag);

    std::vector<Row> expected = {
        {1, "m_Width", "int", 4, 0, false},
        {1, "m_Height", "int", 4, 0, false},
        {1, "m_GenerateMipmaps", "bool", 1, kAlignAfter, false},
        {1, "m_Textures", "vector", -1, 0, false},
        {2, "Array", "Array", -1, 0, true},
        {3, "size", "int", 4, 0, false},
    };
    ReferenceRows(expected, 3, "data", "PPtr<ProceduralTexture>");
    expected.push_back(Row{1, "m_Flags", "unsigned int", 4, 0, false});
    expected.push_back(Row{1, "m_LoadingBehavior", "int", 4, 0, false});
    ReferenceRows(expected, 1, "m_SubstancePackage", "PPtr<SubstanceArchive>");
    expected.push_back(Row{1, "m_Inputs", "vector", -1, kChildAligns, false});
    expected.push_back(Row{2, "Array", "Array", -1, kChildAligns, true});
    expected.push_back(Row{3, "size", "int", 4, 0, false});
    InputRows(expected, 3);
    StringRows(expected, 1, "m_PrototypeName");
    expected.push_back(Row{1, "m_AnimationUpdateRate", "int", 4, 0, false});
    expected.push_back(Row{1, "m_Hash", "Hash128", 16, 0, false});
    for (int i = 0; i < 16; ++i)
        expected.push_back(Row{2, "bytes[" + std::to_string(i) + "]", "UInt8", 1, 0, false});
    const int first = FindDepthOneNode(tree, "m_Width");
    ASSERT_GT(first, 0);
    EXPECT_EQ(expected, RowsFrom(tree, first));

    // A material full of inputs and textures has the same tree.
    ProceduralMaterial* full = MakeFull();
    TypeTree fullTree(kMemTypeTree);
    GenerateStoredTree(*full, fullTree);
    EXPECT_EQ(RowsFrom(tree, 0), RowsFrom(fullTree, 0));
}

TEST_F(ProceduralMaterialSerializeTest, ReferencesInMemoryAreTheInstanceIDAndEightZeroBytes)
{
    ProceduralMaterial* material = Blank();
    material->m_Textures.push_back(ProceduralTextureReference{-1234});
    const dynamic_array<uint8_t> bytes = WriteStored(*material, false);
    const int32_t expected[3] = {-1234, 0, 0};
    bool found = false;
    for (size_t at = 0; at + 12 <= bytes.size() && !found; at += 4)
        found = memcmp(bytes.data() + at, expected, 12) == 0;
    EXPECT_TRUE(found);
    ProceduralMaterial* read = Blank();
    ASSERT_TRUE(ReadStored(*read, bytes, false));
    EXPECT_EQ(-1234, read->m_Textures[0].instanceID);
}

// ---- input records ----

class SubstanceInputSerializeTest : public ProceduralMaterialSerializeTest
{
};

TEST_F(SubstanceInputSerializeTest, AnEmptyInputTakesEightyEightBytesAndReadsBackDirtyAndUncached)
{
    struct FlagCase
    {
        uint32_t stored;
        uint32_t read;
    };
    const FlagCase cases[] = {{0x4, 0x8}, {0x7, 0xB}, {0x10, 0x18}};
    for (const FlagCase& test : cases)
    {
        SubstanceInput input;
        input.name.clear();
        input.label.clear();
        input.flags = test.stored;
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        input.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        EXPECT_EQ(88u, bytes.size());
        SubstanceInput read;
        MemoryCacheReader reader(bytes);
        StreamedBinaryReader stream(0, kMemTest);
        stream.GetCachedReader().InitRead(reader, 0, static_cast<uint32_t>(bytes.size()));
        read.Transfer(stream);
        EXPECT_EQ(88u, stream.GetCachedReader().End());
        EXPECT_EQ(test.read, read.flags);
        EXPECT_EQ(0, read.value.texture.instanceID);
    }
}

TEST_F(SubstanceInputSerializeTest, TheAlteredSetReadsKeysOnceAndNothingForACountOfZeroOrBelow)
{
    // The set's count sits after four empty strings, the type, the value, the three words, the
    // labels' count, the range, the step and the flags.
    const size_t countAt = 16 + 4 + 28 + 12 + 4 + 12 + 4;
    SubstanceInput input;
    input.name.clear();
    input.label.clear();
    input.alteredTexturesUID.insert(1);
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        input.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    ASSERT_EQ(92u, bytes.size());
    // Three keys 7, 2, 7 in place of the one.
    dynamic_array<uint8_t> three(kMemTest);
    three.assign(bytes.begin(), bytes.begin() + countAt);
    for (const int32_t word : {3, 7, 2, 7})
        three.insert(three.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
    three.insert(three.end(), bytes.begin() + countAt + 8, bytes.end());
    struct SetCase
    {
        const char* name;
        dynamic_array<uint8_t> bytes;
        std::vector<uint32_t> keys;
    };
    auto withCount = [&](int32_t count) {
        dynamic_array<uint8_t> copy(kMemTest);
        copy.assign(bytes.begin(), bytes.begin() + countAt);
        copy.insert(copy.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
        copy.insert(copy.end(), bytes.begin() + countAt + 8, bytes.end());
        return copy;
    };
    const SetCase cases[] = {
        {"7, 2, 7", three, {2, 7}},
        {"count 0", withCount(0), {}},
        {"count -3", withCount(-3), {}},
    };
    for (const SetCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SubstanceInput read;
        read.alteredTexturesUID.insert(55);
        MemoryCacheReader reader(test.bytes);
        StreamedBinaryReader stream(0, kMemTest);
        stream.GetCachedReader().InitRead(reader, 0, static_cast<uint32_t>(test.bytes.size()));
        read.Transfer(stream);
        EXPECT_FALSE(stream.GetCachedReader().IsOutOfBounds());
        EXPECT_EQ(test.bytes.size(), stream.GetCachedReader().End());
        EXPECT_EQ(test.keys, std::vector<uint32_t>(read.alteredTexturesUID.begin(), read.alteredTexturesUID.end()));
    }
    // Written back: count 2, keys 2 and 7.
    SubstanceInput twice;
    twice.name.clear();
    twice.label.clear();
    for (uint32_t key : {7u, 2u, 7u})
        twice.alteredTexturesUID.insert(key);
    dynamic_array<uint8_t> written(kMemTest);
    MemoryCacheWriter cache(written);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    twice.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    int32_t stored[3];
    memcpy(stored, written.data() + countAt, sizeof(stored));
    EXPECT_EQ(2, stored[0]);
    EXPECT_EQ(2, stored[1]);
    EXPECT_EQ(7, stored[2]);
}

TEST_F(SubstanceInputSerializeTest, CheckedDataWithoutValueOrFlagsKeepTheMembersApartFromTheFinalMarks)
{
    ProceduralMaterial* material = MakeFull();
    const dynamic_array<uint8_t> bytes = WriteStored(*material, false);
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*material, tree);
    // Rename the first input record's "value" and "flags" so that the reader does not find them.
    const int inputs = FindDepthOneNode(tree, "m_Inputs");
    int renamed = 0;
    for (int i = inputs; i < tree.GetNodeCount() && renamed < 2; ++i)
    {
        const TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth == 4 && (strcmp(node.Name(), "value") == 0 || strcmp(node.Name(), "flags") == 0))
        {
            tree.SetName(i, strcmp(node.Name(), "value") == 0 ? "oldValue" : "oldFlags");
            ++renamed;
        }
    }
    ASSERT_EQ(2, renamed);
    ProceduralMaterial* read = Blank();
    SubstanceInput kept;
    kept.value = ValueOf(5, 6, 7, 8, 9);
    kept.flags = 0x14;
    read->GetSubstanceData().m_Inputs.push_back(kept);
    ASSERT_TRUE(ReadChecked(*read, tree, bytes));
    const SubstanceInput& input = read->GetSubstanceData().m_Inputs[0];
    EXPECT_EQ(5.0f, input.value.scalar[0]);
    EXPECT_EQ(9, input.value.texture.instanceID);
    EXPECT_EQ(0x18u, input.flags);
    EXPECT_STREQ("tiling", input.name.c_str());
}

TEST_F(SubstanceInputSerializeTest, StoredCountsThatCannotFitAreRefusedBeforeAnythingIsSized)
{
    ProceduralMaterial* material = MakeFull();
    const dynamic_array<uint8_t> bytes = WriteStored(*material, false);
    // The count words of the material's arrays and of its first input's lists, found by their values.
    struct CountCase
    {
        const char* name;
        std::function<size_t(const dynamic_array<uint8_t>&)> offset;
    };
    auto findWord = [](const dynamic_array<uint8_t>& data, int32_t value, int occurrence) {
        for (size_t at = 0; at + 4 <= data.size(); at += 4)
        {
            int32_t word;
            memcpy(&word, data.data() + at, 4);
            if (word == value && occurrence-- == 0)
                return at;
        }
        return size_t(0);
    };
    // The textures' count follows width, height and the padded mip flag.
    const size_t textures = findWord(bytes, 7, 0) + 12;
    ASSERT_EQ(2u, [&] { int32_t word; memcpy(&word, bytes.data() + textures, 4); return uint32_t(word); }());
    const size_t inputs = textures + 4 + 2 * 12 + 4 + 4 + 12;
    ASSERT_EQ(2u, [&] { int32_t word; memcpy(&word, bytes.data() + inputs, 4); return uint32_t(word); }());
    const CountCase cases[] = {
        {"textures", [&](const dynamic_array<uint8_t>&) { return textures; }},
        {"inputs", [&](const dynamic_array<uint8_t>&) { return inputs; }},
        {"component labels", [&](const dynamic_array<uint8_t>& d) { return findWord(d, 99, 0) + 4; }},
        {"enum items", [&](const dynamic_array<uint8_t>& d) { return findWord(d, 10, 1) + 4; }},
    };
    for (const CountCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<uint8_t> damaged(bytes, kMemTest);
        const size_t at = test.offset(damaged);
        ASSERT_NE(0u, at);
        const int32_t huge = 0x7FFFFFF0;
        memcpy(damaged.data() + at, &huge, 4);
        ProceduralMaterial* read = Blank();
        LogCapture log;
        EXPECT_FALSE(ReadStored(*read, damaged, false));
        EXPECT_TRUE(log.Contains(kSafeReadMemoryCorruption));
        EXPECT_LE(read->GetSubstanceData().m_Inputs.size(), 2u);
        EXPECT_LE(read->m_Textures.size(), 2u);
    }
}

// ---- procedural textures ----

class ProceduralTextureSerializeTest : public ProceduralMaterialTest
{
protected:
    ProceduralTexture* Blank() { return Make<ProceduralTexture>(g_ProceduralTextureClassRecord); }
    ProceduralTexture* MakeFull()
    {
        ProceduralTexture* texture = Blank();
        texture->SetName("Diffuse");
        texture->m_SubstanceMaterial = 777;
        ProceduralOutputRecord& description = texture->GetDescription();
        description.m_SubstanceTextureUID = 0x1122334455667788ull;
        description.Type = 3;
        description.AlphaSource = 2;
        description.m_AlphaSourceUID = 0x0A0B0C0D01020304ull;
        description.AlphaSourceIsGrayscale = false;
        description.m_AlphaSourceIsInverted = true;
        description.m_Mipmaps = 1;
        description.Format = 2;
        GLTextureSettings& settings = texture->GetSettings();
        settings.m_FilterMode = 2;
        settings.m_Aniso = 5;
        settings.m_MipBias = -0.5f;
        settings.m_WrapMode = 1;
        for (int i = 0; i < 5; ++i)
            texture->m_BakedData.push_back(uint8_t(0xA0 + i));
        texture->m_BakedParameters = TextureParameters{2, 3, 4, 5};
        texture->m_TextureParameters = TextureParameters{6, 7, 8, 10};
        texture->SetLightmapFormat(3);
        texture->SetStoredColorSpace(1);
        return texture;
    }
    static void ExpectSameStoredFields(ProceduralTexture& expected, ProceduralTexture& actual)
    {
        EXPECT_STREQ(expected.GetName(), actual.GetName());
        EXPECT_EQ(expected.m_SubstanceMaterial, actual.m_SubstanceMaterial);
        const ProceduralOutputRecord& a = expected.GetDescription();
        const ProceduralOutputRecord& b = actual.GetDescription();
        EXPECT_EQ(a.m_SubstanceTextureUID, b.m_SubstanceTextureUID);
        EXPECT_EQ(a.Type, b.Type);
        EXPECT_EQ(a.AlphaSource, b.AlphaSource);
        EXPECT_EQ(a.m_AlphaSourceUID, b.m_AlphaSourceUID);
        EXPECT_EQ(a.AlphaSourceIsGrayscale, b.AlphaSourceIsGrayscale);
        EXPECT_EQ(a.m_AlphaSourceIsInverted, b.m_AlphaSourceIsInverted);
        EXPECT_EQ(a.m_Mipmaps, b.m_Mipmaps);
        EXPECT_EQ(a.Format, b.Format);
        EXPECT_EQ(0, memcmp(&expected.GetSettings(), &actual.GetSettings(), sizeof(GLTextureSettings)));
        EXPECT_EQ(std::vector<uint8_t>(expected.m_BakedData.begin(), expected.m_BakedData.end()),
                  std::vector<uint8_t>(actual.m_BakedData.begin(), actual.m_BakedData.end()));
        EXPECT_EQ(expected.m_BakedParameters, actual.m_BakedParameters);
        EXPECT_EQ(expected.m_TextureParameters, actual.m_TextureParameters);
        EXPECT_EQ(expected.GetLightmapFormat(), actual.GetLightmapFormat());
        EXPECT_EQ(expected.GetStoredColorSpace(), actual.GetStoredColorSpace());
    }
};

TEST_F(ProceduralTextureSerializeTest, ATextureRoundTripsThroughEveryReadingKindAndWritesItsFieldsInOrder)
{
    ProceduralTexture* source = MakeFull();
    const dynamic_array<uint8_t> native = WriteStored(*source, false);
    const dynamic_array<uint8_t> swapped = WriteStored(*source, true);
    // The name (4 + 7 + 1 padding), the reference (12), the UID (8), Type and AlphaSource (8), the
    // alpha UID (8), the two bools padded to 4, m_Mipmaps and Format (8), the settings (16), the
    // baked bytes (4 + 5 + 3 padding), two parameter sets (32), two words (8).
    const uint32_t words[] = {7, 0x66666944, 0x00657375, 777, 0, 0, 0x55667788, 0x11223344, 3, 2, 0x01020304, 0x0A0B0C0D,
                              0x00000100, 1, 2};
    ASSERT_EQ(128u, native.size());
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_EQ(0, memcmp(native.data(), words, sizeof(words)));
    int32_t tail[13];
    memcpy(tail, native.data() + 76, sizeof(tail));
    EXPECT_EQ(5, tail[0]);
    const uint8_t baked[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0, 0};
    EXPECT_EQ(0, memcmp(tail + 1, baked, sizeof(baked)));
    const int32_t parameters[10] = {2, 3, 4, 5, 6, 7, 8, 10, 3, 1};
    EXPECT_EQ(0, memcmp(tail + 3, parameters, sizeof(parameters)));
    ExpectRoundTripsThroughEveryReadingKind<ProceduralTexture>(*source, [&] { return Blank(); }, &ExpectSameStoredFields);
}

TEST_F(ProceduralTextureSerializeTest, TheTypeTreeWrapsTheSixteenFieldsInABaseNode)
{
    ProceduralTexture* texture = Blank();
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*texture, tree);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("ProceduralTexture", tree.Root().Type());
    std::vector<Row> expected;
    StringRows(expected, 1, "m_Name");
    expected[0].flags |= kHidden;
    ReferenceRows(expected, 1, "m_SubstanceMaterial", "PPtr<ProceduralMaterial>");
    expected.push_back(Row{1, "m_SubstanceTextureUID", "UInt64", 8, 0, false});
    expected.push_back(Row{1, "Type", "int", 4, 0, false});
    expected.push_back(Row{1, "AlphaSource", "int", 4, 0, false});
    expected.push_back(Row{1, "m_AlphaSourceUID", "UInt64", 8, 0, false});
    expected.push_back(Row{1, "AlphaSourceIsGrayscale", "bool", 1, 0, false});
    expected.push_back(Row{1, "m_AlphaSourceIsInverted", "bool", 1, kAlignAfter, false});
    expected.push_back(Row{1, "m_Mipmaps", "int", 4, 0, false});
    expected.push_back(Row{1, "Format", "int", 4, 0, false});
    expected.push_back(Row{1, "m_TextureSettings", "GLTextureSettings", 16, 0, false});
    for (const char* name : {"m_FilterMode", "m_Aniso"})
        expected.push_back(Row{2, name, "int", 4, 0, false});
    expected.push_back(Row{2, "m_MipBias", "float", 4, 0, false});
    expected.push_back(Row{2, "m_WrapMode", "int", 4, 0, false});
    expected.push_back(Row{1, "m_BakedData", "vector", -1, kAlignAfter, false});
    expected.push_back(Row{2, "Array", "Array", -1, 0, true});
    expected.push_back(Row{3, "size", "int", 4, 0, false});
    expected.push_back(Row{3, "data", "UInt8", 1, 0, false});
    for (const char* name : {"m_BakedParameters", "m_TextureParameters"})
    {
        expected.push_back(Row{1, name, "TextureParameters", 16, 0, false});
        for (const char* field : {"width", "height", "mipLevels", "textureFormat"})
            expected.push_back(Row{2, field, "int", 4, 0, false});
    }
    expected.push_back(Row{1, "m_LightmapFormat", "int", 4, 0, false});
    expected.push_back(Row{1, "m_ColorSpace", "int", 4, 0, false});
    EXPECT_EQ(expected, RowsFrom(tree, 1));
}

TEST_F(ProceduralTextureSerializeTest, EveryKindLeavesFormatWithinZeroToThreeAndTheRemapVisitsOnlyTheMaterial)
{
    ProceduralTexture* source = MakeFull();
    source->GetDescription().Format = 7;
    const dynamic_array<uint8_t> bytes = WriteStored(*source, false);
    // The writer stores what it had, then keeps 0.
    int32_t stored;
    memcpy(&stored, bytes.data() + 56, 4);
    EXPECT_EQ(7, stored);
    EXPECT_EQ(0, source->GetDescription().Format);
    ProceduralTexture* read = Blank();
    ASSERT_TRUE(ReadStored(*read, bytes, false));
    EXPECT_EQ(0, read->GetDescription().Format);
    read->AfterLoadThreaded();
    EXPECT_EQ(12, read->GetDescription().textureFormat);

    struct Recorder : RemapFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
    } recorder;
    read->GetDescription().Format = 9;
    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&recorder);
    read->SerializeRemap(writing);
    EXPECT_EQ(std::vector<int32_t>{777}, recorder.seen);
    EXPECT_EQ(1777, read->m_SubstanceMaterial);
    EXPECT_EQ(0, read->GetDescription().Format);
}

TEST_F(ProceduralTextureSerializeTest, ALoadedTextureDerivesItsFormatWithItsOwnStoredLightmapFormat)
{
    struct Case
    {
        int32_t format;
        int32_t lightmapFormat;
        int32_t textureFormat;
    };
    const Case cases[] = {{2, 3, 12}, {2, 4, 12}, {2, 0, 10}, {0, 0, 12}, {1, 3, 4}, {3, 0, 4}};
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.format * 10 + row.lightmapFormat);
        ProceduralTexture* source = Blank();
        source->GetDescription().Format = row.format;
        source->SetLightmapFormat(row.lightmapFormat);
        const dynamic_array<uint8_t> bytes = WriteStored(*source, false);
        ProceduralTexture* read = Blank();
        ASSERT_TRUE(ReadStored(*read, bytes, false));
        // The loader's order: the after-read step, then after-load, whose last step runs it again.
        read->AfterLoadThreaded();
        read->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(row.textureFormat, read->GetDescription().textureFormat);
    }
}

TEST_F(ProceduralTextureSerializeTest, BakedByteCountsThatCannotFitAreRefusedBeforeAnythingIsSized)
{
    ProceduralTexture* source = MakeFull();
    dynamic_array<uint8_t> bytes = WriteStored(*source, false);
    // The baked count sits after the 76 bytes before it.
    const int32_t huge = 0x7FFFFFF0;
    memcpy(bytes.data() + 76, &huge, 4);
    ProceduralTexture* read = Blank();
    EXPECT_FALSE(ReadStored(*read, bytes, false));
    EXPECT_TRUE(read->m_BakedData.empty());
}

// ---- the archive ----

class SubstanceArchiveTest : public ProceduralMaterialTest
{
};

TEST_F(SubstanceArchiveTest, PackageBytesArePaddedToFourAndTheSwappedReadReversesOnlyTheCount)
{
    struct PaddingCase
    {
        std::vector<uint8_t> bytes;
        size_t stored;
    };
    const PaddingCase cases[] = {{{}, 4}, {{1, 2, 3, 4, 5}, 12}, {{9, 8, 7, 6}, 8}};
    for (const PaddingCase& test : cases)
    {
        SCOPED_TRACE(test.bytes.size());
        SubstanceArchive* archive = MakeArchive(test.bytes, "");
        const dynamic_array<uint8_t> native = WriteStored(*archive, false);
        const dynamic_array<uint8_t> swapped = WriteStored(*archive, true);
        // After the empty name's 4 bytes.
        ASSERT_EQ(4 + test.stored, native.size());
        int32_t count;
        memcpy(&count, native.data() + 4, 4);
        EXPECT_EQ(int32_t(test.bytes.size()), count);
        EXPECT_TRUE(std::equal(test.bytes.begin(), test.bytes.end(), native.data() + 8));
        for (size_t i = 8 + test.bytes.size(); i < native.size(); ++i)
            EXPECT_EQ(0, native[i]);
        for (const bool swap : {false, true})
        {
            SubstanceArchive* read = Make<SubstanceArchive>(g_SubstanceArchiveClassRecord);
            ASSERT_TRUE(ReadStored(*read, swap ? swapped : native, swap));
            const dynamic_array<uint8_t>& package = read->GetPackage()->m_PackageData;
            EXPECT_EQ(test.bytes, std::vector<uint8_t>(package.begin(), package.end()));
        }
    }
}

TEST_F(SubstanceArchiveTest, TheArchiveTreeAndTheCheckedReadOfItsBytes)
{
    SubstanceArchive* archive = MakeArchive(WriteProceduralPackage({MakeNoisePackageGraph("n", 2, 1, 3, 1)}), "A");
    TypeTree tree(kMemTypeTree);
    GenerateStoredTree(*archive, tree);
    const int first = FindDepthOneNode(tree, "m_PackageData");
    ASSERT_GT(first, 0);
    const std::vector<Row> expected = {
        {1, "m_PackageData", "vector", -1, kAlignAfter | kChildAligns, false},
        {2, "Array", "Array", -1, kAlignAfter, true},
        {3, "size", "int", 4, 0, false},
        {3, "data", "UInt8", 1, 0, false},
    };
    EXPECT_EQ(expected, RowsFrom(tree, first));
    EXPECT_STREQ("SubstanceArchive", tree.Root().Type());
    const dynamic_array<uint8_t> native = WriteStored(*archive, false);
    for (const bool swap : {false, true})
    {
        SubstanceArchive* read = Make<SubstanceArchive>(g_SubstanceArchiveClassRecord);
        ASSERT_TRUE(ReadChecked(*read, tree, swap ? WriteStored(*archive, true) : native, swap));
        EXPECT_EQ(archive->GetPackage()->m_PackageData.size(), read->GetPackage()->m_PackageData.size());
        EXPECT_STREQ("A", read->GetName());
    }
    // A stored count beyond the bytes sizes nothing.
    dynamic_array<uint8_t> damaged(native, kMemTest);
    const int32_t huge = 0x40000000;
    memcpy(damaged.data() + 4 + 4, &huge, 4);
    SubstanceArchive* read = Make<SubstanceArchive>(g_SubstanceArchiveClassRecord);
    LogCapture log;
    EXPECT_FALSE(ReadStored(*read, damaged, false));
    EXPECT_TRUE(read->GetPackage()->m_PackageData.empty());
}

TEST_F(SubstanceArchiveTest, ThePackageRecordOutlivesItsArchiveWhileAMaterialHoldsIt)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    EXPECT_EQ(archive->GetInstanceID(), archive->GetPackage()->m_ArchiveInstanceID);
    ProceduralMaterial* material = MakeMaterial(archive, {MakeTexture(10)}, {});
    SubstancePackageData* package = archive->GetPackage();
    ASSERT_TRUE(package->SaveLinkedData("checker", "abc", 3));
    DestroyObjectNow(archive);
    EXPECT_EQ(1, package->GetRefCount());
    EXPECT_EQ(package, material->GetSubstanceData().GetPackageData());
    EXPECT_FALSE(package->m_PackageData.empty());
    EXPECT_TRUE(package->HasLinkedData("checker"));
    // The material's release frees the record with its linked data (the sanitizers see the blocks).
    material->GetSubstanceData().ReleaseHandle();
    EXPECT_EQ(nullptr, material->GetSubstanceData().GetPackageData());
}

TEST_F(SubstanceArchiveTest, SavingLinkedDataTwiceKeepsTheFirstCopyAndWarns)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    SubstancePackageData& package = *archive->GetPackage();
    LogCapture log;
    EXPECT_TRUE(package.SaveLinkedData("proto", "first", 5));
    EXPECT_FALSE(package.SaveLinkedData("proto", "again", 5));
    ASSERT_EQ(1, log.Count("Trying to save linked substance data to a package that already has it"));
    EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[0].mode);
    EXPECT_EQ(0, log.Entries()[0].instanceID);
    EXPECT_EQ(0, memcmp("first", package.GetLinkedData("proto"), 5));
    EXPECT_FALSE(package.HasLinkedData("prot"));
    EXPECT_EQ(nullptr, package.GetLinkedData("other"));
    // Names order byte-wise over their common length, the shorter first.
    package.SaveLinkedData("b", "", 0);
    package.SaveLinkedData("ab", "", 0);
    package.SaveLinkedData("\xC3", "", 0);
    std::vector<std::string> order;
    for (const auto& entry : package.m_LinkedData)
        order.push_back(entry.first.c_str());
    EXPECT_EQ((std::vector<std::string>{"ab", "b", "proto", "\xC3"}), order);
}
} // namespace
