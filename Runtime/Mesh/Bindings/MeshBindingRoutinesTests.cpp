// The render-target checks and blend-shape routines of the Graphics and Mesh bindings: which
// text each refusal answers, in which order the checks run, and what the accepted calls store.
#include "Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"
#include "Runtime/Mesh/Bindings/MeshBindingRoutines.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{
// The fixtures make textures.
const bool g_TextureClassesForMeshRoutineTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

std::string TextOf(const char* error)
{
    return error != nullptr ? std::string(error) : std::string("ok");
}

TEST(RenderTargetChecks, EachCombinationAnswersItsTextInTheCheckingOrder)
{
    RenderSurfaceBase texture = {};
    RenderSurfaceBase screen = {};
    screen.backBuffer = 1;
    const ScriptingRenderBuffer fromTexture = {5, &texture};
    const ScriptingRenderBuffer fromScreen = {0, &screen};
    const ScriptingRenderBuffer noSurface = {7, nullptr};
    // Nine colour buffers whose ninth has no surface: only eight are examined.
    std::vector<ScriptingRenderBuffer> nine(9, fromTexture);
    nine[8] = noSurface;
    const std::vector<ScriptingRenderBuffer> mixed = {fromTexture, fromScreen};
    const std::vector<ScriptingRenderBuffer> holed = {fromTexture, noSurface};
    struct Case
    {
        const char* label;
        int count;
        const ScriptingRenderBuffer* colors;
        const ScriptingRenderBuffer* depth;
        const char* expected;
    };
    const Case cases[] = {
        {"no colours", 0, &fromTexture, &fromTexture, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no colours and no depth", 0, nullptr, nullptr, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no depth", 1, &fromTexture, nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"depth without surface", 1, &fromTexture, &noSurface, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"all from textures", 1, &fromTexture, &fromTexture, "ok"},
        {"all from the screen", 1, &fromScreen, &fromScreen, "ok"},
        {"ninth unexamined", 9, nine.data(), &fromTexture, "ok"},
        {"mixed colours", 2, mixed.data(), &fromTexture,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"a colour without surface", 2, holed.data(), &fromTexture, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"first colour without surface, depth from screen", 1, &noSurface, &fromScreen,
         "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"colour from screen", 1, &fromScreen, &fromTexture,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"depth from screen", 1, &fromTexture, &fromScreen,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TextOf(ValidateRenderTargetBuffers(c.count, c.colors, c.depth))) << c.label;
}

class RenderTargetRoutinesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        for (RenderTexture*& texture : m_Textures)
        {
            texture = static_cast<RenderTexture*>(
                Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
            ASSERT_NE(nullptr, texture);
            texture->SetWidth(32);
            texture->SetHeight(16);
            ASSERT_TRUE(texture->EnsureCreated());
        }
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        SetGfxDevice(m_SavedDevice);
    }
    ScriptingRenderBuffer ColorOf(int texture) const
    {
        return {m_Textures[texture]->GetInstanceID(), m_Textures[texture]->GetColorSurfaceHandle()};
    }
    ScriptingRenderBuffer DepthOf(int texture) const
    {
        return {m_Textures[texture]->GetInstanceID(), m_Textures[texture]->GetDepthSurfaceHandle()};
    }

    TargetRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    RenderTexture* m_Textures[2] = {};
};

TEST_F(RenderTargetRoutinesTest, TheBuffersBecomeTheTargetsWithTheirActionsNarrowedToBytes)
{
    const ScriptingRenderBuffer colors[2] = {ColorOf(0), ColorOf(1)};
    const int32_t loads[2] = {1, 0x102};
    const int32_t stores[2] = {0x201, 0};
    SetRenderTargetFull(2, colors, DepthOf(1), 1, 4, 3, loads, stores, 2, 0x301);
    ASSERT_EQ(1u, m_Device.setups.size());
    const RenderTargetSetup& setup = m_Device.setups[0];
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(colors[0].surface, setup.color[0]);
    EXPECT_EQ(colors[1].surface, setup.color[1]);
    EXPECT_EQ(m_Textures[1]->GetDepthSurfaceHandle(), setup.depth);
    EXPECT_EQ(1, setup.mipLevel);
    EXPECT_EQ(4, setup.cubemapFace);
    EXPECT_EQ(3, setup.depthSlice);
    EXPECT_EQ((std::vector<int>{1, 2}), (std::vector<int>{setup.colorLoadAction[0], setup.colorLoadAction[1]}));
    EXPECT_EQ((std::vector<int>{1, 0}), (std::vector<int>{setup.colorStoreHint[0], setup.colorStoreHint[1]}));
    EXPECT_EQ(2, setup.depthLoadAction);
    EXPECT_EQ(1, setup.depthStoreHint);
    // The viewport is the first colour surface at the mip level.
    ASSERT_EQ(1u, m_Device.viewports.size());
    EXPECT_EQ(16, m_Device.viewports[0].width);
    EXPECT_EQ(8, m_Device.viewports[0].height);

    // Nine buffers bind the first eight.
    std::vector<ScriptingRenderBuffer> nine(9, ColorOf(0));
    const std::vector<int32_t> actions(9, 0);
    SetRenderTargetFull(9, nine.data(), DepthOf(0), 0, -1, 0, actions.data(), actions.data(), 0, 0);
    EXPECT_EQ(8, m_Device.setups.back().colorCount);
}

TEST_F(RenderTargetRoutinesTest, AFirstBufferWithoutARenderTextureOrFromTheScreenBindsTheBackBuffer)
{
    Texture2D* notRenderTexture =
        static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemTexture, kCreateAndRegister));
    ASSERT_NE(nullptr, notRenderTexture);
    RenderSurfaceHandle backColor = m_Device.GetBackBufferColorSurface();
    struct Case
    {
        const char* label;
        ScriptingRenderBuffer first;
    };
    const Case cases[] = {
        {"no texture", {0, m_Textures[0]->GetColorSurfaceHandle()}},
        {"a texture that is no render texture", {notRenderTexture->GetInstanceID(), m_Textures[0]->GetColorSurfaceHandle()}},
        {"an id that names nothing", {-987654, m_Textures[0]->GetColorSurfaceHandle()}},
        {"the screen's surface", {m_Textures[0]->GetInstanceID(), backColor}},
    };
    const int32_t actions[2] = {1, 1};
    for (const Case& c : cases)
    {
        m_Device.setups.clear();
        const ScriptingRenderBuffer colors[2] = {c.first, ColorOf(1)};
        SetRenderTargetFull(2, colors, DepthOf(1), 2, 3, 1, actions, actions, 1, 1);
        ASSERT_EQ(1u, m_Device.setups.size()) << c.label;
        const RenderTargetSetup& setup = m_Device.setups[0];
        EXPECT_EQ(1, setup.colorCount) << c.label;
        EXPECT_EQ(backColor, setup.color[0]) << c.label;
        EXPECT_EQ(m_Device.GetBackBufferDepthSurface(), setup.depth) << c.label;
        EXPECT_EQ(0, setup.mipLevel) << c.label;
        EXPECT_EQ(-1, setup.cubemapFace) << c.label;
    }
    DestroyObjectNow(notRenderTexture);
}

