// A camera's whole render through the render loops' passes: one render's frame on a recording
// device with its clear, two cameras of the render manager, renders nested in a render and asked
// from its notifications, and the frame's loop over a stereo camera.
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderTestFixtures.h"

namespace
{
using namespace CameraRenderTesting;
using namespace CameraTestFixtures;

// One render of a screen camera: the frame begun, the back buffer bound, the camera's pixel
// viewport, its matrices, the built-in values, and one clear of everything with the background
// colour, depth 1 and stencil 0 under a scissor that is off again afterwards.
TEST_F(CameraRenderTest, OneRenderBindsTheBackBufferSetsTheCameraStateAndClearsOnce)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, 3.0f));
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    CameraCullData data = {};
    data.Init();
    data.culled = true;
    ASSERT_FALSE(device.IsInsideFrame());
    camera->Render(data, &context, kRenderBindTarget);
    data.Release();

    EXPECT_TRUE(device.IsInsideFrame());
    ASSERT_EQ(1u, device.targetSetups.size());
    EXPECT_EQ(1, device.targetSetups[0].colorCount);
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.targetSetups[0].color[0]);
    EXPECT_EQ(device.GetBackBufferDepthSurface(), device.targetSetups[0].depth);
    EXPECT_EQ(160, device.viewport.x);
    EXPECT_EQ(0, device.viewport.y);
    EXPECT_EQ(320, device.viewport.width);
    EXPECT_EQ(480, device.viewport.height);
    const Matrix4x4f& projection = camera->GetProjectionMatrix();
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(projection.m_Data[i], device.GetProjectionMatrix().m_Data[i]) << i;
        EXPECT_EQ(view.m_Data[i], device.GetViewMatrix().m_Data[i]) << i;
    }
    const Vector4f& position = device.GetBuiltinVector(kWorldSpaceCameraPosSlot);
    EXPECT_FLOAT_EQ(1.0f, position.x);
    EXPECT_FLOAT_EQ(2.0f, position.y);
    EXPECT_FLOAT_EQ(3.0f, position.z);
    ASSERT_EQ(1u, device.clears.size());
    EXPECT_EQ(7u, device.clears[0].flags);
    EXPECT_FLOAT_EQ(0.2f, device.clears[0].color[0]);
    EXPECT_FLOAT_EQ(0.6f, device.clears[0].color[2]);
    EXPECT_EQ(1.0f, device.clears[0].depth);
    EXPECT_EQ(0, device.clears[0].stencil);
    ASSERT_EQ(1u, device.clearStates.size());
    EXPECT_TRUE(device.clearStates[0].scissorEnabled);
    EXPECT_TRUE(SameRect(device.clearStates[0].scissor, 160, 0, 320, 480));
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_FALSE(camera->GetIsRendering());
}

// The rectangle a render's clear is held to is the one the render's set-up worked out, and it is
// not kept past the render: a clear between renders, and the next render, follow a rectangle moved
// in between.
TEST_F(CameraRenderTest, AClearAfterARenderFollowsTheRectangleMovedSince)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    Camera* camera = NewCamera();
    camera->SetClearFlags(2);
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    const auto render = [&] {
        CameraCullData data = {};
        data.Init();
        data.culled = true;
        camera->Render(data, &context, kRenderBindTarget);
        data.Release();
    };
    render();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    camera->Clear(false);
    render();
    ASSERT_EQ(3u, device.clearStates.size());
    EXPECT_TRUE(SameRect(device.clearStates[0].scissor, 160, 0, 320, 480));
    EXPECT_TRUE(SameRect(device.clearStates[1].scissor, 320, 0, 320, 240));
    EXPECT_TRUE(SameRect(device.clearStates[2].scissor, 320, 0, 320, 240));
    EXPECT_TRUE(SameRect(device.viewport, 320, 0, 320, 240));
}

// Two screen cameras through the render manager: depth 0 over the whole screen, then depth 1 over
// the right half clearing red; each clear is held to its camera's rectangle.
TEST_F(CameraRenderTest, TwoCamerasClearTheWholeScreenThenTheRightHalfRed)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    Camera* full = NewCamera();
    full->SetClearFlags(2);
    full->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    Camera* right = NewCamera();
    right->SetDepth(1.0f);
    right->SetClearFlags(2);
    right->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    right->SetBackgroundColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    GetCameraManager()->RenderScreenCameras(0);

    ASSERT_EQ(2u, device.clears.size());
    EXPECT_FLOAT_EQ(0.2f, device.clears[0].color[0]);
    EXPECT_FLOAT_EQ(0.4f, device.clears[0].color[1]);
    EXPECT_TRUE(SameRect(device.clearStates[0].viewport, 0, 0, 640, 480));
    EXPECT_TRUE(SameRect(device.clearStates[0].scissor, 0, 0, 640, 480));
    EXPECT_EQ(1.0f, device.clears[1].color[0]);
    EXPECT_EQ(0.0f, device.clears[1].color[1]);
    EXPECT_TRUE(SameRect(device.clearStates[1].viewport, 320, 0, 320, 480));
    EXPECT_TRUE(SameRect(device.clearStates[1].scissor, 320, 0, 320, 480));
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_EQ(right, GetCameraManager()->GetCurrentCamera());
}

