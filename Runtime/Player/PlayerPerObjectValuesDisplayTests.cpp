// What the forward loop hands each object's shader, read back from the sample game's window on the
// OpenGL device under a private X server, with probe shaders of the tests' own that show a value
// as a colour. Two cases, each in a fresh child that plays the sample windowed (400 x 300):
// - Lightmap: the camera renders vertex-lit, the scene's one lightmap is a 2 x 2 texture of four
//   colours, and the sample's "Cube" and a second cube beside it take it with scale-offsets that
//   each pick one texel; their shader's one "VertexLM" pass samples the lightmap where the object's
//   lightmap matrix sends its first texture coordinates.
// - LOD: the sample's "Cube" is level 0 and a second cube beside it level 1 of a LOD group that
//   cross-fades by distance, caught by the camera inside the fade; their shader shows the LOD fade
//   value it receives.
// The sample camera stands five units back on -z with a vertical field of 60 degrees. Last in the
// program's files: the X server support brings Xlib's macros.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ObjectBindings/BuiltinPrimitives.h"
#include "Runtime/Player/Testing/PlayerDisplayTestSupport.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kChildVariable = "ZANTH_PLAYER_PER_OBJECT_VALUES_CHILD";
// "lightmap" or "lod": which scene the child prepares.
const char* const kCaseVariable = "ZANTH_PER_OBJECT_VALUES_CASE";

// The second cube stands 1.5 to the side of the sample's: its front face, 4.5 before the camera,
// lies 1.5 / 4.5 of a tangent off the middle, and 150 / tan 30 = 259.8 pixels make a tangent both
// ways in the 400 x 300 window: 86.6 pixels off the middle, well inside the face's 28.9 either way.
constexpr float kBesideX = 1.5f;
constexpr int kMiddleX = 200;
constexpr int kMiddleY = 150;
constexpr int kBesideOffsetPixels = 87;

// The one texel the matrix of the object picks, in a 2 x 2 lightmap: the matrix (hlslcc's columns)
// applied to (u, v, 0, 1).
const char* const kLightmapProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_LightmapMatrix[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
    vs_TEXCOORD0 = (hlslcc_mtx4x4zanth_LightmapMatrix[0] * in_TEXCOORD0.x + hlslcc_mtx4x4zanth_LightmapMatrix[1] * in_TEXCOORD0.y
        + hlslcc_mtx4x4zanth_LightmapMatrix[3]).xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D zanth_Lightmap;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(texture(zanth_Lightmap, vs_TEXCOORD0).rgb, 1.0);
}
#endif
)";

// The LOD fade vector as it arrives: its value in red, its sixteenths in green.
const char* const kLODFadeProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 zanth_LODFade;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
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
    SV_Target0 = vec4(zanth_LODFade.x, zanth_LODFade.y, 0.0, 1.0);
}
#endif
)";

// One opaque pass of the light mode, over positions and first texture coordinates.
Shader* LoadProbeShader(const char* name, const char* lightMode, const char* program,
                        std::vector<SubProgramBlobParameter> globals, std::vector<SubProgramBlobBinding> bindings)
{
    PlayerDisplayTestSupport::OnePassShader shader;
    shader.name = name;
    shader.program = program;
    shader.globals = std::move(globals);
    shader.bindings = std::move(bindings);
    shader.lightMode = lightMode;
    shader.opaque = true;
    return PlayerDisplayTestSupport::LoadOnePassShader(shader);
}

Renderer* RendererOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Renderer*>(gameObject->FindComponentOfType(g_RendererClassRecord)) : nullptr;
}

