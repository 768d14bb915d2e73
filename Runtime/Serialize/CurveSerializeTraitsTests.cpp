#include "Runtime/Serialize/CurveSerializeTraits.h"

#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"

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
