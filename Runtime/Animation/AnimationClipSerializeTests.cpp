// The clip's stored form: round trips of every curve kind, events and the binding constant through
// the plain, byte-swapped and checked reads; packed rotation curves and the transfer flag that
// leaves them out; the negative-key-time message; the fresh runtime clip a write creates; the type
// tree's root and flags; and the checked read's upgrades of old data.
#include "Runtime/Animation/AnimationClipStoredForm.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::ClipTest;
using AnimationClipTestSupport::NewClip;

QuaternionCurve RotationKeys(std::initializer_list<float> times)
{
    QuaternionCurve curve;
    float angle = 0.0f;
    for (float time : times)
    {
        curve.AddKey(QuaternionKeyframe::Construct(time, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle))));
        angle += 0.3f;
    }
    return curve;
}

Vector3Curve Vector3Keys(float scale)
{
    Vector3Curve curve;
    curve.AddKey(Vector3Keyframe::Construct(0.0f, Vector3f(1, 2, 3) * scale));
    curve.AddKey(Vector3Keyframe::Construct(1.5f, Vector3f(-1, 0.5f, 7) * scale));
    return curve;
}

// A clip with every kind of curve, two events and a binding constant.
void FillClip(AnimationClip& clip, bool compressed)
{
    clip.SetName("Walk");
    clip.m_Compressed = compressed;
    clip.m_UseHighQualityCurve = false;
    clip.AddRotationCurve(RotationKeys({0.0f, 0.5f, 1.0f}), "Hips/Spine");
    clip.AddRotationCurve(RotationKeys({0.25f, 2.0f}), "Hips");
    clip.AddEulerCurve(Vector3Keys(1.0f), "Hips/Arm");
    clip.AddPositionCurve(Vector3Keys(2.0f), "Hips");
    clip.AddScaleCurve(Vector3Keys(0.5f), "");
    AnimationCurve intensity = AnimationClipTestSupport::CurveWithKeys({{0.0f, 1.0f}, {0.75f, 4.0f}});
    intensity.m_PreInfinity = 2;
    clip.AddFloatCurve(intensity, "Lamp", 108, "m_Intensity");
    clip.m_FloatCurves.back().script = 41;
    PPtrCurve sprites;
    sprites.path = "Body";
    sprites.attribute = "m_Sprite";
    sprites.classID = 212;
    sprites.curve.push_back(PPtrKeyframe{0.0f, 17});
    sprites.curve.push_back(PPtrKeyframe{0.5f, 18});
    clip.m_PPtrCurves.push_back(sprites);
    clip.SetSampleRate(30.0f);
    clip.m_WrapMode = 2;
    clip.m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "Footstep";
    step.data = "left";
    step.objectReferenceParameter = 23;
    step.floatParameter = 0.25f;
    step.intParameter = -3;
    step.messageOptions = 1;
    AnimationEvent land = step;
    land.time = 1.25f;
    land.functionName = "Land";
    AnimationEvent both[] = {step, land};
    clip.SetEvents(both, 2);
    GenericBinding binding;
    binding.path = 0x12345678;
    binding.attribute = 0x9ABCDEF0;
    binding.script = 41;
    binding.classID = 0x1234;
    binding.customType = 7;
    binding.isPPtrCurve = 1;
    clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    clip.m_ClipBindingConstant.pptrCurveMapping.push_back(17);
    clip.m_ClipBindingConstant.pptrCurveMapping.push_back(18);
    // One constant curve for the one binding.
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(clip, 0.0f, 1.0f, false, 0, 0, 1);
    Clip* curves = muscle->m_Clip.Get();
    float* constant = NewBlobElements<float>(&clip.GetClipAllocator(), 1);
    constant[0] = 0.75f;
    curves->m_ConstantClip.data.Set(constant);
}

template<class T>
void ExpectSameKeys(const T& expected, const T& actual)
{
    ASSERT_EQ(expected.GetKeyCount(), actual.GetKeyCount());
    for (int i = 0; i < expected.GetKeyCount(); ++i)
        EXPECT_EQ(0, memcmp(&expected.GetKey(i), &actual.GetKey(i), sizeof(expected.GetKey(i))));
    EXPECT_EQ(expected.m_PreInfinity, actual.m_PreInfinity);
    EXPECT_EQ(expected.m_PostInfinity, actual.m_PostInfinity);
}

template<class Record>
void ExpectSameRecords(const dynamic_array<Record>& expected, const dynamic_array<Record>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ExpectSameKeys(expected[i].curve, actual[i].curve);
        EXPECT_STREQ(expected[i].path.c_str(), actual[i].path.c_str());
    }
}

