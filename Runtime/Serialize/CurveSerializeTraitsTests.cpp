#include "Runtime/Serialize/CurveSerializeTraits.h"

#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct CurveTestHolder
{
    AnimationCurve curve;
    static const char* GetTypeName() { return "CurveTestHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
    }
};

struct GradientTestHolder
{
    Gradient gradient;
    static const char* GetTypeName() { return "GradientTestHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "gradient");
    }
};

// "name:type" of every node, indented by depth, so a whole tree compares as one text.
std::string DescribeTypeTree(const TypeTree& tree)
{
    std::string text;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        text += std::string(node.GetNode().m_Depth, ' ') + node.Name() + ":" + node.Type() + "\n";
    }
    return text;
}

uint32_t ReadU32(const dynamic_array<uint8_t>& data, size_t offset)
{
    uint32_t value;
    memcpy(&value, data.data() + offset, 4);
    return value;
}
} // namespace

TEST(CurveSerializeTraits, CurveStoresKeysThenInternalWrapModesAndRotationOrder)
{
    CurveTestHolder source;
    source.curve.AddKey(AnimationCurve::Keyframe::Construct(0.0f, 1.0f));
    source.curve.AddKey(AnimationCurve::Keyframe::Construct(2.0f, 3.0f));
    source.curve.m_PreInfinity = kInternalRepeat;
    source.curve.m_RotationOrder = 1;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(source, data));
    // count, two keys of four floats, three ints.
    ASSERT_EQ(4u + 2 * 16 + 12, data.size());
    EXPECT_EQ(2u, ReadU32(data, 0));
    EXPECT_EQ(uint32_t(kInternalRepeat), ReadU32(data, 36)) << "the internal number, not the wrap mode";
    EXPECT_EQ(1u, ReadU32(data, 44));

    CurveTestHolder read;
    EXPECT_FLOAT_EQ(0.0f, read.curve.Evaluate(1.0f)) << "warm the cache on the empty curve";
    ASSERT_TRUE(ReadValueFromVector(read, data));
    ASSERT_EQ(2, read.curve.GetKeyCount());
    EXPECT_EQ(2.0f, read.curve.GetKey(1).time);
    EXPECT_EQ(kInternalRepeat, read.curve.m_PreInfinity);
    EXPECT_FLOAT_EQ(2.0f, read.curve.Evaluate(1.0f)) << "a read curve does not answer from a stale cache";
}

TEST(CurveSerializeTraits, CurveAndGradientTypeTreesNameEveryField)
{
    CurveTestHolder curve;
    TypeTree curveTree;
    GenerateValueTypeTree(curve, curveTree);
    EXPECT_EQ("Base:CurveTestHolder\n"
              " curve:AnimationCurve\n"
              "  m_Curve:vector\n"
              "   Array:Array\n"
              "    size:int\n"
              "    data:Keyframe\n"
              "     time:float\n"
              "     value:float\n"
              "     inSlope:float\n"
              "     outSlope:float\n"
              "  m_PreInfinity:int\n"
              "  m_PostInfinity:int\n"
              "  m_RotationOrder:int\n",
              DescribeTypeTree(curveTree));
    EXPECT_EQ(2, curveTree.Root().FindChildByPath("curve").GetNode().m_Version);
    EXPECT_EQ(2, curveTree.Root().FindChildByPath("curve.m_Curve.Array.data").GetNode().m_Version);

    GradientTestHolder gradient;
    TypeTree gradientTree;
    GenerateValueTypeTree(gradient, gradientTree);
    TypeTreeIterator node = gradientTree.Root().FindChildByPath("gradient");
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ("Gradient", node.Type());
    std::string names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        names += std::string(child.Name()) + ":" + child.Type() + " ";
        EXPECT_NE(0u, child.GetNode().m_MetaFlag & kMetaFlagHidden) << child.Name();
    }
    EXPECT_EQ("key0:ColorRGBA key1:ColorRGBA key2:ColorRGBA key3:ColorRGBA key4:ColorRGBA key5:ColorRGBA "
              "key6:ColorRGBA key7:ColorRGBA ctime0:UInt16 ctime1:UInt16 ctime2:UInt16 ctime3:UInt16 "
              "ctime4:UInt16 ctime5:UInt16 ctime6:UInt16 ctime7:UInt16 atime0:UInt16 atime1:UInt16 "
              "atime2:UInt16 atime3:UInt16 atime4:UInt16 atime5:UInt16 atime6:UInt16 atime7:UInt16 "
              "m_Mode:int m_NumColorKeys:UInt8 m_NumAlphaKeys:UInt8 ",
              names);
    EXPECT_STREQ("rgba", node.FirstChild().FirstChild().Name());
}

