// The camera's render entry and set-up: validity, built-in camera values (frame after frame too),
// clears by clear flags, rendering path, HDR and depth-mode decisions, and the camera surviving a
// destroy from its own notifications.
#include "Runtime/Camera/Rendering/Testing/CameraRenderTestFixtures.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>

namespace
{
using namespace CameraRenderTesting;
using namespace CameraTestFixtures;

TEST_F(CameraRenderTest, ValidityFollowsViewportPlanesAndProjectionLimits)
{
    struct Case
    {
        const char* label;
        Rectf viewport;
        bool orthographic;
        float zNear, zFar, fieldOfView, orthographicSize;
        bool valid;
    };
    const Case cases[] = {
        {"defaults", Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"width exactly 1e-5", Rectf(0, 0, 0.00001f, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"height 0", Rectf(0, 0, 1, 0), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"right of the target", Rectf(1, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"left of the target", Rectf(-1, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"partly left", Rectf(-0.5f, 0, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"above the target", Rectf(0, 1, 1, 1), false, 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"near equals far", Rectf(0, 0, 1, 1), false, 10.0f, 10.0f, 60.0f, 5.0f, false},
        {"perspective near 0", Rectf(0, 0, 1, 1), false, 0.0f, 1000.0f, 60.0f, 5.0f, false},
        {"field of view below 1e-6", Rectf(0, 0, 1, 1), false, 0.3f, 1000.0f, 0.0000005f, 5.0f, false},
        {"orthographic near below 0", Rectf(0, 0, 1, 1), true, -5.0f, 1000.0f, 60.0f, 5.0f, true},
        {"orthographic size exactly 1e-6", Rectf(0, 0, 1, 1), true, 0.3f, 1000.0f, 60.0f, 0.000001f, true},
        {"orthographic size 0", Rectf(0, 0, 1, 1), true, 0.3f, 1000.0f, 60.0f, 0.0f, false},
        {"negative orthographic size", Rectf(0, 0, 1, 1), true, 0.3f, 1000.0f, 60.0f, -2.0f, true},
    };
    for (const Case& c : cases)
    {
        Camera* camera = NewLooseCamera();
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.zNear);
        camera->SetFar(c.zFar);
        camera->SetFov(c.fieldOfView);
        camera->SetOrthographicSize(c.orthographicSize);
        EXPECT_EQ(c.valid, camera->IsValidToRender()) << c.label;
    }
}

// The set-up switches the billboards' facing keyword by the current quality level, also off
// again after a camera that set it.
TEST_F(CameraRenderTest, TheBillboardFacingKeywordFollowsTheQualityLevel)
{
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    quality->ResetToDefaults();
    SetGlobalManager(kQualitySettingsSlot, quality);
    const int keyword = ShaderKeyword::Create("BILLBOARD_FACE_CAMERA_POS");
    Camera* camera = NewCamera();
    for (const bool faceCameraPosition : {true, false, true})
    {
        quality->SetBillboardsFaceCameraPosition(faceCameraPosition);
        camera->SetupRenderWithParams(context, camera->GetRenderingParams(), kRenderBindTarget);
        EXPECT_EQ(faceCameraPosition, context.globalKeywords.IsEnabled(keyword));
    }
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    DestroyObjectNow(quality);
    camera->SetupRenderWithParams(context, camera->GetRenderingParams(), kRenderBindTarget);
    EXPECT_FALSE(context.globalKeywords.IsEnabled(keyword)) << "no quality settings";
}

TEST_F(CameraRenderTest, ShaderRepairsQueuedWhileACameraDrawsAreAppliedWhenItsRenderEnds)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    QueueShaderForErrorShader(nullptr);
    ASSERT_EQ(1, GetQueuedShaderChangeCount());
    CameraCullData data = {};
    data.Init();
    data.culled = true;
    camera->Render(data, &context, kRenderBindTarget);
    data.Release();
    EXPECT_EQ(0, GetQueuedShaderChangeCount());
}

TEST_F(CameraRenderTest, BuiltinValuesOfAScreenCameraAndAnOrthographicOne)
{
    Camera* camera = NewCamera();
    camera->SetupRenderWithParams(context, camera->GetRenderingParams(), 0);
    const Vector4f& screenParams = device.GetBuiltinVector(kScreenParamsSlot);
    EXPECT_FLOAT_EQ(640.0f, screenParams.x);
    EXPECT_FLOAT_EQ(480.0f, screenParams.y);
    EXPECT_FLOAT_EQ(1.0015625f, screenParams.z);
    EXPECT_FLOAT_EQ(1.0020833f, screenParams.w);
    const Vector4f& projectionParams = device.GetBuiltinVector(kProjectionParamsSlot);
    EXPECT_FLOAT_EQ(1.0f, projectionParams.x);
    EXPECT_FLOAT_EQ(0.3f, projectionParams.y);
    EXPECT_FLOAT_EQ(1000.0f, projectionParams.z);
    EXPECT_FLOAT_EQ(0.001f, projectionParams.w);
    EXPECT_EQ(0.0f, device.GetBuiltinVector(kOrthoParamsSlot).w);

    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    camera->SetAspect(4.0f / 3.0f);
    camera->SetupRenderWithParams(context, camera->GetRenderingParams(), 0);
    const Vector4f& ortho = device.GetBuiltinVector(kOrthoParamsSlot);
    EXPECT_NEAR(6.666667f, ortho.x, 1e-5f);
    EXPECT_FLOAT_EQ(5.0f, ortho.y);
    EXPECT_EQ(0.0f, ortho.z);
    EXPECT_EQ(1.0f, ortho.w);
}

// The camera's built-in matrices (world-to-camera, camera-to-world, the projection's inverse), the
// reflection matrix of the pass context, the six world clip planes and the billboards' normal,
// tangent and camera values of one set-up.
struct CameraBuiltinSnapshot
{
    Matrix4x4f matrices[3];
    Matrix4x4f reflection;
    Vector4f planes[6];
    Vector4f billboard[3];

    bool operator==(const CameraBuiltinSnapshot& other) const
    {
        return std::memcmp(this, &other, sizeof(*this)) == 0;
    }
};

CameraBuiltinSnapshot TakeCameraBuiltins(GfxDevice& device, ShaderPassContext& context)
{
    CameraBuiltinSnapshot snapshot;
    const int matrixSlots[3] = {4, 5, 17};
    for (int i = 0; i < 3; ++i)
        snapshot.matrices[i] = device.GetBuiltinMatrix(matrixSlots[i]);
    FastPropertyName reflection;
    reflection.Init("_Reflection");
    const int index = context.globalProperties.Find(kShaderPropertyMatrix, reflection.index);
    std::memset(static_cast<void*>(&snapshot.reflection), 0, sizeof(snapshot.reflection));
    if (index >= 0)
        std::memcpy(static_cast<void*>(&snapshot.reflection), context.globalProperties.GetValueAddress(index),
                    sizeof(snapshot.reflection));
    for (int i = 0; i < 6; ++i)
        snapshot.planes[i] = device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i);
    for (int i = 0; i < 3; ++i)
        snapshot.billboard[i] = device.GetBuiltinVector(kBuiltinVectorBillboardNormal + i);
    return snapshot;
}

// A camera set up frame after frame gives the values a camera set up for the first time gives
// with the same view and projection: again after it stood still, after it moved, after it turned,
// after its field of view changed; and clip planes of the device's view and projection when
// another caller set other ones before the camera's values.
TEST_F(CameraRenderTest, TheCameraMatricesAndPlanesAreThoseOfWhereItIsFrameAfterFrame)
{
    Camera* moving = NewCamera(Vector3f(1.0f, 2.0f, -5.0f), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
    const auto takeFrame = [this](Camera& camera) {
        camera.SetupRenderWithParams(context, camera.GetRenderingParams(), 0);
        return TakeCameraBuiltins(device, context);
    };
    // A camera that never rendered, given the moving one's view and field of view.
    const auto takeFresh = [&]() {
        Camera* fresh = NewCamera();
        fresh->SetWorldToCameraMatrix(moving->GetRenderingParams().worldToCamera);
        fresh->SetFov(moving->GetFov());
        return takeFrame(*fresh);
    };
    const CameraBuiltinSnapshot first = takeFrame(*moving);
    EXPECT_TRUE(first == takeFrame(*moving)) << "standing still";
    EXPECT_TRUE(first == takeFresh()) << "standing still";
    // Another caller's clip planes (a sky drawn with its own projection) over the device's view and
    // projection of the camera's last frame: the camera's next frame writes its own again.
    for (int i = 0; i < kCameraWorldClipPlaneCount; ++i)
        device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i) = Vector4f(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_TRUE(first == takeFrame(*moving)) << "standing still after other planes";

    TransformOf(*moving).SetPosition(Vector3f(4.0f, 2.0f, -5.0f));
    const CameraBuiltinSnapshot moved = takeFrame(*moving);
    EXPECT_FALSE(moved == first) << "moved";
    EXPECT_TRUE(moved == takeFresh()) << "moved";

    TransformOf(*moving).SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    const CameraBuiltinSnapshot turned = takeFrame(*moving);
    EXPECT_NE(0, std::memcmp(&turned.billboard[1], &moved.billboard[1], sizeof(Vector4f))) << "turned";
    EXPECT_TRUE(turned == takeFresh()) << "turned";

    moving->SetFov(30.0f);
    const CameraBuiltinSnapshot narrowed = takeFrame(*moving);
    EXPECT_NE(0, std::memcmp(&narrowed.matrices[2], &turned.matrices[2], sizeof(Matrix4x4f))) << "narrowed";
    EXPECT_TRUE(narrowed == takeFresh()) << "narrowed";

    // The camera's values over another view on the device: its matrices, the device's planes.
    const CameraRenderingParams params = moving->GetRenderingParams();
    Matrix4x4f otherView;
    otherView.MakeTranslation(Vector3f(0.0f, 0.0f, -3.0f));
    device.SetViewMatrix(otherView);
    moving->SetBuiltinCameraParams(context, params);
    const CameraBuiltinSnapshot overOther = TakeCameraBuiltins(device, context);
    UpdateCameraWorldClipPlanes(device);
    const CameraBuiltinSnapshot devicePlanes = TakeCameraBuiltins(device, context);
    EXPECT_EQ(0, std::memcmp(overOther.matrices, narrowed.matrices, sizeof(narrowed.matrices)));
    EXPECT_EQ(0, std::memcmp(overOther.planes, devicePlanes.planes, sizeof(devicePlanes.planes)));
    EXPECT_NE(0, std::memcmp(overOther.planes, narrowed.planes, sizeof(narrowed.planes)));
    EXPECT_TRUE(takeFrame(*moving) == narrowed) << "its own view again";
}

// What the render loop's passes find at each render: the context's pixel rectangle and the
// device's viewport.
std::vector<GfxRectInt>& PathRectangles()
{
    static std::vector<GfxRectInt> rectangles;
    return rectangles;
}

void RecordPathRectangles(RenderLoopContext& loop, int32_t, CameraCullData&)
{
    PathRectangles().push_back(loop.pixelRect);
    PathRectangles().push_back(GetGfxDevice()->GetViewport());
}

// The rounded rectangle a render works out is the one of that render's viewport and screen: the
// same again when nothing changed, the new one in the next render after the camera's rectangle or
// the screen's size changed, and the camera's own after another caller set another viewport.
TEST_F(CameraRenderTest, TheRenderLoopsRectangleAndTheViewportFollowTheCameraAndTheScreenEachRender)
{
    SetRenderPathFunction(&RecordPathRectangles);
    struct Uninstall
    {
        ~Uninstall() { SetRenderPathFunction(nullptr); }
    } uninstall;
    Camera* camera = NewCamera();
    const float third = 1.0f / 3.0f;
    struct Frame
    {
        const char* label;
        Rectf normalized;
        int screenWidth, screenHeight;
        bool otherViewport;
        GfxRectInt expected;
    };
    // A third of 640 x 480 from a third: x 213.33 rounds to 213, its right edge 426.67 to 427;
    // y 160 and its top 320. A quarter-sized rectangle of 800 x 600 at (0.5, 0.25): 400, 150,
    // 200 wide and 150 high.
    const Frame frames[] = {
        {"a third", Rectf(third, third, third, third), 640, 480, false, GfxRectInt{213, 160, 214, 160}},
        {"unchanged", Rectf(third, third, third, third), 640, 480, false, GfxRectInt{213, 160, 214, 160}},
        {"whole screen", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 640, 480, false, GfxRectInt{0, 0, 640, 480}},
        {"larger screen", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 800, 600, false, GfxRectInt{0, 0, 800, 600}},
        {"another viewport set between", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 800, 600, true, GfxRectInt{0, 0, 800, 600}},
        {"quarter of it", Rectf(0.5f, 0.25f, 0.25f, 0.25f), 800, 600, false, GfxRectInt{400, 150, 200, 150}},
        {"whole again", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 800, 600, false, GfxRectInt{0, 0, 800, 600}},
    };
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(frame.label);
        camera->SetNormalizedViewportRect(frame.normalized);
        screen.width = frame.screenWidth;
        screen.height = frame.screenHeight;
        if (frame.otherViewport)
            device.SetViewport(GfxRectInt{1, 2, 3, 4});
        PathRectangles().clear();
        CameraCullData data = {};
        data.Init();
        data.culled = true;
        camera->Render(data, &context, kRenderBindTarget);
        data.Release();
        ASSERT_EQ(PathRectangles().size(), 2u);
        for (const GfxRectInt& rect : PathRectangles())
            EXPECT_TRUE(SameRect(rect, frame.expected.x, frame.expected.y, frame.expected.width, frame.expected.height))
                << rect.x << " " << rect.y << " " << rect.width << " " << rect.height;
    }
}

int LinearColorSpace()
{
    return 1;
}

TEST_F(CameraRenderTest, ClearMasksFollowTheClearFlagsAndLinearSpaceConvertsTheColour)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    struct Case
    {
        uint32_t clearFlags;
        bool colorOnly;
        bool linear;
        int clears;
        uint32_t mask;
        float red;
    };
    // Without a skybox material flags 1 clear like solid colour.
    const Case cases[] = {
        {1, false, false, 1, 7, 0.2f},      {2, false, false, 1, 7, 0.2f},      {3, false, false, 1, 6, 0.2f},
        {4, false, false, 0, 0, 0.0f},      {9, false, false, 1, 7, 0.2f},      {3, true, false, 1, 0, 0.2f},
        {2, true, false, 1, 1, 0.2f},       {2, false, true, 1, 7, 0.0331048f}, {4, false, true, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetActiveColorSpaceQuery(c.linear ? &LinearColorSpace : nullptr);
        Camera* camera = NewLooseCamera();
        camera->SetClearFlags(c.clearFlags);
        camera->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
        device.clears.clear();
        camera->Clear(c.colorOnly);
        ASSERT_EQ(static_cast<size_t>(c.clears), device.clears.size()) << "flags " << c.clearFlags;
        if (c.clears == 0)
            continue;
        EXPECT_EQ(c.mask, device.clears[0].flags) << "flags " << c.clearFlags;
        EXPECT_NEAR(c.red, device.clears[0].color[0], 1e-6f) << "flags " << c.clearFlags;
        if (c.linear)
        {
            EXPECT_NEAR(0.1328683f, device.clears[0].color[1], 1e-6f);
            EXPECT_NEAR(0.3185468f, device.clears[0].color[2], 1e-6f);
        }
        EXPECT_EQ(1.0f, device.clears[0].color[3]);
        // The stored colour stays as set.
        EXPECT_EQ(0.2f, camera->GetBackgroundColor().r);
    }
}

// With a skybox material, flags 1 clear depth and stencil, and colour (to transparent black) only
// when the capabilities ask for it; a disabled Skybox component gives no material.
TEST_F(CameraRenderTest, ASkyboxMaterialTurnsTheSkyClearIntoADepthClear)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    Material* material =
        static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    struct Case
    {
        uint32_t clearFlags;
        bool skyboxEnabled;
        bool colorBeforeSkybox;
        bool linear;
        uint32_t mask;
        float red, alpha;
    };
    const Case cases[] = {
        {1, true, false, false, 6, 0.0f, 0.0f},  {1, true, true, false, 7, 0.0f, 0.0f},
        {1, true, false, true, 6, 0.0f, 0.0f},   {1, false, false, false, 7, 0.2f, 1.0f},
        {2, true, false, false, 7, 0.2f, 1.0f},  {3, true, true, false, 6, 0.2f, 1.0f},
        {9, true, true, false, 7, 0.2f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SetActiveColorSpaceQuery(c.linear ? &LinearColorSpace : nullptr);
        caps->clearColorBeforeSkybox = c.colorBeforeSkybox;
        Camera* camera = NewCamera();
        Skybox* skybox = static_cast<Skybox*>(AddComponentTo(*camera, g_SkyboxClassRecord));
        skybox->SetMaterial(material);
        skybox->SetEnabled(c.skyboxEnabled);
        EXPECT_EQ(c.skyboxEnabled ? material : nullptr, camera->GetSkyboxMaterial());
        camera->SetClearFlags(c.clearFlags);
        camera->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
        device.clears.clear();
        camera->Clear(false);
        ASSERT_EQ(1u, device.clears.size()) << "flags " << c.clearFlags;
        EXPECT_EQ(c.mask, device.clears[0].flags) << "flags " << c.clearFlags << " sky " << c.skyboxEnabled;
        EXPECT_EQ(c.red, device.clears[0].color[0]) << "flags " << c.clearFlags;
        EXPECT_EQ(c.alpha, device.clears[0].color[3]) << "flags " << c.clearFlags;
    }
    DestroyObjectNow(material);
}

// The skybox's material is the object its id names only while that is a material: an object of
// another class behind the id, or a material since destroyed, gives none.
TEST_F(CameraRenderTest, TheSkyboxMaterialIsNoneOnceItsIdNamesNoMaterial)
{
    Material* material =
        static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Camera* camera = NewCamera();
    Camera* other = NewCamera();
    Skybox* skybox = static_cast<Skybox*>(AddComponentTo(*camera, g_SkyboxClassRecord));
    skybox->SetMaterial(material);
    EXPECT_EQ(material, skybox->GetMaterial());
    // The camera stands for an object of another class behind a stored id.
    skybox->SetMaterial(reinterpret_cast<const Material*>(other));
    EXPECT_EQ(nullptr, skybox->GetMaterial());
    skybox->SetMaterial(material);
    DestroyObjectNow(material);
    EXPECT_EQ(nullptr, skybox->GetMaterial());
    EXPECT_EQ(nullptr, camera->GetSkyboxMaterial());
}

int g_SkyEventRuns = 0;
void CountSkyEventRun(int)
{
    ++g_SkyEventRuns;
}

// The sky's two command-buffer events run only where the sky is drawn: clear flags 1 with a skybox
// material.
TEST_F(CameraRenderTest, TheSkyEventsRunOnlyWithASky)
{
    Material* material =
        static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->IssuePluginEvent(&CountSkyEventRun, 0);
    struct Case
    {
        uint32_t clearFlags;
        bool skybox;
        int runs;
    };
    const Case cases[] = {{1, true, 2}, {2, true, 0}, {1, false, 0}, {3, true, 0}};
    for (const Case& c : cases)
    {
        Camera* camera = NewCamera();
        if (c.skybox)
            static_cast<Skybox*>(AddComponentTo(*camera, g_SkyboxClassRecord))->SetMaterial(material);
        camera->SetClearFlags(c.clearFlags);
        camera->GetCommandBuffers().Add(kCameraEventBeforeSkybox, buffer);
        camera->GetCommandBuffers().Add(kCameraEventAfterSkybox, buffer);
        g_SkyEventRuns = 0;
        camera->RenderSkybox();
        EXPECT_EQ(c.runs, g_SkyEventRuns) << "flags " << c.clearFlags << " sky " << c.skybox;
        camera->GetCommandBuffers().ClearAll();
    }
    buffer->Release();
    DestroyObjectNow(material);
}

// A camera without an enabled Skybox of its own clears for the scene's sky of the render settings:
// flags 1 clear depth and stencil only while the settings name a material, and the background with
// everything while they name none, nothing of that class, or no settings are installed.
TEST_F(CameraRenderTest, WithoutASkyboxOfItsOwnTheCameraClearsForTheRenderSettingsSky)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    caps->clearColorBeforeSkybox = false;
    Material* sceneSky = static_cast<Material*>(NewObjectOf(g_MaterialClassRecord));
    Material* ownSky = static_cast<Material*>(NewObjectOf(g_MaterialClassRecord));
    RenderSettings* settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
    // Taken out before the fixture destroys the settings, whatever the checks find.
    struct InstalledSettings
    {
        ~InstalledSettings() { SetGlobalManager(kRenderSettingsSlot, nullptr); }
    } installed;
    Object* gone = Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    Camera* camera = NewCamera();
    camera->SetClearFlags(1);
    camera->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));

    enum OwnSky
    {
        kNoComponent,
        kDisabledComponent,
        kEnabledComponent,
    };
    struct Case
    {
        const char* label;
        bool installSettings;
        int32_t settingsSky;
        OwnSky own;
        Material* expected;
        uint32_t mask;
        float red, alpha;
    };
    const Case cases[] = {
        {"no settings", false, 0, kNoComponent, nullptr, 7, 0.2f, 1.0f},
        {"settings without a sky", true, 0, kNoComponent, nullptr, 7, 0.2f, 1.0f},
        {"settings naming a camera", true, camera->GetInstanceID(), kNoComponent, nullptr, 7, 0.2f, 1.0f},
        {"settings naming a destroyed material", true, goneID, kNoComponent, nullptr, 7, 0.2f, 1.0f},
        {"settings with a sky", true, sceneSky->GetInstanceID(), kNoComponent, sceneSky, 6, 0.0f, 0.0f},
        {"own sky switched off", true, sceneSky->GetInstanceID(), kDisabledComponent, sceneSky, 6, 0.0f, 0.0f},
        {"own sky switched off, settings without", true, 0, kDisabledComponent, nullptr, 7, 0.2f, 1.0f},
        {"own sky first", true, sceneSky->GetInstanceID(), kEnabledComponent, ownSky, 6, 0.0f, 0.0f},
    };
    Skybox* skybox = nullptr;
    for (const Case& c : cases)
    {
        SetGlobalManager(kRenderSettingsSlot, c.installSettings ? settings : nullptr);
        settings->m_SkyboxMaterial = c.settingsSky;
        if (c.own != kNoComponent && skybox == nullptr)
        {
            skybox = static_cast<Skybox*>(AddComponentTo(*camera, g_SkyboxClassRecord));
            skybox->SetMaterial(ownSky);
        }
        if (skybox != nullptr)
            skybox->SetEnabled(c.own == kEnabledComponent);
        EXPECT_EQ(c.expected, camera->GetSkyboxMaterial()) << c.label;
        device.clears.clear();
        camera->Clear(false);
        ASSERT_EQ(1u, device.clears.size()) << c.label;
        EXPECT_EQ(c.mask, device.clears[0].flags) << c.label;
        EXPECT_EQ(c.red, device.clears[0].color[0]) << c.label;
        EXPECT_EQ(c.alpha, device.clears[0].color[3]) << c.label;
    }
}