// references: whether instance ids travel as they are (not through a file's references).
void ExpectSameClip(AnimationClip& expected, AnimationClip& actual, bool rotationsExact, bool references = true)
{
    EXPECT_STREQ(expected.GetName(), actual.GetName());
    EXPECT_EQ(expected.m_Compressed, actual.m_Compressed);
    EXPECT_EQ(expected.m_UseHighQualityCurve, actual.m_UseHighQualityCurve);
    if (rotationsExact)
        ExpectSameRecords(expected.m_RotationCurves, actual.m_RotationCurves);
    else
        EXPECT_EQ(expected.m_RotationCurves.size(), actual.m_RotationCurves.size());
    ExpectSameRecords(expected.m_EulerCurves, actual.m_EulerCurves);
    ExpectSameRecords(expected.m_PositionCurves, actual.m_PositionCurves);
    ExpectSameRecords(expected.m_ScaleCurves, actual.m_ScaleCurves);
    ASSERT_EQ(expected.m_FloatCurves.size(), actual.m_FloatCurves.size());
    for (size_t i = 0; i < expected.m_FloatCurves.size(); ++i)
    {
        ExpectSameKeys(expected.m_FloatCurves[i].curve, actual.m_FloatCurves[i].curve);
        EXPECT_STREQ(expected.m_FloatCurves[i].attribute.c_str(), actual.m_FloatCurves[i].attribute.c_str());
        EXPECT_EQ(expected.m_FloatCurves[i].classID, actual.m_FloatCurves[i].classID);
        if (references)
        {
            EXPECT_EQ(expected.m_FloatCurves[i].script, actual.m_FloatCurves[i].script);
        }
    }
    ASSERT_EQ(expected.m_PPtrCurves.size(), actual.m_PPtrCurves.size());
    for (size_t i = 0; i < expected.m_PPtrCurves.size(); ++i)
    {
        const PPtrCurve& a = expected.m_PPtrCurves[i];
        const PPtrCurve& b = actual.m_PPtrCurves[i];
        ASSERT_EQ(a.curve.size(), b.curve.size());
        for (size_t k = 0; k < a.curve.size(); ++k)
        {
            EXPECT_EQ(a.curve[k].time, b.curve[k].time);
            if (references)
            {
                EXPECT_EQ(a.curve[k].value, b.curve[k].value);
            }
        }
        EXPECT_STREQ(a.attribute.c_str(), b.attribute.c_str());
        EXPECT_EQ(a.classID, b.classID);
    }
    EXPECT_EQ(expected.GetSampleRate(), actual.GetSampleRate());
    EXPECT_EQ(expected.m_WrapMode, actual.m_WrapMode);
    EXPECT_EQ(0, memcmp(&expected.m_Bounds, &actual.m_Bounds, sizeof(AABB)));
    ASSERT_EQ(expected.GetEvents().size(), actual.GetEvents().size());
    for (size_t i = 0; i < expected.GetEvents().size(); ++i)
    {
        const AnimationEvent& a = expected.GetEvents()[i];
        const AnimationEvent& b = actual.GetEvents()[i];
        EXPECT_EQ(a.time, b.time);
        EXPECT_STREQ(a.functionName.c_str(), b.functionName.c_str());
        EXPECT_STREQ(a.data.c_str(), b.data.c_str());
        if (references)
        {
            EXPECT_EQ(a.objectReferenceParameter, b.objectReferenceParameter);
        }
        EXPECT_EQ(a.floatParameter, b.floatParameter);
        EXPECT_EQ(a.intParameter, b.intParameter);
        EXPECT_EQ(a.messageOptions, b.messageOptions);
    }
    const AnimationClipBindingConstant& x = expected.m_ClipBindingConstant;
    const AnimationClipBindingConstant& y = actual.m_ClipBindingConstant;
    ASSERT_EQ(x.genericBindings.size(), y.genericBindings.size());
    for (size_t i = 0; i < x.genericBindings.size(); ++i)
    {
        EXPECT_EQ(x.genericBindings[i].path, y.genericBindings[i].path);
        EXPECT_EQ(x.genericBindings[i].attribute, y.genericBindings[i].attribute);
        EXPECT_EQ(x.genericBindings[i].classID, y.genericBindings[i].classID);
        EXPECT_EQ(x.genericBindings[i].customType, y.genericBindings[i].customType);
        EXPECT_EQ(x.genericBindings[i].isPPtrCurve, y.genericBindings[i].isPPtrCurve);
        if (references)
        {
            EXPECT_EQ(x.genericBindings[i].script, y.genericBindings[i].script);
        }
    }
    ASSERT_EQ(x.pptrCurveMapping.size(), y.pptrCurveMapping.size());
    for (size_t i = 0; i < x.pptrCurveMapping.size() && references; ++i)
        EXPECT_EQ(x.pptrCurveMapping[i], y.pptrCurveMapping[i]);
    EXPECT_EQ(expected.GetClipStatistics().size, actual.GetClipStatistics().size);
    EXPECT_EQ(expected.GetClipStatistics().constantCurves, actual.GetClipStatistics().constantCurves);
}