TEST(CurveSerializeTraits, GradientRoundTripsAndAReadSingleKeyBecomesTwo)
{
    GradientTestHolder source;
    source.gradient.Construct();
    source.gradient.m_Keys[1] = ColorRGBA32(10, 20, 30, 40);
    source.gradient.m_ColorTimes[1] = 40000;
    source.gradient.m_Mode = Gradient::kGradientModeFixed;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(source, data));
    // eight words, sixteen 16-bit times, the mode, two counts, padding to 4.
    ASSERT_EQ(8u * 4 + 16 * 2 + 4 + 2 + 2, data.size());
    EXPECT_EQ(10, data[4]) << "slot 1's bytes in the order r, g, b, a";
    EXPECT_EQ(40, data[7]);

    GradientTestHolder read;
    ASSERT_TRUE(ReadValueFromVector(read, data));
    EXPECT_EQ(40000, read.gradient.m_ColorTimes[1]);
    EXPECT_EQ(Gradient::kGradientModeFixed, read.gradient.m_Mode);
    EXPECT_EQ(20, read.gradient.m_Keys[1].g);

    // A stored colour count of 1: the read repairs it to two keys at 0 and 65535 of slot 0's colour.
    data[8 * 4 + 16 * 2 + 4] = 1;
    ASSERT_TRUE(ReadValueFromVector(read, data));
    EXPECT_EQ(2, read.gradient.m_NumColorKeys);
    EXPECT_EQ(0, read.gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, read.gradient.m_ColorTimes[1]);
    EXPECT_EQ(read.gradient.m_Keys[0].r, read.gradient.m_Keys[1].r);
}

namespace
{
// Runs the routine inside the stored object's root, as a class routine runs, on a checked reader.
template<class Routine>
bool ReadStoredByParts(const StoredObject& stored, const char* rootType, uint32_t flags, Routine routine)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, flags, kMemTest).InitRead(cache, stored.start, stored.size);
    EXPECT_EQ(int(kSafeReadByParts), reader.BeginField("Base", rootType, nullptr, true));
    routine(reader);
    reader.EndField();
    reader.GetCachedReader().End();
    return !reader.IsDamaged();
}

void ReadStreamedSwapped(const StoredObject& stored, AnimationCurve& curve)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, stored.start, stored.size);
    ReadKeyframeArraySwapped(curve, reader);
    EXPECT_EQ(stored.start + stored.size, reader.GetCachedReader().End());
}
} // namespace

// Data of the other byte order: the times and the mode come back swapped into place, while every
// colour key is stored as its bytes r, g, b, a in both orders and so must not be swapped.
TEST(CurveSerializeTraits, SwappedGradientKeepsItsKeyBytesAndSwapsItsTimes)
{
    Gradient source;
    source.Construct();
    source.m_Keys[0] = ColorRGBA32(11, 22, 33, 44);
    source.m_Keys[1] = ColorRGBA32(55, 66, 77, 88);
    source.m_ColorTimes[1] = 0x1234;
    source.m_AlphaTimes[1] = 0x4321;
    source.m_Mode = Gradient::kGradientModeFixed;
    StoredObject stored = StoreLikeAFile(source, true);
    ASSERT_EQ(72u, stored.size);
    EXPECT_EQ(11, stored.stream[stored.start]) << "key bytes stay in r, g, b, a order in swapped data";
    EXPECT_EQ(0x12, stored.stream[stored.start + 32 + 2]) << "the times are swapped";

    struct Reader
    {
        const char* name;
        void (*read)(Gradient&, const StoredObject&);
    };
    const Reader readers[] = {
        {"streamed",
         [](Gradient& gradient, const StoredObject& data) {
             dynamic_array<uint8_t> bytes(data.stream.begin(), data.stream.end(), kMemTest);
             MemoryCacheReader cache(bytes);
             StreamedBinaryReaderSwapped reader(0, kMemTest);
             reader.GetCachedReader().InitRead(cache, data.start, data.size);
             GradientSerialize::SerializeReadSwapped(gradient, reader);
             EXPECT_EQ(data.start + data.size, reader.GetCachedReader().End());
         }},
        {"checked",
         [](Gradient& gradient, const StoredObject& data) {
             EXPECT_TRUE(ReadStoredByParts(data, "Gradient", kTransferFlagSwapEndian, [&](SafeBinaryReader& reader) {
                 GradientSerialize::SerializeCheckedRead(gradient, reader);
             }));
         }},
    };
    for (const Reader& reader : readers)
    {
        Gradient read;
        read.Construct();
        reader.read(read, stored);
        EXPECT_EQ(ColorRGBA32(11, 22, 33, 44).GetUInt32(), read.m_Keys[0].GetUInt32()) << reader.name;
        EXPECT_EQ(ColorRGBA32(55, 66, 77, 88).GetUInt32(), read.m_Keys[1].GetUInt32()) << reader.name;
        EXPECT_EQ(0x1234, read.m_ColorTimes[1]) << reader.name;
        EXPECT_EQ(0x4321, read.m_AlphaTimes[1]) << reader.name;
        EXPECT_EQ(Gradient::kGradientModeFixed, read.m_Mode) << reader.name;
    }
}

