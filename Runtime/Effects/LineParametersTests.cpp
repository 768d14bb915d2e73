// Line settings records: the defaults, copy-on-write under a second holder, releases, and the colour
// bytes; the line's position operations and their logged refusals.
#include "Runtime/Effects/LineParameters.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineParametersBinding.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const bool g_EffectsClassesForLineTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

TEST(LineParameters, ANewRecordHasOneWidthKeyAndAWhiteGradient)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    ASSERT_NE(nullptr, parameters);
    EXPECT_EQ(1, parameters->GetRefCount());
    EXPECT_EQ(1.0f, parameters->widthMultiplier);
    ASSERT_EQ(1, parameters->widthCurve.GetKeyCount());
    EXPECT_EQ(0.0f, parameters->widthCurve.GetKey(0).time);
    EXPECT_EQ(1.0f, parameters->widthCurve.GetKey(0).value);
    EXPECT_EQ(2, parameters->colorGradient.m_NumColorKeys);
    EXPECT_EQ(2, parameters->colorGradient.m_NumAlphaKeys);
    EXPECT_EQ(65535, parameters->colorGradient.m_ColorTimes[1]);
    EXPECT_EQ(0xFFFFFFFFu, parameters->colorGradient.m_Keys[1].GetUInt32());
    EXPECT_EQ(0, parameters->colorGradient.m_Mode);
    EXPECT_EQ(0, parameters->numCornerVertices + parameters->numCapVertices + parameters->alignment + parameters->textureMode);
    LineParameters::Release(parameters);
}

// A reset record holds the same settings as a new one, whatever keys and counts it had before.
TEST(LineParameters, AResetDropsTheOldWidthKeysAndSettings)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    parameters->widthMultiplier = 4.0f;
    parameters->widthCurve.m_Curve.clear();
    parameters->widthCurve.AddKey(Keyframe::Construct(0.0f, 3.0f));
    parameters->widthCurve.AddKey(Keyframe::Construct(0.5f, 2.0f));
    parameters->widthCurve.AddKey(Keyframe::Construct(1.0f, 0.0f));
    const GradientColorKey colors[3] = {
        {ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 1, 0, 1), 0.5f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    parameters->colorGradient.SetColorKeys(colors, 3);
    const GradientAlphaKey alphas[3] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.25f, 1.0f}};
    parameters->colorGradient.SetAlphaKeys(alphas, 3);
    parameters->numCornerVertices = 5;
    parameters->numCapVertices = 6;
    parameters->alignment = 1;
    parameters->textureMode = 1;
    ASSERT_EQ(0.0f, parameters->widthCurve.EvaluateWithoutCache(1.0f));

    parameters->ResetToDefaults();
    EXPECT_EQ(1.0f, parameters->widthMultiplier);
    ASSERT_EQ(1, parameters->widthCurve.GetKeyCount());
    EXPECT_EQ(0.0f, parameters->widthCurve.GetKey(0).time);
    EXPECT_EQ(1.0f, parameters->widthCurve.GetKey(0).value);
    EXPECT_EQ(1.0f, parameters->widthCurve.EvaluateWithoutCache(1.0f));
    EXPECT_EQ(2, parameters->colorGradient.m_NumColorKeys);
    EXPECT_EQ(2, parameters->colorGradient.m_NumAlphaKeys);
    EXPECT_EQ(65535, parameters->colorGradient.m_ColorTimes[1]);
    EXPECT_EQ(65535, parameters->colorGradient.m_AlphaTimes[1]);
    EXPECT_EQ(0xFFFFFFFFu, parameters->colorGradient.Evaluate(0.5f).GetUInt32());
    EXPECT_EQ(0, parameters->numCornerVertices);
    EXPECT_EQ(0, parameters->numCapVertices);
    EXPECT_EQ(0, parameters->alignment);
    EXPECT_EQ(0, parameters->textureMode);
    LineParameters::Release(parameters);
}

