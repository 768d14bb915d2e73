// The GUI element registry and the GUI layer with GUI textures as the elements: queued changes
// applied in order at the next pass, the draw order by local z, the culling mask, the sRGB state,
// the layer's hit test with its edges, viewport and layer 2; and the GUI texture's rectangle,
// colour, grid, passes applied, padded-texture sheet and matrices.
#include "Runtime/IMGUI/Rendering/GUILayer.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const bool g_GUILayerClassesForTests = (AddCoreClassHookInstallerForTests(&GUILayer::InstallClassHooks),
                                        AddCoreClassHookInstallerForTests(&GUITexture::InstallClassHooks), true);

// Records the device's sRGB write switches on top of the scratch geometry.
class GUILayerTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Environment = std::make_unique<GUIDrawingEnvironment>();
        GUILayer::InitializeClass();
        m_Camera = NewCamera();
        m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        m_Layer = static_cast<GUILayer*>(AddComponentTo(*m_Camera, g_GUILayerClassRecord));
        m_Layer->AfterLoad(0);
        m_Texture = m_Environment->NewTexture(64, 64);
    }
    void TearDown() override
    {
        DestroyObjects();
        GUILayer::CleanupClass();
        m_Environment.reset();
        CameraTest::TearDown();
    }
    // A GUI texture on a new active game object at the position (viewport units and local z).
    GUITexture* NewElement(const Vector3f& position, const Vector3f& scale, const Rectf& inset = Rectf(0, 0, 0, 0),
                           uint32_t layer = 0)
    {
        GameObject* gameObject = NewGameObject(position);
        gameObject->SetLayer(layer);
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetLocalScale(scale);
        GUITexture* element = static_cast<GUITexture*>(AddComponentTo(*gameObject, g_GUITextureClassRecord));
        element->SetPixelInset(inset);
        element->AfterLoad(0);
        return element;
    }
    // One GUI layer pass of the camera over 640 x 480 pixels.
    void Pass(uint32_t mask = ~0u)
    {
        m_Environment->Geometry().blocks.clear();
        ShaderPassContext* context = GetDefaultShaderPassContext();
        GUILayer::DrawElementsForCamera(Rectf(0.0f, 0.0f, 640.0f, 480.0f), mask, *context);
    }
    // The left edge of each block drawn in the last pass, in order.
    std::vector<float> DrawnLeftEdges()
    {
        std::vector<float> edges;
        for (const std::vector<GUITextureVertex>& block : m_Environment->Geometry().blocks)
            edges.push_back(block.empty() ? -1.0f : block[0].x);
        return edges;
    }

    std::unique_ptr<GUIDrawingEnvironment> m_Environment;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(GUILayerTest, QueuedChangesApplyInOrderAtTheNextPass)
{
    GUIElementRegistry& registry = *GetGUIElementRegistry();
    GUITexture* flicker = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1));
    flicker->SetEnabled(false);
    GUITexture* back = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1));
    EXPECT_TRUE(registry.GetElements().empty()) << "nothing before a pass";
    Pass();
    EXPECT_EQ(1u, registry.GetElements().count(back->GetInstanceID()));
    EXPECT_EQ(0u, registry.GetElements().count(flicker->GetInstanceID())) << "enabled and disabled between passes";

    back->SetEnabled(false);
    back->SetEnabled(true);
    flicker->SetEnabled(true);
    // The hit test sees the set as the last pass left it.
    EXPECT_EQ(back, m_Layer->HitTest(Vector2f(320.0f, 240.0f)));
    Pass();
    EXPECT_EQ(2u, registry.GetElements().size());
    EXPECT_EQ(0u, registry.GetPendingChangeCount());

    const int32_t destroyed = back->GetInstanceID();
    DestroyObjectWithRules(back, false);
    EXPECT_EQ(1u, registry.GetElements().count(destroyed)) << "until the next pass";
    Pass();
    EXPECT_EQ(0u, registry.GetElements().count(destroyed));
}

TEST_F(GUILayerTest, ElementsDrawInAscendingLocalZWithinTheMaskAndSRGBWritesOff)
{
    // Pixel insets give each element its own left edge: 10, 20, 30.
    GUITexture* top = NewElement(Vector3f(0.0f, 0.0f, 2.0f), Vector3f(0, 0, 0), Rectf(30, 0, 8, 8));
    GUITexture* bottom = NewElement(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0, 0, 0), Rectf(10, 0, 8, 8));
    GUITexture* middle = NewElement(Vector3f(0.0f, 0.0f, 0.5f), Vector3f(0, 0, 0), Rectf(20, 0, 8, 8), 5);
    for (GUITexture* element : {top, bottom, middle})
        element->SetTexture(m_Texture);
    m_Environment->device.SetSRGBWrite(true);
    m_Environment->device.srgbSwitches.clear();
    Pass();
    EXPECT_EQ((std::vector<float>{10, 20, 30}), DrawnLeftEdges());
    EXPECT_EQ((std::vector<bool>{false, true}), m_Environment->device.srgbSwitches) << "off while drawing, then restored";
    // Layer 5 outside the mask: not drawn.
    Pass(~(1u << 5));
    EXPECT_EQ((std::vector<float>{10, 30}), DrawnLeftEdges());
}

