// The camera's depth texture and the motion vectors pass on the OpenGL device under a private X
// server, in the shadow scene. Depth: once the level is loaded the camera asks for depth only and a
// command buffer after the image effects shows "_CameraDepthTexture" on the window, depth as grey:
// the cube's centre reads its depth, the sky in the top corners 1. Motion: the camera asks for
// depth and motion vectors and renders into a texture of the window's size, and a command buffer
// after the image effects (the render loop still holds the texture then: it goes back to the pool
// before the events after everything) shows the motion-vector texture on the window, each
// channel's magnitude times 100. With the cube moved 0.1 along x before every render (right, then
// back; the next frame's cull takes the new place), its centre shows motion and the corners (ground
// and sky, which did not move, seen by a camera that did not move) none; with nothing moved the
// centre shows none either. Directly and on a render thread of its own. Last in the program's
// files: the X server support brings Xlib's macros.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Player/Testing/PlayerDisplayTestSupport.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kMotionChildVariable = "ZANTH_PLAYER_MOTION_VECTORS_CHILD";
const char* const kThreadingVariable = "ZANTH_MOTION_VECTORS_THREADING";
const char* const kGameVariable = "ZANTH_MOTION_VECTORS_GAME";
// "1" when the cube moves before every frame.
const char* const kMovesVariable = "ZANTH_MOTION_VECTORS_MOVE";
// "1" when the frame shows the camera's depth texture in place of its motion.
const char* const kShowDepthVariable = "ZANTH_MOTION_VECTORS_SHOW_DEPTH";

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;
constexpr float kCubeStep = 0.1f;
constexpr int kCameraEventAfterImageEffectsForTest = 19;
constexpr int kMotionVectorSlotTarget = 15;
constexpr int kDepthBuffer24 = 2;

const char* const kShowMotionProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 motion = texture(_MainTex, vs_TEXCOORD0).xy;
    SV_Target0 = vec4(min(abs(motion) * 100.0, vec2(1.0)), 0.0, 1.0);
}
#endif
)";

// The camera's depth texture as grey: no _MainTex, the global texture the depth pass sets.
const char* const kShowDepthProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).x;
    SV_Target0 = vec4(depth, depth, depth, 1.0);
}
#endif
)";

// The shadow scene's camera sits at (0, 4, -4) looking 45 degrees down at the cube's centre: its
// view ray meets the cube at the edge (0, 0.5, -0.5), 3.5 * sqrt(2) away. With the default clip
// planes 0.3 and 1000 the depth buffer holds far / (far - near) * (1 - near / distance), about
// 0.9397, which is 240 of 255.
constexpr unsigned kCubeCentreDepthByte = 240;

// One "Always" pass, depth test always, sampling the named texture.
Shader* LoadShowShader(const char* name, const char* program, const char* textureName)
{
    PlayerDisplayTestSupport::OnePassShader shader;
    shader.name = name;
    shader.program = program;
    shader.globals = {SubProgramBlobParameter{"glstate_matrix_mvp", 0, 4, 4, true, 0, 0}};
    shader.bindings = {SubProgramBlobBinding{textureName, kBlobBindingTexture, 0, 2}};
    shader.depthTested = false;
    shader.mainTexture = true;
    return PlayerDisplayTestSupport::LoadOnePassShader(shader);
}

Transform* g_Cube = nullptr;
int g_Moves = 0;

// Right, then back: the cube stays at the window's centre and every frame moves it by one step.
void MoveTheCube(Camera*)
{
    if (g_Cube == nullptr)
        return;
    Vector3f position = g_Cube->GetPosition();
    position.x += (g_Moves++ % 2 == 0) ? kCubeStep : -kCubeStep;
    g_Cube->SetPosition(position);
}