int32_t ReadInt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value;
    memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

// Where the stream holds 155 followed by 155 entries of -1 (the fresh runtime clip's index array).
bool HoldsFreshIndexArray(const dynamic_array<uint8_t>& bytes)
{
    for (size_t at = 0; at + 4 * 156 <= bytes.size(); at += 4)
    {
        if (ReadInt(bytes, at) != 155)
            continue;
        bool all = true;
        for (size_t i = 1; i <= 155 && all; ++i)
            all = ReadInt(bytes, at + 4 * i) == -1;
        if (all)
            return true;
    }
    return false;
}

class AnimationClipSerializeTest : public ClipTest
{
};

TEST_F(AnimationClipSerializeTest, EveryCurveKindEventsAndBindingsRoundTripInBothByteOrders)
{
    for (bool compressed : {false, true})
    {
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + (swapped ? ", swapped" : ""));
            AnimationClip* source = NewClip();
            FillClip(*source, compressed);
            dynamic_array<uint8_t> bytes(kMemTest);
            ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
            AnimationClip* read = NewClip();
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
            ExpectSameClip(*source, *read, !compressed);
            if (compressed)
            {
                // Packed keys keep their times to a hundredth of a second.
                ASSERT_EQ(3, read->m_RotationCurves[0].curve.GetKeyCount());
                EXPECT_NEAR(0.5f, read->m_RotationCurves[0].curve.GetKey(1).time, 0.01f);
                EXPECT_STREQ("Hips", read->m_RotationCurves[1].path.c_str());
            }
        }
    }
}

TEST_F(AnimationClipSerializeTest, CheckedReadOfTheGeneratedTreeMatchesInBothByteOrders)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AnimationClip* source = NewClip();
        FillClip(*source, false);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*source, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        AnimationClip* read = NewClip();
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameClip(*source, *read, true);
    }
}

TEST_F(AnimationClipSerializeTest, TheFlagLeavesPackedRotationsOutOfTreeAndStream)
{
    AnimationClip* source = NewClip();
    FillClip(*source, true);
    for (uint32_t flags : {0u, kTransferFlagNoCompressedRotations})
    {
        SCOPED_TRACE(flags);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*source, tree, flags);
        EXPECT_EQ(flags == 0, !tree.Root().FindChildByPath("m_CompressedRotationCurves").IsNull());
        ASSERT_FALSE(tree.Root().FindChildByPath("m_RotationCurves").IsNull());

        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cacheWriter(bytes);
        StreamedBinaryWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cacheWriter);
        source->SerializeWrite(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
        // After the name "Walk" (4 + 4 bytes) and the three flags with their padding: the empty
        // rotation array, then the packed one (two curves) unless the flag is set.
        EXPECT_EQ(0, ReadInt(bytes, 12));
        if (flags == 0)
        {
            EXPECT_EQ(2, ReadInt(bytes, 16));
        }

        AnimationClip* read = NewClip();
        MemoryCacheReader cacheReader(bytes);
        StreamedBinaryReader reader(flags, kMemTest);
        reader.GetCachedReader().InitRead(cacheReader, 0, static_cast<uint32_t>(bytes.size()));
        read->SerializeRead(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        EXPECT_EQ(flags == 0 ? 2u : 0u, read->m_RotationCurves.size());
        EXPECT_EQ(1u, read->m_PositionCurves.size());
    }
}

TEST_F(AnimationClipSerializeTest, NegativeFirstKeysOfPackedCurvesAreReportedOncePerWrite)
{
    const std::string message =
        "Animation Clip Jump contains negative time keys. This may cause your animation to look wrong, as negative "
        "time keys are not supported in compressed animation clips!";
    struct Case
    {
        const char* name;
        bool compressed;
        std::initializer_list<float> firstKeys;
        int messages;
    };
    const Case cases[] = {
        {"two negative of three", true, {-0.5f, 0.0f, -1.0f}, 1},
        {"just above the limit", true, {-0.000005f}, 0},
        {"uncompressed", false, {-0.5f, -1.0f}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip();
        clip->SetName("Jump");
        clip->m_Compressed = c.compressed;
        for (float first : c.firstKeys)
            clip->AddRotationCurve(RotationKeys({first, first + 1.0f}), "Root");
        clip->AddRotationCurve(QuaternionCurve(), "Empty");
        LogCapture log;
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*clip, false, bytes));
        EXPECT_EQ(c.messages, log.Count(message));
        EXPECT_EQ(c.messages, static_cast<int>(log.Entries().size()));
    }
}