TEST_F(GUILayerTest, WithoutElementsThePassLeavesTheDeviceAlone)
{
    NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1))->SetEnabled(false);
    Pass();
    EXPECT_TRUE(m_Environment->Geometry().blocks.empty());
    EXPECT_TRUE(m_Environment->device.srgbSwitches.empty());
}

TEST_F(GUILayerTest, TheHitTestTakesTheHighestZInsideTheViewportNeverOnLayerTwo)
{
    // The screen is 1920 x 1080 and the camera covers it: the test point is the screen position.
    GUITexture* low = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 1));
    GUITexture* high = NewElement(Vector3f(0.5f, 0.5f, 1.0f), Vector3f(0.5f, 0.5f, 1));
    GUITexture* ignored = NewElement(Vector3f(0.5f, 0.5f, 5.0f), Vector3f(1, 1, 1), Rectf(0, 0, 0, 0), 2);
    Pass();
    EXPECT_EQ(high, m_Layer->HitTest(Vector2f(960.0f, 540.0f)));
    high->SetEnabled(false);
    Pass();
    EXPECT_EQ(low, m_Layer->HitTest(Vector2f(960.0f, 540.0f)));
    // The element covers (480, 270) to (1440, 810): left and bottom edges inside, right and top
    // edges outside. Layer 2 covers everything and is never hit.
    struct Case
    {
        float x, y;
        bool hit;
    };
    const Case cases[] = {{480.0f, 270.0f, true}, {1440.0f, 540.0f, false}, {960.0f, 810.0f, false},
                          {479.9f, 540.0f, false}, {100.0f, 100.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.hit ? low : nullptr, m_Layer->HitTest(Vector2f(c.x, c.y))) << c.x << ", " << c.y;
    EXPECT_NE(nullptr, ignored);
    // Outside the viewport nothing is hit, even where an element's rectangle reaches.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(1500.0f, 540.0f)));
}

// The camera's viewport holds its left and bottom edges and stops short of its right and top ones,
// on either axis: an element whose inset covers any point is hit just inside each edge and missed
// just past it.
TEST_F(GUILayerTest, TheHitTestKeepsToTheViewportFromItsLowEdgesToJustBeforeItsHighOnes)
{
    GUITexture* everywhere = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0, 0, 1), Rectf(-10000, -10000, 20000, 20000));
    Pass();
    struct Case
    {
        Rectf viewport;
        float x, y;
        bool hit;
    };
    // The screen is 1920 x 1080: each viewport below has an edge at x 960 or y 540.
    const Case cases[] = {
        {Rectf(0.0f, 0.0f, 0.5f, 1.0f), 959.5f, 540.0f, true}, {Rectf(0.0f, 0.0f, 0.5f, 1.0f), 960.0f, 540.0f, false},
        {Rectf(0.0f, 0.0f, 1.0f, 0.5f), 960.0f, 539.5f, true}, {Rectf(0.0f, 0.0f, 1.0f, 0.5f), 960.0f, 540.0f, false},
        {Rectf(0.5f, 0.0f, 0.5f, 1.0f), 960.0f, 540.0f, true}, {Rectf(0.5f, 0.0f, 0.5f, 1.0f), 959.5f, 540.0f, false},
        {Rectf(0.0f, 0.5f, 1.0f, 0.5f), 960.0f, 540.0f, true}, {Rectf(0.0f, 0.5f, 1.0f, 0.5f), 960.0f, 539.5f, false},
    };
    for (const Case& c : cases)
    {
        m_Camera->SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(c.hit ? everywhere : nullptr, m_Layer->HitTest(Vector2f(c.x, c.y)))
            << c.viewport.x << " " << c.viewport.y << " " << c.viewport.width << " " << c.viewport.height << ": "
            << c.x << ", " << c.y;
    }
}

TEST_F(GUILayerTest, ALayerWithoutACameraHitsNothing)
{
    GameObject* gameObject = NewGameObject();
    GUILayer* loose = static_cast<GUILayer*>(AddComponentTo(*gameObject, g_GUILayerClassRecord));
    NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1));
    Pass();
    EXPECT_EQ(nullptr, loose->HitTest(Vector2f(960.0f, 540.0f)));
}