void PrepareTheMotionFrame()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&PrepareTheMotionFrame);
    Camera* camera = static_cast<Camera*>(FindMainCamera());
    g_Cube = FindTransformFromRoots("Cube");
    const char* showDepth = getenv(kShowDepthVariable);
    if (showDepth != nullptr && strcmp(showDepth, "1") == 0)
    {
        Shader* shader = LoadShowShader("Test/ShowDepth", kShowDepthProgram, "_CameraDepthTexture");
        if (camera == nullptr || shader == nullptr || !shader->IsSupported())
        {
            printf("motion|no camera or display shader\n");
            return;
        }
        camera->SetDepthTextureMode(kDepthTextureDepth);
        printf("motion|depth texture mode %d\n", camera->GetDepthTextureMode());
        Material* show = Material::CreateMaterial(shader, 0);
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->Blit(RenderTargetSpec{0, -1, 0}, RenderTargetSpec{0, -1, 0}, show, 0);
        camera->GetCommandBuffers().Add(kCameraEventAfterImageEffectsForTest, buffer);
        buffer->Release();
        return;
    }
    Shader* shader = LoadShowShader("Test/ShowMotion", kShowMotionProgram, "_MainTex");
    if (camera == nullptr || g_Cube == nullptr || shader == nullptr || !shader->IsSupported())
    {
        printf("motion|no camera, cube or display shader\n");
        return;
    }
    printf("motion|supported %d\n", MotionVectorsSupported() ? 1 : 0);
    camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    // A single-sample target: the objects' motion is tested against the scene's own depth.
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    target->SetWidth(kWindowWidth);
    target->SetHeight(kWindowHeight);
    target->SetDepthFormat(kDepthBuffer24);
    target->AfterLoad(kAfterLoadCreatedByCode);
    camera->SetTargetBuffers(target);
    Material* show = Material::CreateMaterial(shader, 0);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->Blit(RenderTargetSpec{kMotionVectorSlotTarget, -1, 0}, RenderTargetSpec{0, -1, 0}, show, 0);
    camera->GetCommandBuffers().Add(kCameraEventAfterImageEffectsForTest, buffer);
    buffer->Release();
    const char* moves = getenv(kMovesVariable);
    if (moves != nullptr && strcmp(moves, "1") == 0)
    {
        GetEngineCallbackLists().cameraPreRender.Register(&MoveTheCube);
        printf("motion|the cube moves\n");
    }
}

// The five pixels of a swap line: centre, then the four corners, each r, g, b, a.
bool ParsePixels(const std::string& line, unsigned (&pixels)[5][4])
{
    std::istringstream words(line);
    for (auto& pixel : pixels)
    {
        std::string word;
        if (!(words >> word) || sscanf(word.c_str(), "%u,%u,%u,%u", &pixel[0], &pixel[1], &pixel[2], &pixel[3]) != 4)
            return false;
    }
    return true;
}