TEST_F(AnimationClipSerializeTest, AWriteGivesAClipWithoutRuntimeClipAFreshOne)
{
    AnimationClip* clip = NewClip();
    dynamic_array<uint8_t> first(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*clip, false, first));
    EXPECT_TRUE(HoldsFreshIndexArray(first));
    EXPECT_NE(nullptr, clip->GetClipAllocator().GetFirstBlock());
    // The clip keeps it: a second write is the same bytes and allocates nothing more.
    const ClipBlockAllocator::Block* block = clip->GetClipAllocator().GetFirstBlock();
    dynamic_array<uint8_t> second(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*clip, false, second));
    EXPECT_EQ(block, clip->GetClipAllocator().GetFirstBlock());
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, memcmp(first.data(), second.data(), first.size()));
    // The stop time 1.0 lies right before the index array: start, stop and four more floats.
    bool stopBeforeIndices = false;
    for (size_t at = 0; at + 4 * 7 <= first.size(); at += 4)
    {
        float stop;
        memcpy(&stop, first.data() + at, 4);
        if (stop == 1.0f && ReadInt(first, at + 4 * 5) == 155 && ReadInt(first, at + 4 * 6) == -1)
            stopBeforeIndices = true;
    }
    EXPECT_TRUE(stopBeforeIndices);
}

TEST_F(AnimationClipSerializeTest, TypeTreeStartsWithVersionSixAndFlagsTheSettings)
{
    AnimationClip* clip = NewClip();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*clip, tree, 0);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("AnimationClip", tree.Root().Type());
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    const uint32_t compressed = tree.Root().FindChildByPath("m_Compressed").GetNode().m_MetaFlag;
    const uint32_t highQuality = tree.Root().FindChildByPath("m_UseHighQualityCurve").GetNode().m_MetaFlag;
    EXPECT_EQ(uint32_t(kMetaFlagDescriptive), compressed & 0x4010);
    EXPECT_EQ(uint32_t(kMetaFlagDescriptive | kMetaFlagAlignAfter), highQuality & 0x4010);
    EXPECT_EQ(2, tree.Root().FindChildByPath("m_MuscleClip").GetNode().m_Version);
    EXPECT_STREQ("ClipMuscleConstant", tree.Root().FindChildByPath("m_MuscleClip").Type());
    EXPECT_EQ(1u, tree.Root().FindChildByPath("m_Events").GetNode().m_MetaFlag & kMetaFlagHidden);
}

// Where the compressed curves' packed vectors align: after the bytes of every "m_Data" (its "Array"
// node), and on the data node itself only for the values; after "m_BitSize" in the times and the
// slopes. The stream aligns at the same places either way, so only the tree shows it.
TEST_F(AnimationClipSerializeTest, ThePackedVectorsOfCompressedCurvesAlignOnTheirDataArrays)
{
    AnimationClip* clip = NewClip();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*clip, tree, 0);
    const TypeTreeIterator curve = tree.Root().FindChildByPath("m_CompressedRotationCurves.Array.data");
    ASSERT_FALSE(curve.IsNull());
    struct Case
    {
        const char* path;
        bool aligned;
    };
    const Case cases[] = {
        {"m_Times.m_Data", false},  {"m_Times.m_Data.Array", true},  {"m_Times.m_BitSize", true},
        {"m_Values.m_Data", true},  {"m_Values.m_Data.Array", true}, {"m_Slopes.m_Data", false},
        {"m_Slopes.m_Data.Array", true}, {"m_Slopes.m_BitSize", true}, {"m_Slopes.m_Start", false},
    };
    for (const Case& c : cases)
    {
        const TypeTreeIterator node = curve.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ(c.aligned ? uint32_t(kMetaFlagAlignAfter) : 0u, node.GetNode().m_MetaFlag & kMetaFlagAlignAfter) << c.path;
    }
}

// The old layout's fields the upgrades read, under the clip's root type.
struct OldStoredClip
{
    int32_t version = 5;
    InlineString name;
    bool useCompression = false;
    dynamic_array<FloatCurve> floatCurves{kMemTest};
    bool storesAnimationType = false;
    int32_t animationType = 0;