// The sample's "Cube" and a new cube kBesideX to its side (right for a positive x), both drawn with
// the shader; false, said, when something is missing.
bool TwoCubes(Shader* shader, float besideX, Renderer*& sample, Renderer*& beside)
{
    Transform* cube = FindTransformFromRoots("Cube");
    sample = cube != nullptr ? RendererOf(cube->GetGameObject()) : nullptr;
    GameObject* second = CreatePrimitiveNamed("Second Cube", kPrimitiveCube);
    beside = RendererOf(second);
    if (sample == nullptr || beside == nullptr || shader == nullptr || !shader->IsSupported())
    {
        printf("values|no cubes or probe shader\n");
        return false;
    }
    static_cast<Transform*>(second->FindComponentOfType(g_TransformClassRecord))->SetPosition(Vector3f(besideX, 0.0f, 0.0f));
    const int32_t materialID = Material::CreateMaterial(shader, 0)->GetInstanceID();
    sample->SetMaterialArray(&materialID, 1);
    beside->SetMaterialArray(&materialID, 1);
    return true;
}

// Texel (x, y) from the lower left: red, green / blue, yellow.
const uint8_t kLightmapTexels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}};
// Scale 0.4 and an offset inside one texel take the whole face's coordinates, [0, 1], into that
// texel's [0.05, 0.95] of a half; the face's middle, (0.5, 0.5), to the texel's centre.
const Vector4f kSampleCubeScaleOffset(0.4f, 0.4f, 0.55f, 0.05f); // texel (1, 0), green
const Vector4f kBesideCubeScaleOffset(0.4f, 0.4f, 0.05f, 0.55f); // texel (0, 1), blue

void PrepareTheLightmappedCubes()
{
    Transform* cameraTransform = FindTransformFromRoots("Main Camera");
    Camera* camera = cameraTransform != nullptr && cameraTransform->GetGameObject() != nullptr
                         ? static_cast<Camera*>(cameraTransform->GetGameObject()->FindComponentOfType(g_CameraClassRecord))
                         : nullptr;
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    Renderer* sample = nullptr;
    Renderer* beside = nullptr;
    Shader* shader = LoadProbeShader("Test/LightmapMatrixProbe", "VertexLM", kLightmapProgram,
                                     {SubProgramBlobParameter{"glstate_matrix_mvp", 0, 4, 4, true, 0, 0},
                                      SubProgramBlobParameter{"zanth_LightmapMatrix", 0, 4, 4, true, 0, 4}},
                                     {SubProgramBlobBinding{"zanth_Lightmap", kBlobBindingTexture, 0, 2}});
    if (camera == nullptr || lightmaps == nullptr || !TwoCubes(shader, -kBesideX, sample, beside))
    {
        printf("values|no camera, lightmap settings or cubes\n");
        return;
    }
    camera->SetRenderingPath(kRenderingPathVertexLit);

    Texture2D* texture =
        static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    texture->ResetToDefaults();
    texture->AfterLoad(kAfterLoadCreatedByCode);
    if (!texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0))
    {
        printf("values|no lightmap texture\n");
        return;
    }
    texture->UnshareImageData();
    std::memcpy(texture->GetTexData()->GetData(), kLightmapTexels, sizeof(kLightmapTexels));
    texture->SetFilterMode(0);
    texture->UploadTexture();
    dynamic_array<LightmapData> maps(kMemTempAlloc);
    maps.push_back(LightmapData{texture->GetInstanceID(), 0});
    lightmaps->SetLightmaps(maps);

    sample->SetLightmapIndex(0, 0);
    sample->SetLightmapST(kSampleCubeScaleOffset, 0);
    beside->SetLightmapIndex(0, 0);
    beside->SetLightmapST(kBesideCubeScaleOffset, 0);
    printf("values|two lightmapped cubes, vertex-lit\n");
}

// The group's size 1 at the camera's distance 5 measures 5 * 2 tan 30 = 5.7735 (with a LOD bias of
// 1). Level 0 holds to a height of 0.16, a threshold of 1 / 0.16 = 6.25, and fades over 0.065 of
// its range up to 1: its fade code is 6.25 - 1 / (0.16 + 0.065 * 0.84) = 1.5902, and 6.25 - 5.7735
// = 0.4765 lies within it, so level 1 is fading in and the group's fade (level 0's weight) is
// 0.4765 / 1.5902 = 0.2997. Level 1 holds to 0.01, far beyond.
constexpr float kLevel0Height = 0.16f;
constexpr float kLevel0FadeWidth = 0.065f;
constexpr float kLevel1Height = 0.01f;