TEST_F(RenderTargetRoutinesTest, PendingActionsAreTakenFromTheSurfacesForOneBinding)
{
    const ScriptingRenderBuffer colors[2] = {ColorOf(0), ColorOf(1)};
    colors[0].surface->loadAction = 2;
    colors[0].surface->storeHint = 1;
    colors[1].surface->loadAction = 1;
    const ScriptingRenderBuffer depth = DepthOf(0);
    depth.surface->loadAction = 2;
    depth.surface->storeHint = 1;
    SetRenderTargetWithPendingActions(2, colors, depth, 0, -1, 0);
    ASSERT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(2, m_Device.setups[0].colorLoadAction[0]);
    EXPECT_EQ(1, m_Device.setups[0].colorStoreHint[0]);
    EXPECT_EQ(1, m_Device.setups[0].colorLoadAction[1]);
    EXPECT_EQ(2, m_Device.setups[0].depthLoadAction);
    EXPECT_EQ(1, m_Device.setups[0].depthStoreHint);
    for (const RenderSurfaceBase* surface : {colors[0].surface, colors[1].surface, depth.surface})
    {
        EXPECT_EQ(0, surface->loadAction);
        EXPECT_EQ(0, surface->storeHint);
    }
    SetRenderTargetWithPendingActions(2, colors, depth, 0, -1, 0);
    EXPECT_EQ(0, m_Device.setups[1].colorLoadAction[0]);
    EXPECT_EQ(0, m_Device.setups[1].depthLoadAction);
}