// A render node's reference keeps the values it started with; the holder writes into a copy, and
// the node's release frees the old record (the sanitizer build sees a leak or a double free).
TEST(LineParameters, AWriterUnsharesAHeldRecordAndTheLastReleaseFreesIt)
{
    LineParameters* holder = LineParameters::Create(kMemRenderer);
    holder->widthCurve.AddKey(Keyframe::Construct(1.0f, 0.5f));
    LineParameters::Unshare(holder);
    LineParameters* inPlace = holder;
    EXPECT_EQ(inPlace, holder) << "a record with count 1 is written in place";

    LineParameters* node = holder;
    node->AddRef();
    LineParameters::Unshare(holder);
    ASSERT_NE(node, holder);
    EXPECT_EQ(1, holder->GetRefCount());
    EXPECT_EQ(1, node->GetRefCount());
    EXPECT_EQ(kMemRenderer, holder->GetMemoryLabel());
    ASSERT_EQ(2, holder->widthCurve.GetKeyCount());
    EXPECT_EQ(holder->widthCurve.m_Curve.size(), holder->widthCurve.m_Curve.capacity());
    EXPECT_NE(node->widthCurve.m_Curve.data(), holder->widthCurve.m_Curve.data());

    holder->widthMultiplier = 3.0f;
    holder->widthCurve.GetKey(1).value = 7.0f;
    holder->colorGradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    EXPECT_EQ(1.0f, node->widthMultiplier);
    EXPECT_EQ(0.5f, node->widthCurve.GetKey(1).value);
    EXPECT_EQ(0xFFFFFFFFu, node->colorGradient.m_Keys[0].GetUInt32());
    LineParameters::Release(node);
    LineParameters::Release(holder);
}

TEST(LineParameters, ColourComponentsBecomeBytesByTruncationAfterHalfAStep)
{
    struct Case
    {
        float value;
        int byte;
    };
    const Case cases[] = {{1.0f, 255}, {0.5f, 128}, {0.0f, 0}, {-0.5f, 0}, {2.0f, 255}, {std::nanf(""), 0},
                          {1.0f / 255.0f, 1}, {0.499f / 255.0f, 0}, {254.4f / 255.0f, 254}};
    for (const Case& c : cases)
        EXPECT_EQ(c.byte, LineColorComponentToByte(c.value)) << c.value;
}