// The script's clear to the sky loads the skybox projection and the view, and does nothing
// without a camera or a sky.
TEST_F(CameraRenderTest, ClearWithSkyboxLoadsTheSkyMatricesOnlyForACameraWithASky)
{
    CapsPreset caps;
    caps->clearHonoursViewport = true;
    Material* material =
        static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -4.0f));
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    ClearWithSkybox(true, camera);
    ClearWithSkybox(true, nullptr);
    EXPECT_EQ(0.0f, device.GetViewMatrix()[14]) << "no sky, nothing loaded";

    Skybox* skybox = static_cast<Skybox*>(AddComponentTo(*camera, g_SkyboxClassRecord));
    skybox->SetMaterial(material);
    ClearWithSkybox(false, camera);
    EXPECT_EQ(camera->GetWorldToCameraMatrix()[14], device.GetViewMatrix()[14]);
    EXPECT_EQ(-4.0f, device.GetViewMatrix()[14]) << "z turned";
    Matrix4x4f sky;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), sky);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(sky.m_Data[i], device.GetProjectionMatrix().m_Data[i]) << i;
    DestroyObjectNow(material);
}

// After the scene the camera hands its enabled GUI layer its pixel viewport and culling mask;
// a render without script events (a replacement shader) leaves the layer out.
TEST_F(CameraRenderTest, TheGUILayerDrawsAfterTheSceneUnlessTheRenderSkipsScriptEvents)
{
    SetGUILayerRenderFunction(&RecordGUILayer);
    Camera* camera = NewCamera();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera->SetCullingMask(0x0Fu);
    Behaviour* layer = static_cast<Behaviour*>(AddComponentTo(*camera, g_GUILayerClassRecord));
    layer->SetEnabled(true);
    struct Case
    {
        const char* label;
        bool layerEnabled;
        uint32_t flags;
        size_t calls;
    };
    const Case cases[] = {
        {"enabled layer", true, kRenderBindTarget, 1},
        {"no script events", true, kRenderBindTarget | kRenderNoScriptEvents, 0},
        {"disabled layer", false, kRenderBindTarget, 0},
    };
    for (const Case& c : cases)
    {
        layer->SetEnabled(c.layerEnabled);
        GUILayerCalls().clear();
        CameraCullData data = {};
        data.Init();
        data.culled = true;
        camera->Render(data, &context, c.flags);
        data.Release();
        ASSERT_EQ(c.calls, GUILayerCalls().size()) << c.label;
        if (c.calls == 0)
            continue;
        EXPECT_EQ(layer, GUILayerCalls()[0].layer);
        EXPECT_TRUE(GUILayerCalls()[0].viewport == Rectf(320.0f, 0.0f, 320.0f, 480.0f));
        EXPECT_EQ(0x0Fu, GUILayerCalls()[0].mask);
    }
    SetGUILayerRenderFunction(nullptr);
}