TEST_F(GUILayerTest, AGUITexturesRectangleComesFromItsTransformInViewportUnitsAndItsInset)
{
    struct Case
    {
        Vector3f position;
        Vector3f scale;
        Rectf inset;
        Rectf camera;
        Rectf expected;
    };
    const Case cases[] = {
        {Vector3f(0.5f, 0.5f, 3.0f), Vector3f(1, 1, 1), Rectf(0, 0, 0, 0), Rectf(0, 0, 640, 480), Rectf(0, 0, 640, 480)},
        // The camera rectangle's offset plays no part.
        {Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0, 0, 0), Rectf(-16, -16, 32, 32), Rectf(100, 50, 640, 480),
         Rectf(304, 224, 32, 32)},
    };
    for (const Case& c : cases)
    {
        GUITexture* element = NewElement(c.position, c.scale, c.inset);
        const Rectf r = element->GetScreenRect(c.camera);
        EXPECT_FLOAT_EQ(c.expected.x, r.x);
        EXPECT_FLOAT_EQ(c.expected.y, r.y);
        EXPECT_FLOAT_EQ(c.expected.width, r.width);
        EXPECT_FLOAT_EQ(c.expected.height, r.height);
    }
}

TEST_F(GUILayerTest, AGUITextureDrawsItsGridWithItsClampedColourAndBordersFromTheDataSize)
{
    GUITexture* element = NewElement(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0, 0, 0), Rectf(10.5f, -0.5f, 100, 50));
    element->SetBorders(10, 20, 5, 10);
    element->SetColor(ColorRGBA(2.0f, -1.0f, 0.5f, 1.0f));
    element->SetTexture(m_Environment->NewTexture(100, 50));
    Pass();
    ASSERT_EQ(1u, m_Environment->Geometry().blocks.size());
    const std::vector<GUITextureVertex>& grid = m_Environment->Geometry().blocks[0];
    ASSERT_EQ(16u, grid.size());
    EXPECT_EQ(1u, m_Environment->Geometry().draws.size()) << "one pass of the GUI texture shader";
    // Columns x0 = 11, 21, x1 - 20, x1 = 111; u 0, 10 / 100, 1 - 20 / 100, 1. Rows from the bottom:
    // y0 = 0, 10, y1 - 5, y1 = 50; v 0, 10 / 50, 1 - 5 / 50, 1.
    const float x[4] = {11, 21, 91, 111};
    const float u[4] = {0.0f, 0.1f, 0.8f, 1.0f};
    const float y[4] = {0, 10, 45, 50};
    const float v[4] = {0.0f, 0.2f, 0.9f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const GUITextureVertex& vertex = grid[4 * r + c];
            EXPECT_FLOAT_EQ(x[c], vertex.x) << r << c;
            EXPECT_FLOAT_EQ(y[r], vertex.y) << r << c;
            EXPECT_FLOAT_EQ(u[c], vertex.u) << r << c;
            EXPECT_FLOAT_EQ(v[r], vertex.v) << r << c;
        }
    uint8_t bytes[4];
    memcpy(bytes, &grid[0].color, 4);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), std::vector<uint8_t>(bytes, bytes + 4));
    // Drawn in the camera's pixel projection; the projection is back afterwards.
    const std::vector<Matrix4x4f>& projections = m_Environment->device.projections;
    ASSERT_LE(2u, projections.size());
    EXPECT_FLOAT_EQ(2.0f / 640.0f, projections[projections.size() - 2][0]);
    EXPECT_FLOAT_EQ(2.0f / 480.0f, projections[projections.size() - 2][5]);
    EXPECT_EQ(0, memcmp(projections.back().GetPtr(), Matrix4x4f::kIdentity.GetPtr(), sizeof(Matrix4x4f)));
}

// Each pass of the GUI texture shader is applied once and draws the grid once, and no pass past the
// last or short of it: one, two and three passes give that many set-pass calls and draws of the one
// block, counted on a device made for each case.
TEST_F(GUILayerTest, AGUITextureAppliesAndDrawsEachPassOfItsShaderOnce)
{
    GUITexture* element = NewElement(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0, 0, 0), Rectf(0, 0, 40, 40));
    for (const int passes : {1, 2, 3})
    {
        m_Environment.reset();
        m_Environment = std::make_unique<GUIDrawingEnvironment>(passes);
        element->SetTexture(m_Environment->NewTexture(40, 40));
        const int32_t setPassesBefore = m_Environment->device.GetFrameStats().counters[kGfxStatsSetPassCalls];
        Pass();
        EXPECT_EQ(passes, m_Environment->device.GetFrameStats().counters[kGfxStatsSetPassCalls] - setPassesBefore)
            << passes << " passes";
        EXPECT_EQ(1u, m_Environment->Geometry().blocks.size()) << passes << " passes";
        const std::vector<ScratchGeometry::Draw>& draws = m_Environment->Geometry().draws;
        EXPECT_EQ(static_cast<size_t>(passes), draws.size()) << passes << " passes";
        for (const ScratchGeometry::Draw& draw : draws)
        {
            EXPECT_EQ(m_Environment->Geometry().vertices.data(), draw.vertices) << passes << " passes";
        }
    }
}

