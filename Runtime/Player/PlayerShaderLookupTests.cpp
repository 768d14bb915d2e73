// The player on the sample game, windowed under a private X server, seen from inside: the shader
// pass context and the built-in error shader exist when the graphics-started callbacks run, the
// context is gone after the clean-up, and
// once the global managers are loaded the ScriptMapper finds "Sample/Lit" by name, loading it from
// the first scene's shared assets, where "SampleMaterial" builds its sheet for it over the checker. Last in the program's files: the X server support brings Xlib's
// macros.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const char* const kPlayerShadersChildVariable = "ZANTH_PLAYER_SHADERS_CHILD";

void ReportPassContextAtGraphicsStart()
{
    const ShaderPassContext* context = GetDefaultShaderPassContext();
    printf("shaders|pass context at graphics start: %s\n", context != nullptr ? "yes" : "no");
    const Shader* error = GetLoadedErrorShader();
    printf("shaders|error shader at graphics start: %s\n", error != nullptr ? error->GetName() : "none");
    if (context != nullptr)
        printf("shaders|its graphics jobs byte follows the player setting: %s\n",
               context->graphicsJobs == (GetGraphicsJobsSetting() ? 1 : 0) ? "yes" : "no");
}

void ReportSampleLit()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, "Sample/Lit") : nullptr;
    if (shader == nullptr)
    {
        printf("shaders|Sample/Lit: not found\n");
        return;
    }
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    const std::string path = persistent != nullptr ? persistent->InstanceIDToPath(shader->GetInstanceID()) : "";
    printf("shaders|Sample/Lit: \"%s\" from %s\n", shader->GetName(), path.substr(path.rfind('/') + 1).c_str());

    // The material beside it (local id 3), loaded and built as the scene's renderers would.
    Object* object = Object::FindByInstanceID(persistent->InstanceIDFromPathAndFileID(path, 3));
    if (object == nullptr || !object->IsDerivedFrom(g_MaterialClassRecord))
    {
        printf("shaders|SampleMaterial: not found\n");
        return;
    }
    Material& material = *static_cast<Material*>(object);
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    const ShaderPropertySheet& sheet = data->GetProperties();
    const int texelSize = sheet.Find(kShaderPropertyVector, PropertyNameToIndex("_MainTex_TexelSize"));
    float value[4] = {};
    if (texelSize >= 0)
        sheet.GetVectorAt(texelSize, value);
    const ColorRGBA color = material.GetColor(PropertyNameToIndex("_Color"));
    printf("shaders|%s for %s: _MainTex_TexelSize %g %g %g %g, _Color %g %g %g %g\n", material.GetName(),
           data->shader != nullptr ? data->shader->GetName() : "no shader", value[0], value[1], value[2], value[3],
           color.r, color.g, color.b, color.a);
    data->Release();
}

// The first scene's cube, once level0 is loaded: its renderer's mesh and materials.
void ReportSampleCube()
{
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, "Sample/Lit") : nullptr;
    if (persistent == nullptr || shader == nullptr)
        return;
    const std::string shared = persistent->InstanceIDToPath(shader->GetInstanceID());
    const std::string level = shared.substr(0, shared.rfind('/') + 1) + "level0";
    // The renderer's local id in the scene.
    Object* object = Object::FindByInstanceID(persistent->InstanceIDFromPathAndFileID(level, 16));
    if (object == nullptr || !object->IsDerivedFrom(g_MeshRendererClassRecord))
    {
        printf("shaders|Cube: no mesh renderer\n");
        return;
    }
    const MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
    const Mesh* mesh = renderer.GetMesh();
    std::string materials;
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        const Object* material = Object::FindByInstanceID(renderer.GetMaterial(i));
        materials += std::string(i == 0 ? "" : ", ") + (material != nullptr ? material->GetName() : "none");
    }
    printf("shaders|%s: %s, %u vertices, %u indices, readable %s, materials [%s]\n", renderer.GetName(),
           mesh != nullptr ? mesh->GetName() : "no mesh", mesh != nullptr ? mesh->GetVertexCount() : 0,
           mesh != nullptr ? mesh->GetTotalIndexCount() : 0, mesh != nullptr && mesh->IsReadable() ? "yes" : "no",
           materials.c_str());
}

std::string ShaderRoadLines(const std::string& output)
{
    return LinesMarkedWith(output, "shaders|");
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerShadersChild, PlayTheSampleGameAndReport)
{
    if (getenv(kPlayerShadersChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerShaders.TheSampleGameFindsItsShaderByNameWithThePassContextUp";
    GetEngineCallbackLists().initializedEngineGraphics.Register(&ReportPassContextAtGraphicsStart);
    GetEngineCallbackLists().initializedPlayerGraphics.Register(&ReportSampleLit);
    GetEngineCallbackLists().levelWasLoaded.Register(&ReportSampleCube);
    InstallLinuxPlayerWindow();
    // As built: the sample game's data folder is the one beside the player program.
    std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    // What is read comes with the graphics start and the first scene's load: the sample need not
    // play its three seconds.
    std::string framesSwitch = "-sampleFramesBeforeQuit";
    std::string frames = "30";
    char* arguments[] = {program.data(), logSwitch.data(), logTarget.data(), framesSwitch.data(), frames.data(), nullptr};
    const int exitCode = PlayerMain(5, arguments);
    printf("shaders|exit %d\n", exitCode);
    printf("shaders|after clean-up: %s\n", GetDefaultShaderPassContext() != nullptr ? "a pass context" : "none");
    fflush(stdout);
    // The player's end has shut the services down that the test program's environments would shut
    // down again: the child ends here, as the player program does.
    _exit(exitCode == 0 ? 0 : 1);
}

TEST(PlayerShaders, TheSampleGameFindsItsShaderByNameWithThePassContextUp)
{
    if (getenv(kPlayerShadersChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    // The player starts the object model itself.
    ChildProcessResult result = RunThisTestProgramInChild(kPlayerShadersChildVariable, "PlayerShadersChild.PlayTheSampleGameAndReport",
                                                           server.Name().c_str(), {{kChildStartsEngineVariable, "1"}});
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    EXPECT_EQ("pass context at graphics start: yes\n"
              "error shader at graphics start: Hidden/InternalErrorShader\n"
              "its graphics jobs byte follows the player setting: yes\n"
              "Sample/Lit: \"Sample/Lit\" from sharedassets0.assets\n"
              "SampleMaterial for Sample/Lit: _MainTex_TexelSize 0.015625 0.015625 64 64, _Color 1 0.5 0.25 1\n"
              "Cube: SampleCube, 24 vertices, 36 indices, readable yes, materials [SampleMaterial]\n"
              "exit 0\n"
              "after clean-up: none\n",
              ShaderRoadLines(result.standardOutput))
        << result.standardOutput << result.standardError;
}