// Managed arrays of the routines' element classes, filled with the given floats or bytes.
template<class T>
ScriptingArrayPtr ManagedArray(ScriptingClassPtr klass, size_t elementBytes, const std::vector<T>& values)
{
    const size_t count = values.size() * sizeof(T) / elementBytes;
    ScriptingArrayPtr array = CreateScriptingArray(klass, static_cast<int32_t>(elementBytes), static_cast<int32_t>(count));
    EXPECT_NE(nullptr, array);
    if (array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, elementBytes), values.data(), count * elementBytes);
    return array;
}

template<class T>
std::vector<T> ArrayContents(ScriptingArrayPtr array, size_t elementBytes)
{
    if (array == nullptr)
        return {};
    std::vector<T> values(GetScriptingArraySize(array) * elementBytes / sizeof(T));
    if (!values.empty())
        memcpy(values.data(), GetScriptingArrayElementPtr(array, 0, elementBytes), values.size() * sizeof(T));
    return values;
}

class MeshChannelRoutinesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const CoreManagedClasses& classes = GetCoreManagedClasses();
        ASSERT_NE(nullptr, classes.vector3);
        const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        SetMeshChannelFromArray(m_Mesh, 0, false, 3, ManagedArray(classes.vector3, 12, positions), 3);
        ASSERT_EQ(3u, m_Mesh.GetVertexCount());
    }
    NewMesh m_Made;
    Mesh& m_Mesh = *m_Made;
};

TEST_F(MeshChannelRoutinesTest, ChannelsGoInAndComeOutAsTheirManagedElements)
{
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    const std::vector<float> uvs = {0.5f, 0.25f, 1, 0, 0, 1};
    SetMeshChannelFromArray(m_Mesh, 4, false, 2, ManagedArray(classes.vector2, 8, uvs), 3);
    ScriptingArrayPtr read = NewArrayFromMeshChannel(m_Mesh, 4, false, 2);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(classes.vector2, GetMonoRuntimeFunctions().mono_class_get_element_class(ScriptingObjectGetClass(read)));
    EXPECT_EQ(uvs, ArrayContents<float>(read, 8));
    // Read as four components: the copy pads with zeros.
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}),
              ArrayContents<float>(NewArrayFromMeshChannel(m_Mesh, 4, false, 4), 16));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), ArrayContents<float>(NewArrayFromMeshChannel(m_Mesh, 0, false, 3), 12));
    // A channel the mesh lacks reads as zeros; a dimension outside 2-4 gives no array.
    EXPECT_EQ(std::vector<float>(9, 0.0f), ArrayContents<float>(NewArrayFromMeshChannel(m_Mesh, 1, false, 3), 12));
    EXPECT_EQ(nullptr, NewArrayFromMeshChannel(m_Mesh, 4, false, 5));

    // Colours ignore the dimension: bytes as Color32, floats as Color.
    const std::vector<uint8_t> bytes = {255, 0, 51, 255, 1, 2, 3, 4, 9, 8, 7, 6};
    SetMeshChannelFromArray(m_Mesh, 2, true, 9, ManagedArray(classes.color32, 4, bytes), 3);
    ScriptingArrayPtr colours = NewArrayFromMeshChannel(m_Mesh, 2, true, 5);
    ASSERT_NE(nullptr, colours);
    EXPECT_EQ(classes.color32, GetMonoRuntimeFunctions().mono_class_get_element_class(ScriptingObjectGetClass(colours)));
    EXPECT_EQ(bytes, ArrayContents<uint8_t>(colours, 4));
    const std::vector<float> asFloats = ArrayContents<float>(NewArrayFromMeshChannel(m_Mesh, 2, false, 0), 16);
    ASSERT_EQ(12u, asFloats.size());
    EXPECT_EQ(0.2f, asFloats[2]);

    // Into an array of the vertex count; a shorter one is left alone.
    ScriptingArrayPtr into = ManagedArray(classes.vector2, 8, std::vector<float>(6, 9.0f));
    FillArrayFromMeshChannel(m_Mesh, 4, false, 2, into);
    EXPECT_EQ(uvs, ArrayContents<float>(into, 8));
    ScriptingArrayPtr shorter = ManagedArray(classes.vector2, 8, std::vector<float>(4, 9.0f));
    FillArrayFromMeshChannel(m_Mesh, 4, false, 2, shorter);
    EXPECT_EQ(std::vector<float>(4, 9.0f), ArrayContents<float>(shorter, 8));
    // Texture coordinates of dimension 5 and channels from 8 do nothing; a null array removes.
    SetMeshChannelFromArray(m_Mesh, 4, false, 5, nullptr, 0);
    SetMeshChannelFromArray(m_Mesh, 8, false, 3, nullptr, 0);
    EXPECT_TRUE(m_Mesh.GetVertexData().HasChannel(4));
    SetMeshChannelFromArray(m_Mesh, 4, false, 2, nullptr, 0);
    EXPECT_FALSE(m_Mesh.GetVertexData().HasChannel(4));
}