TEST_F(CameraRenderTest, RenderingPathAndHDRFollowTheCaps)
{
    struct Case
    {
        const char* label;
        int path;
        bool orthographic;
        bool prePass, deferredShading;
        int expected;
    };
    const Case cases[] = {
        {"path 0 whatever the caps", 0, false, true, true, 0},
        {"forward", 1, false, false, false, 1},
        {"legacy deferred supported", 2, false, true, false, 2},
        {"legacy deferred with deferred shading only", 2, false, false, true, 1},
        {"deferred shading with legacy only", 3, false, true, false, 1},
        {"deferred shading supported", 3, false, false, true, 3},
        {"deferred shading orthographic", 3, true, false, true, 1},
        {"tier default of path 0", -1, false, true, true, 0},
    };
    CapsPreset caps;
    for (const Case& c : cases)
    {
        caps->hasPrePassRenderLoop = c.prePass;
        caps->hasDeferredShading = c.deferredShading;
        Camera* camera = NewLooseCamera();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(c.expected, camera->CalculateRenderingPath()) << c.label;
    }

    // An oblique near plane refuses the deferred path until the projection is reset.
    caps->hasDeferredShading = true;
    Camera* oblique = NewLooseCamera();
    oblique->SetRenderingPath(3);
    Matrix4x4f projection = oblique->GetProjectionMatrix();
    projection.Get(2, 0) = 0.25f;
    oblique->SetProjectionMatrix(projection);
    EXPECT_EQ(1, oblique->CalculateRenderingPath());
    oblique->ResetProjectionMatrix();
    EXPECT_EQ(3, oblique->CalculateRenderingPath());
}