// Evaluation walks the key slots by the counts: a stored count past the eight slots is held to 8,
// and a single red key becomes two.
TEST(CurveSerializeTraits, StoredKeyCountsAreRepairedIntoTheSlots)
{
    const struct
    {
        uint8_t colorCount, alphaCount, expectedColor, expectedAlpha;
    } cases[] = {{1, 1, 2, 2}, {200, 9, 8, 8}, {8, 3, 8, 3}};
    for (const auto& test : cases)
    {
        Gradient source;
        source.Construct();
        source.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
        source.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToVector(source, data));
        data[8 * 4 + 16 * 2 + 4] = test.colorCount;
        data[8 * 4 + 16 * 2 + 5] = test.alphaCount;
        dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
        Gradient read;
        read.Construct();
        GradientSerialize::SerializeRead(read, reader);
        reader.GetCachedReader().End();
        EXPECT_EQ(test.expectedColor, read.m_NumColorKeys) << int(test.colorCount);
        EXPECT_EQ(test.expectedAlpha, read.m_NumAlphaKeys) << int(test.alphaCount);
        if (test.colorCount == 1)
        {
            EXPECT_EQ(65535, read.m_ColorTimes[1]);
            EXPECT_EQ(255, read.m_Keys[1].r) << "slot 0's red copied to the second key";
            EXPECT_EQ(0, read.m_Keys[1].b);
        }
        read.Evaluate(1.0f); // walks the slots; the sanitizer build sees a read past them
    }
}

// A keyless curve is the count and the three integers; the swapped reader swaps every key float and
// integer, and forgets what the cache held.
TEST(CurveSerializeTraits, SwappedCurveReadsKeysIntegersAndForgetsItsCache)
{
    AnimationCurve empty;
    StoredObject emptyStored = StoreLikeAFile(empty, true);
    EXPECT_EQ(16u, emptyStored.size);

    AnimationCurve source;
    source.AddKey(AnimationCurve::Keyframe::Construct(0.0f, 1.0f));
    source.AddKey(AnimationCurve::Keyframe::Construct(1.0f, 3.0f));
    source.GetKey(1).outSlope = -2.5f;
    source.m_PostInfinity = kInternalRepeat;
    source.m_RotationOrder = 3;
    StoredObject stored = StoreLikeAFile(source, true);
    ASSERT_EQ(4u + 2 * 16 + 12, stored.size);

    AnimationCurve read;
    read.AddKey(AnimationCurve::Keyframe::Construct(0.0f, 7.0f));
    EXPECT_FLOAT_EQ(7.0f, read.Evaluate(0.5f)) << "warm the cache";
    ReadStreamedSwapped(stored, read);
    ASSERT_EQ(2, read.GetKeyCount());
    EXPECT_EQ(3.0f, read.GetKey(1).value);
    EXPECT_EQ(-2.5f, read.GetKey(1).outSlope);
    EXPECT_EQ(kInternalRepeat, read.m_PostInfinity);
    EXPECT_EQ(3, read.m_RotationOrder);
    EXPECT_NEAR(source.Evaluate(0.5f), read.Evaluate(0.5f), 1e-6f) << "no stale cached segment";

    ReadStreamedSwapped(emptyStored, read);
    EXPECT_EQ(0, read.GetKeyCount());
}