// A list's backing array is usually longer than the vertex count: the first vertex-count elements
// are written and the rest keep their values. Channel numbers past the table give nothing (the
// single-channel view would be written outside its table).
TEST_F(MeshChannelRoutinesTest, LongerArraysTakeTheFirstElementsAndUnknownChannelsNothing)
{
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    ScriptingArrayPtr longer = ManagedArray(classes.vector3, 12, std::vector<float>(15, 9.0f));
    FillArrayFromMeshChannel(m_Mesh, 0, false, 3, longer);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9, 9, 9, 9}), ArrayContents<float>(longer, 12));
    for (int channel : {8, 9, 31, 32, -1, -8})
    {
        EXPECT_EQ(nullptr, NewArrayFromMeshChannel(m_Mesh, channel, false, 3)) << channel;
        ScriptingArrayPtr untouched = ManagedArray(classes.vector3, 12, std::vector<float>(9, 7.0f));
        FillArrayFromMeshChannel(m_Mesh, channel, false, 3, untouched);
        EXPECT_EQ(std::vector<float>(9, 7.0f), ArrayContents<float>(untouched, 12)) << channel;
    }
}

// A count beyond the managed array's length takes only the elements the array holds: here too few
// for the vertices, so the normals are refused instead of read past the array.
TEST_F(MeshChannelRoutinesTest, ACountBeyondTheArrayTakesOnlyItsElements)
{
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    LogCapture log;
    SetMeshChannelFromArray(m_Mesh, 1, false, 3, ManagedArray(classes.vector3, 12, std::vector<float>(6, 1.0f)), 3);
    EXPECT_FALSE(m_Mesh.GetVertexData().HasChannel(1));
    EXPECT_EQ(1, log.Count("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    const std::vector<int32_t> triangle = {0, 1, 2};
    SetMeshIndicesFromArray(m_Mesh, 0, kTopologyTriangles, ManagedArray(GetMonoRuntimeFunctions().mono_get_int32_class(), 4, triangle), 6, true);
    EXPECT_EQ(3u, m_Mesh.GetTotalIndexCount());
}

TEST_F(MeshChannelRoutinesTest, IndicesForOneOrEverySubMeshAndMinusOneLeavesOneSubMesh)
{
    ScriptingClassPtr intClass = GetMonoRuntimeFunctions().mono_get_int32_class();
    m_Mesh.SetSubMeshCount(3, false);
    const std::vector<int32_t> first = {0, 1, 2};
    const std::vector<int32_t> quad = {0, 1, 2, 1};
    SetMeshIndicesFromArray(m_Mesh, 0, kTopologyTriangles, ManagedArray(intClass, 4, first), 3, true);
    SetMeshIndicesFromArray(m_Mesh, 2, kTopologyQuads, ManagedArray(intClass, 4, quad), 4, false);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 2, 1}), ArrayContents<int32_t>(NewTrianglesArray(m_Mesh, -1), 4));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 1}), ArrayContents<int32_t>(NewTrianglesArray(m_Mesh, 2), 4));
    EXPECT_EQ(quad, ArrayContents<int32_t>(NewIndicesArray(m_Mesh, 2), 4));
    ScriptingArrayPtr empty = NewIndicesArray(m_Mesh, 1);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, GetScriptingArraySize(empty));
    // A single index is an array like any other.
    const std::vector<int32_t> point = {2};
    SetMeshIndicesFromArray(m_Mesh, 1, kTopologyPoints, ManagedArray(intClass, 4, point), 1, true);
    EXPECT_EQ(point, ArrayContents<int32_t>(NewIndicesArray(m_Mesh, 1), 4));

    const std::vector<int32_t> reversed = {2, 1, 0};
    SetMeshIndicesFromArray(m_Mesh, -1, kTopologyTriangles, ManagedArray(intClass, 4, reversed), 3, true);
    EXPECT_EQ(1u, m_Mesh.GetSubMeshCount());
    EXPECT_EQ(reversed, ArrayContents<int32_t>(NewTrianglesArray(m_Mesh, -1), 4));
}