double ExpectedGroupFade()
{
    const double measure = 5.0 * 2.0 * std::tan(30.0 * M_PI / 180.0);
    const double threshold = 1.0 / kLevel0Height;
    const double code = threshold - 1.0 / (kLevel0Height + kLevel0FadeWidth * (1.0 - kLevel0Height));
    return (threshold - measure) / code;
}

void PrepareTheLODGroup()
{
    Renderer* sample = nullptr;
    Renderer* beside = nullptr;
    Shader* shader = LoadProbeShader("Test/LODFadeProbe", "ForwardBase", kLODFadeProgram,
                                     {SubProgramBlobParameter{"glstate_matrix_mvp", 0, 4, 4, true, 0, 0},
                                      SubProgramBlobParameter{"zanth_LODFade", 0, 1, 4, false, 0, 4}},
                                     {});
    if (!TwoCubes(shader, kBesideX, sample, beside))
        return;
    GetQualitySettings().SetLODBias(1.0f);
    GameObject* holder = CreateGameObjectWithComponents("Fading Group", "Transform", nullptr);
    std::string error;
    LODGroup* group = static_cast<LODGroup*>(AddComponentByName(*holder, "LODGroup", &error));
    if (group == nullptr)
    {
        printf("values|no LOD group: %s\n", error.c_str());
        return;
    }
    LOD levels[2] = {LOD(kLevel0Height, kLevel0FadeWidth), LOD(kLevel1Height, 0.0f)};
    levels[0].renderers.push_back(LODRenderer{sample->GetInstanceID()});
    levels[1].renderers.push_back(LODRenderer{beside->GetInstanceID()});
    group->SetLocalReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
    group->SetSize(1.0f);
    group->SetFadeMode(1);
    group->SetLODs(levels, 2);
    printf("values|a cross-fading LOD group of two cubes\n");
}

void PrepareTheScene()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&PrepareTheScene);
    const char* which = getenv(kCaseVariable);
    if (which != nullptr && strcmp(which, "lightmap") == 0)
        PrepareTheLightmappedCubes();
    else
        PrepareTheLODGroup();
}

struct Rgba
{
    unsigned r = 0, g = 0, b = 0, a = 0;
};

// The swap's pixels: the two probes (the middle, then the cube beside), the corners between them.
bool ReadProbes(const std::string& line, Rgba& middle, Rgba& beside)
{
    std::vector<Rgba> pixels;
    const char* at = line.c_str();
    Rgba pixel;
    int used = 0;
    while (sscanf(at, " %u,%u,%u,%u%n", &pixel.r, &pixel.g, &pixel.b, &pixel.a, &used) == 4)
    {
        pixels.push_back(pixel);
        at += used;
    }
    if (pixels.size() != 6)
        return false;
    middle = pixels[0];
    beside = pixels[5];
    return true;
}

::testing::AssertionResult Near(const Rgba& seen, const Rgba& expected, unsigned tolerance)
{
    const auto near = [tolerance](unsigned value, unsigned wanted) {
        return value + tolerance >= wanted && value <= wanted + tolerance;
    };
    if (near(seen.r, expected.r) && near(seen.g, expected.g) && near(seen.b, expected.b) && seen.a == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen.r << "," << seen.g << "," << seen.b << "," << seen.a << " is not "
                                         << expected.r << "," << expected.g << "," << expected.b << ",255 within "
                                         << tolerance;
}

unsigned Byte(double value)
{
    return static_cast<unsigned>(std::lround(value * 255.0));
}

// Plays the case in a child; the swaps' probe lines, and a picture of swap 20 in the folder.
std::vector<std::string> PlayTheCase(const char* which, int besideX, std::string& output)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string pixels = folder + "/pixels.txt";
    const std::string probes = std::to_string(kMiddleX) + "," + std::to_string(kMiddleY) + " " + std::to_string(besideX) +
                               "," + std::to_string(kMiddleY);
    const ChildProcessResult result = PlayerDisplayTestSupport::RunChildWithSwapCounter(
        kChildVariable, "PlayerPerObjectValuesChild.PlayTheSampleGame", server.Name().c_str(), folder, pixels,
        {{kCaseVariable, which},
         {"ZANTH_SWAP_CENTRE_PROBE", probes},
         {"ZANTH_SWAP_PNG_FILE", folder + "/picture.png"},
         {"ZANTH_SWAP_PNG_SWAP", "20"}});
    output = result.standardOutput + result.standardError;
    EXPECT_TRUE(result.exited) << output;
    EXPECT_EQ(0, result.exitStatus) << output;
    return PlayerDisplayTestSupport::SwapPixels(pixels);
}
} // namespace

