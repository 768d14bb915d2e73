// The sample game's frame on the OpenGL device under a private X server, with a not-important point
// light added in code beside the cube once the level is loaded: the forward loop hands the cube's
// node the light as vertex light 0, and the base pass runs its "VERTEXLIGHT_ON" variant with
// "zanth_4LightPosX0" and its kin set. The cube draws with a probe shader whose variants show what
// reached the device: blue without vertex lights, else the first vertex light's x (a quarter of it
// in red) and -z (half of it in green), and what the other three lanes of the x vector hold in blue.
// Directly, through the device client without a thread and on a render thread of its own. Last in
// the program's files: the X server support brings Xlib's macros.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Player/Testing/PlayerDisplayTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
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
#include <utility>
#include <vector>

namespace
{
const char* const kVertexLightChildVariable = "ZANTH_PLAYER_VERTEX_LIGHT_CHILD";
// The child's threading switch, and "1" when it adds the point light.
const char* const kThreadingVariable = "ZANTH_VERTEX_LIGHT_THREADING";
const char* const kAddLightVariable = "ZANTH_VERTEX_LIGHT_ADDED";

// Beside the cube, in front of it and to the right: inside the view and within range of the cube.
const Vector3f kPointLightPosition(2.0f, 0.5f, -1.0f);
constexpr float kPointLightRange = 5.0f;

const char* const kProbeUniforms = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 zanth_4LightPosX0;
uniform vec4 zanth_4LightPosZ0;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
)";

const char* const kPlainFragment = R"(    SV_Target0 = vec4(0.0, 0.0, 1.0, 1.0);
}
#endif
)";

const char* const kVertexLightFragment = R"(    SV_Target0 = vec4(zanth_4LightPosX0.x * 0.25, -zanth_4LightPosZ0.x * 0.5,
                      abs(zanth_4LightPosX0.y) + abs(zanth_4LightPosX0.z) + abs(zanth_4LightPosX0.w), 1.0);
}
#endif
)";

constexpr int32_t kGLSLProgramType = 6;
constexpr uint32_t kOpenGLCorePlatform = 15;
constexpr uint32_t kPositionChannel = 0;
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;

std::vector<uint8_t> ProbeBlob(const char* fragment, bool vertexLights)
{
    SubProgramBlobDescription blob;
    blob.programType = kGLSLProgramType;
    blob.code = std::string(kProbeUniforms) + fragment;
    if (vertexLights)
        blob.keywords.push_back("VERTEXLIGHT_ON");
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.parameters.push_back(SubProgramBlobParameter{"glstate_matrix_mvp", 0, 4, 4, true, 0, 0});
    globals.parameters.push_back(SubProgramBlobParameter{"zanth_4LightPosX0", 0, 1, 4, false, 0, 4});
    globals.parameters.push_back(SubProgramBlobParameter{"zanth_4LightPosZ0", 0, 1, 4, false, 0, 5});
    blob.constantBuffers.push_back(globals);
    blob.channels.emplace_back(kPositionChannel, kPositionChannel);
    return WriteSubProgramBlob(blob);
}

// One forward base pass over positions with two variants: none, and "VERTEXLIGHT_ON".
StoredShader MakeVertexLightProbeShader()
{
    StoredShader shader;
    shader.name.assign("Test/VertexLightProbe");
    shader.form.m_Name.assign("Test/VertexLightProbe");
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.zTest = SerializedShaderFloatValue(4);
    pass.m_State.zWrite = SerializedShaderFloatValue(1);
    pass.m_State.culling = SerializedShaderFloatValue(2);
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    pass.m_State.stencilReadMask = SerializedShaderFloatValue(255);
    pass.m_State.stencilWriteMask = SerializedShaderFloatValue(255);
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("ForwardBase");
    pass.m_State.m_Name.assign("FORWARD");
    pass.m_ProgramMask = (1u << kVertexStage) | (1u << kFragmentStage);
    for (int stage : {kVertexStage, kFragmentStage})
    {
        for (uint32_t variant = 0; variant < 2; ++variant)
        {
            SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            subProgram.m_BlobIndex = variant;
            subProgram.m_GpuProgramType = kGLSLProgramType;
            subProgram.m_Channels.Bind(static_cast<int32_t>(kPositionChannel), static_cast<int32_t>(kPositionChannel));
            if (variant == 1)
                subProgram.m_KeywordSet.Enable(kKeywordVertexLightOn);
        }
    }
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    shader.AddPlatformPart(kOpenGLCorePlatform,
                           WriteProgramData({ProbeBlob(kPlainFragment, false), ProbeBlob(kVertexLightFragment, true)}));
    return shader;
}

// The probe shader as a loaded asset on the player's device.
Shader* LoadVertexLightProbeShader()
{
    StoredShader stored = MakeVertexLightProbeShader();
    return PlayerDisplayTestSupport::LoadStoredShaderAsset(stored);
}