// The array routines' errors name the mesh as their context object: a line submesh adds no
// triangles (every submesh: the triangle one still comes back), bad submeshes give empty arrays.
TEST_F(MeshChannelRoutinesTest, ErrorsOfTheArrayRoutinesNameTheMesh)
{
    ScriptingClassPtr intClass = GetMonoRuntimeFunctions().mono_get_int32_class();
    m_Mesh.SetSubMeshCount(2, false);
    const std::vector<int32_t> triangle = {0, 1, 2};
    const std::vector<int32_t> line = {0, 1};
    SetMeshIndicesFromArray(m_Mesh, 0, kTopologyTriangles, ManagedArray(intClass, 4, triangle), 3, true);
    SetMeshIndicesFromArray(m_Mesh, 1, kTopologyLines, ManagedArray(intClass, 4, line), 2, true);
    struct Case
    {
        const char* label;
        ScriptingArrayPtr (*read)(const Mesh&, int32_t);
        int32_t subMesh;
        std::vector<int32_t> expected;
        const char* message;
    };
    const Case cases[] = {
        {"every submesh", &NewTrianglesArray, -1, triangle, "Failed getting triangles. Submesh topology is lines or points."},
        {"the line submesh", &NewTrianglesArray, 1, {}, "Failed getting triangles. Submesh topology is lines or points."},
        {"triangles past the end", &NewTrianglesArray, 2, {}, "Failed getting triangles. Submesh index is out of bounds."},
        {"indices past the end", &NewIndicesArray, 5, {}, "Failed getting indices. Submesh index is out of bounds."},
        {"indices of -1", &NewIndicesArray, -1, {}, "Failed getting indices. Submesh index is out of bounds."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.label);
        LogCapture log;
        ScriptingArrayPtr read = test.read(m_Mesh, test.subMesh);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(test.expected, ArrayContents<int32_t>(read, 4));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(test.message, entries[0].message);
        EXPECT_EQ(m_Mesh.GetInstanceID(), entries[0].instanceID);
    }
    EXPECT_NE(0, m_Mesh.GetInstanceID());
}

const size_t kVertexCount = 3;

std::vector<Vector3f> Deltas(float x)
{
    return std::vector<Vector3f>(kVertexCount, Vector3f(x, 0, 0));
}

const char* AddFrame(BlendShapeData& shapes, const char* name, float weight, const std::vector<Vector3f>& positions)
{
    return MeshAddBlendShapeFrame(shapes, kVertexCount, name, weight, positions.data(), positions.size(), nullptr, 0,
                                  nullptr, 0);
}

