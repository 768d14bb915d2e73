// The camera's stored form in every transfer kind, older stored layouts included.
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

namespace
{
using namespace CameraTestFixtures;
using CameraSerializationTest = CameraTest;

// Every stored setting changed from its reset value.
void FillCamera(Camera& camera, int32_t texture)
{
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    camera.SetNear(0.5f);
    camera.SetFar(250.0f);
    camera.SetFov(75.0f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(7.5f);
    camera.SetDepth(-1.0f);
    camera.SetCullingMask(0x00ABCDEFu);
    camera.SetRenderingPath(1);
    RenderSurfaceBase* color = nullptr;
    RenderTexture* owner = nullptr;
    if (Object* object = Object::FindByInstanceID(texture))
        camera.SetTarget(object, 1, &color, nullptr, &owner);
    camera.SetTargetDisplay(3);
    camera.SetTargetEye(1);
    CameraState& s = const_cast<CameraState&>(camera.GetState());
    s.m_HDR = true;
    s.m_OcclusionCulling = false;
    s.m_StereoConvergence = 12.5f;
    s.m_StereoSeparation = 0.05f;
    s.m_StereoMirrorMode = true;
}

void ExpectSameStoredFields(const CameraState& a, const CameraState& b)
{
    EXPECT_EQ(a.m_ClearFlags, b.m_ClearFlags);
    EXPECT_EQ(0, std::memcmp(&a.m_BackGroundColor, &b.m_BackGroundColor, sizeof(ColorRGBA)));
    EXPECT_TRUE(a.m_NormalizedViewPortRect == b.m_NormalizedViewPortRect);
    EXPECT_EQ(a.m_NearClip, b.m_NearClip);
    EXPECT_EQ(a.m_FarClip, b.m_FarClip);
    EXPECT_EQ(a.m_FieldOfView, b.m_FieldOfView);
    EXPECT_EQ(a.m_Orthographic, b.m_Orthographic);
    EXPECT_EQ(a.m_OrthographicSize, b.m_OrthographicSize);
    EXPECT_EQ(a.m_Depth, b.m_Depth);
    EXPECT_EQ(a.m_CullingMask, b.m_CullingMask);
    EXPECT_EQ(a.m_RenderingPath, b.m_RenderingPath);
    EXPECT_EQ(a.m_TargetTexture, b.m_TargetTexture);
    EXPECT_EQ(a.m_TargetDisplay, b.m_TargetDisplay);
    EXPECT_EQ(a.m_TargetEye, b.m_TargetEye);
    EXPECT_EQ(a.m_HDR, b.m_HDR);
    EXPECT_EQ(a.m_OcclusionCulling, b.m_OcclusionCulling);
    EXPECT_EQ(a.m_StereoConvergence, b.m_StereoConvergence);
    EXPECT_EQ(a.m_StereoSeparation, b.m_StereoSeparation);
    EXPECT_EQ(a.m_StereoMirrorMode, b.m_StereoMirrorMode);
}

TEST_F(CameraSerializationTest, TheTypeTreeIsTheStoredLayout)
{
    Camera* camera = NewLooseCamera();
    TypeTree tree(kMemTest);
    GenerateTypeTree(*camera, tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t flags;
        int version;
    };
    const Field expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0x41, 1},
        {"m_Enabled", "UInt8", 1, 0x101, 1},
        {"m_ClearFlags", "unsigned int", 4, 0, 1},
        {"m_BackGroundColor", "ColorRGBA", 16, 0x200000, 1},
        {"m_NormalizedViewPortRect", "Rectf", 16, 0, 2},
        {"near clip plane", "float", 4, 0, 1},
        {"far clip plane", "float", 4, 0, 1},
        {"field of view", "float", 4, 0, 1},
        {"orthographic", "bool", 1, 0, 1},
        {"orthographic size", "float", 4, 0, 1},
        {"m_Depth", "float", 4, 0, 1},
        {"m_CullingMask", "BitField", 4, 0, 2},
        {"m_RenderingPath", "int", 4, 0, 1},
        {"m_TargetTexture", "PPtr<RenderTexture>", 12, 0, 1},
        {"m_TargetDisplay", "int", 4, 0, 1},
        {"m_TargetEye", "int", 4, 0, 1},
        {"m_HDR", "bool", 1, 0, 1},
        {"m_OcclusionCulling", "bool", 1, 0, 1},
        {"m_StereoConvergence", "float", 4, 0, 1},
        {"m_StereoSeparation", "float", 4, 0, 1},
        {"m_StereoMirrorMode", "bool", 1, 0, 1},
    };
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Camera", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    TypeTreeIterator field = root.FirstChild();
    for (const Field& f : expected)
    {
        ASSERT_FALSE(field.IsNull()) << f.name;
        EXPECT_STREQ(f.name, field.Name());
        EXPECT_STREQ(f.type, field.Type()) << f.name;
        EXPECT_EQ(f.size, field.GetNode().m_ByteSize) << f.name;
        EXPECT_EQ(f.flags, field.GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAlignAfter | kMetaFlagChildAligns)) << f.name;
        EXPECT_EQ(f.version, field.GetNode().m_Version) << f.name;
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    // Alignment only after "orthographic" and after the two bools before the stereo settings.
    for (const char* aligned : {"m_Enabled", "orthographic", "m_OcclusionCulling"})
        EXPECT_NE(0u, root.FindChildByPath(aligned).GetNode().m_MetaFlag & kMetaFlagAlignAfter) << aligned;
    for (const char* plain : {"m_HDR", "m_StereoMirrorMode", "field of view"})
        EXPECT_EQ(0u, root.FindChildByPath(plain).GetNode().m_MetaFlag & kMetaFlagAlignAfter) << plain;
    EXPECT_NE(0u, root.FindChildByPath("m_BackGroundColor.a").GetNode().m_MetaFlag & kMetaFlagHidden);
    EXPECT_EQ(uint32_t(kMetaFlagBitMask | kMetaFlagHidden),
              root.FindChildByPath("m_CullingMask.m_Bits").GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAlignAfter));
    EXPECT_STREQ("SInt64", root.FindChildByPath("m_TargetTexture.m_PathID").Type());
    EXPECT_EQ(1u, root.FindChildByPath("m_TargetTexture.m_FileID").GetNode().m_MetaFlag & 1u);
}

