// A camera renders the six faces of a cube render texture (each face copied by a blit) and of a
// Cubemap (read back and uploaded) through the render loops, on the OpenGL device of the software
// rasteriser under the private display; a Cubemap with no face selected is still uploaded.
//
// Compiled on its own: Xlib's macros break the other test files.
#include "Runtime/Camera/Rendering/Testing/BlitDisplayTestFixtures.h"

#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

using namespace BlitDisplayTesting;

namespace
{
// The colour a camera clears to when its view looks along a face's axis, in face order
// (+X, -X, +Y, -Y, +Z, -Z).
const std::array<std::array<uint8_t, 4>, 6> kFaceColours = {{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255},
}};

std::vector<int>& SeenFaces()
{
    static std::vector<int> faces;
    return faces;
}

// The face whose axis the view looks along (the negated third row of the view's rotation).
int FaceOfView(const Matrix4x4f& view)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float along = -view.Get(2, axis);
        if (along > 0.5f)
            return axis * 2;
        if (along < -0.5f)
            return axis * 2 + 1;
    }
    return -1;
}

// The test receiver of "OnPreRender": the camera clears to the colour of the face it looks at.
void ColourFaceByViewDirection(Object* receiver, int, MessageData*)
{
    Camera& camera = *static_cast<Camera*>(receiver);
    const int face = FaceOfView(camera.GetWorldToCameraMatrix());
    SeenFaces().push_back(face);
    if (face < 0)
        return;
    const std::array<uint8_t, 4>& bytes = kFaceColours[face];
    camera.SetBackgroundColor(ColorRGBA(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f));
}

// Level 0 of one face of a device cube texture, straight from the driver.
Pixels ReadCubeFace(GfxDeviceGLES& device, TextureID id, int face, int side)
{
    device.FinishRendering();
    Pixels pixels(static_cast<size_t>(side) * side * 4, 0xCD);
    const GLTextureRecord* record = device.FindTextureRecord(id);
    if (record == nullptr)
        return pixels;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
    glBindTexture(GL_TEXTURE_CUBE_MAP, record->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(previous));
    return pixels;
}
} // namespace

// A camera on a game object at (1, 2, 3), turned about y (the faces look along the world's axes
// whatever the camera's rotation), with the test receiver, rendering on the OpenGL device.
class CubemapRenderDisplayTest : public BlitDisplayTest
{
protected:
    void SetUp() override
    {
        BlitDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Camera::InitializeClass();
        table.RegisterCallback(g_CameraClassRecord, kOnPreRender, &ColourFaceByViewDirection, nullptr);
        table.ResolveHandlers();
        CreateRenderManager();
        m_Screen.width = kSide;
        m_Screen.height = kSide;
        SetScreenManager(&m_Screen);
        SeenFaces().clear();
    }
    void TearDown() override
    {
        if (m_Display != nullptr)
        {
            if (m_CameraObject != nullptr)
                DestroyObjectWithRules(m_CameraObject, false);
            if (GetTempRenderTexturePool() != nullptr)
            {
                GetTempRenderTexturePool()->DestroyAll();
                DestroyTempRenderTexturePool();
            }
            if (m_OwnsPassContext)
                DestroyShaderPassContext();
            SetScreenManager(nullptr);
            DestroyRenderManager();
            GetMessageTable().Cleanup();
            if (m_OwnsGameObjectClass)
                GameObject::CleanupClass();
        }
        BlitDisplayTest::TearDown();
    }
    Camera* MakeCamera()
    {
        if (MakeDeviceWithCopyShaders() == nullptr)
            return nullptr;
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        // Half a radian about y.
        const Quaternionf turned(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f));
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), turned);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Camera");
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        gameObject->AppendComponentPair(*camera);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        camera->AfterLoad(0);
        camera->SetClearFlags(2);
        m_CameraObject = gameObject;
        return camera;
    }
    Cubemap* MakeCubemap()
    {
        Cubemap* cubemap = static_cast<Cubemap*>(
            Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemTexture, kCreateAndRegister));
        m_Objects.push_back(cubemap);
        EXPECT_TRUE(cubemap->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 6, -1, 0));
        cubemap->SetIsReadable(true);
        return cubemap;
    }
    // The faces of a device cube texture whose texels are not all the face's expected colour.
    template <typename Expected>
    std::vector<std::string> WrongFaces(TextureID id, Expected expected)
    {
        std::vector<std::string> wrong;
        for (int face = 0; face < 6; ++face)
        {
            const Pixels pixels = ReadCubeFace(*m_Device, id, face, kSide);
            const std::vector<std::string> texels =
                Mismatches(pixels, kSide, kSide, kSide, [&](int, int) { return expected(face); });
            if (!texels.empty())
                wrong.push_back("face " + std::to_string(face) + " at " + texels[0]);
        }
        return wrong;
    }

    CameraTestFixtures::FixedScreen m_Screen;
    GameObject* m_CameraObject = nullptr;
    bool m_OwnsGameObjectClass = false;
    bool m_OwnsPassContext = false;
};

TEST_F(CubemapRenderDisplayTest, ACubeRenderTextureReadsBackTheSixFacesInAxisOrder)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    ASSERT_TRUE(GetGraphicsCaps()->hasRenderToCubemap);
    RenderTexture* cube = Make();
    cube->SetDimension(4);
    ASSERT_TRUE(camera->RenderToCubemap(cube, 63, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), SeenFaces());
    EXPECT_EQ(std::vector<std::string>{}, WrongFaces(cube->GetTextureID(), [](int face) { return kFaceColours[face]; }));
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Into a Cubemap each face is read back into its pixels, and the six go to the device at the end.
TEST_F(CubemapRenderDisplayTest, ACubemapGetsEachFacesPixelsAndIsUploaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 63, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), SeenFaces());
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBA texel = cubemap->GetPixel(face, 20, 40);
        EXPECT_EQ(kFaceColours[face][0], static_cast<int>(texel.r * 255.0f + 0.5f)) << face;
        EXPECT_EQ(kFaceColours[face][1], static_cast<int>(texel.g * 255.0f + 0.5f)) << face;
        EXPECT_EQ(kFaceColours[face][2], static_cast<int>(texel.b * 255.0f + 0.5f)) << face;
    }
    EXPECT_EQ(std::vector<std::string>{},
              WrongFaces(cubemap->GetTextureID(), [](int face) { return kFaceColours[face]; }));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// With no face selected nothing is rendered, and the Cubemap's own pixels are uploaded all the same.
TEST_F(CubemapRenderDisplayTest, ACubemapWithNoFaceSelectedIsStillUploaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    Camera* camera = MakeCamera();
    ASSERT_NE(nullptr, camera);
    Cubemap* cubemap = MakeCubemap();
    auto grey = [](int face) {
        const uint8_t level = static_cast<uint8_t>(40 * (face + 1));
        return std::array<uint8_t, 4>{level, level, level, 255};
    };
    for (int face = 0; face < 6; ++face)
    {
        ImageView view;
        ASSERT_TRUE(cubemap->GetImageReference(view, face, 0));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                memcpy(view.GetRowPtr(y) + x * 4, grey(face).data(), 4);
    }
    ASSERT_FALSE(cubemap->IsUploaded());
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 0, nullptr, nullptr));
    EXPECT_TRUE(SeenFaces().empty());
    EXPECT_TRUE(cubemap->IsUploaded());
    EXPECT_EQ(std::vector<std::string>{}, WrongFaces(cubemap->GetTextureID(), grey));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}