TEST(BlendShapeRoutines, FramesGoToTheLastChannelOrANewOneAndRefusalsChangeNothing)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 0.5f, Deltas(1))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "B", 0.25f, Deltas(3))));
    struct Refusal
    {
        const char* label;
        const char* name;
        float weight;
        size_t positionLength;
        size_t normalLength;
        const char* expected;
    };
    const std::vector<Vector3f> longer(kVertexCount + 1, Vector3f(1, 0, 0));
    const Refusal refusals[] = {
        {"an earlier channel", "A", 5.0f, kVertexCount, 0, "Blend shape name already exists"},
        {"an equal weight", "B", 0.25f, kVertexCount, 0, "Blend shape frame weight must be greather than previous frame weight"},
        {"a lower weight", "B", 0.1f, kVertexCount, 0, "Blend shape frame weight must be greather than previous frame weight"},
        {"short positions", "C", 1.0f, kVertexCount - 1, 0, "AddBlendShape() input arrays size must match mesh vertex count"},
        {"long normals", "C", 1.0f, kVertexCount, kVertexCount + 1, "AddBlendShape() input arrays size must match mesh vertex count"},
    };
    for (const Refusal& r : refusals)
    {
        EXPECT_EQ(r.expected, TextOf(MeshAddBlendShapeFrame(shapes, kVertexCount, r.name, r.weight, longer.data(), r.positionLength,
                                                            r.normalLength > 0 ? longer.data() : nullptr, r.normalLength,
                                                            nullptr, 0)))
            << r.label;
        EXPECT_EQ(2u, shapes.channels.size()) << r.label;
        EXPECT_EQ(3u, shapes.shapes.size()) << r.label;
        EXPECT_EQ(3u, shapes.fullWeights.size()) << r.label;
    }
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "B", 0.75f, Deltas(4))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "C", 1.0f, Deltas(5))));

    // A: frames 0-1, B: 2-3, C: 4.
    const std::vector<float> weights = {0.5f, 1.0f, 0.25f, 0.75f, 1.0f};
    EXPECT_EQ(weights, std::vector<float>(shapes.fullWeights.begin(), shapes.fullWeights.end()));
    struct Channel
    {
        const char* name;
        int first;
        int count;
    };
    const Channel channels[] = {{"A", 0, 2}, {"B", 2, 2}, {"C", 4, 1}};
    ASSERT_EQ(3u, shapes.channels.size());
    for (int i = 0; i < 3; ++i)
    {
        const char* name = nullptr;
        int count = -1;
        EXPECT_EQ("ok", TextOf(MeshGetBlendShapeName(shapes, i, &name)));
        EXPECT_STREQ(channels[i].name, name);
        EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameCount(shapes, i, &count)));
        EXPECT_EQ(channels[i].count, count);
        EXPECT_EQ(channels[i].first, shapes.channels[i].frameIndex);
    }
    float weight = 0.0f;
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 1, 1, &weight)));
    EXPECT_EQ(0.75f, weight);
}

TEST(BlendShapeRoutines, ReadsCheckTheShapeThenTheFrameThenTheArrays)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    // All below 1e-5: the frame stores nothing and reads back as zeros.
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 2.0f, Deltas(0.000001f))));
    std::vector<Vector3f> out(kVertexCount, Vector3f(9, 9, 9));
    std::vector<Vector3f> shortOut(kVertexCount - 1, Vector3f(9, 9, 9));
    struct Case
    {
        const char* label;
        int shape;
        int frame;
        Vector3f* positions;
        size_t positionLength;
        const char* expected;
    };
    const Case cases[] = {
        {"negative shape, bad frame", -1, 7, out.data(), out.size(), "Blend shape index out of range."},
        {"shape past the end", 1, 0, out.data(), out.size(), "Blend shape index out of range."},
        {"negative frame", 0, -1, out.data(), out.size(), "Blend shape frame index out of range."},
        {"frame past the end", 0, 2, shortOut.data(), shortOut.size(), "Blend shape frame index out of range."},
        {"short output", 0, 0, shortOut.data(), shortOut.size(),
         "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count"},
        {"fine", 0, 0, out.data(), out.size(), "ok"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, c.shape, c.frame, c.positions,
                                                                    c.positionLength, nullptr, 0, nullptr, 0)))
            << c.label;
    }
    // The weight's checks are the same two, the shape first.
    float weight = -1.0f;
    EXPECT_EQ("Blend shape index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, -1, 9, &weight)));
    EXPECT_EQ("Blend shape frame index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 2, &weight)));
    EXPECT_EQ(-1.0f, weight);
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 1, &weight)));
    EXPECT_EQ(2.0f, weight);
    EXPECT_EQ(2.0f, out[2].x);
    ASSERT_EQ("ok", TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, 0, 1, out.data(), out.size(), nullptr, 0,
                                                          nullptr, 0)));
    for (const Vector3f& delta : out)
        EXPECT_EQ(0.0f, delta.x);
    EXPECT_EQ(0u, shapes.shapes[1].vertexCount);
    const char* name = nullptr;
    EXPECT_EQ("Blend shape index out of range.", TextOf(MeshGetBlendShapeName(shapes, 1, &name)));
    EXPECT_EQ(nullptr, name);
}
// Stored channels may claim more frames than the lists hold: those frames are out of range.
TEST(BlendShapeRoutines, AChannelClaimingFramesTheListsLackHasNoneOfThem)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    shapes.channels[0].frameCount = 3;
    float weight = -1.0f;
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 0, &weight)));
    EXPECT_EQ("Blend shape frame index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 2, &weight)));
    std::vector<Vector3f> out(kVertexCount);
    EXPECT_EQ("Blend shape frame index out of range.",
              TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, 0, 1, out.data(), out.size(), nullptr, 0, nullptr, 0)));
}
} // namespace