    static const char* GetTypeName() { return "AnimationClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(useCompression, "m_UseCompression");
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        if (storesAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

FloatCurve StoredFloatCurve(int32_t classID, const char* attribute)
{
    FloatCurve curve;
    curve.curve = AnimationClipTestSupport::CurveWithKeys({{0.0f, 1.0f}});
    curve.classID = classID;
    curve.attribute = attribute;
    return curve;
}

void ReadOld(OldStoredClip& old, AnimationClip& clip)
{
    StoredObject stored = StoreLikeAFile(old, false, 0);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(clip, stored.tree.Root(), cache, stored.start, stored.size, 0));
}

TEST_F(AnimationClipSerializeTest, VersionFourRenamesTheOldRootMotionCurvesOfTheAnimator)
{
    for (int32_t version : {4, 5})
    {
        SCOPED_TRACE(version);
        OldStoredClip old;
        old.version = version;
        old.floatCurves.push_back(StoredFloatCurve(95, "MotionQ.w"));
        old.floatCurves.push_back(StoredFloatCurve(95, "RootT.x"));
        old.floatCurves.push_back(StoredFloatCurve(95, "MotionT.x.extra"));
        old.floatCurves.push_back(StoredFloatCurve(4, "MotionT.x"));
        AnimationClip* clip = NewClip();
        ReadOld(old, *clip);
        ASSERT_EQ(4u, clip->m_FloatCurves.size());
        EXPECT_STREQ(version == 4 ? "RootQ.w" : "MotionQ.w", clip->m_FloatCurves[0].attribute.c_str());
        EXPECT_STREQ("RootT.x", clip->m_FloatCurves[1].attribute.c_str());
        EXPECT_STREQ("MotionT.x.extra", clip->m_FloatCurves[2].attribute.c_str());
        EXPECT_STREQ("MotionT.x", clip->m_FloatCurves[3].attribute.c_str());
    }
}

TEST_F(AnimationClipSerializeTest, VersionFiveTakesLegacyFromTheAnimationType)
{
    struct Case
    {
        int32_t version;
        bool stored;
        int32_t animationType;
        bool legacyBefore;
        bool legacyAfter;
    };
    const Case cases[] = {
        {5, true, 2, true, false},
        {5, true, 1, false, true},
        {5, false, 0, false, true},
        {6, true, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.stored << " " << c.animationType);
        OldStoredClip old;
        old.version = c.version;
        old.storesAnimationType = c.stored;
        old.animationType = c.animationType;
        AnimationClip* clip = NewClip();
        clip->SetLegacy(c.legacyBefore);
        ReadOld(old, *clip);
        EXPECT_EQ(c.legacyAfter, clip->IsLegacy());
    }
}

TEST_F(AnimationClipSerializeTest, TheOldCompressionFieldIsReadAsCompressed)
{
    OldStoredClip old;
    old.version = 6;
    old.useCompression = true;
    old.name = "Old";
    AnimationClip* clip = NewClip();
    clip->AddRotationCurve(RotationKeys({0.0f, 1.0f}), "Kept");
    ReadOld(old, *clip);
    EXPECT_TRUE(clip->m_Compressed);
    EXPECT_STREQ("Old", clip->GetName());
    // No packed curves were stored, so the rotation curves stay.
    EXPECT_EQ(1u, clip->m_RotationCurves.size());
}

// A clip in a serialized file, in every file form: streamed in the file's byte order without trees,
// checked against the stored tree with them.
TEST_F(AnimationClipSerializeTest, ACompressedClipInASerializedFileComesBackFromEveryForm)
{
    struct Form
    {
        bool bigEndian;
        bool typeTrees;
    };
    const Form forms[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    AnimationClip* source = NewClip();
    FillClip(*source, true);
    for (const Form& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "big-endian " << form.bigEndian << ", trees " << form.typeTrees);
        SerializedFileWriter writer;
        writer.SetBigEndian(form.bigEndian);
        writer.SetTypeTreesEnabled(form.typeTrees);
        writer.AddObject(1, 74, *source);
        dynamic_array<uint8_t> file(kMemTest);
        ASSERT_TRUE(writer.WriteToBuffer(file));
        const uint32_t size = static_cast<uint32_t>(writer.GetObject(0).nativeData.size());
        const uint32_t at = writer.GetLayout().objectDataPositions[0];
        ASSERT_LE(static_cast<size_t>(at) + size, file.size());
        dynamic_array<uint8_t> bytes(file.begin() + at, file.begin() + at + size, kMemTest);
        // The name "Walk", the flags, the empty rotation array, then two packed curves.
        const uint32_t packedCount = form.bigEndian ? SwapEndianBytes(uint32_t(ReadInt(bytes, 16))) : uint32_t(ReadInt(bytes, 16));
        EXPECT_EQ(2u, packedCount);

        AnimationClip* read = NewClip();
        if (form.typeTrees)
        {
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(*read, writer.GetType(0).tree.Root(), cache, 0, size,
                                       form.bigEndian ? uint32_t(kTransferFlagSwapEndian) : 0u));
        }
        else
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, form.bigEndian, bytes, kMemTest));
        ExpectSameClip(*source, *read, false, false);
        // Unpacking what was packed gives the same keys as a plain round trip of the packed clip.
        ASSERT_EQ(3, read->m_RotationCurves[0].curve.GetKeyCount());
        EXPECT_NEAR(1.0f, read->m_RotationCurves[0].curve.GetKey(2).time, 0.01f);
    }
}

// Records every reference offered, with its meta flags, and answers id + 1000.
class RecordingRemap : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};