TEST_F(CameraSerializationTest, BothByteOrdersRoundTripAndTakeTheStoredWidths)
{
    Object* texture = NewObjectOf(g_RenderTextureClassRecord);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        Camera* source = NewLooseCamera();
        FillCamera(*source, texture->GetInstanceID());
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        // The behaviour's reference, flag and padding take 16 bytes; the camera's fields 101.
        EXPECT_EQ(16u + 101u, bytes.size());
        Camera* target = NewLooseCamera();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        ExpectSameStoredFields(source->GetState(), target->GetState());
    }
    // Defaults round-trip too.
    Camera* plain = NewLooseCamera();
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*plain, false, bytes));
    Camera* copy = NewLooseCamera();
    FillCamera(*copy, 0);
    ReadInByteOrder(*copy, false, bytes, kMemTest);
    ExpectSameStoredFields(plain->GetState(), copy->GetState());
}

TEST_F(CameraSerializationTest, InMemoryCopiesKeepTheInstanceIDAndAZeroPathID)
{
    Object* texture = NewObjectOf(g_RenderTextureClassRecord);
    Camera* source = NewLooseCamera();
    FillCamera(*source, texture->GetInstanceID());
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    // The reference follows the culling mask's 4 bytes and the rendering path: at 16 + 64.
    const size_t reference = 16 + 4 + 16 + 16 + 12 + 4 + 8 + 4 + 4;
    int32_t storedID = 0;
    std::memcpy(&storedID, bytes.data() + reference, 4);
    EXPECT_EQ(texture->GetInstanceID(), storedID);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(0, bytes[reference + 4 + i]) << i;
}