// At the end of the sample level's load: the cube takes the probe shader and, when asked, a
// not-important point light joins the scene beside the cube. The navigation sample's "Agent" stays
// in the light's reach with the sample's own shader, so that the probe's variant is made while the
// agent's pass is bound and its draw not yet run (on the render thread).
void PrepareTheSampleFrame()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&PrepareTheSampleFrame);
    Transform* cube = FindTransformFromRoots("Cube");
    Renderer* renderer = cube != nullptr && cube->GetGameObject() != nullptr
                             ? static_cast<Renderer*>(cube->GetGameObject()->FindComponentOfType(g_RendererClassRecord))
                             : nullptr;
    Shader* shader = LoadVertexLightProbeShader();
    if (renderer == nullptr || shader == nullptr || !shader->IsSupported())
    {
        printf("vertexlight|no cube or probe shader\n");
        return;
    }
    Material* material = Material::CreateMaterial(shader, 0);
    const int32_t materialID = material->GetInstanceID();
    renderer->SetMaterialArray(&materialID, 1);
    printf("vertexlight|the cube draws with the probe shader\n");

    const char* added = getenv(kAddLightVariable);
    if (added == nullptr || strcmp(added, "1") != 0)
        return;
    GameObject* holder = CreateGameObjectWithComponents("Vertex Light", "Transform", nullptr);
    static_cast<Transform*>(holder->FindComponentOfType(g_TransformClassRecord))->SetPosition(kPointLightPosition);
    std::string error;
    Light* light = static_cast<Light*>(AddComponentByName(*holder, "Light", &error));
    if (light == nullptr)
    {
        printf("vertexlight|no light: %s\n", error.c_str());
        return;
    }
    light->SetType(kLightPoint);
    SharedLightData& data = light->GetWritableLightData();
    data.m_RenderMode = kLightRenderModeNotImportant;
    data.m_Range = kPointLightRange;
    light->RefreshAfterChange();
    printf("vertexlight|a not-important point light beside the cube\n");
}

// The centre within 1 of the colour, and the four corners the camera's background (51, 102, 153).
bool IsProbeFrame(const std::string& pixels, unsigned red, unsigned green, unsigned blue)
{
    unsigned r = 0, g = 0, b = 0, a = 0;
    int used = 0;
    if (sscanf(pixels.c_str(), "%u,%u,%u,%u%n", &r, &g, &b, &a, &used) != 4)
        return false;
    const auto near = [](unsigned value, unsigned expected) { return value + 1 >= expected && value <= expected + 1; };
    const std::string cleared = "51,102,153,255";
    return near(r, red) && near(g, green) && near(b, blue) && a == 255 &&
           pixels.substr(static_cast<size_t>(used)) == " " + cleared + " " + cleared + " " + cleared + " " + cleared;
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerVertexLightChild, PlayTheSampleGame)
{
    if (getenv(kVertexLightChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerVertexLight.ANotImportantPointLightReachesTheDeviceAsVertexLightZero";
    GetEngineCallbackLists().levelWasLoaded.Register(&PrepareTheSampleFrame);
    PlayerDisplayTestSupport::PlayWindowedAndExit(ZANTH_PLAYER_PROGRAM_PATH, 400, 300, getenv(kThreadingVariable),
                                                  "vertexlight");
}

// The cube's centre, at the window's middle, shows the probe's colour: with the light its x 2 as red
// 0.5 and its z -1 as green 0.5, the empty lanes of vertex lights 1-3 as blue 0; without it the
// plain variant's blue.
TEST(PlayerVertexLight, ANotImportantPointLightReachesTheDeviceAsVertexLightZero)
{
    if (getenv(kVertexLightChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    struct Case
    {
        const char* threading;
        bool addLight;
        unsigned red, green, blue;
    };
    const Case cases[] = {
        {"-force-gfx-direct", true, 128, 128, 0},
        {"-force-gfx-st", true, 128, 128, 0},
        {"-force-gfx-mt", true, 128, 128, 0},
        {"-force-gfx-direct", false, 0, 0, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.threading) + (c.addLight ? " with" : " without") + " the point light");
        const std::string folder = MakeTemporaryFolderForTest();
        const std::string pixels = folder + "/pixels.txt";
        const ChildProcessResult result = PlayerDisplayTestSupport::RunChildWithSwapCounter(
            kVertexLightChildVariable, "PlayerVertexLightChild.PlayTheSampleGame", server.Name().c_str(), folder, pixels,
            {{kThreadingVariable, c.threading}, {kAddLightVariable, c.addLight ? "1" : "0"}});
        const std::string& out = result.standardOutput;
        ASSERT_TRUE(result.exited) << out << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << out << result.standardError;
        EXPECT_NE(std::string::npos, out.find("vertexlight|the cube draws with the probe shader\n")) << out;
        EXPECT_EQ(c.addLight, out.find("vertexlight|a not-important point light beside the cube\n") != std::string::npos)
            << out;
        // The first frame already draws the loaded scene, and every one after it the same.
        const std::vector<std::string> swaps = PlayerDisplayTestSupport::SwapPixels(pixels);
        ASSERT_GE(swaps.size(), 5u) << out;
        for (size_t i = 0; i < swaps.size(); ++i)
            EXPECT_TRUE(IsProbeFrame(swaps[i], c.red, c.green, c.blue)) << "swap " << i + 1 << ": " << swaps[i];
    }
}