TEST_F(CameraRenderTest, HDRWarningsListEveryReasonWhateverTheCameraAsks)
{
    CapsPreset caps;
    caps->hasDeferredShading = true;
    caps->hasMixedBitDepthRenderTargets = false;
    for (uint8_t& format : caps->supportsRenderTextureFormat)
        format = 0;
    Camera* camera = NewLooseCamera();
    camera->SetRenderingPath(3);
    dynamic_array<const char*> warnings(kMemTempAlloc);
    camera->GetHDRWarnings(warnings);
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ(std::string("HDR RenderTexture format is not supported on this platform. This camera will render without "
                          "HDR buffers."),
              warnings[0]);
    EXPECT_EQ(std::string("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which "
                          "are not available on this platform. This camera will render without HDR buffers."),
              warnings[1]);
    EXPECT_FALSE(camera->CalculateUsingHDR());

    caps->hasMixedBitDepthRenderTargets = true;
    for (uint8_t& format : caps->supportsRenderTextureFormat)
        format = 1;
    camera->GetHDRWarnings(warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(camera->CalculateUsingHDR()) << "the camera does not ask for HDR";
}

TEST_F(CameraRenderTest, MotionVectorsAddTheDepthTextureWithAWarning)
{
    struct Case
    {
        int mode;
        int stored;
        int warnings;
    };
    const Case cases[] = {{4, 5, 1}, {6, 7, 1}, {5, 5, 0}, {2, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        Camera* camera = NewLooseCamera();
        LogCapture log;
        camera->SetDepthTextureMode(c.mode);
        EXPECT_EQ(c.stored, camera->GetDepthTextureMode()) << c.mode;
        EXPECT_EQ(c.warnings, log.Count("Motion vectors require depth texture. Adding this flag to depthTexureMode"))
            << c.mode;
    }
}

// A script's immediate destroy of the camera from any of the camera's notifications is refused: the
// render and the cull still read the camera afterwards.
TEST_F(CameraRenderTest, DestroyingTheCameraFromItsNotificationsIsRefused)
{
    const MessageDescriptor* messages[] = {&kOnPreCull, &kOnPreRender, &kOnPostRender};
    for (const MessageDescriptor* message : messages)
    {
        MessageTable& table = GetMessageTable();
        table.Cleanup();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Camera::InitializeClass();
        table.RegisterCallback(g_CameraClassRecord, *message, &CallDuringNotification, nullptr);
        table.ResolveHandlers();

        Camera* camera = NewCamera();
        const int32_t id = camera->GetInstanceID();
        const uint32_t hideFlags = camera->GetHideFlags();
        DuringNotification() = [](Camera& notified) { DestroyObjectWithRules(&notified, false); };
        LogCapture log;
        CameraCullData data = {};
        data.Init();
        camera->PerformCulling(CullingRequest{camera, nullptr, -1, kCullOnDemand, 0, 0}, data);
        data.culled = true;
        camera->Render(data, &context, kRenderBindTarget);
        data.Release();
        DuringNotification() = nullptr;
        EXPECT_EQ(camera, Object::FindByInstanceID(id)) << message->name;
        EXPECT_EQ(1, log.Count("Destroying object \"Camera\" is not allowed at this time.")) << message->name;
        EXPECT_EQ(hideFlags, camera->GetHideFlags()) << message->name;
    }
}

// The state saved around a render gives each depth texture back word for word, also the property
// that opens the sheet, whichever of the two that is. Entries without companions, as a restore
// adds them, leave a sheet of textures alone whose first property is a depth texture.
TEST_F(CameraRenderTest, TheSavedRenderStateGivesBackBothDepthTexturesWhereverTheySitInTheSheet)
{
    ShaderPropertySheet& sheet = context.globalProperties;
    const int32_t depth = CameraDepthTextureName();
    const int32_t depthNormals = CameraDepthNormalsTextureName();
    struct Case
    {
        int32_t first, second;
    };
    for (const Case& c : {Case{depth, depthNormals}, Case{depthNormals, depth}})
    {
        sheet.Clear(true);
        sheet.SetTextureWithDimension(c.first, 11, 2, 0);
        sheet.SetTextureWithDimension(c.second, 12, 2, 0);
        ASSERT_EQ(0, sheet.Find(kShaderPropertyTexture, c.first));
        ASSERT_GT(sheet.Find(kShaderPropertyTexture, c.second), 0);
        ShaderPropertyTextureValue before[2];
        memcpy(&before[0], sheet.GetValueAddress(sheet.Find(kShaderPropertyTexture, c.first)), sizeof(before[0]));
        memcpy(&before[1], sheet.GetValueAddress(sheet.Find(kShaderPropertyTexture, c.second)), sizeof(before[1]));

        CameraRenderState state;
        state.Save(&context);
        // What the render in between publishes.
        sheet.SetTextureWithDimension(c.first, 21, 4, 0);
        sheet.SetTextureWithDimension(c.second, 22, 4, 0);
        state.Restore(&context);

        const int32_t names[2] = {c.first, c.second};
        for (int i = 0; i < 2; ++i)
        {
            const int index = sheet.Find(kShaderPropertyTexture, names[i]);
            ASSERT_GE(index, 0);
            ShaderPropertyTextureValue after;
            memcpy(&after, sheet.GetValueAddress(index), sizeof(after));
            const char* order = c.first == depth ? "depth first, entry " : "normals first, entry ";
            EXPECT_EQ(11u + i, after.textureID) << order << i;
            EXPECT_EQ(0, memcmp(&before[i], &after, sizeof(after))) << order << i;
        }
    }
    sheet.Clear(true);
}

// What one eye's render saw.
struct EyeRender
{
    CameraCullData* cullData;
    float viewX;
    uint32_t flags;
    void* extra;
};
std::vector<EyeRender>& EyeRenders()
{
    static std::vector<EyeRender> renders;
    return renders;
}
void RecordEyeRender(Camera& camera, CameraCullData& cullData, ShaderPassContext*, const CameraRenderingParams* params,
                     uint32_t flags, void* extra)
{
    EXPECT_TRUE(cullData.culled);
    EXPECT_EQ(params->worldToCamera[12], camera.GetWorldToCameraMatrix()[12]);
    EyeRenders().push_back(EyeRender{&cullData, camera.GetWorldToCameraMatrix()[12], flags, extra});
}

// The device's calls in order for each target eye; one cull for both eyes in single pass, one per
// eye otherwise; each eye renders with its own view (one explicit eye view leaves the other the
// identity). Afterwards the camera has its own matrices,
// the back buffer and an implicit aspect again, whatever the eyes did.
TEST_F(CameraRenderTest, AStereoRenderCullsAndRendersTheTargetEyesThroughTheDevice)
{
    SetVRInterface(&vr);
    struct Case
    {
        const char* label;
        int targetEye;
        bool explicitStereoView;
        std::vector<std::string> calls;
        std::vector<float> eyeViewX;
        bool sharedCull;
    };
    const Case cases[] = {
        {"both eyes, single pass", 3, false,
         {"begin single pass", "culling matrices", "begin eye 0", "end eye 0", "begin eye 1", "end eye 1", "end"},
         {-1.0f, 1.0f}, true},
        {"both eyes, explicit view", 3, true,
         {"begin per eye", "begin eye 0", "end eye 0", "begin eye 1", "end eye 1", "end"}, {-3.0f, 0.0f}, false},
        {"right eye", 2, false, {"begin per eye", "begin eye 1", "end eye 1", "end"}, {1.0f}, false},
        {"left eye", 1, false, {"begin per eye", "begin eye 0", "end eye 0", "end"}, {-1.0f}, false},
        {"no eye", 0, false, {"begin per eye", "end"}, {}, false},
    };
    int marker = 0;
    for (const Case& c : cases)
    {
        Camera* camera = NewCamera(Vector3f(2.0f, 0.0f, 0.0f));
        camera->SetTargetEye(c.targetEye);
        if (c.explicitStereoView)
        {
            Matrix4x4f left;
            left.MakeTranslation(Vector3f(-3.0f, 0.0f, 0.0f));
            camera->SetStereoViewMatrix(0, left);
        }
        const Matrix4x4f ownView = camera->GetWorldToCameraMatrix();
        const Matrix4x4f ownProjection = camera->GetProjectionMatrix();
        vr.calls.clear();
        EyeRenders().clear();
        camera->RenderStereo(kRenderBindTarget, 0, &RecordEyeRender, &marker);
        EXPECT_EQ(c.calls, vr.calls) << c.label;
        ASSERT_EQ(c.eyeViewX.size(), EyeRenders().size()) << c.label;
        for (size_t i = 0; i < EyeRenders().size(); ++i)
        {
            EXPECT_EQ(c.eyeViewX[i], EyeRenders()[i].viewX) << c.label << " eye " << i;
            EXPECT_EQ(kRenderBindTarget, EyeRenders()[i].flags);
            EXPECT_EQ(&marker, EyeRenders()[i].extra);
        }
        if (EyeRenders().size() == 2)
        {
            EXPECT_EQ(c.sharedCull, EyeRenders()[0].cullData == EyeRenders()[1].cullData) << c.label;
        }

        EXPECT_FALSE(camera->GetIsRenderingStereo()) << c.label;
        EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
        EXPECT_EQ(device.GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));
        EXPECT_TRUE(camera->GetState().m_ImplicitAspect) << c.label;
        EXPECT_FLOAT_EQ(640.0f / 480.0f, camera->GetAspect()) << c.label;
        EXPECT_TRUE(camera->GetState().m_ImplicitWorldToCameraMatrix) << c.label;
        EXPECT_TRUE(camera->GetState().m_ImplicitProjectionMatrix) << c.label;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(ownView.m_Data[i], camera->GetWorldToCameraMatrix().m_Data[i]) << c.label << " " << i;
            EXPECT_EQ(ownProjection.m_Data[i], camera->GetProjectionMatrix().m_Data[i]) << c.label << " " << i;
        }
    }
    // Without a VR interface nothing happens.
    SetVRInterface(nullptr);
    Camera* camera = NewCamera();
    camera->SetTargetEye(3);
    EyeRenders().clear();
    camera->RenderStereo(kRenderBindTarget, 0, &RecordEyeRender, nullptr);
    EXPECT_TRUE(EyeRenders().empty());
}