// A warning for a render asked from inside the camera's own render; the outer render completes.
TEST_F(CameraRenderTest, RenderingTheCameraFromItsPreRenderWarnsAndTheOuterRenderCompletes)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    MessageTable& table = GetMessageTable();
    table.Cleanup();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Camera::InitializeClass();
    table.RegisterCallback(g_CameraClassRecord, kOnPreRender, &CallDuringNotification, nullptr);
    table.ResolveHandlers();

    Camera* camera = NewCamera();
    camera->SetClearFlags(2);
    CameraCullData inner = {};
    inner.Init();
    inner.culled = true;
    DuringNotification() = [&](Camera& notified) { notified.Render(inner, &context, kRenderBindTarget); };
    LogCapture log;
    CameraCullData data = {};
    data.Init();
    data.culled = true;
    camera->Render(data, &context, kRenderBindTarget);
    DuringNotification() = nullptr;
    EXPECT_EQ(1, log.Count("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                           "(Camera.CopyFrom) if you wish to do this."));
    EXPECT_EQ(1u, device.clears.size());

    // Made invalid there: the other warning, nothing drawn, and the next render draws again.
    DuringNotification() = [](Camera& notified) { notified.SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); };
    camera->Render(data, &context, kRenderBindTarget);
    DuringNotification() = nullptr;
    EXPECT_EQ(1, log.Count("After executing OnPreRender callback Camera is no longer valid to render."));
    EXPECT_FALSE(camera->GetIsRendering());
    EXPECT_EQ(1u, device.clears.size());
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->Render(data, &context, kRenderBindTarget);
    EXPECT_EQ(2u, device.clears.size());
    data.Release();
    inner.Release();
}

// A script's render with a replacement shader: "OnPreCull" is sent, "OnPreRender" and
// "OnPostRender" are not; a disabled camera renders all the same; the previous current camera and
// the device's viewport come back afterwards. Without the shader both render notifications come.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

void RecordHeard(Object*, int messageID, MessageData*)
{
    Heard().push_back(GetMessageTable().GetMessageName(messageID));
}

TEST_F(CameraRenderTest, OnDemandRenderWithAShaderSkipsTheRenderNotificationsAndRestoresTheCurrentCamera)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    MessageTable& table = GetMessageTable();
    table.Cleanup();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Camera::InitializeClass();
    for (const MessageDescriptor* message : {&kOnPreCull, &kOnPreRender, &kOnPostRender})
        table.RegisterCallback(g_CameraClassRecord, *message, &RecordHeard, nullptr);
    table.ResolveHandlers();

    Camera* previous = NewCamera();
    Camera* scripted = NewCamera();
    scripted->SetClearFlags(2);
    scripted->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    scripted->SetEnabled(false);
    GetCameraManager()->SetCurrentCamera(previous);
    device.SetViewport(GfxRectInt{1, 2, 3, 4});
    // Any shader object stands for the replacement: the render only hands it to the cull.
    Shader* shader = reinterpret_cast<Shader*>(previous);

    struct Case
    {
        Shader* shader;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {shader, {"OnPreCull"}},
        {nullptr, {"OnPreCull", "OnPreRender", "OnPostRender"}},
    };
    for (const Case& c : cases)
    {
        Heard().clear();
        device.clears.clear();
        scripted->RenderOnDemand(kRenderBindTarget, c.shader, "RenderType");
        EXPECT_EQ(c.heard, Heard());
        EXPECT_EQ(1u, device.clears.size()) << "a disabled camera renders on demand";
        EXPECT_EQ(previous, GetCameraManager()->GetCurrentCamera());
        EXPECT_FALSE(scripted->GetIsRendering());
    }
    // The viewport saved before the render is on the device again.
    EXPECT_TRUE(SameRect(device.viewport, 1, 2, 3, 4));

    // Flag 16 leaves the rendered camera current and its viewport on the device.
    scripted->RenderOnDemand(kRenderBindTarget | kRenderKeepState, nullptr, "");
    EXPECT_EQ(scripted, GetCameraManager()->GetCurrentCamera());
    EXPECT_TRUE(SameRect(device.viewport, 320, 240, 320, 240));
}