TEST(LinePositions, AHeldListKeepsItsPointsWhileTheLineChangesItsOwn)
{
    LineRenderer* line = static_cast<LineRenderer*>(
        Object::CreateByFactory(&g_LineRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, line);
    line->ResetToDefaults();
    EXPECT_EQ(2, line->GetVertexCount());
    SharedLinePositions* held = line->GetPositionList();
    held->AddRef();
    line->SetVertexCount(5);
    EXPECT_EQ(2u, held->points.size());
    EXPECT_EQ(5, line->GetVertexCount());
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(0.0f, line->GetPosition(i).x + line->GetPosition(i).y + line->GetPosition(i).z) << "grown positions are zero";
    SharedLinePositions::Release(held);

    LogCapture log;
    Vector3f three[3] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
    line->SetPositions(three, 3);
    EXPECT_EQ(5, line->GetVertexCount());
    Vector3f out[3];
    EXPECT_EQ(3, line->GetPositions(out, 3));
    EXPECT_EQ(1, log.Count(kLineGetPositionsTooSmallMessage));
    EXPECT_EQ(3.0f, out[2].x);
    line->SetPosition(5, Vector3f(9, 9, 9));
    EXPECT_EQ(1, log.Count(kLineSetPositionOutOfBoundsMessage));
    EXPECT_EQ(0.0f, line->GetPosition(-1).x);
    EXPECT_EQ(1, log.Count(kLineGetPositionOutOfBoundsMessage));
    line->SetVertexCount(-1);
    EXPECT_EQ(1, log.Count(kLineNegativeVertexCountMessage));
    EXPECT_EQ(0, line->GetVertexCount());
    DestroyObjectNow(line);
}

TEST(LineParameters, ClampHoldsTheCountsAndTheMultiplier)
{
    const struct
    {
        int32_t corners, caps;
        float multiplier;
        int32_t expectedCorners, expectedCaps;
        float expectedMultiplier;
    } cases[] = {{500, -3, 2.0f, 90, 0, 2.0f}, {90, 0, -1.0f, 90, 0, 0.0f}, {-1, 91, std::nanf(""), 0, 90, 0.0f},
                 {5, 7, 0.0f, 5, 7, 0.0f}};
    for (const auto& test : cases)
    {
        LineParameters* parameters = LineParameters::Create(kMemTest);
        parameters->numCornerVertices = test.corners;
        parameters->numCapVertices = test.caps;
        parameters->widthMultiplier = test.multiplier;
        parameters->Clamp();
        EXPECT_EQ(test.expectedCorners, parameters->numCornerVertices) << test.corners;
        EXPECT_EQ(test.expectedCaps, parameters->numCapVertices) << test.caps;
        EXPECT_EQ(test.expectedMultiplier, parameters->widthMultiplier) << test.multiplier;
        LineParameters::Release(parameters);
    }
}

// The streamed form: multiplier, the curve (count, keys, three integers), the 72-byte gradient, four
// integers; readers keep what the data holds (clamping is the owner's).
TEST(LineParameters, StreamedFormRoundTripsUnclamped)
{
    LineParameters* source = LineParameters::Create(kMemTest);
    source->widthMultiplier = 0.75f;
    source->widthCurve.AddKey(Keyframe::Construct(1.0f, 0.25f));
    source->colorGradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    source->numCornerVertices = 3;
    source->numCapVertices = 500;
    source->alignment = 1;
    source->textureMode = 1;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(*source, data));
    EXPECT_EQ(4u + 4 + 2 * 16 + 12 + 72 + 16, data.size());

    LineParameters* read = LineParameters::Create(kMemTest);
    EXPECT_EQ(1.0f, read->widthCurve.Evaluate(0.5f)) << "warm the cache on one key";
    ASSERT_TRUE(ReadValueFromVector(*read, data));
    EXPECT_EQ(0.75f, read->widthMultiplier);
    ASSERT_EQ(2, read->widthCurve.GetKeyCount());
    EXPECT_NEAR(source->widthCurve.EvaluateWithoutCache(0.5f), read->widthCurve.Evaluate(0.5f), 1e-6f);
    EXPECT_EQ(255, read->colorGradient.m_Keys[1].b);
    EXPECT_EQ(500, read->numCapVertices);
    EXPECT_EQ(1, read->alignment + read->textureMode - 1);
    LineParameters::Release(read);
    LineParameters::Release(source);
}

// Version-1 data kept a start and an end width and colour.
struct OldLineData
{
    bool widths = true;
    bool colors = true;
    float startWidth = 0.5f, endWidth = 0.25f;
    ColorRGBA32 start = ColorRGBA32(255, 0, 0, 200);
    ColorRGBA32 end = ColorRGBA32(0, 0, 255, 100);
};

StoredObject StoreOldLineParameters(const OldLineData& old, bool swapped)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "LineParameters");
    stored.tree.GetNode(0).m_Version = 1;
    ByteWriter bytes(swapped);
    if (old.widths)
    {
        tree.Add(0, "startWidth", "float", 4);
        tree.Add(0, "endWidth", "float", 4);
        bytes.Put(old.startWidth).Put(old.endWidth);
    }
    if (old.colors)
    {
        for (const char* name : {"m_StartColor", "m_EndColor"})
        {
            int color = tree.Add(0, name, "ColorRGBA", 4);
            stored.tree.GetNode(color).m_Version = 2;
            tree.Add(color, "rgba", "unsigned int", 4);
        }
        // The key words are bytes r, g, b, a in either byte order.
        ByteWriter raw(false);
        bytes.Put(swapped ? SwapEndianBytes(old.start.GetUInt32()) : old.start.GetUInt32());
        bytes.Put(swapped ? SwapEndianBytes(old.end.GetUInt32()) : old.end.GetUInt32());
    }
    bytes.Into(stored);
    return stored;
}