// Layer far distances: planar ones are offset along the view (a camera at z -5 looking down +z
// has its far plane at 995 for a distance of 0, the far clip), spherical ones stay as stored, 0
// included.
TEST_F(CameraRenderTest, LayerCullDistancesArePlanarAlongTheViewOrSphericalAsStored)
{
    struct Case
    {
        bool spherical;
        int32_t mode;
        float layer0, layer5;
    };
    const Case cases[] = {{false, 1, 995.0f, 15.0f}, {true, 2, 0.0f, 20.0f}};
    for (const Case& c : cases)
    {
        Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
        float distances[kCameraLayerCount] = {};
        distances[5] = 20.0f;
        camera->SetLayerCullDistances(distances);
        camera->SetLayerCullSpherical(c.spherical);
        SceneCullingParameters parameters = {};
        camera->CalculateCullingParameters(parameters);
        EXPECT_EQ(c.mode, parameters.layerCullMode);
        EXPECT_NEAR(c.layer0, parameters.layerCullDistances[0], 1e-3f) << c.spherical;
        EXPECT_NEAR(c.layer5, parameters.layerCullDistances[5], 1e-3f) << c.spherical;
        EXPECT_EQ(6, parameters.cullingPlaneCount);
        EXPECT_EQ(camera->GetCullingMask(), parameters.cullingMask);
        EXPECT_NEAR(-5.0f, parameters.cameraPosition.z, 1e-6f);
    }
}
// Shadows on a device that has them, through quality settings of the test's own (shadows 2, a shadow
// distance of 50); the caps and the settings that were installed come back when it goes, even after
// a failed assertion.
class ShadowQualityPreset
{
public:
    ShadowQualityPreset()
    {
        m_Caps->hasShadows = true;
        m_Caps->hasRenderToCubemap = true;
        m_Caps->npotRenderTextureSupport = 2;
        m_Previous = GetGlobalManagerOrNull(kQualitySettingsSlot);
        m_Quality = static_cast<QualitySettings*>(
            Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (m_Quality == nullptr)
            return;
        SetGlobalManager(kQualitySettingsSlot, m_Quality);
        if (m_Quality->GetLevelCount() == 0)
            m_Quality->ResetToDefaults();
        m_Quality->SetShadows(2);
        m_Quality->SetShadowDistance(50.0f);
    }
    ~ShadowQualityPreset()
    {
        if (m_Quality == nullptr)
            return;
        SetGlobalManager(kQualitySettingsSlot, m_Previous);
        DestroyObjectNow(m_Quality);
    }
    ShadowQualityPreset(const ShadowQualityPreset&) = delete;
    ShadowQualityPreset& operator=(const ShadowQualityPreset&) = delete;

    QualitySettings* Quality() const { return m_Quality; }

private:
    CapsPreset m_Caps;
    Object* m_Previous = nullptr;
    QualitySettings* m_Quality = nullptr;
};

// A camera that culls shadow casters hands its light culling the stable-fit shadow sphere and the
// shadow culling volume: 60 degrees and a shadow distance of 50 put the sphere 0.4 x (1 - 60/180) x
// 50 ahead with the rest of the distance as radius. In close fit there is no sphere to test.
TEST_F(CameraRenderTest, ACullForShadowsGivesLightCullingTheStableFitSphereAndTheShadowVolume)
{
    ShadowQualityPreset shadows;
    QualitySettings* quality = shadows.Quality();
    ASSERT_NE(quality, nullptr);

    Camera* camera = NewCamera();
    camera->SetRenderingPath(kRenderingPathForward);
    for (const int32_t projection : {kShadowProjectionStableFit, kShadowProjectionCloseFit})
    {
        SCOPED_TRACE(projection);
        quality->SetShadowProjection(projection);
        CameraCullData data = {};
        data.Init();
        camera->PerformCulling(CullingRequest{camera, nullptr, -1, kCullOnDemand | kCullShadowData, 0, 0}, data);
        const SceneCullingParameters& parameters = data.parameters;
        ASSERT_NE(nullptr, data.shadowCullData);
        EXPECT_EQ(data.shadowCullData, parameters.shadowCullVolume);
        EXPECT_EQ(projection == kShadowProjectionStableFit, parameters.useShadowCullingSphere);
        if (projection == kShadowProjectionStableFit)
        {
            const Vector3f position = camera->GetCameraToWorldMatrix().GetPosition();
            EXPECT_NEAR(50.0f * 0.4f * (2.0f / 3.0f), Magnitude(parameters.shadowCullingSphere.m_Center - position), 1e-3f);
            EXPECT_NEAR(50.0f * (1.0f - 0.4f * (2.0f / 3.0f)), parameters.shadowCullingSphere.m_Radius, 1e-3f);
        }
        data.Release();
    }
}

// What the eye renders of a stereo render found in the cull's camera record.
std::vector<CameraCullingParameters>& EyeCullRecords()
{
    static std::vector<CameraCullingParameters> records;
    return records;
}
void RecordEyeCullRecord(Camera&, CameraCullData& cullData, ShaderPassContext*, const CameraRenderingParams*, uint32_t,
                         void*)
{
    if (cullData.shadowCullData != nullptr)
        EyeCullRecords().push_back(cullData.shadowCamera);
}

// Both eyes of a single-pass stereo render share one cull made with the headset's culling view and
// projection; the cull's camera record, which the eyes' shadow maps render from, keeps those and
// not an eye's.
TEST_F(CameraRenderTest, AStereoCullForShadowsKeepsTheHeadsetsCullingViewAndProjection)
{
    ShadowQualityPreset shadows;
    QualitySettings* quality = shadows.Quality();
    ASSERT_NE(quality, nullptr);
    SetVRInterface(&vr);

    Camera* camera = NewCamera(Vector3f(2.0f, 0.0f, 0.0f));
    camera->SetRenderingPath(kRenderingPathForward);
    camera->SetTargetEye(3);
    EyeCullRecords().clear();
    camera->RenderStereo(kRenderBindTarget, 0, &RecordEyeCullRecord, nullptr);
    ASSERT_EQ(2u, EyeCullRecords().size()) << "both eyes saw a cull for shadows";
    Matrix4x4f view;
    Matrix4x4f projection;
    vr.GetCullingMatrices(*camera, view, projection);
    for (const CameraCullingParameters& record : EyeCullRecords())
    {
        EXPECT_TRUE(record.stereo);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(view.m_Data[i], record.worldToCamera.m_Data[i]) << i;
            EXPECT_EQ(projection.m_Data[i], record.projection.m_Data[i]) << i;
        }
    }
    SetVRInterface(nullptr);
}
} // namespace