// The global sheet's texture record of the name; false when the sheet has no such property.
bool TextureRecordOf(const ShaderPropertySheet& sheet, int32_t name, ShaderPropertyTextureValue& record)
{
    const int index = sheet.Find(kShaderPropertyTexture, name);
    if (index < 0)
        return false;
    memcpy(&record, sheet.GetValueAddress(index), sizeof(record));
    return true;
}

bool SameTextureRecord(const ShaderPropertyTextureValue& a, const ShaderPropertyTextureValue& b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// A script's render of another camera from inside a camera's render publishes that camera's depth
// textures; once it returns, the outer camera has its own again: the record it published, word for
// word, and an empty texture where it had published none. A render that keeps its state leaves the
// inner camera's textures.
TEST_F(CameraRenderTest, ANestedRenderGivesTheOuterCameraItsDepthTexturesBack)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    MessageTable& table = GetMessageTable();
    table.Cleanup();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Camera::InitializeClass();
    table.RegisterCallback(g_CameraClassRecord, kOnPreRender, &CallDuringNotification, nullptr);
    table.ResolveHandlers();

    ShaderPassContext& global = *GetDefaultShaderPassContext();
    ShaderPropertySheet& sheet = global.globalProperties;
    FastPropertyName depthName, depthNormalsName;
    depthName.Init("_CameraDepthTexture");
    depthNormalsName.Init("_CameraDepthNormalsTexture");
    const ShaderPropertyTextureValue empty{0, 0, 1, 0, -1, -1, -1, -1};

    Camera* outer = NewCamera();
    outer->SetClearFlags(2);
    Camera* inner = NewCamera();
    inner->SetClearFlags(2);
    uint32_t innerFlags = 0;
    bool depthSeen = false, depthNormalsSeen = false;
    ShaderPropertyTextureValue depthAfter{}, depthNormalsAfter{};
    DuringNotification() = [&](Camera& notified) {
        if (&notified == inner)
        {
            sheet.SetTexture2DById(depthName.index, 22, 128, 128, 1.0f / 128.0f, 1.0f / 128.0f);
            sheet.SetTexture2DById(depthNormalsName.index, 33, 128, 128, 1.0f / 128.0f, 1.0f / 128.0f);
            return;
        }
        inner->RenderOnDemand(innerFlags, nullptr, "");
        depthSeen = TextureRecordOf(sheet, depthName.index, depthAfter);
        depthNormalsSeen = TextureRecordOf(sheet, depthNormalsName.index, depthNormalsAfter);
    };

    // The outer camera published a depth texture and no depth-normals texture.
    sheet.Clear(true);
    sheet.SetTexture2DById(depthName.index, 11, 64, 32, 1.0f / 64.0f, 1.0f / 32.0f);
    ShaderPropertyTextureValue published{};
    ASSERT_TRUE(TextureRecordOf(sheet, depthName.index, published));
    ASSERT_EQ(11u, published.textureID);
    CameraCullData data = {};
    data.Init();
    data.culled = true;
    innerFlags = kRenderBindTarget;
    outer->Render(data, &global, kRenderBindTarget);
    ASSERT_TRUE(depthSeen);
    EXPECT_EQ(11u, depthAfter.textureID);
    EXPECT_TRUE(SameTextureRecord(published, depthAfter)) << "the whole record, companions included";
    ASSERT_TRUE(depthNormalsSeen) << "added, holding no texture";
    EXPECT_TRUE(SameTextureRecord(empty, depthNormalsAfter));
    EXPECT_EQ(2u, device.clears.size()) << "both cameras cleared";

    // Flag 16: what the inner camera published stays.
    innerFlags = kRenderBindTarget | kRenderKeepState;
    outer->Render(data, &global, kRenderBindTarget);
    DuringNotification() = nullptr;
    ASSERT_TRUE(depthSeen && depthNormalsSeen);
    EXPECT_EQ(22u, depthAfter.textureID);
    EXPECT_EQ(33u, depthNormalsAfter.textureID);
    data.Release();
}

// The frame's camera loop renders a stereo screen camera once per eye through the device.
TEST_F(CameraRenderTest, TheCameraLoopRendersAStereoScreenCameraPerEye)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    SetVRInterface(&vr);
    Camera* camera = NewCamera();
    camera->SetClearFlags(2);
    ASSERT_TRUE(camera->GetStereoEnabled());
    vr.calls.clear();
    device.clears.clear();
    GetCameraManager()->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"begin single pass", "culling matrices", "begin eye 0", "end eye 0",
                                        "begin eye 1", "end eye 1", "end"}),
              vr.calls);
    EXPECT_EQ(2u, device.clears.size());
    EXPECT_FALSE(camera->GetIsRendering());
}
} // namespace