TEST(LineParameters, VersionOneWidthsAndColoursConvert)
{
    struct Case
    {
        const char* name;
        OldLineData old;
        bool swapped;
        float multiplier, startKey, endKey;
    };
    OldLineData thick;
    thick.startWidth = 4.0f;
    thick.endWidth = 2.0f;
    OldLineData growing;
    growing.startWidth = 1.0f;
    growing.endWidth = 3.0f;
    const Case cases[] = {{"thin", OldLineData(), false, 1.0f, 0.5f, 0.25f},
                          {"thick", thick, false, 4.0f, 1.0f, 0.5f},
                          {"growing, swapped", growing, true, 3.0f, 1.0f / 3.0f, 1.0f}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        StoredObject stored = StoreOldLineParameters(test.old, test.swapped);
        LineParameters* read = LineParameters::Create(kMemTest);
        read->numCapVertices = 7;
        ASSERT_TRUE(SafeReadStored(*read, stored, test.swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        EXPECT_FLOAT_EQ(test.multiplier, read->widthMultiplier);
        ASSERT_EQ(2, read->widthCurve.GetKeyCount());
        EXPECT_EQ(0.0f, read->widthCurve.GetKey(0).time);
        EXPECT_FLOAT_EQ(test.startKey, read->widthCurve.GetKey(0).value);
        EXPECT_EQ(1.0f, read->widthCurve.GetKey(1).time);
        EXPECT_FLOAT_EQ(test.endKey, read->widthCurve.GetKey(1).value);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 200).GetUInt32(), read->colorGradient.m_Keys[0].GetUInt32());
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 100).GetUInt32(), read->colorGradient.m_Keys[1].GetUInt32());
        EXPECT_EQ(65535, read->colorGradient.m_ColorTimes[1]);
        EXPECT_EQ(65535, read->colorGradient.m_AlphaTimes[1]);
        EXPECT_EQ(7, read->numCapVertices) << "fields the old data lacks keep their values";
        LineParameters::Release(read);
    }
}

// A pair the old data lacks leaves its part of the record as it was.
TEST(LineParameters, VersionOneDataMissingAPairKeepsThatPart)
{
    OldLineData noWidths;
    noWidths.widths = false;
    OldLineData noColors;
    noColors.colors = false;
    for (const OldLineData& old : {noWidths, noColors})
    {
        StoredObject stored = StoreOldLineParameters(old, false);
        LineParameters* read = LineParameters::Create(kMemTest);
        read->widthMultiplier = 6.0f;
        ASSERT_TRUE(SafeReadStored(*read, stored));
        if (old.widths)
        {
            EXPECT_EQ(1.0f, read->widthMultiplier);
            EXPECT_EQ(2, read->widthCurve.GetKeyCount());
            EXPECT_EQ(0xFFFFFFFFu, read->colorGradient.m_Keys[0].GetUInt32()) << "white stays";
        }
        else
        {
            EXPECT_EQ(6.0f, read->widthMultiplier);
            ASSERT_EQ(1, read->widthCurve.GetKeyCount());
            EXPECT_EQ(1.0f, read->widthCurve.GetKey(0).value);
            EXPECT_EQ(ColorRGBA32(255, 0, 0, 200).GetUInt32(), read->colorGradient.m_Keys[0].GetUInt32());
        }
        LineParameters::Release(read);
    }
}

// The animation module's registry as a double: it records what is registered.
class RecordingBindingInterface : public AnimationBindingInterface
{
public:
    struct Registration
    {
        int32_t classID;
        int32_t kind;
        AnimationBindingKind* binding;
    };
    std::vector<Registration> registrations;
    void RegisterCustomBinding(int32_t classID, int32_t kind, AnimationBindingKind* binding) override
    {
        registrations.push_back({classID, kind, binding});
    }
};