TEST_F(AnimationClipSerializeTest, RemapVisitsScriptsKeysBindingsAndEventsOnly)
{
    AnimationClip* clip = NewClip();
    FillClip(*clip, false);
    RecordingRemap functor;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    clip->SerializeRemap(remapper);
    // Float curve script; object keys 17, 18 and the object curve's script 0; the binding's script;
    // the mapping 17, 18; the two events' objects.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {41, 1}, {17, 1}, {18, 1}, {0, 1}, {41, 0}, {17, 0}, {18, 0}, {23, 1}, {23, 1}};
    EXPECT_EQ(expected, functor.seen);
    EXPECT_EQ(1041, clip->m_FloatCurves[0].script);
    EXPECT_EQ(1017, clip->m_PPtrCurves[0].curve[0].value);
    EXPECT_EQ(1041, clip->m_ClipBindingConstant.genericBindings[0].script);
    EXPECT_EQ(1018, clip->m_ClipBindingConstant.pptrCurveMapping[1]);
    EXPECT_EQ(1023, clip->GetEvents()[1].objectReferenceParameter);
    EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
}

TEST_F(AnimationClipSerializeTest, AStoredRuntimeClipSizeReservesNoMoreThanTheStreamHolds)
{
    AnimationClip* source = NewClip();
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(*source, 0.0f, 1.0f, false);
    // Installed again with a size no stream of this clip could hold.
    source->SetRuntimeClip(muscle, 0x10000000u);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    AnimationClip* read = NewClip();
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
    const ClipBlockAllocator::Block* first = read->GetClipAllocator().GetFirstBlock();
    ASSERT_NE(nullptr, first);
    EXPECT_LE(first->usableSize, bytes.size());
    EXPECT_EQ(0x10000000, read->GetClipStatistics().size);
}

// A clip whose written runtime clip holds one streamed curve (frames at the first time and the
// terminator) bound by one binding; each case damages one thing.
void InstallStreamedRuntimeClip(AnimationClip& clip, uint32_t keyCurve, uint32_t bindings, int32_t slot,
                                int32_t denseFrames)
{
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(clip, 0.0f, 1.0f, false, 1,
                                                                             denseFrames != 0 ? 1 : 0, 0);
    Clip* curves = muscle->m_Clip.Get();
    const float first = -3.4028235e38f;
    const float end = __builtin_inff();
    uint32_t words[9] = {0, 1, keyCurve, 0, 0, 0, 0, 0, 0};
    memcpy(&words[0], &first, 4);
    memcpy(&words[7], &end, 4);
    uint32_t* data = NewBlobElements<uint32_t>(&clip.GetClipAllocator(), 9);
    memcpy(data, words, sizeof(words));
    curves->m_StreamedClip.data.Set(data);
    curves->m_StreamedClip.dataSize = 9;
    if (denseFrames != 0)
    {
        curves->m_DenseClip.m_FrameCount = denseFrames;
        curves->m_DenseClip.m_SampleRate = 30.0f;
        // Two samples stored for the frames asked.
        curves->m_DenseClip.m_SampleArray.Set(NewBlobElements<float>(&clip.GetClipAllocator(), 2));
        curves->m_DenseClip.m_SampleArraySize = 2;
    }
    muscle->m_IndexArray[7] = slot;
    for (uint32_t i = 0; i < bindings; ++i)
    {
        GenericBinding binding;
        binding.path = i;
        binding.classID = 1234;
        clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    }
}

TEST_F(AnimationClipSerializeTest, ARuntimeClipTheEvaluationWouldReadOutsideOfIsDroppedOnReadWithOneErrorItsBindingsKept)
{
    const std::string message = "AnimationClip 'Broken' has an inconsistent runtime clip; it is ignored.";
    struct Case
    {
        const char* name;
        uint32_t keyCurve;
        uint32_t bindings;
        int32_t slot;
        int32_t denseFrames;
        bool consistent;
    };
    const Case cases[] = {
        {"consistent", 0, 1, 0, 0, true},
        {"bindings take two curves of one", 0, 2, 0, 0, false},
        {"no binding for the one curve", 0, 0, 0, 0, true},
        {"a key names a curve past the count", 1, 1, 0, 0, false},
        {"a slot lies past the curves", 0, 1, 1, 0, false},
        {"dense samples short of frames times curves", 0, 2, 0, 3, false},
        {"dense samples of two frames", 0, 2, 0, 2, true},
    };
    for (const Case& c : cases)
    {
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (swapped ? ", swapped" : ""));
            AnimationClip* source = NewClip();
            source->SetName("Broken");
            InstallStreamedRuntimeClip(*source, c.keyCurve, c.bindings, c.slot, c.denseFrames);
            dynamic_array<uint8_t> bytes(kMemTest);
            ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
            AnimationClip* read = NewClip();
            LogCapture log;
            EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
            EXPECT_EQ(c.consistent ? 0 : 1, log.Count(message));
            EXPECT_EQ(c.consistent, read->GetMuscleClipIfValid() != nullptr);
            EXPECT_EQ(c.bindings, read->m_ClipBindingConstant.genericBindings.size()) << "the bindings are kept";
        }
    }
}