// Runs only in the fresh test program a test below starts, as the player runs once per process.
TEST(PlayerPerObjectValuesChild, PlayTheSampleGame)
{
    if (getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside the PlayerPerObjectValues tests";
    GetEngineCallbackLists().levelWasLoaded.Register(&PrepareTheScene);
    PlayerDisplayTestSupport::PlayWindowedAndExit(ZANTH_PLAYER_PROGRAM_PATH, 400, 300, "-force-gfx-direct", "values");
}

// Each cube shows the texel its own scale-offset picks: the vertex-lit lightmapped pass got the
// object's lightmap matrix and the scene's lightmap, object by object.
TEST(PlayerPerObjectValues, AVertexLitLightmappedObjectSamplesTheTexelItsScaleOffsetPicks)
{
    if (getenv(kChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string output;
    const std::vector<std::string> swaps = PlayTheCase("lightmap", kMiddleX - kBesideOffsetPixels, output);
    ASSERT_NE(std::string::npos, output.find("values|two lightmapped cubes, vertex-lit\n")) << output;
    ASSERT_GE(swaps.size(), 5u) << output;
    const Rgba green{0, 255, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    for (size_t i = 0; i < swaps.size(); ++i)
    {
        Rgba middle, beside;
        ASSERT_TRUE(ReadProbes(swaps[i], middle, beside)) << swaps[i];
        EXPECT_TRUE(Near(middle, green, 0)) << "the sample's cube, swap " << i + 1;
        EXPECT_TRUE(Near(beside, blue, 0)) << "the cube on its left, swap " << i + 1;
    }
}

// The group's fade f = 0.2997 is the weight of level 0: its cube gets f, the fading-in cube of
// level 1 gets 1 - f = 0.7003 (each within the cross-fade's open halves, so unclamped), and each
// shows its value in red and its sixteenths (4 and 11) in green.
TEST(PlayerPerObjectValues, EachCubeOfACrossFadeGetsItsOwnLevelsShareOfTheFade)
{
    if (getenv(kChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const double fade = ExpectedGroupFade();
    ASSERT_NEAR(0.2997, fade, 1e-4);
    std::string output;
    const std::vector<std::string> swaps = PlayTheCase("lod", kMiddleX + kBesideOffsetPixels, output);
    ASSERT_NE(std::string::npos, output.find("values|a cross-fading LOD group of two cubes\n")) << output;
    ASSERT_GE(swaps.size(), 5u) << output;
    const Rgba level0{Byte(fade), Byte(std::floor(16.0 * fade) / 16.0), 0, 255};
    const Rgba level1{Byte(1.0 - fade), Byte(std::floor(16.0 * (1.0 - fade)) / 16.0), 0, 255};
    for (size_t i = 0; i < swaps.size(); ++i)
    {
        Rgba middle, beside;
        ASSERT_TRUE(ReadProbes(swaps[i], middle, beside)) << swaps[i];
        EXPECT_TRUE(Near(middle, level0, 1)) << "level 0, swap " << i + 1;
        EXPECT_TRUE(Near(beside, level1, 1)) << "level 1, swap " << i + 1;
    }
}