class LineParametersBindingTest : public testing::Test
{
protected:
    void TearDown() override
    {
        UnregisterLineParametersBinding(120);
        UnregisterLineParametersBinding(96);
        SetAnimationBindingInterface(nullptr);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }
    template<class T>
    T* New(const ClassRecord& record)
    {
        T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        object->ResetToDefaults();
        m_Objects.push_back(object);
        return object;
    }

    RecordingBindingInterface m_Interface;
    std::vector<Object*> m_Objects;
};

TEST_F(LineParametersBindingTest, WithoutTheAnimationModuleNothingRegisters)
{
    RegisterLineParametersBinding(120, kLineParametersBindingKind);
    EXPECT_EQ(nullptr, GetLineParametersBinding(120));
}

// Whatever the curve's attribute is called, a float curve under either kind drives the multiplier
// of its own class's record, copying a record a frame in flight still holds.
TEST_F(LineParametersBindingTest, AFloatCurveOfAnyNameDrivesTheWidthMultiplier)
{
    SetAnimationBindingInterface(&m_Interface);
    RegisterLineParametersBinding(120, kLineParametersBindingKind);
    RegisterLineParametersBinding(96, kTrailParametersBindingKind);
    ASSERT_EQ(2u, m_Interface.registrations.size());
    EXPECT_EQ(120, m_Interface.registrations[0].classID);
    EXPECT_EQ(29, m_Interface.registrations[0].kind);
    EXPECT_EQ(96, m_Interface.registrations[1].classID);
    EXPECT_EQ(30, m_Interface.registrations[1].kind);
    AnimationBindingKind* lineBinding = GetLineParametersBinding(120);
    AnimationBindingKind* trailBinding = GetLineParametersBinding(96);
    ASSERT_NE(nullptr, lineBinding);
    ASSERT_NE(nullptr, trailBinding);

    LineRenderer* line = New<LineRenderer>(g_LineRendererClassRecord);
    TrailRenderer* trail = New<TrailRenderer>(g_TrailRendererClassRecord);
    for (const char* name : {"widthMultiplier", "m_Parameters.widthMultiplier", "anything at all", ""})
    {
        SCOPED_TRACE(name);
        GenericBinding generic;
        ASSERT_TRUE(lineBinding->MakeBinding(name, false, generic));
        EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name))), generic.attribute);
        BoundProperty bound;
        bound.targetObject = line;
        EXPECT_EQ(100002, lineBinding->BindTarget(*line, generic, bound));
        EXPECT_EQ(generic.attribute, GetBoundKindKey(bound));

        LineParameters* held = line->GetParametersHolder();
        held->AddRef();
        lineBinding->WriteFloat(bound, -2.5f);
        EXPECT_EQ(-2.5f, line->GetParameters().widthMultiplier) << "unclamped";
        EXPECT_EQ(-2.5f, lineBinding->ReadFloat(bound));
        EXPECT_EQ(1.0f, held->widthMultiplier) << "the held record keeps its value";
        LineParameters::Release(held);
        line->GetParametersHolder()->widthMultiplier = 1.0f;
    }
    GenericBinding reference;
    reference.isPPtrCurve = 1;
    BoundProperty unbound;
    EXPECT_EQ(-1, lineBinding->BindTarget(*line, reference, unbound));

    // Each binding drives only its own class.
    BoundProperty onTrail;
    onTrail.targetObject = trail;
    lineBinding->WriteFloat(onTrail, 5.0f);
    EXPECT_EQ(1.0f, trail->GetParameters().widthMultiplier);
    trailBinding->WriteFloat(onTrail, 5.0f);
    EXPECT_EQ(5.0f, trail->GetParameters().widthMultiplier);
    EXPECT_EQ(0, trailBinding->ReadReference(onTrail));
    char text[4] = "x";
    EXPECT_FALSE(trailBinding->AttributeName(trail, 0, text, sizeof(text)));
    EXPECT_EQ('\0', text[0]);
}
} // namespace