TEST_F(AnimationClipSerializeTest, AStoredRateOfZeroOrNaNKeepsTheClipsRate)
{
    const float rates[] = {0.0f, 0.000005f, -30.0f, __builtin_nanf("")};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        AnimationClip* source = NewClip();
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
        // The rate follows the name (4 bytes of length), the flags (4) and seven empty arrays.
        ASSERT_EQ(60.0f, [&] { float r; memcpy(&r, bytes.data() + 8 + 4 * 7, 4); return r; }());
        memcpy(bytes.data() + 8 + 4 * 7, &rate, 4);
        AnimationClip* read = NewClip();
        LogCapture log;
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
        EXPECT_EQ(60.0f, read->GetSampleRate());
        EXPECT_EQ(1, log.Count("Framerate of 0 or less is not allowed"));
    }
}

TEST_F(AnimationClipSerializeTest, ARuntimeClipOfVersionOneTakesLoopTimeFromLoopBlend)
{
    for (int16_t version : {int16_t(1), int16_t(2)})
    {
        SCOPED_TRACE(version);
        ClipBlockAllocator allocator;
        ClipMuscleConstant* stored = CreateClipMuscleConstant(nullptr, allocator);
        ASSERT_NE(nullptr, stored);
        stored->m_LoopBlend = true;
        stored->m_LoopTime = false;
        stored->m_StopTime = 2.5f;
        StoredObject form = StoreLikeAFile(*stored);
        ASSERT_EQ(2, form.tree.Root().GetNode().m_Version);
        form.tree.Root().GetNode().m_Version = version;
        ClipMuscleConstant* read = CreateClipMuscleConstant(nullptr, allocator);
        ASSERT_TRUE(SafeReadStoredWithAllocator(*read, form, &allocator));
        EXPECT_EQ(version == 1, read->m_LoopTime);
        EXPECT_TRUE(read->m_LoopBlend);
        EXPECT_EQ(2.5f, read->m_StopTime);
        // The read gave the runtime clip its records.
        EXPECT_NE(nullptr, read->m_Clip.Get());
    }
}

// The stored goal array of a pose holds the goal count, then the goals (64 bytes each) right after
// the root (40 bytes), the look-at position (12) and weight (16). These poses store another count.
constexpr size_t kStoredGoalCountAt = 40 + 12 + 16;
constexpr size_t kStoredGoalSize = 64;

HumanPose NumberedPose()
{
    HumanPose pose;
    ResetHumanPose(pose);
    for (int goal = 0; goal < kGoalCount; ++goal)
    {
        pose.m_GoalArray[goal].m_WeightT = 1.0f + goal;
        pose.m_GoalArray[goal].m_HintWeightT = 0.5f + goal;
    }
    pose.m_LeftHandPose.m_Grab = 0.25f;
    pose.m_DoFArray[51] = -0.75f;
    pose.m_TDoFArray[6] = float3(7.0f, 8.0f, 9.0f);
    return pose;
}

// The stored pose with its goal array holding count goals: fewer drops the last ones, more repeats
// the first goal with weight 100 + n.
StoredObject StoreWithGoalCount(HumanPose& pose, uint32_t count)
{
    StoredObject stored = StoreLikeAFile(pose);
    std::vector<uint8_t>& stream = stored.stream;
    const size_t countAt = stored.start + kStoredGoalCountAt;
    uint32_t written = 0;
    memcpy(&written, &stream[countAt], sizeof(written));
    EXPECT_EQ(static_cast<uint32_t>(kGoalCount), written);
    float firstWeight = 0.0f;
    memcpy(&firstWeight, &stream[countAt + 4 + 40], sizeof(firstWeight));
    EXPECT_EQ(1.0f, firstWeight) << "the first goal's m_WeightT follows its m_X";
    memcpy(&stream[countAt], &count, sizeof(count));
    const size_t goalsEnd = countAt + 4 + kGoalCount * kStoredGoalSize;
    if (count < static_cast<uint32_t>(kGoalCount))
        stream.erase(stream.begin() + countAt + 4 + count * kStoredGoalSize, stream.begin() + goalsEnd);
    for (uint32_t extra = kGoalCount; extra < count; ++extra)
    {
        std::vector<uint8_t> goal(stream.begin() + countAt + 4, stream.begin() + countAt + 4 + kStoredGoalSize);
        const float weight = 100.0f + extra;
        memcpy(&goal[40], &weight, sizeof(weight));
        stream.insert(stream.begin() + goalsEnd + (extra - kGoalCount) * kStoredGoalSize, goal.begin(), goal.end());
    }
    stored.size = static_cast<uint32_t>(stored.size + (int64_t(count) - kGoalCount) * int64_t(kStoredGoalSize));
    return stored;
}