// The shadow scene beside a program named "Game" whose scripts are those beside the built player.
std::string MakeShadowSceneGame()
{
    return MakeSampleGameWith({"--shadow-scene"});
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerMotionVectorsChild, PlayTheShadowScene)
{
    if (getenv(kMotionChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerMotionVectors.TheMovedCubeShowsMotionAndTheStillSceneNone";
    GetEngineCallbackLists().levelWasLoaded.Register(&PrepareTheMotionFrame);
    const char* game = getenv(kGameVariable);
    PlayerDisplayTestSupport::PlayWindowedAndExit(game != nullptr ? game : ZANTH_PLAYER_PROGRAM_PATH, kWindowWidth,
                                                  kWindowHeight, getenv(kThreadingVariable), "motion");
}

TEST(PlayerMotionVectors, TheMovedCubeShowsMotionAndTheStillSceneNone)
{
    if (getenv(kMotionChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeShadowSceneGame();
    ASSERT_FALSE(game.empty());
    struct Case
    {
        const char* threading;
        bool moves;
    };
    const Case cases[] = {{"-force-gfx-direct", true}, {"-force-gfx-mt", true}, {"-force-gfx-direct", false},
                          {"-force-gfx-mt", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.threading) + (c.moves ? ", the cube moving" : ", nothing moving"));
        const std::string folder = MakeTemporaryFolderForTest();
        const std::string pixels = folder + "/pixels.txt";
        const ChildProcessResult result = PlayerDisplayTestSupport::RunChildWithSwapCounter(
            kMotionChildVariable, "PlayerMotionVectorsChild.PlayTheShadowScene", server.Name().c_str(), folder, pixels,
            {{kThreadingVariable, c.threading}, {kGameVariable, game}, {kMovesVariable, c.moves ? "1" : "0"}});
        const std::string& out = result.standardOutput;
        ASSERT_TRUE(result.exited) << out << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << out << result.standardError;
        EXPECT_NE(std::string::npos, out.find("motion|supported 1\n")) << out;
        EXPECT_EQ(c.moves, out.find("motion|the cube moves\n") != std::string::npos) << out;
        const std::vector<std::string> swaps = PlayerDisplayTestSupport::SwapPixels(pixels);
        ASSERT_GE(swaps.size(), 5u) << out;
        // From the third swap on: the first frames load and may not have moved yet.
        for (size_t i = 2; i < swaps.size(); ++i)
        {
            SCOPED_TRACE("swap " + std::to_string(i + 1) + ": " + swaps[i]);
            unsigned five[5][4];
            ASSERT_TRUE(ParsePixels(swaps[i], five));
            const bool centreMoves = five[0][0] + five[0][1] > 0;
            EXPECT_EQ(c.moves, centreMoves);
            for (int corner = 1; corner < 5; ++corner)
            {
                EXPECT_EQ(0u, five[corner][0]) << "corner " << corner;
                EXPECT_EQ(0u, five[corner][1]) << "corner " << corner;
            }
        }
    }
}

// The camera asks for depth only, and the frame shows "_CameraDepthTexture" as grey: the cube's
// centre reads its depth (within 2 of 255ths), the sky in the upper corners 1 and the ground in the
// lower ones less, from the third swap on.
TEST(PlayerMotionVectors, TheCameraDepthTextureHoldsTheCubesDepthAndOneOnTheSky)
{
    if (getenv(kMotionChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeShadowSceneGame();
    ASSERT_FALSE(game.empty());
    for (const char* threading : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        SCOPED_TRACE(threading);
        const std::string folder = MakeTemporaryFolderForTest();
        const std::string pixels = folder + "/pixels.txt";
        const ChildProcessResult result = PlayerDisplayTestSupport::RunChildWithSwapCounter(
            kMotionChildVariable, "PlayerMotionVectorsChild.PlayTheShadowScene", server.Name().c_str(), folder, pixels,
            {{kThreadingVariable, threading}, {kGameVariable, game}, {kShowDepthVariable, "1"}});
        const std::string& out = result.standardOutput;
        ASSERT_TRUE(result.exited) << out << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << out << result.standardError;
        EXPECT_NE(std::string::npos, out.find("motion|depth texture mode 1\n")) << out;
        const std::vector<std::string> swaps = PlayerDisplayTestSupport::SwapPixels(pixels);
        ASSERT_GE(swaps.size(), 5u) << out;
        for (size_t i = 2; i < swaps.size(); ++i)
        {
            SCOPED_TRACE("swap " + std::to_string(i + 1) + ": " + swaps[i]);
            unsigned five[5][4];
            ASSERT_TRUE(ParsePixels(swaps[i], five));
            for (int channel = 0; channel < 3; ++channel)
            {
                EXPECT_LE(five[0][channel], kCubeCentreDepthByte + 2);
                EXPECT_GE(five[0][channel] + 2, kCubeCentreDepthByte);
            }
            // The upper corners see the sky, the lower ones the ground nearer than the far plane.
            for (int corner : {3, 4})
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_EQ(255u, five[corner][channel]) << "corner " << corner;
            for (int corner : {1, 2})
                EXPECT_LT(five[corner][0], 255u) << "corner " << corner;
        }
    }
}