TEST_F(CameraSerializationTest, CheckedReadOfTheOwnLayoutReadsWhatTheStreamedReadReads)
{
    Object* texture = NewObjectOf(g_RenderTextureClassRecord);
    for (bool swapped : {false, true})
    {
        Camera* source = NewLooseCamera();
        FillCamera(*source, texture->GetInstanceID());
        StoredObject stored;
        GenerateTypeTree(*source, stored.tree, 0);
        dynamic_array<uint8_t> data(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, data));
        stored.stream.assign(kStoredObjectLead, 0xCD);
        stored.stream.insert(stored.stream.end(), data.begin(), data.end());
        stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
        stored.start = kStoredObjectLead;
        stored.size = static_cast<uint32_t>(data.size());
        Camera* target = NewLooseCamera();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*target, stored.tree.Root(), cache, stored.start, stored.size,
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameStoredFields(source->GetState(), target->GetState());
    }
}

// An older layout: the orthographic flag under its old name, no stereo settings, and a culling
// mask of the given version.
StoredObject StoreOlderCamera(uint32_t mask, int maskVersion)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Camera");
    stored.tree.GetNode(0).m_Version = 1;
    tree.Add(0, "m_Enabled", "UInt8", 1, 1 | kMetaFlagAlignAfter);
    tree.Add(0, "m_ClearFlags", "unsigned int", 4);
    tree.Add(0, "is ortho graphic", "bool", 1, kMetaFlagAlignAfter);
    tree.Add(0, "m_Depth", "float", 4);
    const int culling = tree.Add(0, "m_CullingMask", "BitField", 4);
    stored.tree.GetNode(culling).m_Version = static_cast<int16_t>(maskVersion);
    tree.Add(culling, "m_Bits", "unsigned int", 4);
    ByteWriter().Put<uint8_t>(1).Align().Put<uint32_t>(3).Put<uint8_t>(1).Align().Put(4.0f).Put(mask).Into(stored);
    return stored;
}

TEST_F(CameraSerializationTest, OlderLayoutsLoadByName)
{
    struct Case
    {
        uint32_t stored;
        int version;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00000020u, 1, 0xFFFF0020u},
        {0x0000001Fu, 1, 0x0000001Fu},
        {0x00000020u, 2, 0x00000020u},
    };
    for (const Case& c : cases)
    {
        const StoredObject stored = StoreOlderCamera(c.stored, c.version);
        Camera* camera = NewLooseCamera();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*camera, stored.tree.Root(), cache, stored.start, stored.size, 0));
        EXPECT_EQ(c.expected, camera->GetCullingMask()) << std::hex << c.stored << " v" << c.version;
        EXPECT_TRUE(camera->GetOrthographic());
        EXPECT_EQ(3u, camera->GetClearFlags());
        EXPECT_EQ(4.0f, camera->GetDepth());
        // What the old layout lacks keeps the construction and reset values.
        EXPECT_EQ(10.0f, camera->GetState().m_StereoConvergence);
        EXPECT_FLOAT_EQ(0.022f, camera->GetState().m_StereoSeparation);
        EXPECT_FLOAT_EQ(0.3f, camera->GetNear());
        EXPECT_EQ(3, camera->GetTargetEye());
    }
}

TEST_F(CameraSerializationTest, TheRemapperOffersTheTargetTextureAndWritesBack)
{
    Camera* camera = NewLooseCamera();
    const_cast<CameraState&>(camera->GetState()).m_TargetTexture = -40;
    struct Recorder : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id == 0 ? 0 : id - 2;
        }
        std::vector<int32_t> seen;
    } recorder;
    PPtrRemapper readOnly(0, false);
    readOnly.SetGenerateIDFunctor(&recorder);
    camera->SerializeRemap(readOnly);
    EXPECT_EQ(-40, camera->GetTargetTextureInstanceID());
    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&recorder);
    camera->SerializeRemap(writing);
    EXPECT_EQ(-42, camera->GetTargetTextureInstanceID());
    // The game object link, then the target texture, each time.
    EXPECT_EQ((std::vector<int32_t>{0, -40, 0, -40}), recorder.seen);
}

TEST_F(CameraSerializationTest, ATruncatedStreamEndsInTheCorruptionReport)
{
    Camera* source = NewLooseCamera();
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    bytes.resize_uninitialized(40);
    Camera* target = NewLooseCamera();
    LogCapture log;
    ReadInByteOrder(*target, false, bytes, kMemTest);
    EXPECT_TRUE(log.Contains(kSafeReadMemoryCorruption));
}
} // namespace