// A goal array stored with 3 goals leaves the fourth as it was; one stored with 6 keeps four and
// passes over the rest, so the fields after it still read right. Both readers agree.
TEST(MuscleClipStoredForm, GoalArraysOfThreeAndSixGoalsKeepTheCapacity)
{
    for (uint32_t count : {3u, 6u})
    {
        SCOPED_TRACE(count);
        HumanPose pose = NumberedPose();
        StoredObject stored = StoreWithGoalCount(pose, count);
        for (bool checked : {false, true})
        {
            SCOPED_TRACE(checked ? "checked" : "streamed");
            HumanPose read;
            ResetHumanPose(read);
            read.m_GoalArray[3].m_WeightT = -9.0f;
            if (checked)
                EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, nullptr));
            else
                StreamedReadStored(read, stored);
            for (uint32_t goal = 0; goal < 3; ++goal)
                EXPECT_EQ(1.0f + goal, read.m_GoalArray[goal].m_WeightT) << goal;
            EXPECT_EQ(count == 3 ? -9.0f : 4.0f, read.m_GoalArray[3].m_WeightT);
            EXPECT_EQ(count == 3 ? 0.0f : 3.5f, read.m_GoalArray[3].m_HintWeightT);
            EXPECT_EQ(0.25f, read.m_LeftHandPose.m_Grab);
            EXPECT_EQ(-0.75f, read.m_DoFArray[51]);
            EXPECT_EQ(9.0f, read.m_TDoFArray[6].z);
        }
    }
}

// A value array whose stored entries lack m_Type: the checked read keeps a fresh entry's type.
TEST(MuscleClipStoredForm, ValueEntriesWithoutAStoredTypeKeepTheUnsetType)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "ValueArrayConstant");
    const int field = tree.AddArray(0, "m_ValueArray", "vector", "ValueConstant", -1);
    const int data = field + 3;
    tree.Add(data, "m_ID", "unsigned int", 4);
    tree.Add(data, "m_Index", "unsigned int", 4);
    ByteWriter bytes;
    bytes.Put(int32_t(2)).Put(uint32_t(0xAB)).Put(uint32_t(5)).Put(uint32_t(0xCD)).Put(uint32_t(6)).Into(stored);

    RecordingRuntimeAllocator allocator;
    ValueArrayConstant read;
    EXPECT_TRUE(SafeReadStoredWithAllocator(read, stored, &allocator));
    ASSERT_EQ(2u, read.m_Count);
    const ValueConstant* entries = read.m_ValueArray.Get();
    ASSERT_NE(nullptr, entries);
    EXPECT_EQ(0xABu, entries[0].m_ID);
    EXPECT_EQ(5u, entries[0].m_Index);
    EXPECT_EQ(0xCDu, entries[1].m_ID);
    EXPECT_EQ(6u, entries[1].m_Index);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<uint32_t>(kUnsetType), entries[i].m_Type) << i;
}

// A binding stored in the other byte order: the class id's two bytes turn, the single bytes after
// it do not.
TEST(MuscleClipStoredForm, ASwappedBindingKeepsItsClassIDAndCustomTypeApart)
{
    GenericBinding model;
    StoredObject stored = StoreLikeAFile(model, true);
    ASSERT_EQ(SerializeTraits<GenericBinding>::kMinimumStoredSize, stored.size);
    ByteWriter swapped(true);
    swapped.Put(uint32_t(0x01020304u)).Put(uint32_t(0xA0B0C0D0u)).Put(int32_t(0)).Put(int64_t(0));
    swapped.Put(uint16_t(0x1234)).Put(uint8_t(7)).Put(uint8_t(1));
    StoredObject form;
    form.tree = stored.tree;
    swapped.Into(form);

    GenericBinding checked;
    EXPECT_TRUE(SafeReadStoredWithAllocator(checked, form, nullptr, kTransferFlagSwapEndian));
    dynamic_array<uint8_t> bytes(form.stream.begin() + form.start, form.stream.begin() + form.start + form.size, kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    GenericBinding streamed;
    SerializeTraits<GenericBinding>::Transfer(streamed, reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    for (const GenericBinding* read : {&checked, &streamed})
    {
        EXPECT_EQ(0x01020304u, read->path);
        EXPECT_EQ(0xA0B0C0D0u, read->attribute);
        EXPECT_EQ(0, read->script);
        EXPECT_EQ(0x1234, read->classID);
        EXPECT_EQ(7, read->customType);
        EXPECT_EQ(1, read->isPPtrCurve);
    }
}
}