// Keys stored without "outSlope" (an older layout): the part reads 0, not what the key held before.
TEST(CurveSerializeTraits, CheckedKeysLackingAPartReadItAsZero)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Holder");
    int curve = tree.AddArray(0, "m_Curve", "vector", "Keyframe", 12);
    TypeTreeIterator data = stored.tree.Root().FindChildByPath("m_Curve.Array.data");
    ASSERT_FALSE(data.IsNull());
    (void)curve;
    for (const char* part : {"time", "value", "inSlope"})
        tree.Add(data.GetPosition(), part, "float", 4);
    ByteWriter bytes;
    bytes.Put(int32_t(2)).Put(0.0f).Put(1.0f).Put(0.5f).Put(2.0f).Put(4.0f).Put(-1.0f);
    bytes.Into(stored);

    dynamic_array<AnimationCurve::Keyframe> keys(kMemTest);
    AnimationCurve::Keyframe old = AnimationCurve::Keyframe::Construct(9.0f, 9.0f);
    old.outSlope = 9.0f;
    keys.push_back(old);
    keys.push_back(old);
    EXPECT_TRUE(ReadStoredByParts(stored, "Holder", 0, [&](SafeBinaryReader& reader) {
        ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("m_Curve", "vector", nullptr, true));
        ReadKeyframeArrayChecked(keys, reader);
        reader.EndField();
    }));
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(2.0f, keys[1].time);
    EXPECT_EQ(4.0f, keys[1].value);
    EXPECT_EQ(-1.0f, keys[1].inSlope);
    EXPECT_EQ(0.0f, keys[0].outSlope);
    EXPECT_EQ(0.0f, keys[1].outSlope);
}

// Keys that cannot grow to the stored count (the block refused, which is reported): the keys held
// read the stored ones, the rest are not read, and the walk ends past the array.
TEST(CurveSerializeTraits, CheckedKeysThatCannotGrowReadOnlyTheKeysHeld)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Holder");
    tree.AddArray(0, "m_Curve", "vector", "Keyframe", 16);
    TypeTreeIterator data = stored.tree.Root().FindChildByPath("m_Curve.Array.data");
    ASSERT_FALSE(data.IsNull());
    for (const char* part : {"time", "value", "inSlope", "outSlope"})
        tree.Add(data.GetPosition(), part, "float", 4);
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes;
    bytes.Put(int32_t(3));
    for (int i = 0; i < 3; ++i)
        bytes.Put(1.0f + i).Put(2.0f + i).Put(3.0f + i).Put(4.0f + i);
    bytes.Put(int32_t(77)).Into(stored);

    // The keys wrap two of a buffer of three, so that growing needs a block of their own and a key
    // read past the two would land in the third.
    const AnimationCurve::Keyframe old = AnimationCurve::Keyframe::Construct(9.0f, 9.0f);
    AnimationCurve::Keyframe buffer[3] = {old, old, old};
    dynamic_array<AnimationCurve::Keyframe> keys(kMemTest);
    keys.assign_external(buffer, 2, 2);
    int32_t after = -1;
    LogCapture log;
    {
        RefusedTestBlocks refused(3 * sizeof(AnimationCurve::Keyframe));
        ReadStoredByParts(stored, "Holder", 0, [&](SafeBinaryReader& reader) {
            ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("m_Curve", "vector", nullptr, true));
            ReadKeyframeArrayChecked(keys, reader);
            reader.EndField();
            reader.Transfer(after, "m_After");
        });
    }
    EXPECT_FALSE(log.Entries().empty()) << "the refused block is reported";
    EXPECT_EQ(77, after);
    ASSERT_EQ(2u, keys.size());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(1.0f + i, keys[i].time) << i;
        EXPECT_EQ(4.0f + i, keys[i].outSlope) << i;
    }
    EXPECT_EQ(9.0f, buffer[2].time) << "nothing is read past the keys held";
    EXPECT_EQ(9.0f, buffer[2].value);
}