// A border of one texel over a side of one texel steps the whole side: u and v run 0, 1, 0, 1 from
// the low edge, border / side and 1 - border / side between.
TEST_F(GUILayerTest, OneTexelBordersOverAOneTexelTextureStepTheWholeTexel)
{
    GUITexture* element = NewElement(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0, 0, 0), Rectf(0, 0, 40, 40));
    element->SetBorders(1, 1, 1, 1);
    element->SetTexture(m_Environment->NewTexture(1, 1));
    Pass();
    ASSERT_EQ(1u, m_Environment->Geometry().blocks.size());
    const std::vector<GUITextureVertex>& grid = m_Environment->Geometry().blocks[0];
    ASSERT_EQ(16u, grid.size());
    const float steps[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(steps[k], grid[k].u) << "column " << k;
        EXPECT_FLOAT_EQ(steps[k], grid[4 * k].v) << "row " << k;
    }
}

TEST_F(GUILayerTest, APaddedTexturesSheetIsRebuiltWithItsScaleByTheFirstDraw)
{
    FastPropertyName mainTexST;
    mainTexST.Init("_MainTex_ST");
    auto scaleX = [&](const GUITexture& element) {
        const ShaderPropertySheet* sheet = element.GetPropertySheet();
        const int index = sheet != nullptr ? sheet->Find(kShaderPropertyVector, mainTexST.index) : -1;
        float st[4] = {-1, -1, -1, -1};
        if (index >= 0)
            sheet->GetVectorAt(index, st);
        return st[0];
    };
    GetTextureDeviceCaps().npotSupport = 0;
    Texture2D* padded = m_Environment->NewTexture(100, 50);
    padded->SetLightmapFormat(0);
    GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1));
    // As after loading: the reference alone, the recorded sizes still those of construction.
    element->SetTextureInstanceID(padded->GetInstanceID());
    element->AfterLoad(0);
    EXPECT_FLOAT_EQ(1.0f, scaleX(*element)) << "0 x 0 counts as a power of two";
    Pass();
    EXPECT_FLOAT_EQ(100.0f / 128.0f, scaleX(*element));

    Texture2D* unpadded = m_Environment->NewTexture(100, 50);
    unpadded->SetLightmapFormat(6);
    element->SetTexture(unpadded);
    Pass();
    EXPECT_FLOAT_EQ(1.0f, scaleX(*element)) << "lightmap format 6 keeps its own size";
}

// The same texture given a new height alone is drawn at that height's scale: without the device's
// support for other sizes a side of 50 is padded to 64, so 128 x 128 draws at (1, 1), 128 x 50 at
// (1, 50 / 64), and 128 x 128 again at (1, 1).
TEST_F(GUILayerTest, ATextureThatChangesItsHeightAloneIsDrawnAtTheNewHeightsScale)
{
    FastPropertyName mainTexST;
    mainTexST.Init("_MainTex_ST");
    GetTextureDeviceCaps().npotSupport = 0;
    Texture2D* texture = m_Environment->NewTexture(128, 128);
    texture->SetLightmapFormat(0);
    GUITexture* element = NewElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1, 1, 1));
    element->SetTexture(texture);
    const struct
    {
        int height;
        float scaleY;
    } cases[] = {{128, 1.0f}, {50, 50.0f / 64.0f}, {128, 1.0f}};
    for (const auto& c : cases)
    {
        texture->Resize(128, c.height, kTexFormatRGBA32, false);
        Pass();
        const ShaderPropertySheet* sheet = element->GetPropertySheet();
        ASSERT_NE(nullptr, sheet);
        const int index = sheet->Find(kShaderPropertyVector, mainTexST.index);
        ASSERT_GE(index, 0) << c.height;
        float st[4] = {-1, -1, -1, -1};
        sheet->GetVectorAt(index, st);
        EXPECT_FLOAT_EQ(1.0f, st[0]) << c.height;
        EXPECT_FLOAT_EQ(c.scaleY, st[1]) << c.height;
    }
}
} // namespace
