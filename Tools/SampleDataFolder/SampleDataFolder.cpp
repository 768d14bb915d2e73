#include "Tools/SampleDataFolder/SampleDataFolder.h"
#include "Tools/MovieWriter/MovieWriter.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"
#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"
#include "Runtime/Animation/Animator/Controllers/Testing/AnimatorSampleBuilders.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Effects/LensFlare.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Web/Services/Analytics/AnalyticsService.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"
#include "Tools/SampleMeshes/LightVolumeMeshes.h"
#include "Tools/SampleMeshes/PrimitiveMeshes.h"
#include "Tools/SampleMeshes/SampleCube.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Settings/NavMeshSettings.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/Testing/StoredAssetBundle.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"
#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Files/StreamedResource.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/ShaderWriter/StoredScriptMapper.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
const char* const kSceneAssetPath = "Assets/Scenes/Sample.zanth";
const char* const kBuildSettingsVersion = "5.5.2f1";
// The custom cluster input of --cluster-rendering, which the sample's cluster frames set.
const char* const kSampleClusterInputName = "SampleCustom";
const char* const kCompanyName = "Zanth Samples";
// The audio manager's settings: 44100 Hz, mixed in blocks of 1024 frames.
const int32_t kSampleRate = 44100;
const int32_t kDSPBufferSize = 1024;
const char* const kProductName = "Sample";
// Device types of the build's graphics API list: OpenGL core, then the null device.
const int32_t kGraphicsAPIs[] = {17, 4};
// The game's script: its class, in the global namespace, and the assembly the build compiles it into
// (the third of the game's assemblies, after the engine's and the reserved place).
const char* const kScriptClassName = "SampleGame";
const char* const kScriptAssemblyName = "SampleGame.dll";
// A game of its own names another class and assembly in their place (SampleDataFolderOptions).
const char* const kEngineAssemblyName = "ZanthEngine.dll";
// The script object lies in the managers' assets file, which the player reads whole on the main
// thread before the first scene: a scene read on the loading thread only refers to it.
const char* const kManagersAssetsFile = "globalgamemanagers.assets";
// The first scene's shared assets, where "Sample/Lit" lies.
const char* const kFirstSharedAssetsFile = "sharedassets0.assets";
// The player maps the built-in resources' path onto this file of the data folder.
const char* const kBuiltinResourcesFolder = "Resources";
const char* const kBuiltinResourcesFile = "Resources/zanth default resources";
// How other files name the built-in resource file.
const char* const kBuiltinResourcesReference = "Library/zanth default resources";
const int64_t kPreloadDataID = 1;
const int64_t kScriptID = 2;
// The script of the additive scenes' roots.
const int64_t kAdditiveSceneScriptID = 3;
// Local ids in the first scene.
const int64_t kGameObjectID = 1;
const int64_t kTransformID = 2;
const int64_t kBehaviourID = 3;
// "Legacy Sparks": one white legacy particle half a unit wide, left of and below the cube and nearer
// the camera, from a one-shot ellipsoid emitter with a point ellipsoid and no velocities; its animator
// leaves the colour alone and its renderer faces the camera with "SampleParticleMaterial".
const char* const kParticleMaterialName = "SampleParticleMaterial";
const char* const kLegacySparksName = "Legacy Sparks";
const Vector3f kLegacySparksPosition(-1.0f, -1.0f, -2.0f);
const int64_t kLegacySparksGameObjectID = 430;
const int64_t kLegacySparksTransformID = 431;
const int64_t kLegacySparksEmitterID = 432;
const int64_t kLegacySparksAnimatorID = 433;
const int64_t kLegacySparksRendererID = 434;
constexpr int32_t kEllipsoidParticleEmitterClassID = 15;
constexpr int32_t kParticleAnimatorClassID = 12;
constexpr int32_t kParticleRendererClassID = 26;
// The scene's camera: "Main Camera" (tag 5, the main camera's tag) five units back on -z.
const char* const kMainCameraName = "Main Camera";
const uint16_t kMainCameraTag = 5;
const int64_t kMainCameraGameObjectID = 10;
const int64_t kMainCameraTransformID = 11;
const int64_t kMainCameraID = 12;
// The scene is heard from the camera.
const int64_t kMainCameraListenerID = 19;
const int64_t kMainCameraGUILayerID = 603;
const float kMainCameraZ = -5.0f;
const ColorRGBA kMainCameraBackground(0.2f, 0.4f, 0.6f, 1.0f);
// The scene's sun: "Directional Light", white, intensity 1, no shadows, turned 60 degrees about y so
// that it shines along (0.8660254, 0, 0.5).
const char* const kDirectionalLightName = "Directional Light";
const int64_t kDirectionalLightGameObjectID = 20;
const int64_t kDirectionalLightTransformID = 21;
const int64_t kDirectionalLightID = 22;
const Quaternionf kDirectionalLightRotation(0.0f, 0.5f, 0.0f, 0.8660254f);
// kRealtimeGILightPitchDegrees about x.
const Quaternionf kRealtimeGILightRotation(0.5f, 0.0f, 0.0f, 0.8660254f);
// The scene's environment: one flat ambient colour, a quarter grey, no fog and no skybox.
const int64_t kRenderSettingsID = 30;
const ColorRGBA kAmbientSkyColor(0.25f, 0.25f, 0.25f, 1.0f);
// The scene's baked lighting: no lightmaps and no light probes.
const int64_t kLightmapSettingsID = 31;
// The scene's albedo texture in its shared assets (id 1 stays free for a preload list).
const char* const kCheckerTextureName = "SampleChecker";
// The built-in resource table's row of the default spot cookie.
const char* const kSoftCookieName = "Soft.psd";
const int64_t kSoftCookieLocalID = 10001;
const int kSoftCookieSide = 64;
// The engine's splash logo: its texture and sprite under one name, opaque white.
const char* const kSplashLogoName = "ZanthSplash-cube.png";
const int64_t kSplashLogoTextureLocalID = 10403;
const int64_t kSplashLogoSpriteLocalID = 10404;
const int kSplashLogoSide = 64;
// The built-in meshes, under the local ids of their rows in the built-in resource table.
const int64_t kBuiltinCubeMeshLocalID = 10202;
const int64_t kBuiltinQuadMeshLocalID = 10210;
const int64_t kBuiltinCylinderMeshLocalID = 10206;
const int64_t kBuiltinSphereMeshLocalID = 10207;
const int64_t kBuiltinCapsuleMeshLocalID = 10208;
const int64_t kBuiltinPlaneMeshLocalID = 10209;
const int64_t kIcosphereMeshLocalID = 10211;
const int64_t kIcosahedronMeshLocalID = 10212;
const int64_t kPyramidMeshLocalID = 10213;
// The built-in resource table's rows of the default font: a dynamic font over the bytes of
// fonts-dejavu-core's DejaVuSans.ttf (read when the folder is written) under the family "Arial", its
// texture and its material over "Font.shader".
const char* const kBuiltinFontName = "Arial.ttf";
const char* const kBuiltinFontFamily = "Arial";
const char* const kBuiltinFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int32_t kBuiltinFontSize = 16;
const int kBuiltinFontTextureSide = 256;
const int64_t kBuiltinFontMaterialLocalID = 10100;
const int64_t kBuiltinFontShaderLocalID = 10101;
const int64_t kBuiltinFontLocalID = 10102;
const int64_t kBuiltinFontTextureLocalID = 10103;
const int64_t kCheckerTextureID = 2;
constexpr int kCheckerSide = 64;
constexpr int kCheckerSquare = 8;
constexpr int kPointFilter = 0;
constexpr int kBilinearFilter = 1;
// The scene's material beside them: "Sample/Lit" over the checker, tinted orange.
const char* const kSampleMaterialName = "SampleMaterial";
const int64_t kSampleMaterialID = 3;
const ColorRGBA kSampleMaterialColor(1.0f, 0.5f, 0.25f, 1.0f);
// The scene's cube mesh.
const int64_t kSampleCubeID = 4;
// The shadow scene: the camera 4 up and 4 back, looking down 45 degrees at the origin; the sun
// pitched 60 degrees down and turned 90 degrees about y, so that it shines along (0.5, -0.866, 0)
// and the cube's shadow falls on the ground to its +x side; the ground quad, 10 units a side, under
// the cube's bottom face.
const Vector3f kShadowSceneCameraPosition(0.0f, 4.0f, -4.0f);
const Quaternionf kShadowSceneCameraRotation(0.38268343f, 0.0f, 0.0f, 0.92387953f);
const Quaternionf kShadowSceneLightRotation(0.35355339f, 0.61237244f, -0.35355339f, 0.61237244f);
const float kShadowSceneGroundSide = 10.0f;
const float kShadowSceneGroundY = -0.5f;
const ColorRGBA kShadowSceneAmbient(0.0f, 0.0f, 0.0f, 1.0f);
const int64_t kSampleGroundMeshID = 5;
// The ground's game object follows the ids of the scene's settings objects in the first scene.
const int64_t kGroundGameObjectID = 40;
const int64_t kGroundTransformID = 41;
const int64_t kGroundMeshFilterID = 42;
const int64_t kGroundMeshRendererID = 43;
// The falling boxes scene's ground collider.
const int64_t kGroundBoxColliderID = 44;
// The shadow scene's spot or point light in place of the sun.
const char* const kSpotLightName = "Spot Light";
const char* const kPointLightName = "Point Light";
const int64_t kLocalLightGameObjectID = 310;
const int64_t kLocalLightTransformID = 311;
const int64_t kLocalLightID = 312;
const Vector3f kSpotLightPosition(-2.0f, 3.0f, 0.0f);
// Turned 90 degrees about y, then pitched 49.4 degrees down: along (0.6508, -0.7593, 0), from the
// light to the ground point (1, -0.5, 0).
const Quaternionf kSpotLightRotation(0.29546938f, 0.64241563f, -0.29546938f, 0.64241563f);
const Vector3f kPointLightPosition(-1.5f, 1.0f, 0.0f);
// Four times the sun's, since the falloff over range 10 leaves a quarter or less at the ground.
const float kLocalLightIntensity = 4.0f;
const float kSpotLightAngle = 90.0f;
// The six-sided sky in the first scene's shared assets: its material and the six face textures,
// 16 texels a side, each one colour inside a rim of half that colour that shows the cube's edges.
const char* const kSixSidedSkyMaterialName = "SampleSixSidedSky";
const int64_t kSixSidedSkyMaterialID = 300;
const int64_t kSixSidedSkyFirstTextureID = 301;
constexpr int kSixSidedSkyFaceSide = 16;
// +z blue, -z orange, +x green, -x violet, +y pale, -y brown.
const uint8_t kSixSidedSkyFaceColors[6][3] = {{90, 150, 230}, {230, 150, 90}, {120, 200, 120},
                                              {200, 120, 200}, {240, 240, 255}, {90, 70, 50}};
// The cube only a forward pass draws: its material in the shared assets, its game object in the
// first scene.
const char* const kForwardMaterialName = "SampleForwardMaterial";
const int64_t kForwardMaterialID = 201;
const ColorRGBA kForwardMaterialColor(0.25f, 1.0f, 0.5f, 1.0f);
const int64_t kForwardCubeGameObjectID = 202;
const int64_t kForwardCubeTransformID = 203;
const int64_t kForwardCubeMeshFilterID = 204;
const int64_t kForwardCubeMeshRendererID = 205;
const Vector3f kForwardCubePosition(2.0f, 0.0f, 0.0f);
const Vector3f kShadowSceneForwardCubePosition(-2.5f, 0.0f, -1.0f);
// The reflection probe around the cube and its one-colour cube map in the shared assets.
const int64_t kReflectionProbeGameObjectID = 250;
const int64_t kReflectionCubemapID = 251;
const int64_t kReflectionProbeTransformID = 252;
const int64_t kReflectionProbeID = 253;
const char* const kReflectionProbeName = "Reflection Probe";
const char* const kReflectionCubemapName = "SampleReflectionCube";
constexpr int kReflectionCubemapSide = 4;
const uint8_t kReflectionCubemapColor[3] = {32, 64, 96};
// A probe's clear flags: its background colour rather than the sky.
constexpr uint32_t kProbeClearWithColour = 2;
// The sample sprite: a 64 x 64 texture, opaque yellow inside a transparent margin of 8 texels, shown
// as a quad at 64 pixels per unit around its centre, one unit a side, in front of the cube's
// upper-right corner.
const char* const kSpriteTextureName = "SampleSpriteTexture";
const char* const kSpriteName = "SampleSprite";
const char* const kSpriteMaterialName = "SampleSpriteMaterial";
const char* const kSpriteObjectName = "Sample Sprite";
constexpr int kSpriteTextureSide = 64;
constexpr int kSpriteMargin = 8;
const float kSpritePixelsPerUnit = 64.0f;
const Vector3f kSpritePosition(0.75f, 0.75f, -1.0f);
// "Sample Sprite"'s game object; its transform and renderer take the next two ids.
const int64_t kSpriteGameObjectID = 410;
const int64_t kSpriteGridFirstID = 1000;
// The generated texture: a checker of three squares a side over the inputs "color1" (the light
// squares, the centre one among them) and "color2", 32 texels a side with its full chain, RAW, made
// at load and shown on a unit quad facing the camera in the lower right, clear of "Forward Cube",
// or in front of the cube at the window's centre.
const char* const kProceduralArchiveName = "SampleCheckerGraph";
const char* const kProceduralMaterialName = "SampleProceduralMaterial";
const char* const kProceduralTextureName = "SampleProceduralDiffuse";
const char* const kProceduralQuadName = "Sample Procedural Quad";
const char* const kProceduralPrototypeName = "checker";
const float kProceduralLightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kProceduralDarkColor[4] = {0.25f, 0.25f, 0.75f, 1.0f};
constexpr uint32_t kProceduralTiles = 3;
constexpr int32_t kProceduralLog2Side = 5;
// The graph's input and output ids, as the checker graph numbers them.
constexpr uint32_t kProceduralColor1UID = 3;
constexpr uint32_t kProceduralColor2UID = 4;
constexpr uint64_t kProceduralOutputUID = 10;
// Inputs as scripts type them: a four-component colour.
constexpr int32_t kProceduralColorInputType = 6;
const Vector3f kProceduralQuadPosition(2.6f, -2.0f, 0.0f);
const Vector3f kProceduralQuadCentrePosition(0.0f, 0.0f, -1.0f);
// -90 degrees about x: the ground quad's +y face turned towards the camera, its uv (0, 0) at the
// lower left.
const Quaternionf kProceduralQuadRotation(-0.70710678f, 0.0f, 0.0f, 0.70710678f);
const int64_t kProceduralMaterialID = 421;
const int64_t kProceduralTextureID = 422;
const int64_t kProceduralQuadMeshID = 423;
const int64_t kProceduralQuadGameObjectID = 424;
const int64_t kProceduralQuadTransformID = 425;
const int64_t kProceduralQuadMeshFilterID = 426;
const int64_t kProceduralQuadMeshRendererID = 427;
constexpr float kReflectionProbeBoxSide = 3.0f;
const ColorRGBA kReflectiveSpecularColor(1.0f, 1.0f, 1.0f, 1.0f);
// Rendering paths as cameras number them.
constexpr int kForwardRenderingPath = 1;
constexpr int kLightPrePassRenderingPath = 2;
constexpr int kDeferredShadingRenderingPath = 3;

// While the material is written, its references name objects of the file being written by their
// local ids; the shader is no object of the tool, so it stands under an instance id of its own.
class LocalReferenceTranslator : public FileReferenceTranslator
{
public:
    LocalReferenceTranslator(int32_t shaderID, int64_t shaderLocalID, int32_t textureID)
        : m_ShaderID(shaderID), m_ShaderLocalID(shaderLocalID), m_TextureID(textureID)
    {
    }

    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        if (instanceID != 0 && instanceID == m_ShaderID)
            return FileReference{0, m_ShaderLocalID};
        if (instanceID != 0 && instanceID == m_TextureID)
            return FileReference{0, kCheckerTextureID};
        return FileReference{0, 0};
    }
    int32_t FileReferenceToInstanceID(const FileReference&) override { return 0; }

private:
    int32_t m_ShaderID;
    int64_t m_ShaderLocalID;
    int32_t m_TextureID;
};

// While the graphics settings are written, the shaders of their built-in settings name the built-in
// resource file's shaders; the tool holds stand-in objects for them under instance ids of their own.
class BuiltinShaderReferenceTranslator : public FileReferenceTranslator
{
public:
    void Add(int32_t instanceID, int32_t fileID, int64_t localID) { m_Entries.push_back({instanceID, {fileID, localID}}); }

    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        for (const Entry& entry : m_Entries)
            if (instanceID != 0 && entry.instanceID == instanceID)
                return entry.reference;
        return FileReference{0, 0};
    }
    int32_t FileReferenceToInstanceID(const FileReference&) override { return 0; }

private:
    struct Entry
    {
        int32_t instanceID;
        FileReference reference;
    };
    std::vector<Entry> m_Entries;
};

// A script behaviour as it is stored: the component's game object, the enabled byte, the script
// and the name; the sample's script has no fields of its own.
struct StoredMonoBehaviour
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    StoredObjectReference script;
    InlineString name;

    static const char* GetTypeName() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(name, "m_Name");
    }
};

// A GUI layer holds nothing of its own: the behaviour's fields.
struct StoredGUILayer
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;

    static const char* GetTypeName() { return "GUILayer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

// The effect scene's components as the sample stores them.
struct StoredFlareLayer
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;

    static const char* GetTypeName() { return "FlareLayer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

struct StoredLensFlare
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    StoredObjectReference flare;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 0.0f};
    float brightness = 1.0f;
    float fadeSpeed = 3.0f;
    BitField ignoreLayers{6};
    bool directional = false;

    static const char* GetTypeName() { return "LensFlare"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(brightness, "m_Brightness");
        transfer.Transfer(fadeSpeed, "m_FadeSpeed");
        transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
        transfer.Transfer(directional, "m_Directional");
    }
};

struct StoredHalo
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    ColorRGBA32 color{255, 255, 255, 255};
    float size = 5.0f;

    static const char* GetTypeName() { return "Halo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(size, "m_Size");
    }
};

struct StoredBillboardRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};
    StoredObjectReference billboard;

    static const char* GetTypeName() { return "BillboardRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(billboard, "m_Billboard");
    }
};

struct StoredGUITexture
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    StoredObjectReference texture;
    ColorRGBA color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf pixelInset;
    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;

    static const char* GetTypeName() { return "GUITexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(pixelInset, "m_PixelInset");
        transfer.Transfer(leftBorder, "m_LeftBorder");
        transfer.Transfer(rightBorder, "m_RightBorder");
        transfer.Transfer(topBorder, "m_TopBorder");
        transfer.Transfer(bottomBorder, "m_BottomBorder");
    }
};

struct StoredGUIText
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    InlineString text{kMemTempAlloc};
    int16_t anchor = 0;
    int16_t alignment = 0;
    float pixelOffset[2] = {0.0f, 0.0f};
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    StoredObjectReference font;
    StoredObjectReference material;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    bool pixelCorrect = true;
    bool richText = true;

    static const char* GetTypeName() { return "GUIText"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(alignment, "m_Alignment");
        Vector2f offset(pixelOffset[0], pixelOffset[1]);
        transfer.Transfer(offset, "m_PixelOffset");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(tabSize, "m_TabSize");
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(fontStyle, "m_FontStyle");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(pixelCorrect, "m_PixelCorrect");
        transfer.Transfer(richText, "m_RichText");
    }
};

// The shared assets' preload list, at the local id scene loading reads it from, and the clip it
// names: "SampleTone", whose samples lie in the bank "sharedassets0.resource" beside the file.
const int64_t kSharedPreloadDataID = 1;
const int64_t kSampleToneClipID = 440;
// "SampleMovie" in "sharedassets0.assets" (in "level0" with --scene-movie): 64 x 64 at ten frames a
// second, with a mono 660 Hz tone at 22050 Hz that plays through the clip beside it, also named
// "SampleMovie".
const int64_t kSampleMovieID = 840;
const int64_t kSampleMovieClipID = 841;
const int kSampleMovieSide = 64;
const int kSampleMovieFramesPerSecond = 10;
const int kSampleMovieSoundRate = 22050;
const float kSampleMovieToneFrequency = 660.0f;
const char* const kSampleToneResourceFile = "sharedassets0.resource";
const uint32_t kSampleToneFrames = 22050;
const int32_t kSampleToneFrequency = 44100;
// Half a period of the left channel's 441 Hz square, in frames.
const uint32_t kSampleToneHalfPeriod = 50;
const float kSampleToneAmplitude = 0.25f;

// An audio clip as it is stored, field for field as the clip reads itself.
struct StoredAudioClip
{
    InlineString name;
    int32_t loadType = 0;
    int32_t channels = 0;
    int32_t frequency = 0;
    int32_t bitsPerSample = 0;
    float length = 0.0f;
    bool isTrackerFormat = false;
    int32_t subsoundIndex = 0;
    bool preloadAudioData = true;
    bool loadInBackground = false;
    bool legacy3D = false;
    StreamedResource resource;
    int32_t compressionFormat = 0;

    static const char* GetTypeName() { return "AudioClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The named object's name, with its meta flag as the clip's own tree gives it.
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(loadType, "m_LoadType");
        transfer.Transfer(channels, "m_Channels");
        transfer.Transfer(frequency, "m_Frequency");
        transfer.Transfer(bitsPerSample, "m_BitsPerSample");
        transfer.Transfer(length, "m_Length");
        transfer.Transfer(isTrackerFormat, "m_IsTrackerFormat");
        transfer.Align();
        transfer.Transfer(subsoundIndex, "m_SubsoundIndex");
        transfer.Transfer(preloadAudioData, "m_PreloadAudioData");
        transfer.Transfer(loadInBackground, "m_LoadInBackground");
        transfer.Transfer(legacy3D, "m_Legacy3D");
        transfer.Align();
        transfer.Transfer(resource, "m_Resource");
        transfer.Transfer(compressionFormat, "m_CompressionFormat");
        transfer.Align();
    }
};

// The sample cube's game object in the first scene: its ids follow the camera's, so that further
// objects of the scene keep their own.
const int64_t kCubeGameObjectID = 13;
const int64_t kCubeTransformID = 14;
const int64_t kCubeMeshFilterID = 15;
const int64_t kCubeMeshRendererID = 16;
// The cube's network view: scene id 1, observing the cube's transform, reliable delta.
const int64_t kCubeNetworkViewID = 17;
const uint32_t kCubeSceneViewID = 1;
const int64_t kCubeBoxColliderID = 18;
// "Cube"'s sound, playing "SampleTone".
const int64_t kCubeAudioSourceID = 540;
// "SampleMixer" in "sharedassets0.assets": the mixer, its groups "Master" and "Music" (which the
// cube's source plays into, at -6 dB) and its snapshots "Normal" and "Quiet" (Music at -80 dB).
const int64_t kSampleMixerID = 800;
const int64_t kSampleMixerMasterGroupID = 801;
const int64_t kSampleMixerMusicGroupID = 802;
const int64_t kSampleMixerNormalSnapshotID = 803;
const int64_t kSampleMixerQuietSnapshotID = 804;
// The legacy animation fixture's component on "Cube" and its clip, in the first scene.
const int64_t kCubeAnimationID = 490;
const int64_t kSampleCubeTurnClipID = 491;
// The 2D physics fixture's objects: "Ground" and "Falling Cube".
// Stored class ids of the 2D physics module, which this writer does not link.
const int32_t kRigidbody2DClassID = 50;
const int32_t kBoxCollider2DClassID = 61;
const int64_t kPhysics2DGroundGameObjectID = 460;
const int64_t kPhysics2DGroundTransformID = 461;
const int64_t kPhysics2DGroundColliderID = 462;
const int64_t kPhysics2DCubeGameObjectID = 463;
const int64_t kPhysics2DCubeTransformID = 464;
const int64_t kPhysics2DCubeMeshFilterID = 465;
const int64_t kPhysics2DCubeMeshRendererID = 466;
const int64_t kPhysics2DCubeRigidbodyID = 467;
const int64_t kPhysics2DCubeColliderID = 468;
// The cube's hinge to the ground, which breaks in the first step; "Pendulum", hinged to the ground
// at its left end.
const int32_t kHingeJoint2DClassID = 233;
const int64_t kPhysics2DCubeHingeID = 620;
// "Water" of the 2D water scene in place of "Ground": a trigger box used by its buoyancy effector.
const int32_t kBuoyancyEffector2DClassID = 253;
const int64_t kPhysics2DWaterGameObjectID = 725;
const int64_t kPhysics2DWaterTransformID = 726;
const int64_t kPhysics2DWaterColliderID = 727;
const int64_t kPhysics2DWaterEffectorID = 728;
const int64_t kPendulumGameObjectID = 621;
const int64_t kPendulumTransformID = 622;
const int64_t kPendulumRigidbodyID = 623;
const int64_t kPendulumColliderID = 624;
const int64_t kPendulumHingeID = 625;
// "Falling Box" of the first scene: a half-size sample cube with a body, dropped onto the cube.
const int32_t kRigidbodyClassID = 54;
const int32_t kTerrainColliderClassID = 154;
const int32_t kMeshColliderClassID = 64;
const int64_t kFallingBoxGameObjectID = 470;
const int64_t kFallingBoxTransformID = 471;
const int64_t kFallingBoxMeshFilterID = 472;
const int64_t kFallingBoxMeshRendererID = 473;
const int64_t kFallingBoxColliderID = 474;
const int64_t kFallingBoxRigidbodyID = 475;
const Vector3f kFallingBoxStart(0.0f, 2.0f, 0.0f);
// "Character" of the first scene in place of "Falling Box": a character controller over the cube.
const int32_t kCharacterControllerClassID = 143;
const int64_t kCharacterGameObjectID = 640;
const int64_t kCharacterTransformID = 641;
const int64_t kCharacterControllerID = 642;
const float kFallingBoxScale = 0.5f;
// "Pinned Box" of the first scene: a half-size sample cube with a body, held beside the cube by a
// fixed joint to the world.
const int32_t kFixedJointClassID = 138;
const int64_t kPinnedBoxGameObjectID = 570;
const int64_t kPinnedBoxTransformID = 571;
const int64_t kPinnedBoxMeshFilterID = 572;
const int64_t kPinnedBoxMeshRendererID = 573;
const int64_t kPinnedBoxColliderID = 574;
const int64_t kPinnedBoxRigidbodyID = 575;
const int64_t kPinnedBoxJointID = 576;
const Vector3f kPinnedBoxPosition(1.5f, 1.5f, 0.0f);
// The text mesh fixture's "Sample Text Mesh".
const int32_t kTextMeshClassID = 102;
const char* const kSampleTextMeshName = "Sample Text Mesh";
const char* const kSampleTextMeshText = "ZANTH";
const int64_t kSampleTextMeshGameObjectID = 480;
const int64_t kSampleTextMeshTransformID = 481;
const int64_t kSampleTextMeshID = 482;
const int64_t kSampleTextMeshRendererID = 483;
const char* const kSampleGUITextureName = "Sample GUI Texture";
const int64_t kSampleGUITextureGameObjectID = 600;
const int64_t kSampleGUITextureTransformID = 601;
const int64_t kSampleGUITextureID = 602;
const float kSampleGUITexturePosition[3] = {0.125f, 0.875f, 0.0f};
const Rectf kSampleGUITextureInset(-32.0f, -32.0f, 64.0f, 64.0f);
constexpr int32_t kSampleGUITextureBorder = 8;
// "Sample Text": "Zanth" in white, placed in pixels with its upper left at (0.05, 0.95) of the
// screen, in "SampleFont" of the shared assets: a dynamic font over the bytes of fonts-dejavu-core's
// DejaVuSans.ttf at size 32, with its own texture and a material over "Font.shader".
const char* const kSampleGUITextName = "Sample Text";
const char* const kSampleGUITextText = "Zanth";
const int64_t kSampleGUITextGameObjectID = 604;
const int64_t kSampleGUITextTransformID = 605;
const int64_t kSampleGUITextID = 606;
const float kSampleGUITextPosition[3] = {0.05f, 0.95f, 0.0f};
const char* const kSampleFontName = "SampleFont";
const char* const kSampleFontFamily = "DejaVu Sans";
constexpr int32_t kSampleFontSize = 32;
const int64_t kSampleFontID = 607;
const int64_t kSampleFontTextureID = 608;
const int64_t kSampleFontMaterialID = 609;
// The terrain fixture's "Terrain" with its data and the data's textures, all in the first scene.
const int64_t kTerrainGameObjectID = 500;
const int64_t kTerrainTransformID = 501;
const int64_t kTerrainID = 502;
const int64_t kTerrainDataID = 503;
const int64_t kTerrainRedLayerID = 504;
const int64_t kTerrainGreenLayerID = 505;
const int64_t kTerrainAlphamapID = 506;
const Vector3f kTerrainPosition(-5.0f, -1.5f, -2.0f);
const Vector3f kTerrainSize(10.0f, 1.0f, 10.0f);
const int kTerrainHeightmapResolution = 33;
const int kTerrainAlphamapResolution = 16;
const int kTerrainLayerSide = 4;
// The detail fixture's grass texture, and its grass: 8 white quads half a unit tall a cell over the
// left half of a 32 x 32 cell grid (4 x 4 patches), drawn out to 6 units.
const int64_t kTerrainGrassTextureID = 560;
const int kTerrainDetailPatches = 4;
const int kTerrainDetailSamples = 8;
const int kTerrainGrassPerCell = 8;
const float kTerrainGrassSize = 0.5f;
const float kTerrainDetailDistance = 6.0f;
// Healthy and dry grass colours; a noise spread of 0 samples the noise at the origin for every
// object, so all grass blends the two the same way and a picture can be checked against the rule.
const ColorRGBA kTerrainGrassColor(1.0f, 0.5f, 0.25f, 1.0f);
const ColorRGBA kTerrainDryGrassColor(0.25f, 0.5f, 1.0f, 1.0f);

// The tree fixture: "Sample Tree", an inactive game object scaled to a 1 x 2 x 1 box of "SampleCube"
// drawn with "SampleTreeMaterial" (green over the built-in "Sample/Tree"), is the terrain's one
// tree prototype; one tree stands 5 units from the camera, one 12.4 units away beyond the fade end
// of a billboard distance of 6 and the default cross-fade of 5.
const int64_t kSampleTreeGameObjectID = 750;
const int64_t kSampleTreeTransformID = 751;
const int64_t kSampleTreeMeshFilterID = 752;
const int64_t kSampleTreeMeshRendererID = 753;
const int64_t kSampleTreeMaterialID = 754;
const float kSampleTreeBillboardDistance = 6.0f;
const Vector3f kSampleTreePositions[2] = {Vector3f(0.2f, 0.0f, 0.1f), Vector3f(0.8f, 0.0f, 0.9f)};
// The far-tree fixture: the terrain grown to 100 x 100 from (-50, -1.5, -2), the same near tree at
// (-3, -1) and the far one at (12, 74), 80 units from the camera; billboards from 50 units, trees
// out to 200, no cross-fade. Its fading variant starts the billboards at 2 with a cross-fade of 48,
// so that the fade still ends at 50 and the near tree stands in the fade band, a mesh all the same.
const Vector3f kFarTreeTerrainPosition(-50.0f, -1.5f, -2.0f);
const Vector3f kFarTreeTerrainSize(100.0f, 1.0f, 100.0f);
const Vector3f kFarTreePositions[2] = {Vector3f(0.47f, 0.0f, 0.01f), Vector3f(0.62f, 0.0f, 0.76f)};
const float kFarTreeBillboardDistance = 50.0f;
const float kFarTreeDistance = 200.0f;
const float kFadingTreeBillboardDistance = 2.0f;
const float kFadingTreeCrossFadeLength = 48.0f;
// Its sun shines along (0.5, -0.5, 0.7071) with hard shadows: N.L 0.7071 on the trees' front faces
// and 0.5 on "Ground", the shadow scene's 10 x 10 quad laid just above the terrain to take the near
// tree's shadow (the terrain's shaders take none), which falls behind the tree and to its right.
const Quaternionf kFarTreeLightRotation(0.27059805f, 0.27059805f, 0.0f, 0.92387953f);
const float kFarTreeGroundY = -1.48f;

bool IsFarTreeScene(const SampleDataFolderOptions& options)
{
    return options.terrain && options.terrainTrees && options.terrainTreeScene != kSampleTreeSceneNear;
}

// The wind fixture: "Sample Wind", a directional wind zone blowing along +z (main 1, turbulence 1,
// no pulse), and "Sample Wind Tree", the sample cube at half size beside the cube with a Tree and no
// wind asset, turned 90 degrees about y in the turned variant.
const int64_t kSampleWindGameObjectID = 905;
const int64_t kSampleWindTransformID = 906;
const int64_t kSampleWindZoneID = 907;
const int64_t kSampleWindTreeGameObjectID = 908;
const int64_t kSampleWindTreeTransformID = 909;
const int64_t kSampleWindTreeMeshFilterID = 766;
const int64_t kSampleWindTreeMeshRendererID = 767;
const int64_t kSampleWindTreeID = 768;
const int32_t kTreeClassID = 193;
const Vector3f kSampleWindTreePosition(1.5f, 0.0f, 0.0f);

// A wind zone as it is stored: the behaviour's fields, then its mode and strengths.
struct StoredWindZone
{
    StoredObjectReference gameObject;
    bool enabled = true;
    int32_t mode = 0;
    float radius = 20.0f;
    float windMain = 1.0f;
    float windTurbulence = 1.0f;
    float windPulseMagnitude = 0.0f;
    float windPulseFrequency = 0.25f;

    static const char* GetTypeName() { return "WindZone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(windMain, "m_WindMain");
        transfer.Transfer(windTurbulence, "m_WindTurbulence");
        transfer.Transfer(windPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(windPulseFrequency, "m_WindPulseFrequency");
    }
};

// A tree component as it is stored: its game object and its wind asset (none here).
struct StoredTree
{
    StoredObjectReference gameObject;
    StoredObjectReference speedTreeWindAsset;

    static const char* GetTypeName() { return "Tree"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(speedTreeWindAsset, "m_SpeedTreeWindAsset");
    }
};

// A mesh filter as it is stored: its game object and mesh.
struct StoredMeshFilter
{
    StoredObjectReference gameObject;
    StoredObjectReference mesh;

    static const char* GetTypeName() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mesh, "m_Mesh");
    }
};

// A mesh renderer as the sample stores it: its game object, enabled, one material; every other
// field keeps the renderer's default.
struct StoredMeshRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};

    static const char* GetTypeName() { return "MeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
    }
};

// A text mesh as it is stored (version 3): its game object, the text, placement and layout settings,
// the font (none: the built-in "Arial.ttf") and the colour.
struct StoredTextMesh
{
    StoredObjectReference gameObject;
    InlineString text{kMemTempAlloc};
    float offsetZ = 0.0f;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    int16_t anchor = 0;
    int16_t alignment = 0;
    float tabSize = 4.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool richText = true;
    StoredObjectReference font;
    ColorRGBA32 color{255, 255, 255, 255};

    static const char* GetTypeName() { return "TextMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(offsetZ, "m_OffsetZ");
        transfer.Transfer(characterSize, "m_CharacterSize");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(alignment, "m_Alignment");
        transfer.Transfer(tabSize, "m_TabSize");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(fontStyle, "m_FontStyle");
        transfer.Transfer(richText, "m_RichText");
        transfer.Align();
        transfer.Transfer(font, "m_Font");
        transfer.Transfer(color, "m_Color");
    }
};

// A network view as it is stored: its game object, enabled, the state synchronisation, the
// observed component and the view id (id and type).
struct StoredNetworkView
{
    StoredObjectReference gameObject;
    bool enabled = true;
    int32_t stateSynchronization = 1;
    StoredObjectReference observed;
    uint32_t viewID = 0;
    uint32_t viewIDType = kSceneID;

    static const char* GetTypeName() { return "NetworkView"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(stateSynchronization, "m_StateSynchronization");
        transfer.Transfer(observed, "m_Observed");
        transfer.Transfer(viewID, "m_ID");
        transfer.Transfer(viewIDType, "m_Type");
    }
};

// A line renderer as the sample stores it: its game object, enabled, one material, its positions,
// settings and space; every other field keeps the renderer's default.
struct StoredLineRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
    bool useWorldSpace = true;

    StoredLineRenderer() = default;
    StoredLineRenderer(const StoredLineRenderer&) = delete;
    StoredLineRenderer& operator=(const StoredLineRenderer&) = delete;
    ~StoredLineRenderer() { LineParameters::Release(parameters); }

    static const char* GetTypeName() { return "LineRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(positions, "m_Positions");
        transfer.Transfer(*parameters, "m_Parameters");
        transfer.Transfer(useWorldSpace, "m_UseWorldSpace");
    }
};

// A trail renderer as the sample stores it: its game object, enabled, one material, lifetime,
// settings, minimum vertex distance and autodestruct.
struct StoredTrailRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};
    float time = 5.0f;
    LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
    float minVertexDistance = 0.1f;
    bool autodestruct = false;

    StoredTrailRenderer() = default;
    StoredTrailRenderer(const StoredTrailRenderer&) = delete;
    StoredTrailRenderer& operator=(const StoredTrailRenderer&) = delete;
    ~StoredTrailRenderer() { LineParameters::Release(parameters); }

    static const char* GetTypeName() { return "TrailRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(*parameters, "m_Parameters");
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};

// A projector as the sample stores it: its game object, enabled, the projection, the material and
// the ignored layers.
struct StoredProjector
{
    StoredObjectReference gameObject;
    bool enabled = true;
    float nearClipPlane = 0.1f;
    float farClipPlane = 100.0f;
    float fieldOfView = 60.0f;
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    StoredObjectReference material;
    BitField ignoreLayers{0};

    static const char* GetTypeName() { return "Projector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.SetVersion(2);
        transfer.Transfer(nearClipPlane, "m_NearClipPlane");
        transfer.Transfer(farClipPlane, "m_FarClipPlane");
        transfer.Transfer(fieldOfView, "m_FieldOfView");
        transfer.Transfer(aspectRatio, "m_AspectRatio");
        transfer.Transfer(orthographic, "m_Orthographic");
        transfer.Align();
        transfer.Transfer(orthographicSize, "m_OrthographicSize");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    }
};

// A sprite renderer as the sample stores it: its game object, enabled, one material, the sprite and
// its colour; every other field keeps the renderer's default.
struct StoredSpriteRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};
    StoredObjectReference sprite;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};

    static const char* GetTypeName() { return "SpriteRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(sprite, "m_Sprite");
        transfer.Transfer(color, "m_Color");
    }
};

// The legacy particle components as the sample stores them: the settings "Legacy Sparks" changes;
// every other field keeps its class's default.
struct StoredEllipsoidParticleEmitter
{
    StoredObjectReference gameObject;
    bool enabled = true;
    bool emit = true;
    float size = 0.5f;
    float energy = 10.0f;
    float emission = 1.0f;
    bool oneShot = true;
    Vector3f ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);

    static const char* GetTypeName() { return "EllipsoidParticleEmitter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(emit, "m_Emit");
        transfer.Align();
        transfer.Transfer(size, "minSize");
        transfer.Transfer(size, "maxSize");
        transfer.Transfer(energy, "minEnergy");
        transfer.Transfer(energy, "maxEnergy");
        transfer.Transfer(emission, "minEmission");
        transfer.Transfer(emission, "maxEmission");
        transfer.Transfer(oneShot, "m_OneShot");
        transfer.Align();
        transfer.Transfer(ellipsoid, "m_Ellipsoid");
    }
};

struct StoredParticleAnimator
{
    StoredObjectReference gameObject;
    bool animateColor = false;

    static const char* GetTypeName() { return "ParticleAnimator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(animateColor, "Does Animate Color?");
        transfer.Align();
    }
};

// The renderer's texture sheet, stored only when it has more than one tile.
struct StoredUVAnimation
{
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;

    static const char* GetTypeName() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

struct StoredParticleRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};
    int32_t renderMode = 0;
    StoredUVAnimation sheet;

    static const char* GetTypeName() { return "ParticleRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The sheet's group is read from data of class version 2 only.
        const bool storesSheet = sheet.xTile != 1 || sheet.yTile != 1;
        if (storesSheet)
            transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materials, "m_Materials");
        transfer.Transfer(renderMode, "m_StretchParticles");
        if (storesSheet)
            transfer.Transfer(sheet, "UV Animation");
    }
};

// The local ids of a mesh object's game object and components in the first scene.
// Three floats as stored under one field.
struct StoredVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const char* GetTypeName() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// A box collider as the sample stores it (version 2): its game object, no material, solid and
// enabled, a unit box at the centre.
struct StoredBoxCollider
{
    StoredObjectReference gameObject;
    StoredObjectReference material;
    bool isTrigger = false;
    bool enabled = true;
    StoredVector3 size{1.0f, 1.0f, 1.0f};
    StoredVector3 center;

    static const char* GetTypeName() { return "BoxCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(center, "m_Center");
    }
};

// A TerrainCollider as stored: the collider fields without a trigger flag, then its data and the
// tree switch.
struct StoredTerrainCollider
{
    StoredObjectReference gameObject;
    StoredObjectReference material;
    bool enabled = true;
    StoredObjectReference terrainData;
    bool enableTreeColliders = true;

    static const char* GetTypeName() { return "TerrainCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Align();
        transfer.Transfer(terrainData, "m_TerrainData");
        transfer.Transfer(enableTreeColliders, "m_EnableTreeColliders");
    }
};

// A MeshCollider as stored (version 2): the collider fields, then the convex and inflation switches,
// the skin width and the mesh.
struct StoredMeshCollider
{
    StoredObjectReference gameObject;
    StoredObjectReference material;
    bool isTrigger = false;
    bool enabled = true;
    bool convex = false;
    bool inflateMesh = false;
    float skinWidth = 0.01f;
    StoredObjectReference mesh;

    static const char* GetTypeName() { return "MeshCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(convex, "m_Convex");
        transfer.Transfer(inflateMesh, "m_InflateMesh");
        transfer.Align();
        transfer.Transfer(skinWidth, "m_SkinWidth");
        transfer.Transfer(mesh, "m_Mesh");
    }
};

struct StoredCharacterController
{
    StoredObjectReference gameObject;
    StoredObjectReference material;
    bool isTrigger = false;
    bool enabled = true;
    float height = 2.0f;
    float radius = 0.3f;
    float slopeLimit = 45.0f;
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;
    StoredVector3 center;

    static const char* GetTypeName() { return "CharacterController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slopeLimit, "m_SlopeLimit");
        transfer.Transfer(stepOffset, "m_StepOffset");
        transfer.Transfer(skinWidth, "m_SkinWidth");
        transfer.Transfer(minMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
};

struct StoredVector2
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeName() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// A BoxCollider2D as stored: the behaviour's fields, the collider's, then the size.
struct StoredBoxCollider2D
{
    StoredObjectReference gameObject;
    bool enabled = true;
    float density = 1.0f;
    StoredObjectReference material;
    bool isTrigger = false;
    bool usedByEffector = false;
    StoredVector2 offset;
    StoredVector2 size{1.0f, 1.0f};

    static const char* GetTypeName() { return "BoxCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(usedByEffector, "m_UsedByEffector");
        transfer.Align();
        transfer.Transfer(offset, "m_Offset");
        transfer.Transfer(size, "m_Size");
    }
};

// A BuoyancyEffector2D as stored: the effector base's fields, then the fluid's.
struct StoredBuoyancyEffector2D
{
    StoredObjectReference gameObject;
    bool enabled = true;
    bool useColliderMask = true;
    BitField colliderMask{0xFFFFFFFFu};
    float surfaceLevel = 0.0f;
    float density = 2.0f;
    float linearDrag = 5.0f;
    float angularDrag = 5.0f;
    float flowAngle = 0.0f;
    float flowMagnitude = 0.0f;
    float flowVariation = 0.0f;

    static const char* GetTypeName() { return "BuoyancyEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(useColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(colliderMask, "m_ColliderMask");
        transfer.Transfer(surfaceLevel, "m_SurfaceLevel");
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(flowAngle, "m_FlowAngle");
        transfer.Transfer(flowMagnitude, "m_FlowMagnitude");
        transfer.Transfer(flowVariation, "m_FlowVariation");
    }
};

// A dynamic Rigidbody2D at its reset values, as stored.
struct StoredRigidbody2D
{
    StoredObjectReference gameObject;
    int32_t bodyType = 0;
    bool simulated = true;
    bool useFullKinematicContacts = false;
    bool useAutoMass = false;
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 1.0f;
    StoredObjectReference material;
    int32_t interpolate = 0;
    int32_t sleepingMode = 1;
    int32_t collisionDetection = 0;
    int32_t constraints = 0;

    static const char* GetTypeName() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(bodyType, "m_BodyType");
        transfer.Transfer(simulated, "m_Simulated");
        transfer.Transfer(useFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(useAutoMass, "m_UseAutoMass");
        transfer.Align();
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(gravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleepingMode, "m_SleepingMode");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
        transfer.Transfer(constraints, "m_Constraints");
    }
};

// A rigid body as stored (version 2): mass 1, no drag but the reset angular drag, gravity, dynamic,
// no interpolation, constraints or continuous detection.
struct StoredRigidbody
{
    StoredObjectReference gameObject;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    uint8_t interpolate = 0;
    int32_t constraints = 0;
    int32_t collisionDetection = 0;

    static const char* GetTypeName() { return "Rigidbody"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

// A FixedJoint as stored: the connected body (none: the world), the break limits and the switches.
struct StoredFixedJoint
{
    StoredObjectReference gameObject;
    StoredObjectReference connectedBody;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false;
    bool enablePreprocessing = true;

    static const char* GetTypeName() { return "FixedJoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(connectedBody, "m_ConnectedBody");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(enableCollision, "m_EnableCollision");
        transfer.Transfer(enablePreprocessing, "m_EnablePreprocessing");
    }
};

// A legacy Animation component as stored (version 3): the behaviour's fields, the default clip,
// the clip list, wrap mode, auto-play, physics mode and culling type.
struct StoredAnimation
{
    StoredObjectReference gameObject;
    bool enabled = true;
    StoredObjectReference clip;
    dynamic_array<StoredObjectReference> clips{kMemTempAlloc};
    int32_t wrapMode = 0;
    bool playAutomatically = true;
    bool animatePhysics = false;
    int32_t cullingType = 0;

    static const char* GetTypeName() { return "Animation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(clip, "m_Animation");
        transfer.Transfer(clips, "m_Animations");
        transfer.Transfer(wrapMode, "m_WrapMode");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        transfer.Align();
        transfer.Transfer(cullingType, "m_CullingType");
    }
};

// An Animator as it is stored: the behaviour's fields, then the avatar and controller references,
// the culling and update modes and the four flags.
struct StoredAnimator
{
    StoredObjectReference gameObject;
    uint8_t enabled = 1;
    StoredObjectReference avatar;
    StoredObjectReference controller;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool hasTransformHierarchy = true;
    bool allowConstantClipSamplingOptimization = true;

    static const char* GetTypeName() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        transfer.Align();
        transfer.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

struct MeshObjectIDs
{
    int64_t gameObject;
    int64_t transform;
    int64_t filter;
    int64_t renderer;
    // A box collider's id, or 0 for none.
    int64_t boxCollider = 0;
    // False when the caller writes the renderer in a form of its own.
    bool writeRenderer = true;
};

// A game object of that name: a transform at `position`, a filter showing the shared assets' mesh
// and a renderer drawing it with the shared assets' material ("SampleMaterial" unless named).
void AddMeshObject(SerializedFileWriter& level, int32_t sharedFile, const char* name, const MeshObjectIDs& ids,
                   int64_t meshID, const Vector3f& position, int64_t materialID = kSampleMaterialID,
                   int64_t networkViewID = 0, std::initializer_list<int64_t> moreComponents = {}, float scale = 1.0f)
{
    StoredGameObject gameObject;
    gameObject.name = InlineString(name, strlen(name), kMemTempAlloc);
    for (int64_t component : {ids.transform, ids.filter, ids.renderer, ids.boxCollider, networkViewID})
    {
        if (component != 0)
            gameObject.components.push_back(StoredObjectReference{0, component});
    }
    for (int64_t component : moreComponents)
        gameObject.components.push_back(StoredObjectReference{0, component});
    if (networkViewID != 0)
    {
        StoredNetworkView view;
        view.gameObject = StoredObjectReference{0, ids.gameObject};
        view.observed = StoredObjectReference{0, ids.transform};
        view.viewID = kCubeSceneViewID;
        level.AddObject(networkViewID, g_NetworkViewClassRecord.classID, view);
    }
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, ids.gameObject};
    transform.position[0] = position.x;
    transform.position[1] = position.y;
    transform.position[2] = position.z;
    for (float& axis : transform.scale)
        axis = scale;
    StoredMeshFilter filter;
    filter.gameObject = StoredObjectReference{0, ids.gameObject};
    filter.mesh = StoredObjectReference{sharedFile, meshID};
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, ids.gameObject};
    renderer.materials.push_back(StoredObjectReference{sharedFile, materialID});
    level.AddObject(ids.gameObject, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(ids.transform, g_TransformClassRecord.classID, transform);
    level.AddObject(ids.filter, g_MeshFilterClassRecord.classID, filter);
    if (ids.writeRenderer)
        level.AddObject(ids.renderer, g_MeshRendererClassRecord.classID, renderer);
    if (ids.boxCollider != 0)
    {
        StoredBoxCollider collider;
        collider.gameObject = StoredObjectReference{0, ids.gameObject};
        level.AddObject(ids.boxCollider, g_BoxColliderClassRecord.classID, collider);
    }
}

// "AnimatedRig" at the origin with an Animator playing "SampleController" (no avatar; no
// controller at all without `withController`; its root motion on with `applyRootMotion`), and its child "AnimatedCube" ("SampleCube" at half
// size) where the controller's clip starts it.
// The state request fixture's marker: a game object and its transform.
void AddAnimatorPlayMarker(SerializedFileWriter& level)
{
    StoredGameObject marker;
    marker.name = InlineString("Sample Animator Play", strlen("Sample Animator Play"), kMemTempAlloc);
    marker.components.push_back(StoredObjectReference{0, kAnimatorPlayMarkerTransformID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kAnimatorPlayMarkerGameObjectID};
    level.AddObject(kAnimatorPlayMarkerGameObjectID, g_GameObjectClassRecord.classID, marker);
    level.AddObject(kAnimatorPlayMarkerTransformID, g_TransformClassRecord.classID, transform);
}

// With a first id other than the lit scene's, a copy of the rig under that id and the six after
// it (in the order of the lit scene's ids), named `name`, standing at rigPosition.
void AddAnimatedRigObjects(SerializedFileWriter& level, int32_t sharedFile, int64_t controllerID, bool applyRootMotion,
                           int64_t firstID = kAnimatedRigGameObjectID, const char* name = "AnimatedRig",
                           const Vector3f& rigPosition = Vector3f(0.0f, 0.0f, 0.0f))
{
    const int64_t shift = firstID - kAnimatedRigGameObjectID;
    const int64_t rigGameObjectID = kAnimatedRigGameObjectID + shift, rigTransformID = kAnimatedRigTransformID + shift,
                  rigAnimatorID = kAnimatedRigAnimatorID + shift, cubeGameObjectID = kAnimatedCubeGameObjectID + shift,
                  cubeTransformID = kAnimatedCubeTransformID + shift, cubeMeshFilterID = kAnimatedCubeMeshFilterID + shift,
                  cubeMeshRendererID = kAnimatedCubeMeshRendererID + shift;
    StoredGameObject rig;
    rig.name = InlineString(name, strlen(name), kMemTempAlloc);
    rig.components.push_back(StoredObjectReference{0, rigTransformID});
    rig.components.push_back(StoredObjectReference{0, rigAnimatorID});
    StoredTransform rigTransform;
    rigTransform.gameObject = StoredObjectReference{0, rigGameObjectID};
    rigTransform.position[0] = rigPosition.x;
    rigTransform.position[1] = rigPosition.y;
    rigTransform.position[2] = rigPosition.z;
    rigTransform.children.push_back(StoredObjectReference{0, cubeTransformID});
    StoredAnimator animator;
    animator.gameObject = StoredObjectReference{0, rigGameObjectID};
    if (controllerID != 0)
        animator.controller = StoredObjectReference{sharedFile, controllerID};
    animator.applyRootMotion = applyRootMotion;
    level.AddObject(rigGameObjectID, g_GameObjectClassRecord.classID, rig);
    level.AddObject(rigTransformID, g_TransformClassRecord.classID, rigTransform);
    level.AddObject(rigAnimatorID, g_AnimatorClassRecord.classID, animator);

    StoredGameObject cube;
    cube.name = InlineString("AnimatedCube", strlen("AnimatedCube"), kMemTempAlloc);
    for (int64_t component : {cubeTransformID, cubeMeshFilterID, cubeMeshRendererID})
        cube.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, cubeGameObjectID};
    transform.father = StoredObjectReference{0, rigTransformID};
    transform.position[0] = kAnimatedCubeStart[0];
    transform.position[1] = kAnimatedCubeStart[1];
    transform.position[2] = kAnimatedCubeStart[2];
    for (float& axis : transform.scale)
        axis = kAnimatedCubeScale;
    StoredMeshFilter filter;
    filter.gameObject = StoredObjectReference{0, cubeGameObjectID};
    filter.mesh = StoredObjectReference{sharedFile, kSampleCubeID};
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, cubeGameObjectID};
    renderer.materials.push_back(StoredObjectReference{sharedFile, kSampleMaterialID});
    level.AddObject(cubeGameObjectID, g_GameObjectClassRecord.classID, cube);
    level.AddObject(cubeTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(cubeMeshFilterID, g_MeshFilterClassRecord.classID, filter);
    level.AddObject(cubeMeshRendererID, g_MeshRendererClassRecord.classID, renderer);
}

// "Cube": at the origin, showing "SampleCube", with a unit box collider (and in the legacy
// animation fixture its Animation).
void AddSampleCubeObject(SerializedFileWriter& level, int32_t sharedFile, bool turning)
{
    if (!turning)
    {
        AddMeshObject(level, sharedFile, "Cube",
                      {kCubeGameObjectID, kCubeTransformID, kCubeMeshFilterID, kCubeMeshRendererID, kCubeBoxColliderID},
                      kSampleCubeID, Vector3f(0.0f, 0.0f, 0.0f), kSampleMaterialID, kCubeNetworkViewID,
                      {kCubeAudioSourceID});
        return;
    }
    AddMeshObject(level, sharedFile, "Cube",
                  {kCubeGameObjectID, kCubeTransformID, kCubeMeshFilterID, kCubeMeshRendererID, kCubeBoxColliderID},
                  kSampleCubeID, Vector3f(0.0f, 0.0f, 0.0f), kSampleMaterialID, kCubeNetworkViewID,
                  {kCubeAudioSourceID, kCubeAnimationID});
    StoredAnimation animation;
    animation.gameObject = StoredObjectReference{0, kCubeGameObjectID};
    animation.clip = StoredObjectReference{0, kSampleCubeTurnClipID};
    animation.clips.push_back(animation.clip);
    level.AddObject(kCubeAnimationID, g_AnimationClassRecord.classID, animation);
}

// The wind fixture's zone and tree (see kSampleWindGameObjectID).
void AddWindTreeObjects(SerializedFileWriter& level, int32_t sharedFile, bool turned)
{
    StoredGameObject wind;
    wind.name = InlineString("Sample Wind", strlen("Sample Wind"), kMemTempAlloc);
    wind.components.push_back(StoredObjectReference{0, kSampleWindTransformID});
    wind.components.push_back(StoredObjectReference{0, kSampleWindZoneID});
    StoredTransform windTransform;
    windTransform.gameObject = StoredObjectReference{0, kSampleWindGameObjectID};
    StoredWindZone zone;
    zone.gameObject = StoredObjectReference{0, kSampleWindGameObjectID};
    level.AddObject(kSampleWindGameObjectID, g_GameObjectClassRecord.classID, wind);
    level.AddObject(kSampleWindTransformID, g_TransformClassRecord.classID, windTransform);
    level.AddObject(kSampleWindZoneID, g_WindZoneClassRecord.classID, zone);

    StoredGameObject gameObject;
    gameObject.name = InlineString("Sample Wind Tree", strlen("Sample Wind Tree"), kMemTempAlloc);
    for (int64_t component : {kSampleWindTreeTransformID, kSampleWindTreeMeshFilterID, kSampleWindTreeMeshRendererID,
                              kSampleWindTreeID})
        gameObject.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleWindTreeGameObjectID};
    if (turned)
    {
        transform.rotation[1] = std::sqrt(0.5f);
        transform.rotation[3] = std::sqrt(0.5f);
    }
    transform.position[0] = kSampleWindTreePosition.x;
    transform.position[1] = kSampleWindTreePosition.y;
    transform.position[2] = kSampleWindTreePosition.z;
    for (float& axis : transform.scale)
        axis = 0.5f;
    StoredMeshFilter filter;
    filter.gameObject = StoredObjectReference{0, kSampleWindTreeGameObjectID};
    filter.mesh = StoredObjectReference{sharedFile, kSampleCubeID};
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, kSampleWindTreeGameObjectID};
    renderer.materials.push_back(StoredObjectReference{sharedFile, kSampleMaterialID});
    level.AddObject(kSampleWindTreeGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleWindTreeTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleWindTreeMeshFilterID, g_MeshFilterClassRecord.classID, filter);
    level.AddObject(kSampleWindTreeMeshRendererID, g_MeshRendererClassRecord.classID, renderer);
    StoredTree tree;
    tree.gameObject = StoredObjectReference{0, kSampleWindTreeGameObjectID};
    level.AddObject(kSampleWindTreeID, kTreeClassID, tree);
}

// "Falling Box" (or the lit scene's "Dropped Box"): the sample cube at half size with a unit box
// collider and a body of mass 1, two units above the origin, so that it falls onto the cube's static
// box and comes to rest on it.
void AddFallingBoxObject(SerializedFileWriter& level, int32_t sharedFile, const char* name)
{
    AddMeshObject(level, sharedFile, name,
                  {kFallingBoxGameObjectID, kFallingBoxTransformID, kFallingBoxMeshFilterID, kFallingBoxMeshRendererID,
                   kFallingBoxColliderID},
                  kSampleCubeID, kFallingBoxStart, kSampleMaterialID, 0, {kFallingBoxRigidbodyID}, kFallingBoxScale);
    StoredRigidbody body;
    body.gameObject = StoredObjectReference{0, kFallingBoxGameObjectID};
    level.AddObject(kFallingBoxRigidbodyID, kRigidbodyClassID, body);
}

// The mesh-collider scene's objects (SampleDataFolder.h): the terrace and the plinth, each drawn and
// carrying a static MeshCollider over its own mesh, and the three boxes that fall onto them.
void AddMeshColliderSceneObjects(SerializedFileWriter& level, int32_t sharedFile)
{
    struct MeshColliderObject
    {
        const char* name;
        int64_t meshID;
        const float* position;
        bool convex;
    };
    const MeshColliderObject surfaces[] = {
        {"Mesh Terrace", kSampleTerraceMeshID, kMeshTerracePosition, false},
        {"Mesh Plinth", kSamplePlinthMeshID, kMeshPlinthPosition, true},
    };
    int64_t id = kMeshColliderSceneFirstID;
    for (const MeshColliderObject& surface : surfaces)
    {
        const MeshObjectIDs ids{id, id + 1, id + 2, id + 3};
        const int64_t colliderID = id + 4;
        id += 5;
        AddMeshObject(level, sharedFile, surface.name, ids, surface.meshID,
                      Vector3f(surface.position[0], surface.position[1], surface.position[2]), kSampleMaterialID, 0,
                      {colliderID});
        StoredMeshCollider collider;
        collider.gameObject = StoredObjectReference{0, ids.gameObject};
        collider.convex = surface.convex;
        collider.mesh = StoredObjectReference{sharedFile, surface.meshID};
        level.AddObject(colliderID, kMeshColliderClassID, collider);
    }
    for (int n = 0; n < kMeshColliderBoxCount; ++n)
    {
        const MeshObjectIDs ids{id, id + 1, id + 2, id + 3, id + 4};
        const int64_t bodyID = id + 5;
        id += 6;
        const float* start = kMeshColliderBoxStarts[n];
        AddMeshObject(level, sharedFile, kMeshColliderBoxNames[n], ids, kSampleCubeID, Vector3f(start[0], start[1], start[2]),
                      kSampleMaterialID, 0, {bodyID}, kFallingBoxScale);
        StoredRigidbody body;
        body.gameObject = StoredObjectReference{0, ids.gameObject};
        level.AddObject(bodyID, kRigidbodyClassID, body);
    }
}

// A readable mesh of flat-shaded faces, each given by its corners (clockwise seen from outside, as
// the sample cube's) and its normal, with the usage flags it is stored with. Null when the mesh
// cannot be made.
struct MeshColliderSceneFace
{
    Vector3f corners[4];
    Vector3f normal;
};

Mesh* NewMeshColliderSceneMesh(const char* name, const MeshColliderSceneFace* faces, int faceCount, int32_t usageFlags)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> indices;
    const float cornerUVs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    for (int f = 0; f < faceCount; ++f)
    {
        const uint32_t first = static_cast<uint32_t>(positions.size());
        for (int c = 0; c < 4; ++c)
        {
            positions.push_back(faces[f].corners[c]);
            normals.push_back(faces[f].normal);
            uvs.push_back(cornerUVs[2 * c]);
            uvs.push_back(cornerUVs[2 * c + 1]);
        }
        for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(first + corner);
    }
    const uint32_t vertexCount = static_cast<uint32_t>(positions.size());
    mesh->SetName(name);
    mesh->SetVertices(positions.data(), vertexCount);
    mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetUVs(0, uvs.data(), 2, vertexCount);
    mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    mesh->SetMeshUsageFlags(usageFlags);
    return mesh;
}

// "SampleTerrace" and "SamplePlinth" into the shared assets (SampleDataFolder.h).
bool AddMeshColliderSceneMeshes(SerializedFileWriter& shared, std::string& error)
{
    const float upper = kMeshTerraceUpperY;
    const MeshColliderSceneFace terrace[] = {
        {{Vector3f(-2, 0, -1), Vector3f(-2, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, -1)}, Vector3f(0, 1, 0)},
        {{Vector3f(0, 0, 1), Vector3f(0, upper, 1), Vector3f(0, upper, -1), Vector3f(0, 0, -1)}, Vector3f(-1, 0, 0)},
        {{Vector3f(0, upper, -1), Vector3f(0, upper, 1), Vector3f(2, upper, 1), Vector3f(2, upper, -1)}, Vector3f(0, 1, 0)},
    };
    // The frustum's top and four sides; its sides lean in by half a unit over its height.
    const float top = kMeshPlinthTopY;
    const float lean = 0.5f / std::sqrt(top * top + 0.25f);
    const float rise = top / std::sqrt(top * top + 0.25f);
    const MeshColliderSceneFace plinth[] = {
        {{Vector3f(-0.5f, top, -0.5f), Vector3f(-0.5f, top, 0.5f), Vector3f(0.5f, top, 0.5f), Vector3f(0.5f, top, -0.5f)},
         Vector3f(0, 1, 0)},
        {{Vector3f(-1, 0, -1), Vector3f(-0.5f, top, -0.5f), Vector3f(0.5f, top, -0.5f), Vector3f(1, 0, -1)},
         Vector3f(0, lean, -rise)},
        {{Vector3f(1, 0, 1), Vector3f(0.5f, top, 0.5f), Vector3f(-0.5f, top, 0.5f), Vector3f(-1, 0, 1)},
         Vector3f(0, lean, rise)},
        {{Vector3f(-1, 0, 1), Vector3f(-0.5f, top, 0.5f), Vector3f(-0.5f, top, -0.5f), Vector3f(-1, 0, -1)},
         Vector3f(-rise, lean, 0)},
        {{Vector3f(1, 0, -1), Vector3f(0.5f, top, -0.5f), Vector3f(0.5f, top, 0.5f), Vector3f(1, 0, 1)},
         Vector3f(rise, lean, 0)},
    };
    Mesh* meshes[] = {
        NewMeshColliderSceneMesh("SampleTerrace", terrace, 3, kMeshUsageTriangleCollision),
        NewMeshColliderSceneMesh("SamplePlinth", plinth, 5, kMeshUsageConvexCollision),
    };
    const int64_t ids[] = {kSampleTerraceMeshID, kSamplePlinthMeshID};
    bool made = true;
    for (size_t i = 0; i < std::size(meshes); ++i)
    {
        if (meshes[i] == nullptr)
            made = false;
        else
            shared.AddObject(ids[i], g_MeshClassRecord.classID, *meshes[i]);
    }
    for (Mesh* mesh : meshes)
        if (mesh != nullptr)
            DestroyObjectNow(mesh);
    if (!made)
        error = "the mesh-collider scene's meshes cannot be made";
    return made;
}

// "Terrain Box": the sample cube at half size, not drawn, with a unit box collider and a body of
// mass 1 above the terrain, onto whose collider it falls.
void AddTerrainBoxObject(SerializedFileWriter& level, int32_t sharedFile)
{
    MeshObjectIDs ids{kTerrainBoxGameObjectID, kTerrainBoxTransformID, kTerrainBoxMeshFilterID, 0, kTerrainBoxColliderID};
    ids.writeRenderer = false;
    AddMeshObject(level, sharedFile, "Terrain Box", ids, kSampleCubeID,
                  Vector3f(kTerrainBoxStart[0], kTerrainBoxStart[1], kTerrainBoxStart[2]), kSampleMaterialID, 0,
                  {kTerrainBoxRigidbodyID}, kFallingBoxScale);
    StoredRigidbody body;
    body.gameObject = StoredObjectReference{0, kTerrainBoxGameObjectID};
    level.AddObject(kTerrainBoxRigidbodyID, kRigidbodyClassID, body);
}

// A 2D joint motor and a hinge's angle limits at their reset values, as stored.
struct StoredJointMotor2D
{
    float motorSpeed = 0.0f;
    float maximumMotorForce = 10000.0f;

    static const char* GetTypeName() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(motorSpeed, "m_MotorSpeed");
        transfer.Transfer(maximumMotorForce, "m_MaximumMotorForce");
    }
};

struct StoredJointAngleLimits2D
{
    float lowerAngle = 0.0f;
    float upperAngle = 359.0f;

    static const char* GetTypeName() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lowerAngle, "m_LowerAngle");
        transfer.Transfer(upperAngle, "m_UpperAngle");
    }
};

// A HingeJoint2D as stored: the behaviour's fields, the joint's (version 4), the anchors, then the
// motor and the limits, each switch followed by an alignment.
struct StoredHingeJoint2D
{
    StoredObjectReference gameObject;
    bool enabled = true;
    bool enableCollision = false;
    StoredObjectReference connectedBody;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool autoConfigureConnectedAnchor = true;
    StoredVector2 anchor;
    StoredVector2 connectedAnchor;
    bool useMotor = false;
    StoredJointMotor2D motor;
    bool useLimits = false;
    StoredJointAngleLimits2D angleLimits;

    static const char* GetTypeName() { return "HingeJoint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(enableCollision, "m_EnableCollision");
        transfer.Align();
        transfer.Transfer(connectedBody, "m_ConnectedRigidBody");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(autoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
        transfer.Transfer(useMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(useLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(angleLimits, "m_AngleLimits");
    }
};

// A drawn box under a parent transform: "SampleCube" with "SampleMaterial" at the local place and
// size given, the four objects under ids (game object, transform, filter, renderer), for a part of
// something else that shows where that thing is.
void AddAttachedBox(SerializedFileWriter& level, int32_t sharedFile, const char* name, const MeshObjectIDs& ids,
                    int64_t parentTransformID, const Vector3f& localPosition, const Vector3f& size)
{
    StoredGameObject box;
    box.name = InlineString(name, strlen(name), kMemTempAlloc);
    for (int64_t component : {ids.transform, ids.filter, ids.renderer})
        box.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, ids.gameObject};
    transform.father = StoredObjectReference{0, parentTransformID};
    transform.position[0] = localPosition.x;
    transform.position[1] = localPosition.y;
    transform.position[2] = localPosition.z;
    transform.scale[0] = size.x;
    transform.scale[1] = size.y;
    transform.scale[2] = size.z;
    StoredMeshFilter filter;
    filter.gameObject = StoredObjectReference{0, ids.gameObject};
    filter.mesh = StoredObjectReference{sharedFile, kSampleCubeID};
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, ids.gameObject};
    renderer.materials.push_back(StoredObjectReference{sharedFile, kSampleMaterialID});
    level.AddObject(ids.gameObject, g_GameObjectClassRecord.classID, box);
    level.AddObject(ids.transform, g_TransformClassRecord.classID, transform);
    level.AddObject(ids.filter, g_MeshFilterClassRecord.classID, filter);
    level.AddObject(ids.renderer, g_MeshRendererClassRecord.classID, renderer);
}

// "Character": a character controller of height 2, radius 0.3 and skin 0.08 at (0, 3, 0), which the
// sample script walks onto the cube with simple moves, and its child "Character Body", a box of the
// controller's height and width (kCharacterBodySize) that shows where it stands. The body is drawn
// only: it has no collider of its own.
const MeshObjectIDs kCharacterBodyIDs = {643, 644, 645, 646};
void AddCharacterObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject character;
    character.name = InlineString("Character", 9, kMemTempAlloc);
    character.components.push_back(StoredObjectReference{0, kCharacterTransformID});
    character.components.push_back(StoredObjectReference{0, kCharacterControllerID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kCharacterGameObjectID};
    transform.position[1] = 3.0f;
    transform.children.push_back(StoredObjectReference{0, kCharacterBodyIDs.transform});
    StoredCharacterController controller;
    controller.gameObject = StoredObjectReference{0, kCharacterGameObjectID};
    level.AddObject(kCharacterGameObjectID, g_GameObjectClassRecord.classID, character);
    level.AddObject(kCharacterTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kCharacterControllerID, kCharacterControllerClassID, controller);
    AddAttachedBox(level, sharedFile, "Character Body", kCharacterBodyIDs, kCharacterTransformID,
                   Vector3f(0.0f, 0.0f, 0.0f),
                   Vector3f(kCharacterBodySize[0], kCharacterBodySize[1], kCharacterBodySize[2]));
}

// "Pinned Box": the sample cube at half size with a unit box collider and a body of mass 1 at
// (1.5, 1.5, 0), beside the cube and clear of "Falling Box", held there by a fixed joint to the world.
void AddPinnedBoxObject(SerializedFileWriter& level, int32_t sharedFile)
{
    AddMeshObject(level, sharedFile, "Pinned Box",
                  {kPinnedBoxGameObjectID, kPinnedBoxTransformID, kPinnedBoxMeshFilterID, kPinnedBoxMeshRendererID,
                   kPinnedBoxColliderID},
                  kSampleCubeID, kPinnedBoxPosition, kSampleMaterialID, 0, {kPinnedBoxRigidbodyID, kPinnedBoxJointID},
                  kFallingBoxScale);
    StoredRigidbody body;
    body.gameObject = StoredObjectReference{0, kPinnedBoxGameObjectID};
    level.AddObject(kPinnedBoxRigidbodyID, kRigidbodyClassID, body);
    StoredFixedJoint joint;
    joint.gameObject = StoredObjectReference{0, kPinnedBoxGameObjectID};
    level.AddObject(kPinnedBoxJointID, kFixedJointClassID, joint);
}

// "Water" of the 2D water scene: an invisible trigger BoxCollider2D of (8, 4) at (0, -2) used by a
// BuoyancyEffector2D of density 2 whose surface lies 1 above the Transform, at y -1.
void AddPhysics2DWaterObject(SerializedFileWriter& level)
{
    StoredGameObject water;
    water.name = InlineString("Water", 5, kMemTempAlloc);
    for (int64_t id : {kPhysics2DWaterTransformID, kPhysics2DWaterColliderID, kPhysics2DWaterEffectorID})
        water.components.push_back(StoredObjectReference{0, id});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kPhysics2DWaterGameObjectID};
    transform.position[1] = -2.0f;
    StoredBoxCollider2D collider;
    collider.gameObject = StoredObjectReference{0, kPhysics2DWaterGameObjectID};
    collider.size = StoredVector2{8.0f, 4.0f};
    collider.isTrigger = true;
    collider.usedByEffector = true;
    StoredBuoyancyEffector2D effector;
    effector.gameObject = StoredObjectReference{0, kPhysics2DWaterGameObjectID};
    effector.surfaceLevel = 1.0f;
    effector.density = 2.0f;
    level.AddObject(kPhysics2DWaterGameObjectID, g_GameObjectClassRecord.classID, water);
    level.AddObject(kPhysics2DWaterTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kPhysics2DWaterColliderID, kBoxCollider2DClassID, collider);
    level.AddObject(kPhysics2DWaterEffectorID, kBuoyancyEffector2DClassID, effector);
}

void AddPhysics2DGroundObject(SerializedFileWriter& level)
{
    StoredGameObject ground;
    ground.name = InlineString("Ground", 6, kMemTempAlloc);
    ground.components.push_back(StoredObjectReference{0, kPhysics2DGroundTransformID});
    ground.components.push_back(StoredObjectReference{0, kPhysics2DGroundColliderID});
    StoredTransform groundTransform;
    groundTransform.gameObject = StoredObjectReference{0, kPhysics2DGroundGameObjectID};
    groundTransform.position[1] = -2.0f;
    StoredBoxCollider2D groundCollider;
    groundCollider.gameObject = StoredObjectReference{0, kPhysics2DGroundGameObjectID};
    groundCollider.size = StoredVector2{10.0f, 1.0f};
    level.AddObject(kPhysics2DGroundGameObjectID, g_GameObjectClassRecord.classID, ground);
    level.AddObject(kPhysics2DGroundTransformID, g_TransformClassRecord.classID, groundTransform);
    level.AddObject(kPhysics2DGroundColliderID, kBoxCollider2DClassID, groundCollider);
}

void AddPhysics2DCubeAndPendulum(SerializedFileWriter& level, int32_t sharedFile)
{
    AddMeshObject(level, sharedFile, "Falling Cube",
                  {kPhysics2DCubeGameObjectID, kPhysics2DCubeTransformID, kPhysics2DCubeMeshFilterID,
                   kPhysics2DCubeMeshRendererID},
                  kSampleCubeID, Vector3f(0.0f, kPhysics2DCubeStartY, 0.0f), kSampleMaterialID, 0,
                  {kPhysics2DCubeRigidbodyID, kPhysics2DCubeColliderID, kPhysics2DCubeHingeID});
    StoredRigidbody2D body;
    body.gameObject = StoredObjectReference{0, kPhysics2DCubeGameObjectID};
    StoredBoxCollider2D collider;
    collider.gameObject = StoredObjectReference{0, kPhysics2DCubeGameObjectID};
    // Holding the cube's weight takes more than a force of 1: the hinge breaks in the first step.
    StoredHingeJoint2D cubeHinge;
    cubeHinge.gameObject = StoredObjectReference{0, kPhysics2DCubeGameObjectID};
    cubeHinge.breakForce = 1.0f;
    level.AddObject(kPhysics2DCubeRigidbodyID, kRigidbody2DClassID, body);
    level.AddObject(kPhysics2DCubeColliderID, kBoxCollider2DClassID, collider);
    level.AddObject(kPhysics2DCubeHingeID, kHingeJoint2DClassID, cubeHinge);

    // A 1 x 0.2 bar from (3, 0) to (4, 0) hinged to the ground at (3, 0): it swings down clear of
    // the ground box and the cube.
    StoredGameObject pendulum;
    pendulum.name = InlineString("Pendulum", 8, kMemTempAlloc);
    for (int64_t id : {kPendulumTransformID, kPendulumRigidbodyID, kPendulumColliderID, kPendulumHingeID})
        pendulum.components.push_back(StoredObjectReference{0, id});
    StoredTransform pendulumTransform;
    pendulumTransform.gameObject = StoredObjectReference{0, kPendulumGameObjectID};
    pendulumTransform.position[0] = 3.5f;
    StoredRigidbody2D pendulumBody;
    pendulumBody.gameObject = StoredObjectReference{0, kPendulumGameObjectID};
    StoredBoxCollider2D bar;
    bar.gameObject = StoredObjectReference{0, kPendulumGameObjectID};
    bar.size = StoredVector2{1.0f, 0.2f};
    StoredHingeJoint2D pivot;
    pivot.gameObject = StoredObjectReference{0, kPendulumGameObjectID};
    pivot.anchor = StoredVector2{-0.5f, 0.0f};
    level.AddObject(kPendulumGameObjectID, g_GameObjectClassRecord.classID, pendulum);
    level.AddObject(kPendulumTransformID, g_TransformClassRecord.classID, pendulumTransform);
    level.AddObject(kPendulumRigidbodyID, kRigidbody2DClassID, pendulumBody);
    level.AddObject(kPendulumColliderID, kBoxCollider2DClassID, bar);
    level.AddObject(kPendulumHingeID, kHingeJoint2DClassID, pivot);
}

// The 2D physics fixture's "Ground" (an invisible BoxCollider2D of (10, 1) on the ground body), or
// "Water" in its place, and "Falling Cube" (the sample cube with a Rigidbody2D and a unit
// BoxCollider2D) above it.
void AddPhysics2DObjects(SerializedFileWriter& level, int32_t sharedFile, bool water)
{
    if (water)
        AddPhysics2DWaterObject(level);
    else
        AddPhysics2DGroundObject(level);
    AddPhysics2DCubeAndPendulum(level, sharedFile);
}

// "Ground": under the cube, showing "SampleGround".
void AddGroundObject(SerializedFileWriter& level, int32_t sharedFile, float y = kShadowSceneGroundY)
{
    AddMeshObject(level, sharedFile, "Ground",
                  {kGroundGameObjectID, kGroundTransformID, kGroundMeshFilterID, kGroundMeshRendererID},
                  kSampleGroundMeshID, Vector3f(0.0f, y, 0.0f));
}

// "Forward Cube": beside the scene's cube, showing "SampleCube" with "SampleForwardMaterial".
void AddForwardCubeObject(SerializedFileWriter& level, int32_t sharedFile, bool shadowScene)
{
    AddMeshObject(level, sharedFile, "Forward Cube",
                  {kForwardCubeGameObjectID, kForwardCubeTransformID, kForwardCubeMeshFilterID, kForwardCubeMeshRendererID},
                  kSampleCubeID, shadowScene ? kShadowSceneForwardCubePosition : kForwardCubePosition, kForwardMaterialID);
}

InlineString Text(const char* text, MemoryLabel label)
{
    return InlineString(text, strlen(text), label);
}

// "Sample GUI Texture": the checker with 8-pixel borders, drawn by the main camera's GUI layer.
void AddGUITextureObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleGUITextureName, kMemTempAlloc);
    for (int64_t component : {kSampleGUITextureTransformID, kSampleGUITextureID})
        gameObject.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleGUITextureGameObjectID};
    for (int axis = 0; axis < 3; ++axis)
    {
        transform.position[axis] = kSampleGUITexturePosition[axis];
        transform.scale[axis] = 0.0f;
    }
    StoredGUITexture element;
    element.gameObject = StoredObjectReference{0, kSampleGUITextureGameObjectID};
    element.texture = StoredObjectReference{sharedFile, kCheckerTextureID};
    element.pixelInset = kSampleGUITextureInset;
    element.leftBorder = element.rightBorder = element.topBorder = element.bottomBorder = kSampleGUITextureBorder;
    level.AddObject(kSampleGUITextureGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleGUITextureTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleGUITextureID, g_GUITextureClassRecord.classID, element);
}

// "Sample Text", over the shared assets' "SampleFont".
void AddSampleTextObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject textObject;
    textObject.name = Text(kSampleGUITextName, kMemTempAlloc);
    for (int64_t component : {kSampleGUITextTransformID, kSampleGUITextID})
        textObject.components.push_back(StoredObjectReference{0, component});
    StoredTransform textTransform;
    textTransform.gameObject = StoredObjectReference{0, kSampleGUITextGameObjectID};
    for (int axis = 0; axis < 3; ++axis)
        textTransform.position[axis] = kSampleGUITextPosition[axis];
    StoredGUIText text;
    text.gameObject = StoredObjectReference{0, kSampleGUITextGameObjectID};
    text.text = Text(kSampleGUITextText, kMemTempAlloc);
    text.font = StoredObjectReference{sharedFile, kSampleFontID};
    level.AddObject(kSampleGUITextGameObjectID, g_GameObjectClassRecord.classID, textObject);
    level.AddObject(kSampleGUITextTransformID, g_TransformClassRecord.classID, textTransform);
    level.AddObject(kSampleGUITextID, kGUITextClassID, text);
}

// "Sample Text Mesh": its renderer's one material slot is empty, so the text mesh fills it with the
// built-in font's material.
void AddTextMeshObject(SerializedFileWriter& level)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleTextMeshName, kMemTempAlloc);
    for (int64_t component : {kSampleTextMeshTransformID, kSampleTextMeshID, kSampleTextMeshRendererID})
        gameObject.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleTextMeshGameObjectID};
    for (int axis = 0; axis < 3; ++axis)
        transform.position[axis] = kSampleTextMeshPosition[axis];
    StoredTextMesh textMesh;
    textMesh.gameObject = StoredObjectReference{0, kSampleTextMeshGameObjectID};
    textMesh.text = Text(kSampleTextMeshText, kMemTempAlloc);
    textMesh.anchor = 4;
    textMesh.characterSize = 0.1f;
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, kSampleTextMeshGameObjectID};
    renderer.materials.push_back(StoredObjectReference{0, 0});
    level.AddObject(kSampleTextMeshGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleTextMeshTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleTextMeshID, kTextMeshClassID, textMesh);
    level.AddObject(kSampleTextMeshRendererID, g_MeshRendererClassRecord.classID, renderer);
}

template<class T>
T* NewObject(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

// "SampleCubeTurn": the turning cube's legacy clip. False when it cannot be made.
bool AddSampleCubeTurnClip(SerializedFileWriter& level, std::string& error)
{
    AnimationClip* clip = NewObject<AnimationClip>(g_AnimationClipClassRecord);
    if (clip == nullptr)
    {
        error = "the turning cube's clip cannot be made";
        return false;
    }
    clip->SetName("SampleCubeTurn");
    clip->SetLegacy(true);
    clip->m_WrapMode = kWrapModeClampForever;
    clip->SetSampleRate(60.0f);
    const Vector3f slope(0.0f, kTurningCubeEndDegrees / kTurningCubeSeconds, 0.0f);
    Vector3Curve turn;
    turn.AddKey(Vector3Keyframe{0.0f, Vector3f(0.0f, 0.0f, 0.0f), slope, slope});
    turn.AddKey(Vector3Keyframe{kTurningCubeSeconds, Vector3f(0.0f, kTurningCubeEndDegrees, 0.0f), slope, slope});
    turn.SetRotationOrder(kOrderZXY);
    clip->AddEulerCurve(turn, "");
    level.AddObject(kSampleCubeTurnClipID, g_AnimationClipClassRecord.classID, *clip);
    DestroyObjectNow(clip);
    return true;
}

// "SampleRise", a generic clip: "AnimatedCube" rises at an even rate from (-1.75, -1, 0) to
// (-1.75, 1, 0) over 2 s, not looping, with the event "OnRiseHalfway" at 1 s; and
// "SampleController": the layer "Base Layer" whose one state "Rise" plays it, with the float
// parameter "Speed" (default 1), unless `withController` is false. False when they cannot be made.
bool AddSampleRiseController(SerializedFileWriter& shared, std::string& error, bool withController)
{
    AnimationClip* clip = NewObject<AnimationClip>(g_AnimationClipClassRecord);
    AnimatorController* controller = NewObject<AnimatorController>(g_AnimatorControllerClassRecord);
    if (clip == nullptr || controller == nullptr)
    {
        error = "the sample controller cannot be made";
        DestroyObjectNow(clip);
        DestroyObjectNow(controller);
        return false;
    }
    clip->SetName("SampleRise");
    clip->SetSampleRate(60.0f);
    const Vector3f slope(0.0f, 1.0f, 0.0f);
    Vector3Curve rise;
    rise.AddKey(Vector3Keyframe{0.0f, Vector3f(-1.75f, -1.0f, 0.0f), slope, slope});
    rise.AddKey(Vector3Keyframe{2.0f, Vector3f(-1.75f, 1.0f, 0.0f), slope, slope});
    clip->AddPositionCurve(rise, "AnimatedCube");
    AnimationEvent halfway;
    halfway.time = 1.0f;
    halfway.functionName = InlineString("OnRiseHalfway");
    clip->AddEvent(halfway);
    // The Animator plays the runtime clip, which a read clip takes from the file as it is.
    if (!BakeGenericRuntimeClip(*clip, false))
    {
        error = "the sample rise cannot be baked";
        DestroyObjectNow(clip);
        DestroyObjectNow(controller);
        return false;
    }

    controller->SetName("SampleController");
    AvatarTableOfStrings& names = controller->GetTableOfStrings();
    const uint32_t layerName = HashAndStoreName(names, "Base Layer");
    const uint32_t stateName = HashAndStoreName(names, "Rise");
    const uint32_t statePath = HashAndStoreName(names, "Base Layer.Rise");
    const uint32_t speedName = HashAndStoreName(names, "Speed");
    RuntimeAllocator& allocator = controller->GetAllocator();
    const uint32_t floatType = kFloatType;
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(&floatType, 1, allocator);
    ValueArray* defaults = values != nullptr ? AllocValueArray(*values, allocator) : nullptr;
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstantDescription description;
    description.nameID = stateName;
    description.pathID = statePath;
    description.fullPathID = statePath;
    StateConstant* state = tree != nullptr ? CreateStateConstant(nullptr, 0, &tree, 1, description, allocator) : nullptr;
    StateMachineConstant* machine =
        state != nullptr ? CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator) : nullptr;
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    ControllerConstant* constant = defaults != nullptr && machine != nullptr && layer != nullptr
                                       ? CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator)
                                       : nullptr;
    if (constant == nullptr)
    {
        error = "the sample controller's constant cannot be made";
        DestroyObjectNow(clip);
        DestroyObjectNow(controller);
        return false;
    }
    values->m_ValueArray[0].m_ID = speedName;
    defaults->m_FloatValues[0] = 1.0f;
    layer->m_Binding = layerName;
    layer->m_DefaultWeight = 1.0f;
    InitFullHumanPoseMask(layer->m_BodyMask);
    // The size only sizes the reader's first block.
    controller->SetControllerConstant(constant, 4096);
    controller->GetAnimationClips().push_back(clip->GetInstanceID());

    BuiltinShaderReferenceTranslator translator;
    translator.Add(clip->GetInstanceID(), 0, kSampleRiseClipID);
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    shared.AddObject(kSampleRiseClipID, g_AnimationClipClassRecord.classID, *clip);
    if (withController)
        shared.AddObject(kSampleControllerID, g_AnimatorControllerClassRecord.classID, *controller);
    SetFileReferenceTranslator(previous);
    DestroyObjectNow(controller);
    DestroyObjectNow(clip);
    return true;
}

// The controller "AnimatedRig" plays: none for the clip playable fixture, else the blending
// fixtures' or the sample's own.
int64_t AnimatedRigControllerID(const SampleDataFolderOptions& options)
{
    if (options.clipPlayable)
        return 0;
    if (options.additiveLayer)
        return kSampleLayersControllerID;
    if (options.loopBlend)
        return kSampleSwayControllerID;
    return kSampleControllerID;
}

// A clip of the animated cube's local position through the keys, in straight segments.
AnimationClip* NewAnimatedCubePathClip(const char* name, const std::vector<std::pair<float, Vector3f>>& keys)
{
    AnimationClip* clip = NewObject<AnimationClip>(g_AnimationClipClassRecord);
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetSampleRate(60.0f);
    AnimatorSampleBuilders::AddStraightPositionCurve(*clip, "AnimatedCube", keys);
    return clip;
}

// A controller of the layers over the clips, each clip under the local id beside it (the clips of
// other ids already written), into the shared assets with the clips that are new. False when a
// record cannot be made.
bool AddLayeredController(SerializedFileWriter& shared, const char* name, int64_t controllerID,
                          const std::vector<AnimatorSampleBuilders::LayerState>& layers,
                          const std::vector<std::pair<AnimationClip*, int64_t>>& clips, bool writeClips,
                          std::string& error)
{
    AnimatorController* controller = NewObject<AnimatorController>(g_AnimatorControllerClassRecord);
    if (controller == nullptr || !AnimatorSampleBuilders::BuildLayeredController(*controller, layers))
    {
        error = std::string("the controller ") + name + " cannot be made";
        if (controller != nullptr)
            DestroyObjectNow(controller);
        return false;
    }
    controller->SetName(name);
    BuiltinShaderReferenceTranslator translator;
    for (const std::pair<AnimationClip*, int64_t>& clip : clips)
    {
        controller->GetAnimationClips().push_back(clip.first->GetInstanceID());
        translator.Add(clip.first->GetInstanceID(), 0, clip.second);
    }
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    for (size_t i = writeClips ? 0 : clips.size(); i < clips.size(); ++i)
        shared.AddObject(clips[i].second, g_AnimationClipClassRecord.classID, *clips[i].first);
    shared.AddObject(controllerID, g_AnimatorControllerClassRecord.classID, *controller);
    SetFileReferenceTranslator(previous);
    DestroyObjectNow(controller);
    return true;
}

// "SampleNudge" with "SampleLayersController", and "SampleSway" with "SampleSwayController" (see
// kSampleLayersControllerID). False when they cannot be made.
bool AddSampleBlendingControllers(SerializedFileWriter& shared, std::string& error)
{
    const Vector3f start = Vector3f(kAnimatedCubeStart[0], kAnimatedCubeStart[1], kAnimatedCubeStart[2]);
    // The rise the base layer plays is the one already stored; this copy only lends its id.
    AnimationClip* rise = NewAnimatedCubePathClip("SampleRise", {{0.0f, start}, {2.0f, start + Vector3f(0.0f, 2.0f, 0.0f)}});
    AnimationClip* nudge = NewAnimatedCubePathClip(
        "SampleNudge", {{0.0f, Vector3f(kSampleNudgeStart[0], kSampleNudgeStart[1], kSampleNudgeStart[2])},
                        {kSampleNudgeSeconds, Vector3f(kSampleNudgeEnd[0], kSampleNudgeEnd[1], kSampleNudgeEnd[2])}});
    AnimationClip* sway = NewAnimatedCubePathClip(
        "SampleSway", {{0.0f, Vector3f(kSampleSwayX[0], -1.0f, 0.0f)},
                       {0.5f * kSampleSwaySeconds, Vector3f(kSampleSwayX[1], -1.0f, 0.0f)},
                       {kSampleSwaySeconds, Vector3f(kSampleSwayX[2], -1.0f, 0.0f)}});
    AnimationClipSettings swaySettings;
    swaySettings.m_LoopTime = true;
    swaySettings.m_LoopBlend = true;
    bool made = rise != nullptr && nudge != nullptr && sway != nullptr && BakeGenericRuntimeClip(*nudge, false) &&
                BakeGenericRuntimeClip(*sway, swaySettings, false);
    if (!made)
        error = "the blending fixtures' clips cannot be made";
    made = made && AddLayeredController(shared, "SampleLayersController", kSampleLayersControllerID,
                                        {{"Base Layer", "Rise", 0, false}, {"Nudge Layer", "Nudge", 1, true}},
                                        {{rise, kSampleRiseClipID}, {nudge, kSampleNudgeClipID}}, false, error);
    if (made)
        shared.AddObject(kSampleNudgeClipID, g_AnimationClipClassRecord.classID, *nudge);
    made = made && AddLayeredController(shared, "SampleSwayController", kSampleSwayControllerID,
                                        {{"Base Layer", "Sway", 0, false}}, {{sway, kSampleSwayClipID}}, true, error);
    for (AnimationClip* clip : {rise, nudge, sway})
        if (clip != nullptr)
            DestroyObjectNow(clip);
    return made;
}

// "SampleWave" with "SampleWaveController" (see kHumanoidRigFirstID), its state with IK on feet or
// not. False when they cannot be made.
bool AddSampleWaveController(SerializedFileWriter& shared, bool ikOnFeet, std::string& error)
{
    BuildMuscleCurveNameTable();
    AnimationClip* wave = NewObject<AnimationClip>(g_AnimationClipClassRecord);
    if (wave == nullptr)
    {
        error = "the wave clip cannot be made";
        return false;
    }
    wave->SetName("SampleWave");
    wave->SetSampleRate(60.0f);
    // Flat keys: each value holds where the clip samples it.
    AnimationCurve arm;
    for (const std::pair<float, float>& key : {std::pair<float, float>{0.0f, kSampleWaveArmFrom},
                                               {kSampleWaveRiseStart, kSampleWaveArmFrom},
                                               {kSampleWaveRiseEnd, kSampleWaveArmTo},
                                               {kSampleWaveSeconds, kSampleWaveArmTo}})
        arm.AddKey(Keyframe::Construct(key.first, key.second));
    AnimationCurve height;
    height.AddKey(Keyframe::Construct(0.0f, kSampleWaveBodyHeight));
    height.AddKey(Keyframe::Construct(kSampleWaveSeconds, kSampleWaveBodyHeight));
    wave->AddFloatCurve(arm, "", g_AnimatorClassRecord.classID, "Left Arm Down-Up");
    wave->AddFloatCurve(height, "", g_AnimatorClassRecord.classID, "RootT.y");
    const bool made = BakeGenericRuntimeClip(*wave, AnimationClipSettings(), true) &&
                      AddLayeredController(shared, "SampleWaveController", kSampleWaveControllerID,
                                           {{"Base Layer", "Wave", 0, false, ikOnFeet}}, {{wave, kSampleWaveClipID}},
                                           true, error);
    if (!made && error.empty())
        error = "the wave clip cannot be baked";
    DestroyObjectNow(wave);
    return made;
}

// The humanoid test avatar's T-pose rows with the names their nodes carry: the root the rig's, a
// finger row its human name without blanks.
struct HumanoidRigLayout
{
    HumanoidRig::RigNodeRow rows[HumanoidRig::kRowCount];
    std::string names[HumanoidRig::kRowCount];

    HumanoidRigLayout()
    {
        HumanoidRig::FillRigRows(rows);
        for (int32_t r = 0; r < HumanoidRig::kRowCount; ++r)
        {
            if (r == HumanoidRig::kRowRoot)
                names[r] = "HumanoidRig";
            else if (rows[r].name != nullptr)
                names[r] = rows[r].name;
            else
            {
                const std::string spaced = rows[r].leftFinger >= 0 ? HumanTrait::LeftHandBoneName(rows[r].leftFinger)
                                                                    : HumanTrait::RightHandBoneName(rows[r].rightFinger);
                for (char c : spaced)
                    if (c != ' ')
                        names[r] += c;
            }
        }
    }
    Vector3f LocalPosition(int32_t r) const
    {
        const HumanoidRig::RigNodeRow& row = rows[r];
        if (row.parent < 0)
            return Vector3f(0.0f, 0.0f, 0.0f);
        const HumanoidRig::RigNodeRow& parent = rows[row.parent];
        return Vector3f(row.x - parent.x, row.y - parent.y, row.z - parent.z);
    }
};

// The figure's boxes (see kHumanoidFigureBoxesFirstID): each spans its bone from the bone's node to
// the node named (the head's stands kHumanoidHeadHeight above its node), a child of the bone's
// node so that it turns with the bone; a limb's box reaches half its thickness past each end, so
// that its joints stay closed as it bends.
struct HumanoidFigureBox
{
    const char* name;
    int32_t row;
    // -1: the head's, which no node ends.
    int32_t end;
    // Across the bone: as seen from the side the figure shows, and front to back.
    float width;
    float depth;
    bool limb;
};
constexpr float kHumanoidHeadHeight = 0.22f;
constexpr float kHumanoidLegSide = 0.1f;
const HumanoidFigureBox kHumanoidFigure[kHumanoidFigureBoxCount] = {
    {"Humanoid Upper Arm", HumanoidRig::kRowLeftUpperArm, HumanoidRig::kRowLeftLowerArm, kHumanoidArmBoxSide,
     kHumanoidArmBoxSide, true},
    {"Humanoid Lower Arm", HumanoidRig::kRowLeftLowerArm, HumanoidRig::kRowLeftHand, kHumanoidArmBoxSide,
     kHumanoidArmBoxSide, true},
    {"Humanoid Right Upper Arm", HumanoidRig::kRowRightUpperArm, HumanoidRig::kRowRightLowerArm, kHumanoidArmBoxSide,
     kHumanoidArmBoxSide, true},
    {"Humanoid Right Lower Arm", HumanoidRig::kRowRightLowerArm, HumanoidRig::kRowRightHand, kHumanoidArmBoxSide,
     kHumanoidArmBoxSide, true},
    {"Humanoid Hips", HumanoidRig::kRowHips, HumanoidRig::kRowSpine, 0.26f, 0.16f, false},
    {"Humanoid Spine", HumanoidRig::kRowSpine, HumanoidRig::kRowChest, 0.24f, 0.15f, false},
    {"Humanoid Chest", HumanoidRig::kRowChest, HumanoidRig::kRowUpperChest, 0.28f, 0.16f, false},
    {"Humanoid Upper Chest", HumanoidRig::kRowUpperChest, HumanoidRig::kRowNeck, 0.34f, 0.16f, false},
    {"Humanoid Neck", HumanoidRig::kRowNeck, HumanoidRig::kRowHead, 0.07f, 0.07f, false},
    {"Humanoid Head", HumanoidRig::kRowHead, -1, 0.18f, 0.2f, false},
    {"Humanoid Left Upper Leg", HumanoidRig::kRowLeftUpperLeg, HumanoidRig::kRowLeftLowerLeg, kHumanoidLegSide,
     kHumanoidLegSide, true},
    {"Humanoid Left Lower Leg", HumanoidRig::kRowLeftLowerLeg, HumanoidRig::kRowLeftFoot, kHumanoidLegSide,
     kHumanoidLegSide, true},
    {"Humanoid Right Upper Leg", HumanoidRig::kRowRightUpperLeg, HumanoidRig::kRowRightLowerLeg, kHumanoidLegSide,
     kHumanoidLegSide, true},
    {"Humanoid Right Lower Leg", HumanoidRig::kRowRightLowerLeg, HumanoidRig::kRowRightFoot, kHumanoidLegSide,
     kHumanoidLegSide, true},
};

// "HumanoidRig" in the level (see kHumanoidRigFirstID), its root at rootPosition, drawn by its
// figure's boxes.
void AddHumanoidRigObjects(SerializedFileWriter& level, int32_t sharedFile, const Vector3f& rootPosition)
{
    const HumanoidRigLayout rig;
    MeshObjectIDs boxIDs[kHumanoidFigureBoxCount];
    for (int32_t b = 0; b < kHumanoidFigureBoxCount; ++b)
    {
        const int64_t first = kHumanoidFigureBoxesFirstID + 4 * b;
        boxIDs[b] = MeshObjectIDs{first, first + 1, first + 2, first + 3};
    }
    for (int32_t r = 0; r < HumanoidRig::kRowCount; ++r)
    {
        const int64_t gameObjectID = kHumanoidRigFirstID + 2 * r;
        StoredGameObject gameObject;
        gameObject.name = InlineString(rig.names[r].c_str(), rig.names[r].size(), kMemTempAlloc);
        gameObject.components.push_back(StoredObjectReference{0, gameObjectID + 1});
        if (r == HumanoidRig::kRowRoot)
            gameObject.components.push_back(StoredObjectReference{0, kHumanoidRigAnimatorID});
        StoredTransform transform;
        transform.gameObject = StoredObjectReference{0, gameObjectID};
        const Vector3f position = r == HumanoidRig::kRowRoot ? rootPosition : rig.LocalPosition(r);
        transform.position[0] = position.x;
        transform.position[1] = position.y;
        transform.position[2] = position.z;
        if (rig.rows[r].parent >= 0)
            transform.father = StoredObjectReference{0, kHumanoidRigFirstID + 2 * rig.rows[r].parent + 1};
        for (int32_t child = r + 1; child < HumanoidRig::kRowCount; ++child)
            if (rig.rows[child].parent == r)
                transform.children.push_back(StoredObjectReference{0, kHumanoidRigFirstID + 2 * child + 1});
        for (int32_t b = 0; b < kHumanoidFigureBoxCount; ++b)
            if (kHumanoidFigure[b].row == r)
                transform.children.push_back(StoredObjectReference{0, boxIDs[b].transform});
        level.AddObject(gameObjectID, g_GameObjectClassRecord.classID, gameObject);
        level.AddObject(gameObjectID + 1, g_TransformClassRecord.classID, transform);
    }
    for (int32_t b = 0; b < kHumanoidFigureBoxCount; ++b)
    {
        const HumanoidFigureBox& box = kHumanoidFigure[b];
        // The T-pose's nodes are unturned: a node's offset in its bone's space is its offset in
        // the world. Arms lie along x, the trunk and legs along y.
        const HumanoidRig::RigNodeRow& node = rig.rows[box.row];
        const Vector3f bone = box.end >= 0 ? Vector3f(rig.rows[box.end].x - node.x, rig.rows[box.end].y - node.y,
                                                      rig.rows[box.end].z - node.z)
                                           : Vector3f(0.0f, kHumanoidHeadHeight, 0.0f);
        const bool alongX = std::fabs(bone.x) > std::fabs(bone.y);
        const float length = Magnitude(bone) + (box.limb ? box.depth : 0.0f);
        const Vector3f size = alongX ? Vector3f(length, box.width, box.depth) : Vector3f(box.width, length, box.depth);
        AddAttachedBox(level, sharedFile, box.name, boxIDs[b], kHumanoidRigFirstID + 2 * box.row + 1, bone * 0.5f,
                       size);
    }
    StoredAnimator animator;
    animator.gameObject = StoredObjectReference{0, kHumanoidRigFirstID};
    animator.avatar = StoredObjectReference{sharedFile, kSampleHumanAvatarID};
    animator.controller = StoredObjectReference{sharedFile, kSampleWaveControllerID};
    level.AddObject(kHumanoidRigAnimatorID, g_AnimatorClassRecord.classID, animator);
}

// "SampleHumanAvatar", built by the avatar builder over the rig as native transforms with the
// description that maps its 24 body bones; false when it cannot be built.
bool AddSampleHumanAvatar(SerializedFileWriter& shared, std::string& error)
{
    const HumanoidRigLayout rig;
    HumanDescription description;
    std::vector<Transform*> nodes(HumanoidRig::kRowCount, nullptr);
    for (int32_t r = 0; r < HumanoidRig::kRowCount; ++r)
    {
        GameObject* gameObject = NewObject<GameObject>(g_GameObjectClassRecord);
        gameObject->ResetToDefaults();
        gameObject->SetName(rig.names[r].c_str());
        std::string added;
        nodes[r] = static_cast<Transform*>(AddComponent(*gameObject, g_TransformClassRecord.classID, nullptr, &added));
        const int32_t parent = rig.rows[r].parent;
        if (nodes[r] == nullptr || parent < 0 || nodes[parent] == nullptr)
            continue;
        nodes[r]->SetParent(nodes[parent], KeepLocalPose);
        nodes[r]->SetLocalPosition(rig.LocalPosition(r));
        if (rig.rows[r].bone >= 0)
        {
            HumanBoneDescription bone;
            bone.m_BoneName = rig.names[r];
            bone.m_HumanName = HumanTrait::BoneName(rig.rows[r].bone);
            description.m_Human.push_back(bone);
        }
    }
    Avatar* avatar = NewObject<Avatar>(g_AvatarClassRecord);
    const std::string built =
        nodes[0] != nullptr && avatar != nullptr
            ? AvatarBuilder::BuildAvatar(*avatar, *nodes[0]->GetGameObject(), description, AvatarBuilder::kHuman, 0)
            : std::string("its transforms cannot be made");
    if (nodes[0] != nullptr)
        DestroyObjectWithRules(nodes[0]->GetGameObject(), false);
    if (built.empty())
    {
        avatar->SetName("SampleHumanAvatar");
        shared.AddObject(kSampleHumanAvatarID, g_AvatarClassRecord.classID, *avatar);
    }
    else
        error = "the humanoid avatar cannot be built: " + built;
    if (avatar != nullptr)
        DestroyObjectNow(avatar);
    return built.empty();
}

// Where the folder's files are written and the list their objects' places go into, while a caller
// asks for them.
constinit std::vector<SampleObjectPlacement>* g_Placements = nullptr;
constinit const std::string* g_PlacementFolder = nullptr;

bool WriteFile(SerializedFileWriter& writer, const std::string& path, std::string& error)
{
    if (!writer.WriteToPath(path.c_str()))
    {
        error = "cannot write " + path;
        return false;
    }
    if (g_Placements != nullptr && g_PlacementFolder != nullptr)
    {
        const SerializedFileWriterLayout& layout = writer.GetLayout();
        const std::string file = path.substr(std::min(path.size(), g_PlacementFolder->size() + 1));
        for (size_t i = 0; i < layout.objectDataPositions.size(); ++i)
            g_Placements->push_back(SampleObjectPlacement{file, layout.objectLocalIDs[i], layout.objectClassIDs[i],
                                                          layout.objectDataPositions[i], layout.objectDataSizes[i]});
    }
    return true;
}

// The managers of the connected services and their settings, pointed at the test base URL; false
// when their classes are not registered.
bool AddConnectedServices(SerializedFileWriter& writer, const SampleDataFolderOptions& options, std::string& error)
{
    CloudWebServicesManager* cloud = NewObject<CloudWebServicesManager>(g_CloudWebServicesManagerClassRecord);
    ZanthAnalyticsManager* analytics = NewObject<ZanthAnalyticsManager>(g_ZanthAnalyticsManagerClassRecord);
    CrashReportManager* reports = NewObject<CrashReportManager>(g_CrashReportManagerClassRecord);
    ZanthConnectSettings* connect = NewObject<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
    const bool made = cloud != nullptr && analytics != nullptr && reports != nullptr && connect != nullptr;
    if (made)
    {
        const std::string& base = options.connectedServicesUrl;
        connect->SetEnabled(!options.connectedServicesOff);
        connect->SetTestMode(true);
        connect->SetTestConfigUrl(base);
        connect->SetTestEventUrl(base + "/events");
        connect->m_ZanthAnalyticsSettings.SetEnabled(true);
        connect->m_CrashReportingSettings.SetEnabled(true);
        connect->m_CrashReportingSettings.m_EventUrl = (base + "/reports").c_str();
        writer.AddObject(kCloudWebServicesManagerSlot + 1, g_CloudWebServicesManagerClassRecord.classID, *cloud);
        writer.AddObject(kZanthAnalyticsManagerSlot + 1, g_ZanthAnalyticsManagerClassRecord.classID, *analytics);
        writer.AddObject(kZanthConnectSettingsSlot + 1, g_ZanthConnectSettingsClassRecord.classID, *connect);
        writer.AddObject(kCrashReportManagerSlot + 1, g_CrashReportManagerClassRecord.classID, *reports);
    }
    else
        error = "the connected services' classes are not registered";
    for (Object* object : std::initializer_list<Object*>{cloud, analytics, reports, connect})
    {
        if (object != nullptr)
            DestroyObjectNow(object);
    }
    return made;
}

InputAxis MakeAxis(const char* name, const char* negative, const char* positive)
{
    InputAxis axis;
    axis.SetName(name);
    axis.negativeButton = KeyNameToCode(negative);
    axis.positiveButton = KeyNameToCode(positive);
    axis.gravity = 3.0f;
    axis.sensitivity = 3.0f;
    axis.snap = true;
    return axis;
}

const char* GameScriptClassName(const SampleDataFolderOptions& options)
{
    return options.gameScriptClass.empty() ? kScriptClassName : options.gameScriptClass.c_str();
}

const char* GameScriptAssemblyName(const SampleDataFolderOptions& options)
{
    return options.gameScriptAssembly.empty() ? kScriptAssemblyName : options.gameScriptAssembly.c_str();
}

bool WriteGlobalGameManagers(const std::string& folder, std::string& error, const SampleDataFolderOptions& options)
{
    PlayerSettings* player = NewObject<PlayerSettings>(g_PlayerSettingsClassRecord);
    InputManager* input = NewObject<InputManager>(g_InputManagerClassRecord);
    TagManager* tags = NewObject<TagManager>(g_TagManagerClassRecord);
    GraphicsSettings* graphics = NewObject<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    TimeManager* time = NewObject<TimeManager>(g_TimeManagerClassRecord);
    // Coroutine waits, invokes and delayed destruction need it: without it they never come due.
    DelayedCallManager* delayedCalls = NewObject<DelayedCallManager>(g_DelayedCallManagerClassRecord);
    BuildSettings* build = NewObject<BuildSettings>(g_BuildSettingsClassRecord);
    QualitySettings* quality = NewObject<QualitySettings>(g_QualitySettingsClassRecord);
    RuntimeInitializeOnLoadManager* runOnLoad =
        NewObject<RuntimeInitializeOnLoadManager>(g_RuntimeInitializeOnLoadManagerClassRecord);
    MonoManager* scripts = NewObject<MonoManager>(g_MonoManagerClassRecord);
    AudioManager* audio = NewObject<AudioManager>(g_AudioManagerClassRecord);
    PhysicsManager* physics = NewObject<PhysicsManager>(g_PhysicsManagerClassRecord);
    NetworkManager* network = NewObject<NetworkManager>(g_NetworkManagerClassRecord);
    MasterServerInterface* masterServer = NewObject<MasterServerInterface>(g_MasterServerInterfaceClassRecord);
    NavMeshProjectSettings* navigation = NewObject<NavMeshProjectSettings>(g_NavMeshProjectSettingsClassRecord);
    Physics2DSettings* physics2D = NewObject<Physics2DSettings>(g_Physics2DSettingsClassRecord);
    ClusterInputManager* clusterInputs =
        options.clusterRendering ? NewObject<ClusterInputManager>(g_ClusterInputManagerClassRecord) : nullptr;
    if ((options.clusterRendering && clusterInputs == nullptr) || player == nullptr || input == nullptr || tags == nullptr || graphics == nullptr || time == nullptr ||
        delayedCalls == nullptr || build == nullptr || quality == nullptr || runOnLoad == nullptr || scripts == nullptr || audio == nullptr ||
        physics == nullptr || network == nullptr || masterServer == nullptr || navigation == nullptr || physics2D == nullptr)
    {
        error = "the manager classes are not registered";
        return false;
    }

    player->ResetToDefaults();
    player->companyName = Text(kCompanyName, kMemString);
    player->productName = Text(options.productName.empty() ? kProductName : options.productName.c_str(), kMemString);
    player->defaultScreenWidth = 1024;
    player->defaultScreenHeight = 768;
    player->defaultIsFullScreen = false;
    // The sample ships no screen selector library: it asks for no dialog.
    player->displayResolutionDialog = 0;
    player->graphicsJobs = options.graphicsJobs;
    player->m_StereoRenderingPath = options.stereoRenderingPath;
    if (options.storesAutorotation)
    {
        player->allowedAutorotateToPortrait = options.autorotation[0];
        player->allowedAutorotateToPortraitUpsideDown = options.autorotation[1];
        player->allowedAutorotateToLandscapeRight = options.autorotation[2];
        player->allowedAutorotateToLandscapeLeft = options.autorotation[3];
    }
    if (!options.connectedServicesUrl.empty())
        player->cloudProjectId = Text(kSampleCloudProjectId, kMemString);
    SplashScreenSettings& splash = player->m_SplashScreen;
    splash.m_ShowZanthSplashScreen = options.splashScreen;
    splash.m_ShowZanthSplashLogo = options.splashScreen;
    splash.m_SplashScreenLogoStyle = 0;
    // The background exactly as given: no contrast push.
    splash.m_SplashScreenOverlayOpacity = 0.0f;
    splash.m_SplashScreenBackgroundColor =
        ColorRGBA(kSplashBackgroundRed, kSplashBackgroundGreen, kSplashBackgroundBlue, 1.0f);
    // The sample stores its own two axes in place of the defaults.
    input->GetAxes().clear();
    input->GetAxes().push_back(MakeAxis("Horizontal", "left", "right"));
    input->GetAxes().push_back(MakeAxis("Vertical", "down", "up"));
    // Cameras that leave the path to the settings draw forward, as the sample's own camera does.
    for (int tier = 0; tier < 3; ++tier)
        graphics->GetTierSettings(tier).renderingPath = 1;
    time->Reset();
    build->scenes.push_back(Text(kSceneAssetPath, kMemString));
    if (!options.additiveSceneScriptClass.empty())
        for (const char* name : kAdditiveSceneNames)
            build->scenes.push_back(Text((std::string("Assets/Scenes/") + name + ".zanth").c_str(), kMemString));
    build->m_Version = Text(kBuildSettingsVersion, kMemString);
    build->hasClusterRendering = options.clusterRendering;
    for (const std::string& device : options.enabledVRDevices)
        build->enabledVRDevices.push_back(InlineString(device.c_str()));
    for (const std::string& plugin : options.preloadedPlugins)
        build->preloadedPlugins.push_back(InlineString(plugin.c_str()));
    for (int32_t api : kGraphicsAPIs)
        build->m_GraphicsAPIs.push_back(api);
    quality->ResetToDefaults();
    const int32_t currentQuality = quality->GetCurrentIndex();
    for (int32_t level = 0; level < quality->GetLevelCount(); ++level)
    {
        quality->SetCurrentIndex(level, false);
        quality->SetShadows(options.qualityShadows);
        if (options.qualityVSyncCount >= 0)
            quality->SetVSyncCount(options.qualityVSyncCount);
        if (options.qualityAnisotropicFiltering >= 0)
            quality->SetAnisotropicFiltering(options.qualityAnisotropicFiltering);
    }
    quality->SetCurrentIndex(currentQuality, false);
    dynamic_array<InlineString> assemblyNames(kMemTempAlloc);
    for (const char* name : {kEngineAssemblyName, "", GameScriptAssemblyName(options)})
        assemblyNames.push_back(Text(name, kMemString));
    scripts->SetAssemblyNames(assemblyNames);
    audio->ResetToDefaults();
    network->ResetToDefaults();
    masterServer->ResetToDefaults();
    navigation->ResetToDefaults();
    physics2D->ResetToDefaults();
    audio->SetSampleRateSetting(options.audioSampleRate != 0 ? options.audioSampleRate : kSampleRate);
    audio->SetDSPBufferSizeSetting(kDSPBufferSize);
    audio->SetDisableAudio(options.disableAudio);

    if (options.shadowCascades > 1)
    {
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        for (int32_t level = 0; level < quality->GetLevelCount(); ++level)
        {
            quality->SetCurrentIndex(level, false);
            quality->SetShadowCascades(options.shadowCascades);
        }
        quality->SetCurrentIndex(currentQuality, false);
    }

    SerializedFileWriter writer;
    const int sharedFile = writer.AddExternal(kFirstSharedAssetsFile, GUID());
    // The engine's own passes find their shaders through the built-in shader settings.
    const int builtinFile = writer.AddExternal(kBuiltinResourcesReference, GUID());
    BuiltinShaderReferenceTranslator builtinShaders;
    const struct
    {
        uint32_t setting;
        int64_t localID;
    } builtinSettings[] = {{kBuiltinShaderDeferred, kDeferredShadingShaderLocalID},
                           {kBuiltinShaderLegacyDeferred, kPrePassLightingShaderLocalID},
                           {kBuiltinShaderScreenSpaceShadows, kScreenSpaceShadowShaderLocalID},
                           {kBuiltinShaderDepthNormals, kDepthNormalsShaderLocalID},
                           {kBuiltinShaderMotionVectors, kMotionVectorsShaderLocalID},
                           {kBuiltinShaderDeferredReflections, kDeferredReflectionsShaderLocalID},
                           {kBuiltinShaderLightHalo, kHaloShaderLocalID},
                           {kBuiltinShaderLensFlare, kFlareShaderLocalID}};
    std::vector<Shader*> standIns;
    for (const auto& entry : builtinSettings)
    {
        if (entry.setting == kBuiltinShaderDeferred && options.withoutDeferredShader)
            continue;
        Shader* standIn = NewObject<Shader>(g_ShaderClassRecord);
        if (standIn == nullptr)
            continue;
        standIns.push_back(standIn);
        graphics->GetBuiltinShaderSetting(entry.setting).m_Shader = standIn->GetInstanceID();
        builtinShaders.Add(standIn->GetInstanceID(), builtinFile, entry.localID);
    }
    // The settings carry the shaders the built-in resources hold for the terrain, as a project that
    // draws terrains includes them.
    for (int i = 0; i < kAlwaysIncludedShaderCount; ++i)
    {
        Shader* standIn = NewObject<Shader>(g_ShaderClassRecord);
        if (standIn == nullptr)
            continue;
        standIns.push_back(standIn);
        graphics->GetAlwaysIncludedShaders().push_back(standIn->GetInstanceID());
        builtinShaders.Add(standIn->GetInstanceID(), builtinFile, kAlwaysIncludedShaders[i].localID);
    }
    // New sprite renderers draw with the sample's sprite material.
    Material* spritesMaterial = NewObject<Material>(g_MaterialClassRecord);
    if (spritesMaterial != nullptr)
    {
        graphics->SetSpritesDefaultMaterial(spritesMaterial->GetInstanceID());
        builtinShaders.Add(spritesMaterial->GetInstanceID(), sharedFile, kSampleSpriteMaterialID);
    }
    FileReferenceTranslator* previousTranslator = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&builtinShaders);
    // A manager the options name as absent stays out of the file.
    const auto addManager = [&](int slot, int32_t classID, auto& manager) {
        for (const std::string& absent : options.absentManagers)
        {
            if (absent == GetManagerSlotClassName(slot))
                return;
        }
        writer.AddObject(slot + 1, classID, manager);
    };
    addManager(kPlayerSettingsSlot, g_PlayerSettingsClassRecord.classID, *player);
    addManager(kInputManagerSlot, g_InputManagerClassRecord.classID, *input);
    addManager(kTagManagerSlot, g_TagManagerClassRecord.classID, *tags);
    addManager(kGraphicsSettingsSlot, g_GraphicsSettingsClassRecord.classID, *graphics);
    addManager(kTimeManagerSlot, g_TimeManagerClassRecord.classID, *time);
    addManager(kDelayedCallManagerSlot, g_DelayedCallManagerClassRecord.classID, *delayedCalls);
    addManager(kBuildSettingsSlot, g_BuildSettingsClassRecord.classID, *build);
    addManager(kQualitySettingsSlot, g_QualitySettingsClassRecord.classID, *quality);
    addManager(kRuntimeInitializeOnLoadManagerSlot, g_RuntimeInitializeOnLoadManagerClassRecord.classID, *runOnLoad);
    addManager(kMonoManagerSlot, g_MonoManagerClassRecord.classID, *scripts);
    addManager(kAudioManagerSlot, g_AudioManagerClassRecord.classID, *audio);
    // The sample's script reads back that layers 8 and 9 do not collide.
    physics->IgnoreLayerCollision(8, 9, true);
    addManager(kPhysicsManagerSlot, g_PhysicsManagerClassRecord.classID, *physics);
    addManager(kNetworkManagerSlot, g_NetworkManagerClassRecord.classID, *network);
    addManager(kMasterServerInterfaceSlot, g_MasterServerInterfaceClassRecord.classID, *masterServer);
    // The navigation scene's agent and the 2D scene's bodies read their modules' settings.
    addManager(kNavMeshProjectSettingsSlot, g_NavMeshProjectSettingsClassRecord.classID, *navigation);
    addManager(kPhysics2DSettingsSlot, g_Physics2DSettingsClassRecord.classID, *physics2D);
    if (clusterInputs != nullptr)
    {
        clusterInputs->GetInputs().emplace_back(kSampleClusterInputName, "", "", 0, kClusterInputCustom);
        addManager(kClusterInputManagerSlot, g_ClusterInputManagerClassRecord.classID, *clusterInputs);
    }
    // Shaders are found by name through the ScriptMapper, which only names them: "Sample/Lit"
    // loads from the scene's shared assets when first asked for.
    StoredScriptMapper shaders;
    shaders.Add(sharedFile, kSampleLitShaderLocalID, kSampleLitShaderName);
    shaders.Add(sharedFile, kSampleLitShadowedShaderLocalID, kSampleLitShadowedShaderName);
    shaders.Add(sharedFile, kSampleSpriteShaderLocalID, kSampleSpriteShaderName);
    shaders.Add(sharedFile, kSampleParticleShaderLocalID, kSampleParticleShaderName);
    if (options.invertingImageFilter)
        shaders.Add(sharedFile, kSampleInvertColorsShaderLocalID, kSampleInvertColorsShaderName);
    if (options.timeShader)
        shaders.Add(sharedFile, kSampleTimeShaderLocalID, kSampleTimeShaderName);
    if (options.lightPrePassCamera)
        shaders.Add(sharedFile, kSampleLitPrePassShaderLocalID, kSampleLitPrePassShaderName);
    if (options.deferredShading)
        shaders.Add(sharedFile, kSampleLitDeferredShaderLocalID, kSampleLitDeferredShaderName);
    // The hidden shaders of the engine's own passes live in the built-in resources.
    for (int i = 0; i < kHiddenShaderCount; ++i)
        shaders.Add(builtinFile, kHiddenShaders[i].localID, kHiddenShaders[i].name);
    for (int i = 0; i < kAlwaysIncludedShaderCount; ++i)
        shaders.Add(builtinFile, kAlwaysIncludedShaders[i].localID, kAlwaysIncludedShaders[i].name);
    writer.AddObject(kScriptMapperSlot + 1, kStoredScriptMapperClassID, shaders);
    const bool written = (options.connectedServicesUrl.empty() || AddConnectedServices(writer, options, error)) &&
                         WriteFile(writer, folder + "/globalgamemanagers", error);
    SetFileReferenceTranslator(previousTranslator);
    for (Shader* standIn : standIns)
        DestroyObjectNow(standIn);
    if (spritesMaterial != nullptr)
        DestroyObjectNow(spritesMaterial);

    if (clusterInputs != nullptr)
        DestroyObjectNow(clusterInputs);
    DestroyObjectNow(player);
    DestroyObjectNow(input);
    DestroyObjectNow(tags);
    DestroyObjectNow(graphics);
    DestroyObjectNow(time);
    DestroyObjectNow(delayedCalls);
    DestroyObjectNow(build);
    DestroyObjectNow(quality);
    DestroyObjectNow(runOnLoad);
    DestroyObjectNow(audio);
    DestroyObjectNow(physics);
    DestroyObjectNow(network);
    DestroyObjectNow(masterServer);
    DestroyObjectNow(navigation);
    DestroyObjectNow(physics2D);
    SetGlobalManager(kMonoManagerSlot, nullptr);
    DestroyObjectNow(scripts);
    return written;
}

bool WriteGlobalGameManagersAssets(const std::string& folder, std::string& error, const SampleDataFolderOptions& options)
{
    PreloadData* preload = NewObject<PreloadData>(g_PreloadDataClassRecord);
    MonoScript* script = NewObject<MonoScript>(g_MonoScriptClassRecord);
    if (preload == nullptr || script == nullptr)
    {
        error = "PreloadData or MonoScript is not registered";
        return false;
    }
    script->SetName(GameScriptClassName(options));
    script->m_ClassName = GameScriptClassName(options);
    script->m_AssemblyName = GameScriptAssemblyName(options);
    SerializedFileWriter writer;
    writer.AddObject(kPreloadDataID, g_PreloadDataClassRecord.classID, *preload);
    writer.AddObject(kScriptID, g_MonoScriptClassRecord.classID, *script);
    if (!options.additiveSceneScriptClass.empty())
    {
        script->SetName(options.additiveSceneScriptClass.c_str());
        script->m_ClassName = options.additiveSceneScriptClass.c_str();
        writer.AddObject(kAdditiveSceneScriptID, g_MonoScriptClassRecord.classID, *script);
    }
    const bool written = WriteFile(writer, folder + "/" + kManagersAssetsFile, error);
    DestroyObjectNow(preload);
    DestroyObjectNow(script);
    return written;
}

// 64 x 64 RGBA32 with mips, bilinear: squares of 8 texels, white where the square's column and row
// add up to an even number, else mid grey.
Texture2D* NewCheckerTexture()
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(kCheckerSide, kCheckerSide, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(kCheckerTextureName);
    texture->GetSettings().m_FilterMode = kBilinearFilter;
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int y = 0; y < kCheckerSide; ++y)
        for (int x = 0; x < kCheckerSide; ++x)
        {
            const bool white = (x / kCheckerSquare + y / kCheckerSquare) % 2 == 0;
            uint8_t* pixel = pixels + (static_cast<size_t>(y) * kCheckerSide + static_cast<size_t>(x)) * 4;
            pixel[0] = pixel[1] = pixel[2] = white ? 255 : 128;
            pixel[3] = 255;
        }
    // The tool has no device: only the CPU chain is rebuilt.
    texture->RebuildMipMap();
    return texture;
}

// The transform's and the camera's references name objects of the scene by their local ids: their
// game object; the camera's target texture and the transform's father and children are none.
class CameraReferenceTranslator : public FileReferenceTranslator
{
public:
    CameraReferenceTranslator(int32_t gameObjectID, int64_t storedGameObjectID = kMainCameraGameObjectID)
        : m_GameObjectID(gameObjectID), m_StoredGameObjectID(storedGameObjectID)
    {
    }

    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        if (instanceID != 0 && instanceID == m_GameObjectID)
            return FileReference{0, m_StoredGameObjectID};
        return FileReference{0, 0};
    }
    int32_t FileReferenceToInstanceID(const FileReference&) override { return 0; }

private:
    int32_t m_GameObjectID;
    int64_t m_StoredGameObjectID;
};

// The end of writing a game object the tool made with its transform and one component: a written
// object goes with its components as any game object does, a half-made one piece by piece; the
// game object class is cleaned up again when the writer set it up. False, with the reason, when it
// was not made.
bool FinishWrittenGameObject(bool made, GameObject* link, Transform* transform, Object* component,
                             bool ownsGameObjectClass, const std::string& failure, std::string& error)
{
    if (made)
        DestroyObjectWithRules(link, true);
    else
    {
        for (Object* object : {static_cast<Object*>(link), static_cast<Object*>(transform), component})
            if (object != nullptr)
                DestroyObjectNow(object);
    }
    if (ownsGameObjectClass)
        GameObject::CleanupClass();
    if (!made)
        error = failure;
    return made;
}

// "Main Camera": its game object in its stored form, the transform (5 units back along z), the
// camera and the scene's audio listener through their own transfers; the camera clears to a solid
// colour, is drawn first (depth -1) with forward rendering, and keeps the rest at reset.
bool AddMainCamera(SerializedFileWriter& level, std::string& error, const SampleDataFolderOptions& options)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    Camera* camera = NewObject<Camera>(g_CameraClassRecord);
    AudioListener* listener = NewObject<AudioListener>(g_AudioListenerClassRecord);
    const bool made = link != nullptr && transform != nullptr && camera != nullptr && listener != nullptr;
    if (!made && listener != nullptr)
        DestroyObjectNow(listener);
    if (made)
    {
        // The transform's pose lives in a hierarchy, which its after-load makes.
        transform->ResetToDefaults();
        link->AppendComponentPair(*transform);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        if (options.shadowScene)
        {
            transform->SetLocalPosition(kShadowSceneCameraPosition);
            transform->SetLocalRotation(kShadowSceneCameraRotation);
        }
        else if (options.cubeGridCount > 0)
            transform->SetLocalPosition(Vector3f(0.0f, 0.0f, ComputeSampleCubeGridLayout(options).cameraZ));
        else if (options.animatedRigCount > 0)
        {
            // The rows' half height, 4 units a row, fills 1 / 1.1 of the view's half height
            // (tan 30 degrees = 0.57735), from before the rigs' plane.
            const float half = 2.0f * static_cast<float>(AnimatedRigsPerRow(options.animatedRigCount));
            transform->SetLocalPosition(Vector3f(0.0f, 0.0f, -1.1f * half / 0.57735027f - 1.0f));
        }
        else if (options.fallingBoxCount > 0)
        {
            // Two units up, before the nearest column by 8 units, 6 degrees down.
            const float halfWidth = 0.5f * static_cast<float>(FallingBoxColumnsPerSide(options.fallingBoxCount));
            transform->SetLocalPosition(Vector3f(0.0f, 2.0f, -halfWidth - 8.0f));
            transform->SetLocalRotation(Quaternionf(0.05233596f, 0.0f, 0.0f, 0.99862953f));
        }
        else
            transform->SetLocalPosition(Vector3f(0.0f, 0.0f, kMainCameraZ));
        camera->ResetToDefaults();
        if (options.physics2DScene)
        {
            camera->SetOrthographic(true);
            camera->SetOrthographicSize(kPhysics2DCameraOrthographicSize);
        }
        camera->SetClearFlags(options.sixSidedSky ? kCameraClearSkybox : kCameraClearSolidColor);
        camera->SetBackgroundColor(kMainCameraBackground);
        camera->SetDepth(-1.0f);
        camera->SetRenderingPath(options.deferredShading     ? kDeferredShadingRenderingPath
                                 : options.lightPrePassCamera ? kLightPrePassRenderingPath
                                                              : kForwardRenderingPath);
        camera->GetState().m_HDR = options.hdrCamera;
        if (options.settingsOutsideEnumerations)
            camera->SetTargetEye(kOutOfRangeTargetEye);
        link->AppendComponentPair(*camera);
        listener->ResetToDefaults();
        link->AppendComponentPair(*listener);

        StoredGameObject gameObject;
        gameObject.name = Text(kMainCameraName, kMemTempAlloc);
        gameObject.tag = kMainCameraTag;
        gameObject.components.push_back(StoredObjectReference{0, kMainCameraTransformID});
        gameObject.components.push_back(StoredObjectReference{0, kMainCameraID});
        gameObject.components.push_back(StoredObjectReference{0, kMainCameraListenerID});
        gameObject.components.push_back(StoredObjectReference{0, kMainCameraGUILayerID});
        const bool flareLayer = options.effectScene && !options.effectSceneWithoutFlareLayer;
        if (flareLayer)
            gameObject.components.push_back(StoredObjectReference{0, kMainCameraFlareLayerID});
        level.AddObject(kMainCameraGameObjectID, g_GameObjectClassRecord.classID, gameObject);
        StoredGUILayer layer;
        layer.gameObject = StoredObjectReference{0, kMainCameraGameObjectID};
        level.AddObject(kMainCameraGUILayerID, g_GUILayerClassRecord.classID, layer);
        if (flareLayer)
        {
            StoredFlareLayer flares;
            flares.gameObject = StoredObjectReference{0, kMainCameraGameObjectID};
            level.AddObject(kMainCameraFlareLayerID, g_FlareLayerClassRecord.classID, flares);
        }
        CameraReferenceTranslator translator(link->GetInstanceID());
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kMainCameraTransformID, g_TransformClassRecord.classID, *transform);
        level.AddObject(kMainCameraID, g_CameraClassRecord.classID, *camera);
        level.AddObject(kMainCameraListenerID, g_AudioListenerClassRecord.classID, *listener);
        SetFileReferenceTranslator(previous);
    }
    return FinishWrittenGameObject(made, link, transform, camera, ownsGameObjectClass, "the main camera cannot be made",
                                   error);
}

// A light's game object in its stored form, then its transform and light through their own
// transfers, the game object referenced by its local id.
void WriteLightGameObject(SerializedFileWriter& level, GameObject& link, Transform& transform, Light& light,
                          const char* name, int64_t gameObjectID, int64_t transformID, int64_t lightID)
{
    StoredGameObject gameObject;
    gameObject.name = Text(name, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, transformID});
    gameObject.components.push_back(StoredObjectReference{0, lightID});
    level.AddObject(gameObjectID, g_GameObjectClassRecord.classID, gameObject);
    CameraReferenceTranslator translator(link.GetInstanceID(), gameObjectID);
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    level.AddObject(transformID, g_TransformClassRecord.classID, transform);
    level.AddObject(lightID, g_LightClassRecord.classID, light);
    SetFileReferenceTranslator(previous);
}

// The scene's light: "Directional Light" (turned about y), or the shadow scene's spot or point
// light; its game object in its stored form, the transform and the light through their own
// transfers.
bool AddSceneLight(SerializedFileWriter& level, std::string& error, const SampleDataFolderOptions& options)
{
    const bool local = options.shadowScene && options.shadowSceneLightType != kLightDirectional;
    const bool spot = local && options.shadowSceneLightType == kLightSpot;
    const char* const name = !local ? kDirectionalLightName : (spot ? kSpotLightName : kPointLightName);
    const int64_t gameObjectID = local ? kLocalLightGameObjectID : kDirectionalLightGameObjectID;
    const int64_t transformID = local ? kLocalLightTransformID : kDirectionalLightTransformID;
    const int64_t lightID = local ? kLocalLightID : kDirectionalLightID;
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    Light* light = NewObject<Light>(g_LightClassRecord);
    const bool made = link != nullptr && transform != nullptr && light != nullptr;
    if (made)
    {
        transform->ResetToDefaults();
        link->AppendComponentPair(*transform);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        if (local)
        {
            transform->SetLocalPosition(spot ? kSpotLightPosition : kPointLightPosition);
            if (spot)
                transform->SetLocalRotation(kSpotLightRotation);
        }
        else
            transform->SetLocalRotation(options.shadowScene       ? kShadowSceneLightRotation
                                        : options.realtimeGIScene ? kRealtimeGILightRotation
                                        : IsFarTreeScene(options) ? kFarTreeLightRotation
                                                                  : kDirectionalLightRotation);
        light->ResetToDefaults();
        light->SetType(local ? options.shadowSceneLightType : kLightDirectional);
        if (local)
        {
            light->GetWritableLightData().m_Range = options.localLightRange;
            light->GetWritableLightData().m_SpotAngle = kSpotLightAngle;
        }
        light->SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        light->SetIntensity(local && options.localLightRange < kLocalLightRangeBeyondFarPlane ? kLocalLightIntensity : 1.0f);
        light->SetShadowType(options.shadowScene || IsFarTreeScene(options) ? options.lightShadows : kLightShadowsNone);
        light->SetBounceIntensity(1.0f);
        light->GetWritableLightData().m_Shadows.m_Strength = 1.0f;
        if (options.settingsOutsideEnumerations)
        {
            SharedLightData& data = light->GetWritableLightData();
            data.m_RenderMode = kOutOfRangeLightRenderMode;
            data.m_Shadows.m_Type = kOutOfRangeShadowKind;
            data.m_Shadows.m_Resolution = kOutOfRangeShadowResolution;
        }
        link->AppendComponentPair(*light);
        WriteLightGameObject(level, *link, *transform, *light, name, gameObjectID, transformID, lightID);
    }
    return FinishWrittenGameObject(made, link, transform, light, ownsGameObjectClass,
                                   std::string("the ") + name + " cannot be made", error);
}

// References of objects the tool makes only to be written, by instance id, to where the written
// objects lie; every other reference is none.
class MappedReferenceTranslator : public FileReferenceTranslator
{
public:
    void Map(int32_t instanceID, const FileReference& reference) { m_Entries.push_back({instanceID, reference}); }

    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        for (const Entry& entry : m_Entries)
            if (instanceID != 0 && entry.instanceID == instanceID)
                return entry.reference;
        return FileReference{0, 0};
    }
    int32_t FileReferenceToInstanceID(const FileReference&) override { return 0; }

private:
    struct Entry
    {
        int32_t instanceID;
        FileReference reference;
    };
    std::vector<Entry> m_Entries;
};

// "Legacy Sparks": a transform at the particle's place, a one-shot ellipsoid emitter, an animator and
// a particle renderer drawing with "SampleParticleMaterial" over a sheet of the given tiles.
void AddLegacySparksObject(SerializedFileWriter& level, int32_t sharedFile, const int32_t tiles[2])
{
    StoredGameObject gameObject;
    gameObject.name = Text(kLegacySparksName, kMemTempAlloc);
    for (int64_t component : {kLegacySparksTransformID, kLegacySparksEmitterID, kLegacySparksAnimatorID, kLegacySparksRendererID})
        gameObject.components.push_back(StoredObjectReference{0, component});
    const StoredObjectReference owner{0, kLegacySparksGameObjectID};
    StoredTransform transform;
    transform.gameObject = owner;
    transform.position[0] = kLegacySparksPosition.x;
    transform.position[1] = kLegacySparksPosition.y;
    transform.position[2] = kLegacySparksPosition.z;
    StoredEllipsoidParticleEmitter emitter;
    emitter.gameObject = owner;
    StoredParticleAnimator animator;
    animator.gameObject = owner;
    StoredParticleRenderer renderer;
    renderer.gameObject = owner;
    renderer.materials.push_back(StoredObjectReference{sharedFile, kSampleParticleMaterialID});
    renderer.sheet.xTile = tiles[0];
    renderer.sheet.yTile = tiles[1];
    level.AddObject(kLegacySparksGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kLegacySparksTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kLegacySparksEmitterID, kEllipsoidParticleEmitterClassID, emitter);
    level.AddObject(kLegacySparksAnimatorID, kParticleAnimatorClassID, animator);
    level.AddObject(kLegacySparksRendererID, kParticleRendererClassID, renderer);
}

// "SampleParticleMaterial" over "Sample/Particle" into the shared assets.
bool AddSampleParticleAssets(SerializedFileWriter& shared, std::string& error)
{
    AddSampleParticleShader(shared, kSampleParticleShaderLocalID);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    const bool made = shader != nullptr && material != nullptr;
    if (made)
    {
        material->SetName(kParticleMaterialName);
        material->SetShader(shader);
        MappedReferenceTranslator translator;
        translator.Map(shader->GetInstanceID(), FileReference{0, kSampleParticleShaderLocalID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleParticleMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the sample particle material cannot be made";
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(shader)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return made;
}

// The scene's RenderSettings through its own transfer; with the six-sided sky its material names
// the shared assets' sky material (a stand-in object holds the place while the settings are
// written).
bool AddRenderSettings(SerializedFileWriter& level, int32_t sharedFile, std::string& error,
                       const SampleDataFolderOptions& options)
{
    RenderSettings* settings = NewObject<RenderSettings>(g_RenderSettingsClassRecord);
    Material* sky = options.sixSidedSky ? NewObject<Material>(g_MaterialClassRecord) : nullptr;
    if (settings == nullptr || (options.sixSidedSky && sky == nullptr))
    {
        DestroyObjectNow(settings);
        error = "RenderSettings is not registered";
        return false;
    }
    settings->ResetToDefaults();
    settings->m_AmbientMode = kAmbientModeFlat;
    settings->m_AmbientSkyColor = options.shadowScene ? kShadowSceneAmbient : kAmbientSkyColor;
    settings->m_Fog = false;
    settings->m_SkyboxMaterial = sky != nullptr ? sky->GetInstanceID() : 0;
    MappedReferenceTranslator translator;
    if (sky != nullptr)
        translator.Map(sky->GetInstanceID(), FileReference{sharedFile, kSixSidedSkyMaterialID});
    // The halo texture stands in as the settings' own id until the translator names the shared one.
    if (options.effectScene)
    {
        settings->m_HaloTexture = settings->GetInstanceID();
        translator.Map(settings->GetInstanceID(), FileReference{sharedFile, kSampleHaloTextureID});
    }
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    level.AddObject(kRenderSettingsID, g_RenderSettingsClassRecord.classID, *settings);
    SetFileReferenceTranslator(previous);
    DestroyObjectNow(settings);
    DestroyObjectNow(sky);
    return true;
}

// One face of the sky: its colour inside a rim of half that colour.
Texture2D* NewSkyFaceTexture(int face)
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(kSixSidedSkyFaceSide, kSixSidedSkyFaceSide, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(kSixSidedSkyFaceTextures[face]);
    // Point sampled, so that the rim stays a sharp line however far the face is magnified.
    texture->GetSettings().m_FilterMode = kPointFilter;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int y = 0; y < kSixSidedSkyFaceSide; ++y)
        for (int x = 0; x < kSixSidedSkyFaceSide; ++x)
        {
            const bool rim = x == 0 || y == 0 || x == kSixSidedSkyFaceSide - 1 || y == kSixSidedSkyFaceSide - 1;
            uint8_t* pixel = pixels + (static_cast<size_t>(y) * kSixSidedSkyFaceSide + static_cast<size_t>(x)) * 4;
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<uint8_t>(kSixSidedSkyFaceColors[face][channel] / (rim ? 2 : 1));
            pixel[3] = 255;
        }
    return texture;
}

// "SampleSixSidedSky" and its face textures into the shared assets; the material's shader lies in
// the built-in resources.
bool AddSixSidedSky(SerializedFileWriter& shared, std::string& error)
{
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    Texture2D* faces[6] = {};
    bool made = shader != nullptr && material != nullptr;
    for (int face = 0; face < 6 && made; ++face)
        made = (faces[face] = NewSkyFaceTexture(face)) != nullptr;
    if (made)
    {
        MappedReferenceTranslator translator;
        const int32_t builtinFile = shared.AddExternal(kBuiltinResourcesReference, GUID());
        translator.Map(shader->GetInstanceID(), FileReference{builtinFile, kSixSidedSkyShaderLocalID});
        material->SetName(kSixSidedSkyMaterialName);
        material->SetShader(shader);
        for (int face = 0; face < 6; ++face)
        {
            const int64_t textureID = kSixSidedSkyFirstTextureID + face;
            shared.AddObject(textureID, g_Texture2DClassRecord.classID, *faces[face]);
            translator.Map(faces[face]->GetInstanceID(), FileReference{0, textureID});
            ZanthTexEnv environment;
            environment.m_Texture.instanceID = faces[face]->GetInstanceID();
            material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex(kSixSidedSkyFaceTextures[face]),
                                                             environment);
        }
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSixSidedSkyMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    for (Texture2D* face : faces)
        DestroyObjectNow(face);
    DestroyObjectNow(material);
    DestroyObjectNow(shader);
    if (!made)
        error = "the six-sided sky cannot be made";
    return made;
}

bool AddRealtimeGILightmapSettings(SerializedFileWriter& level, LightmapSettings& settings, float indirectScale,
                                   std::string& error);

// The scene's LightmapSettings through its own transfer: the defaults, nothing baked (in the
// real-time GI scene, its GI systems and probes).
bool AddLightmapSettings(SerializedFileWriter& level, std::string& error, const SampleDataFolderOptions& options)
{
    LightmapSettings* settings = NewObject<LightmapSettings>(g_LightmapSettingsClassRecord);
    if (settings == nullptr)
    {
        error = "LightmapSettings is not registered";
        return false;
    }
    settings->ResetToDefaults();
    bool added = true;
    if (options.realtimeGIScene)
        added = AddRealtimeGILightmapSettings(level, *settings, options.realtimeGIIndirectScale, error);
    else
        level.AddObject(kLightmapSettingsID, g_LightmapSettingsClassRecord.classID, *settings);
    DestroyObjectNow(settings);
    return added;
}

// The real-time GI scene's hashes: the ground's system (its kit GUID and its data's hash), its atlas,
// the ground's instance (whose first half keys the kit's materials) and the probe set.
const Hash128 kRealtimeGISystemGuid(0x5a4e544847490001ull, 0x0000000000000820ull);
const Hash128 kRealtimeGISystemDataHash(0x5a4e544847490002ull, 0x0000000000000820ull);
const Hash128 kRealtimeGIAtlasHash(0x5a4e544847490003ull, 0x0000000000000820ull);
const Hash128 kRealtimeGIInstanceHash(0x5a4e544847490004ull, 0x0000000000000820ull);
const Hash128 kRealtimeGIProbeSetHash(0x5a4e544847490005ull, 0x0000000000000820ull);

// The one probe cell: weights of corners 0-2 from the offset to corner 3 through the inverse of the
// matrix whose columns are the other corners' offsets to it.
Tetrahedron RealtimeGIProbeCell()
{
    Tetrahedron cell;
    std::memset(&cell, 0, sizeof(cell));
    float e[3][3];
    for (int corner = 0; corner < 3; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            e[axis][corner] = kRealtimeGIProbePositions[corner][axis] - kRealtimeGIProbePositions[3][axis];
    const float det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                      e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // The inverse's (row, column) is the cofactor of (column, row) over the determinant.
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            cell.matrix.Get(row, column) = (e[r0][c0] * e[r1][c1] - e[r0][c1] * e[r1][c0]) / det;
        }
    for (int k = 0; k < 4; ++k)
    {
        cell.indices[k] = k;
        cell.neighbors[k] = -1;
    }
    return cell;
}

// The GI scene's lightmap settings: "GI Ground" as the one renderer of the one system, which fills
// its atlas from the corner; the probe set; the probes as the scene's LightProbes; the sky left to
// the baked side, so that the kit's light is the sun's alone.
bool AddRealtimeGILightmapSettings(SerializedFileWriter& level, LightmapSettings& settings, float indirectScale,
                                   std::string& error)
{
    LightProbes* probes = NewObject<LightProbes>(g_LightProbesClassRecord);
    // The ground's renderer is written in its stored form: this stands for it in the mapping.
    Material* groundStandIn = NewObject<Material>(g_MaterialClassRecord);
    const bool made = probes != nullptr && groundStandIn != nullptr;
    if (made)
    {
        LightProbeData data;
        for (const float(&position)[3] : kRealtimeGIProbePositions)
            data.m_Positions.push_back(Vector3f(position[0], position[1], position[2]));
        data.m_Tetrahedralization.m_Tetrahedra.push_back(RealtimeGIProbeCell());
        data.m_ProbeSets.push_back(ProbeSetIndex{kRealtimeGIProbeSetHash, 0, 4});
        probes->SetName("LightProbes");
        probes->SetData(data);
        SphericalHarmonicsL2 unlit[4];
        std::memset(static_cast<void*>(unlit), 0, sizeof(unlit));
        probes->SetBakedCoefficients(unlit, 4);

        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        mapping.m_Renderers.push_back(
            EnlightenRendererInformation{groundStandIn->GetInstanceID(), Vector4f(1, 1, 0, 0), 0, kRealtimeGIInstanceHash});
        mapping.m_Systems.push_back(EnlightenSystemInformation{0, 1, 0, 0, 0, kRealtimeGISystemGuid, kRealtimeGISystemDataHash});
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{kRealtimeGIOutputSize, kRealtimeGIAtlasHash, 0});
        mapping.m_Probesets.push_back(kRealtimeGIProbeSetHash);
        GISettings& gi = settings.GetGISettings();
        gi.m_EnvironmentLightingMode = 1;
        gi.m_IndirectOutputScale = indirectScale;
        settings.SetLightProbes(probes);

        MappedReferenceTranslator translator;
        translator.Map(probes->GetInstanceID(), FileReference{0, kRealtimeGILightProbesID});
        translator.Map(groundStandIn->GetInstanceID(), FileReference{0, kRealtimeGIGroundRendererID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kLightmapSettingsID, g_LightmapSettingsClassRecord.classID, settings);
        level.AddObject(kRealtimeGILightProbesID, g_LightProbesClassRecord.classID, *probes);
        SetFileReferenceTranslator(previous);
        settings.SetLightProbes(nullptr);
    }
    for (Object* object : {static_cast<Object*>(probes), static_cast<Object*>(groundStandIn)})
        if (object != nullptr)
            DestroyObjectNow(object);
    if (!made)
        error = "the real-time GI scene's probes cannot be made";
    return made;
}

// "GI Ground"'s renderer as stored: StoredMeshRenderer's fields with light probes off and the real-time
// lightmap's index and scale-offset, under a type of its own in the file.
struct StoredGIMeshRenderer
{
    StoredObjectReference gameObject;
    bool enabled = true;
    uint8_t lightProbeUsage = 0;
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0;
    Vector4f lightmapST{1, 1, 0, 0};
    Vector4f lightmapSTDynamic{1, 1, 0, 0};
    dynamic_array<StoredObjectReference> materials{kMemTempAlloc};

    static const char* GetTypeName() { return "MeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
        transfer.Align();
        transfer.Transfer(lightmapIndex, "m_LightmapIndex");
        transfer.Transfer(lightmapIndexDynamic, "m_LightmapIndexDynamic");
        transfer.Transfer(lightmapST, "m_LightmapTilingOffset");
        transfer.Transfer(lightmapSTDynamic, "m_LightmapTilingOffsetDynamic");
        transfer.Transfer(materials, "m_Materials");
    }
};

// "GI Ground": the white ground quad under the cube, lit through its real-time lightmap (atlas 0).
void AddRealtimeGIGroundObject(SerializedFileWriter& level, int32_t sharedFile)
{
    MeshObjectIDs ids{kRealtimeGIGroundGameObjectID, kRealtimeGIGroundTransformID, kRealtimeGIGroundMeshFilterID,
                      kRealtimeGIGroundRendererID};
    ids.writeRenderer = false;
    AddMeshObject(level, sharedFile, kRealtimeGIGroundName, ids, kRealtimeGIGroundMeshID,
                  Vector3f(0.0f, kRealtimeGIGroundY, 0.0f), kRealtimeGIGroundMaterialID);
    StoredGIMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, kRealtimeGIGroundGameObjectID};
    renderer.materials.push_back(StoredObjectReference{sharedFile, kRealtimeGIGroundMaterialID});
    const int type = level.AddTypeFrom(g_MeshRendererClassRecord.classID, &renderer,
                                       SerializedFileWriterRoutinesOf<StoredGIMeshRenderer>());
    level.AddObjectOfType(kRealtimeGIGroundRendererID, type, renderer);
}

// The ground's atlas texels in the layout the header describes: s along +x, t along -z.
void FillRealtimeGIGroundUVs(float uvs[8])
{
    // The quad's corners -x -z, -x +z, +x +z, +x -z.
    const float corners[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    std::memcpy(uvs, corners, sizeof(corners));
}

// The GI scene's shared assets: its two shaders, "SampleGIGround" (the ground quad with its atlas
// layout in both uv sets, so that the meta pass and the lightmap read agree) and the white
// "SampleGIGroundMaterial" over "Sample/LitGILightmap".
bool AddRealtimeGISharedAssets(SerializedFileWriter& shared, std::string& error)
{
    AddSampleLitGIShaders(shared, kSampleLitGIProbesShaderLocalID, kSampleLitGILightmapShaderLocalID);
    Mesh* ground = NewSampleGroundQuad(kRealtimeGIGroundSide);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    const bool made = ground != nullptr && shader != nullptr && material != nullptr;
    if (made)
    {
        float uvs[8];
        FillRealtimeGIGroundUVs(uvs);
        ground->SetName("SampleGIGround");
        ground->SetUVs(0, uvs, 2, 4);
        ground->SetUVs(1, uvs, 2, 4);
        shared.AddObject(kRealtimeGIGroundMeshID, g_MeshClassRecord.classID, *ground);
        material->SetName("SampleGIGroundMaterial");
        material->SetShader(shader);
        material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        MappedReferenceTranslator translator;
        translator.Map(shader->GetInstanceID(), FileReference{0, kSampleLitGILightmapShaderLocalID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kRealtimeGIGroundMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    for (Object* object : {static_cast<Object*>(ground), static_cast<Object*>(shader), static_cast<Object*>(material)})
        if (object != nullptr)
            DestroyObjectNow(object);
    if (!made)
        error = "the real-time GI scene's ground cannot be made";
    return made;
}

// The GI data of the scene's one system and probe set, baked from the ground (lit), the cube (an
// occluder) and the probes, written where the runtime looks for the scene's.
bool WriteRealtimeGIData(const std::string& dataFolder, std::string& error)
{
    const float half = 0.5f * kRealtimeGIGroundSide;
    GIDataWriter::Scene scene;
    scene.boxes.push_back(GIDataWriter::Box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    GIDataWriter::Quad ground{};
    const float origin[3] = {-half, kRealtimeGIGroundY, half};
    const float edgeU[3] = {kRealtimeGIGroundSide, 0.0f, 0.0f};
    const float edgeV[3] = {0.0f, 0.0f, -kRealtimeGIGroundSide};
    std::memcpy(ground.origin, origin, sizeof(origin));
    std::memcpy(ground.edgeU, edgeU, sizeof(edgeU));
    std::memcpy(ground.edgeV, edgeV, sizeof(edgeV));
    ground.pointsU = ground.pointsV = 8;
    ground.clustersU = ground.clustersV = 4;
    ground.texelWidth = ground.texelHeight = kRealtimeGIOutputSize;
    ground.instanceHash = kRealtimeGIInstanceHash.hashData.u64[0];
    scene.quads.push_back(ground);
    for (const float(&position)[3] : kRealtimeGIProbePositions)
        scene.probes.insert(scene.probes.end(), position, position + 3);
    scene.outputWidth = scene.outputHeight = kRealtimeGIOutputSize;
    std::memcpy(scene.systemGuid, kRealtimeGISystemGuid.hashData.bytes, 16);
    std::memcpy(scene.probeSetGuid, kRealtimeGIProbeSetHash.hashData.bytes, 16);
    GIDataWriter::Files files;
    if (!GIDataWriter::Bake(scene, files))
    {
        error = "the real-time GI scene cannot be baked";
        return false;
    }
    const std::string folder = dataFolder + "/" + kRealtimeGIDataFolder + "/";
    const struct
    {
        const Hash128* hash;
        const char* extension;
        const std::vector<uint8_t>* bytes;
    } kinds[] = {{&kRealtimeGISystemDataHash, "iws.sse", &files.iws}, {&kRealtimeGISystemDataHash, "vis", &files.vis},
                 {&kRealtimeGISystemDataHash, "caw", &files.caw},     {&kRealtimeGISystemDataHash, "rsc.sse", &files.rsc},
                 {&kRealtimeGISystemDataHash, "rgb", &files.rgb},     {&kRealtimeGISystemDataHash, "ecm", &files.ecm},
                 {&kRealtimeGIProbeSetHash, "rpc.sse", &files.rpc},   {&kRealtimeGIProbeSetHash, "pos", &files.pos}};
    for (const auto& kind : kinds)
    {
        const std::string path = folder + GetGIFilePath(*kind.hash, kind.extension);
        if (!GIDataWriter::WriteFile(path, *kind.bytes))
        {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// "SampleReflectionCube": four texels a side, every face the one colour, no mips.
Cubemap* NewReflectionCubemap()
{
    Cubemap* cubemap = NewObject<Cubemap>(g_CubemapClassRecord);
    if (cubemap == nullptr)
        return nullptr;
    cubemap->ResetToDefaults();
    if (!cubemap->InitTexture(kReflectionCubemapSide, kReflectionCubemapSide, kTexFormatRGBA32, 0, Cubemap::kFaceCount, 1, 0))
    {
        DestroyObjectNow(cubemap);
        return nullptr;
    }
    cubemap->SetName(kReflectionCubemapName);
    uint8_t* pixels = cubemap->GetTexData()->GetData();
    const size_t texels = static_cast<size_t>(kReflectionCubemapSide) * kReflectionCubemapSide * Cubemap::kFaceCount;
    for (size_t i = 0; i < texels; ++i)
    {
        pixels[i * 4 + 0] = kReflectionCubemapColor[0];
        pixels[i * 4 + 1] = kReflectionCubemapColor[1];
        pixels[i * 4 + 2] = kReflectionCubemapColor[2];
        pixels[i * 4 + 3] = 255;
    }
    return cubemap;
}

// "Reflection Probe": its game object in its stored form, the transform at the cube and the probe
// through their own transfers, the probe showing the shared assets' cube map, or rendering in real
// time what it sees from the cube's centre.
bool AddReflectionProbe(SerializedFileWriter& level, int32_t sharedFile, bool realtime, std::string& error)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    ReflectionProbe* probe = NewObject<ReflectionProbe>(g_ReflectionProbeClassRecord);
    Cubemap* standIn = NewObject<Cubemap>(g_CubemapClassRecord);
    const bool made = link != nullptr && transform != nullptr && probe != nullptr && standIn != nullptr;
    if (made)
    {
        transform->ResetToDefaults();
        link->AppendComponentPair(*transform);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        probe->ResetToDefaults();
        if (realtime)
        {
            probe->m_Mode = kReflectionProbeModeRealtime;
            probe->m_RefreshMode = kReflectionProbeRefreshEveryFrame;
            probe->m_TimeSlicingMode = kReflectionProbeNoTimeSlicing;
            probe->m_ClearFlags = kProbeClearWithColour;
            probe->m_BackGroundColor = ColorRGBA(kReflectionCubemapColor[0] / 255.0f, kReflectionCubemapColor[1] / 255.0f,
                                                 kReflectionCubemapColor[2] / 255.0f, 1.0f);
        }
        else
        {
            probe->m_Mode = kReflectionProbeModeCustom;
            probe->m_CustomBakedTexture = standIn->GetInstanceID();
        }
        probe->m_BoxSize = Vector3f(kReflectionProbeBoxSide, kReflectionProbeBoxSide, kReflectionProbeBoxSide);
        probe->m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
        probe->m_BlendDistance = 0.0f;
        link->AppendComponentPair(*probe);

        StoredGameObject gameObject;
        gameObject.name = Text(kReflectionProbeName, kMemTempAlloc);
        gameObject.components.push_back(StoredObjectReference{0, kReflectionProbeTransformID});
        gameObject.components.push_back(StoredObjectReference{0, kReflectionProbeID});
        level.AddObject(kReflectionProbeGameObjectID, g_GameObjectClassRecord.classID, gameObject);
        MappedReferenceTranslator translator;
        translator.Map(link->GetInstanceID(), FileReference{0, kReflectionProbeGameObjectID});
        translator.Map(standIn->GetInstanceID(), FileReference{sharedFile, kReflectionCubemapID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kReflectionProbeTransformID, g_TransformClassRecord.classID, *transform);
        level.AddObject(kReflectionProbeID, g_ReflectionProbeClassRecord.classID, *probe);
        SetFileReferenceTranslator(previous);
    }
    if (standIn != nullptr)
        DestroyObjectNow(standIn);
    return FinishWrittenGameObject(made, link, transform, probe, ownsGameObjectClass,
                                   "the reflection probe cannot be made", error);
}

// A layer texture of one colour, kTerrainLayerSide on a side.
Texture2D* NewTerrainLayerTexture(const char* name, const ColorRGBA32& colour)
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(kTerrainLayerSide, kTerrainLayerSide, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(name);
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int i = 0; i < kTerrainLayerSide * kTerrainLayerSide; ++i)
    {
        pixels[4 * i] = colour.r;
        pixels[4 * i + 1] = colour.g;
        pixels[4 * i + 2] = colour.b;
        pixels[4 * i + 3] = colour.a;
    }
    texture->RebuildMipMap();
    return texture;
}

// A sample particle system under its own game object: the ids of its game object, transform,
// renderer and system, in that order, the renderer drawing with "SampleParticleMaterial".
struct SampleParticleObject
{
    const char* name;
    Vector3f position;
    int64_t ids[4];
    // Changes the reset system into the sample's.
    void (*configure)(ParticleSystem& system);
    // A turn of the emitter about x, in radians.
    float turnAboutX = 0.0f;
};

// "Particles": one burst of sixteen still particles at (0, -1, -2), below the cube's image, from a
// world-space particle system that does not loop (duration 1, lifetime 2, no speed, size 0.5, no
// gravity, no rate). Its shape module is stored disabled, so that nothing moves them off the
// emitter.
constexpr const char* kSampleParticlesName = "Particles";
constexpr Vector3f kSampleParticlesPosition(0.0f, -1.0f, -2.0f);

void ConfigureStillBurst(ParticleSystem& system, int32_t count)
{
    ParticleSystemMainState& main = system.GetMainState();
    main.looping = false;
    main.lengthInSec = 1.0f;
    main.moveWithTransform = kSimulationSpaceWorld;
    system.initialModule->startLifetime.SetScalar(2.0f);
    system.initialModule->startSpeed.SetScalar(0.0f);
    system.initialModule->startSize.SetScalar(0.5f);
    system.initialModule->gravityModifier.SetScalar(0.0f);
    EmissionData& emission = system.emissionModule.data;
    emission.rateOverTime.SetScalar(0.0f);
    emission.m_BurstCount = 1;
    emission.time[0] = 0.0f;
    emission.cnt[0] = count;
    emission.cntmax[0] = count;
}

void ConfigureSampleParticles(ParticleSystem& system)
{
    ConfigureStillBurst(system, 16);
    system.shapeModule.enabled = false;
}

// "Fountain": a burst of eight at (1.5, -1, -2), to the right of "Particles", born along a line
// of half-width 0.5 and rising at 1 unit per second, drifting right at 0.5 units per second and
// turning at a quarter of a half turn per second; otherwise as "Particles".
constexpr const char* kSampleFountainName = "Fountain";
constexpr Vector3f kSampleFountainPosition(1.5f, -1.0f, -2.0f);

void ConfigureSampleFountain(ParticleSystem& system)
{
    ConfigureStillBurst(system, 8);
    system.initialModule->startSpeed.SetScalar(1.0f);
    system.shapeModule.enabled = true;
    system.shapeModule.type = ShapeModule::kLineSegment;
    system.shapeModule.radius = 0.5f;
    system.velocityModule->enabled = true;
    system.velocityModule->x.SetScalar(0.5f);
    system.rotationModule->enabled = true;
    system.rotationModule->curve.SetScalar(0.7853982f);
}

// "Sample Particles": one red particle a unit wide at kRedSampleParticlePlace, left of and behind the cube, alive
// for the whole run, whose centre the window tests read (not in the effect and terrain scenes).
constexpr const char* kRedSampleParticleName = "Sample Particles";
constexpr Vector3f kRedSampleParticlePosition(kRedSampleParticlePlace[0], kRedSampleParticlePlace[1],
                                              kRedSampleParticlePlace[2]);

void ConfigureRedSampleParticle(ParticleSystem& system)
{
    ConfigureStillBurst(system, 1);
    system.initialModule->startLifetime.SetScalar(1000.0f);
    system.initialModule->startSize.SetScalar(1.0f);
    system.initialModule->startColor.minMaxState = kMinMaxGradientColor;
    system.initialModule->startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    system.shapeModule.enabled = false;
}

// "Trail" (kSampleTrailParticleName): one particle at kSampleTrailParticlePosition, below the other
// samples, drifting right at a unit per second for its four-second life along the bottom edge,
// 0.2 wide, with a trail whose points are recorded every 0.21 units and live the particle's life.
void ConfigureSampleTrailParticle(ParticleSystem& system)
{
    ConfigureStillBurst(system, 1);
    system.initialModule->startLifetime.SetScalar(4.0f);
    system.initialModule->startSize.SetScalar(0.2f);
    system.shapeModule.enabled = false;
    system.velocityModule->enabled = true;
    system.velocityModule->x.SetScalar(kSampleTrailParticleSpeed);
    TrailModule& trail = *system.trailModule;
    trail.enabled = true;
    trail.ratio = 1.0f;
    trail.minVertexDistance = kSampleTrailParticleMinVertexDistance;
    trail.lifetime.SetScalar(1.0f);
}

constexpr SampleParticleObject kSampleTrailParticleObject = {
    kSampleTrailParticleName,
    Vector3f(kSampleTrailParticlePosition[0], kSampleTrailParticlePosition[1], kSampleTrailParticlePosition[2]),
    {kSampleTrailParticleGameObjectID, kSampleTrailParticleTransformID, kSampleTrailParticleRendererID,
     kSampleTrailParticleSystemID},
    &ConfigureSampleTrailParticle};

// The particle scene's "Particle Fountain" (SampleDataFolderOptions::particleCount); the count is
// read by its configure step, which takes no argument.
int32_t g_ParticleSceneCount = 0;

void ConfigureParticleSceneFountain(ParticleSystem& system)
{
    const int32_t count = g_ParticleSceneCount;
    ParticleSystemMainState& main = system.GetMainState();
    main.looping = true;
    main.lengthInSec = 2.0f;
    main.moveWithTransform = kSimulationSpaceWorld;
    system.initialModule->maxNumParticles = count;
    system.initialModule->startLifetime.SetScalar(2.0f);
    system.initialModule->startSpeed.SetScalar(3.0f);
    system.initialModule->startSize.SetScalar(0.05f);
    system.initialModule->gravityModifier.SetScalar(0.33f);
    system.emissionModule.data.rateOverTime.SetScalar(0.5f * static_cast<float>(count));
    system.emissionModule.data.m_BurstCount = 0;
}

// Turned a quarter about x, so that its cone opens upwards.
constexpr SampleParticleObject kParticleSceneObject = {"Particle Fountain", Vector3f(0.0f, -1.5f, 0.0f),
                                                      {880, 881, 883, 882}, &ConfigureParticleSceneFountain,
                                                      -1.5707963f};

constexpr SampleParticleObject kRedSampleParticleObject = {kRedSampleParticleName, kRedSampleParticlePosition,
                                                           {660, 661, 663, 662}, &ConfigureRedSampleParticle};

constexpr SampleParticleObject kSampleParticlesObject = {kSampleParticlesName, kSampleParticlesPosition,
                                                        {530, 531, 533, 532}, &ConfigureSampleParticles};
constexpr SampleParticleObject kSampleFountainObject = {kSampleFountainName, kSampleFountainPosition,
                                                        {650, 651, 653, 652}, &ConfigureSampleFountain};

// "Sample Fountain" (kSampleFountainObjectName): without a shape its particles leave along the
// emitter's z axis, which a quarter turn about x stands upright; its rate keeps about fifteen alive.
void ConfigureLoopingFountain(ParticleSystem& system)
{
    ConfigureStillBurst(system, 0);
    ParticleSystemMainState& main = system.GetMainState();
    main.looping = true;
    system.emissionModule.data.m_BurstCount = 0;
    system.emissionModule.data.rateOverTime.SetScalar(kSampleFountainRate);
    system.initialModule->startLifetime.SetScalar(kSampleFountainLifetime);
    system.initialModule->startSpeed.SetScalar(kSampleFountainSpeed);
    system.initialModule->startSize.SetScalar(kSampleFountainSize);
    system.initialModule->gravityModifier.SetScalar(kSampleFountainGravity);
    system.initialModule->startColor.minMaxState = kMinMaxGradientColor;
    system.initialModule->startColor.maxColor = ColorRGBA32(0, 255, 255, 255);
    system.shapeModule.enabled = false;
    system.velocityModule->enabled = true;
    system.velocityModule->inWorldSpace = true;
    system.velocityModule->x.SetScalar(kSampleFountainDrift);
}

constexpr SampleParticleObject kLoopingFountainObject = {
    kSampleFountainObjectName, Vector3f(kSampleFountainBase[0], kSampleFountainBase[1], kSampleFountainBase[2]),
    {654, 655, 657, 656}, &ConfigureLoopingFountain, -1.5707964f};

// "Sparks" (sample-data-folder --sparks): four sparks of size 0.2 shot down at 2 units a second
// from (-0.375, 1.5, -0.375), clear of "Falling Box", by an emitter turned a quarter about x with a
// box shape of no size, living 2 seconds. Its collision module stops them dead (no bounce) on the
// plane of "Spark Floor", a transform at the cube's top face (0, 0.5, 0); with --sparks-world on
// the cube's own box collider instead. Either way they rest at y 0.6, their radius above the face.
constexpr const char* kSparksName = "Sparks";
constexpr const char* kSparkFloorName = "Spark Floor";
constexpr Vector3f kSparksPosition(-0.375f, 1.5f, -0.375f);
constexpr Vector3f kSparkFloorPosition(0.0f, 0.5f, 0.0f);
constexpr int64_t kSparkFloorGameObjectID = 764;
constexpr int64_t kSparkFloorTransformID = 765;

void ConfigureSparks(ParticleSystem& system)
{
    ConfigureStillBurst(system, 4);
    system.initialModule->startLifetime.SetScalar(2.0f);
    system.initialModule->startSpeed.SetScalar(2.0f);
    system.initialModule->startSize.SetScalar(0.2f);
    ShapeModule& shape = system.shapeModule;
    shape.enabled = true;
    shape.type = ShapeModule::kBoxVolume;
    shape.boxX = shape.boxY = shape.boxZ = 0.0f;
    CollisionModule& collision = *system.collisionModule;
    collision.enabled = true;
    collision.type = kCollisionTypePlanes;
    collision.m_Dampen.SetScalar(0.0f);
    collision.m_Bounce.SetScalar(0.0f);
}

void ConfigureSparksOnTheWorld(ParticleSystem& system)
{
    ConfigureSparks(system);
    system.collisionModule->type = kCollisionTypeWorld;
}

constexpr SampleParticleObject kSparksObject = {kSparksName, kSparksPosition, {760, 761, 763, 762}, &ConfigureSparks,
                                                1.5707964f};

// "Sample Particle Light": the prefab of the particle lights scene, a red light of range 3 and
// intensity 1, point or directional, stored disabled so that only the particles' lights shine.
constexpr const char* kParticleLightPrefabName = "Sample Particle Light";
constexpr int64_t kParticleLightPrefabGameObjectID = 710;
constexpr int64_t kParticleLightPrefabTransformID = 711;
constexpr int64_t kParticleLightPrefabID = 712;

// Written first; instanceID receives the light's id, which the particle system's reference names.
bool AddParticleLightPrefab(SerializedFileWriter& level, bool directional, int32_t& instanceID, std::string& error)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    Light* light = NewObject<Light>(g_LightClassRecord);
    const bool made = link != nullptr && transform != nullptr && light != nullptr;
    if (made)
    {
        transform->ResetToDefaults();
        link->AppendComponentPair(*transform);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        light->ResetToDefaults();
        light->SetType(directional ? kLightDirectional : kLightPoint);
        light->GetWritableLightData().m_Range = 3.0f;
        light->SetColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
        light->SetIntensity(1.0f);
        light->SetShadowType(kLightShadowsNone);
        light->SetEnabled(false);
        link->AppendComponentPair(*light);
        instanceID = light->GetInstanceID();
        WriteLightGameObject(level, *link, *transform, *light, kParticleLightPrefabName, kParticleLightPrefabGameObjectID,
                             kParticleLightPrefabTransformID, kParticleLightPrefabID);
    }
    return FinishWrittenGameObject(made, link, transform, light, ownsGameObjectClass,
                                   "the particle light prefab cannot be made", error);
}

// The particle lights scene's changes to a sample system: drawn by nothing, lit from the prefab
// (lightPrefab 0: the lights module stays off).
struct SampleParticleLighting
{
    int32_t lightPrefab;
};

// The red particle in another render mode (SampleParticleForm); a mesh form gets a stand-in mesh
// whose id the writer maps to "SampleCube", which the caller destroys after writing.
Mesh* ApplySampleParticleForm(ParticleSystemRenderer& renderer, ParticleSystem& system, Transform& transform, int32_t form)
{
    switch (form)
    {
        case kSampleParticleMesh:
        {
            renderer.m_RenderMode = kParticleRenderModeMesh;
            system.initialModule->startSize.SetScalar(0.5f);
            Mesh* mesh = NewObject<Mesh>(g_MeshClassRecord);
            if (mesh != nullptr)
                renderer.m_Mesh[0].instanceID = mesh->GetInstanceID();
            return mesh;
        }
        case kSampleParticleHorizontal:
            renderer.m_RenderMode = kParticleRenderModeHorizontal;
            return nullptr;
        case kSampleParticleVertical:
            renderer.m_RenderMode = kParticleRenderModeVertical;
            return nullptr;
        case kSampleParticleStretched:
            renderer.m_RenderMode = kParticleRenderModeStretch;
            renderer.m_LengthScale = 2.0f;
            renderer.m_VelocityScale = 0.0f;
            system.initialModule->startSpeed.SetScalar(1.0f);
            system.GetMainState().simulationSpeed = kStretchedSampleSimulationSpeed;
            // Without a shape the particles start along the emitter's z axis: turned to world +x.
            transform.SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
            return nullptr;
        default:
            return nullptr;
    }
}

// A reference the sample's settings hold to an object written apart (its instance id here, its
// local id in the scene).
struct SampleParticleReference
{
    int32_t instanceID;
    int64_t localID;
};

bool AddSampleParticleObject(SerializedFileWriter& level, int32_t sharedFile, const SampleParticleObject& sample,
                             std::string& error, const SampleParticleLighting* lighting = nullptr,
                             int32_t form = kSampleParticleBillboard, const SampleParticleReference* extra = nullptr)
{
    const int64_t gameObjectID = sample.ids[0];
    const int64_t transformID = sample.ids[1];
    const int64_t rendererID = sample.ids[2];
    const int64_t systemID = sample.ids[3];
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>(g_ParticleSystemRendererClassRecord);
    ParticleSystem* system = NewObject<ParticleSystem>(g_ParticleSystemClassRecord);
    // Only its instance id is used: the writer maps it to the shared file's material.
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    Mesh* formMesh = nullptr;
    const bool made = link != nullptr && transform != nullptr && renderer != nullptr && system != nullptr &&
                      material != nullptr;
    if (made)
    {
        transform->ResetToDefaults();
        link->AppendComponentPair(*transform);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        transform->SetLocalPosition(sample.position);
        if (sample.turnAboutX != 0.0f)
            transform->SetLocalRotation(
                Quaternionf(std::sin(0.5f * sample.turnAboutX), 0.0f, 0.0f, std::cos(0.5f * sample.turnAboutX)));
        renderer->ResetToDefaults();
        link->AppendComponentPair(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        // The renderer is there already, so the reset adds none.
        link->AppendComponentPair(*system);
        system->ResetToDefaults();
        system->PostReset();
        sample.configure(*system);
        // Trails draw with the renderer's second slot; left empty it would draw with the error shader.
        if (system->trailModule->enabled)
        {
            renderer->SetMaterialCount(2);
            renderer->SetMaterialAt(material->GetInstanceID(), 1);
        }
        formMesh = ApplySampleParticleForm(*renderer, *system, *transform, form);
        if (lighting != nullptr)
        {
            renderer->m_RenderMode = kParticleRenderModeNone;
            LightsModule& lights = *system->lightsModule;
            lights.enabled = lighting->lightPrefab != 0;
            lights.ratio = 1.0f;
            lights.light.instanceID = lighting->lightPrefab;
        }

        StoredGameObject gameObject;
        gameObject.name = Text(sample.name, kMemTempAlloc);
        for (int64_t component : {transformID, rendererID, systemID})
            gameObject.components.push_back(StoredObjectReference{0, component});
        level.AddObject(gameObjectID, g_GameObjectClassRecord.classID, gameObject);
        MappedReferenceTranslator translator;
        translator.Map(link->GetInstanceID(), FileReference{0, gameObjectID});
        translator.Map(material->GetInstanceID(), FileReference{sharedFile, kSampleParticleMaterialID});
        if (lighting != nullptr && lighting->lightPrefab != 0)
            translator.Map(lighting->lightPrefab, FileReference{0, kParticleLightPrefabID});
        if (formMesh != nullptr)
            translator.Map(formMesh->GetInstanceID(), FileReference{sharedFile, kSampleCubeID});
        if (extra != nullptr)
        {
            system->collisionModule->plane0.instanceID = extra->instanceID;
            translator.Map(extra->instanceID, FileReference{0, extra->localID});
        }
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(transformID, g_TransformClassRecord.classID, *transform);
        level.AddObject(rendererID, g_ParticleSystemRendererClassRecord.classID, *renderer);
        level.AddObject(systemID, g_ParticleSystemClassRecord.classID, *system);
        SetFileReferenceTranslator(previous);
    }
    if (material != nullptr)
        DestroyObjectNow(material);
    if (formMesh != nullptr)
        DestroyObjectNow(formMesh);
    if (!made)
    {
        for (Object* object : {static_cast<Object*>(renderer), static_cast<Object*>(system)})
            if (object != nullptr)
                DestroyObjectNow(object);
    }
    return FinishWrittenGameObject(made, link, transform, nullptr, ownsGameObjectClass,
                                   "the particle system cannot be made", error);
}

// "Sparks" and, for the planes, "Spark Floor". The floor's instance id while writing is that of a
// stand-in transform, which the writer maps to the floor's local id.
bool AddSparksObjects(SerializedFileWriter& level, int32_t sharedFile, int32_t sparks, std::string& error)
{
    if (sparks == kSampleSparksOnTheWorld)
    {
        SampleParticleObject onTheWorld = kSparksObject;
        onTheWorld.configure = &ConfigureSparksOnTheWorld;
        return AddSampleParticleObject(level, sharedFile, onTheWorld, error);
    }
    StoredGameObject gameObject;
    gameObject.name = Text(kSparkFloorName, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, kSparkFloorTransformID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSparkFloorGameObjectID};
    transform.position[0] = kSparkFloorPosition.x;
    transform.position[1] = kSparkFloorPosition.y;
    transform.position[2] = kSparkFloorPosition.z;
    level.AddObject(kSparkFloorGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSparkFloorTransformID, g_TransformClassRecord.classID, transform);
    Transform* standIn = NewObject<Transform>(g_TransformClassRecord);
    if (standIn == nullptr)
    {
        error = "the spark floor cannot be made";
        return false;
    }
    const SampleParticleReference floor = {standIn->GetInstanceID(), kSparkFloorTransformID};
    const bool written = AddSampleParticleObject(level, sharedFile, kSparksObject, error, nullptr,
                                                 kSampleParticleBillboard, &floor);
    DestroyObjectNow(standIn);
    return written;
}

bool AddSampleParticleSystems(SerializedFileWriter& level, int32_t sharedFile, bool withRedParticle,
                              bool withLoopingFountain, bool withFountain, int32_t particleLightScene, bool withTrail,
                              int32_t particleForm, std::string& error)
{
    if (!AddSampleParticleObject(level, sharedFile, kSampleParticlesObject, error) ||
        (withLoopingFountain && !AddSampleParticleObject(level, sharedFile, kLoopingFountainObject, error)) ||
        (withTrail && !AddSampleParticleObject(level, sharedFile, kSampleTrailParticleObject, error)) ||
        (withFountain && !AddSampleParticleObject(level, sharedFile, kSampleFountainObject, error)))
        return false;
    if (!withRedParticle)
        return true;
    if (particleLightScene == kParticleLightSceneNone)
        return AddSampleParticleObject(level, sharedFile, kRedSampleParticleObject, error, nullptr, particleForm);
    SampleParticleLighting lighting{0};
    if (particleLightScene != kParticleLightSceneOff &&
        !AddParticleLightPrefab(level, particleLightScene == kParticleLightSceneDirectional, lighting.lightPrefab, error))
        return false;
    SampleParticleObject moved = kRedSampleParticleObject;
    moved.position = Vector3f(kParticleLightSceneParticlePosition[0], kParticleLightSceneParticlePosition[1],
                              kParticleLightSceneParticlePosition[2]);
    return AddSampleParticleObject(level, sharedFile, moved, error, &lighting);
}

// "Terrain" at kTerrainPosition: its flat data of kTerrainSize with a red and a green layer, the red
// one on the left half (x below the middle), drawn with the shader set of materialType; its base map
// takes over beyond basemapDistance.
// "Sample Tree" and its material into the level; the prefab placeholder's id is mapped to it.
bool AddSampleTreePrefab(SerializedFileWriter& level, int32_t sharedFile, MappedReferenceTranslator& translator,
                         int32_t prefabInstanceID)
{
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    const bool made = shader != nullptr && material != nullptr;
    if (made)
    {
        const int32_t builtinFile = level.AddExternal(kBuiltinResourcesReference, GUID());
        translator.Map(shader->GetInstanceID(), FileReference{builtinFile, kSampleTreeShaderLocalID});
        translator.Map(prefabInstanceID, FileReference{0, kSampleTreeGameObjectID});
        material->SetName("SampleTreeMaterial");
        material->SetShader(shader);
        material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kSampleTreeMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);

        StoredGameObject gameObject;
        gameObject.name = Text("Sample Tree", kMemTempAlloc);
        gameObject.active = false;
        for (int64_t component : {kSampleTreeTransformID, kSampleTreeMeshFilterID, kSampleTreeMeshRendererID})
            gameObject.components.push_back(StoredObjectReference{0, component});
        StoredTransform transform;
        transform.gameObject = StoredObjectReference{0, kSampleTreeGameObjectID};
        transform.scale[1] = 2.0f;
        StoredMeshFilter filter;
        filter.gameObject = StoredObjectReference{0, kSampleTreeGameObjectID};
        filter.mesh = StoredObjectReference{sharedFile, kSampleCubeID};
        StoredMeshRenderer renderer;
        renderer.gameObject = StoredObjectReference{0, kSampleTreeGameObjectID};
        renderer.materials.push_back(StoredObjectReference{0, kSampleTreeMaterialID});
        level.AddObject(kSampleTreeGameObjectID, g_GameObjectClassRecord.classID, gameObject);
        level.AddObject(kSampleTreeTransformID, g_TransformClassRecord.classID, transform);
        level.AddObject(kSampleTreeMeshFilterID, g_MeshFilterClassRecord.classID, filter);
        level.AddObject(kSampleTreeMeshRendererID, g_MeshRendererClassRecord.classID, renderer);
    }
    DestroyObjectNow(material);
    DestroyObjectNow(shader);
    return made;
}

bool AddSampleTerrain(SerializedFileWriter& level, int32_t sharedFile, float basemapDistance, int materialType,
                      bool details, bool trees, int treeScene, std::string& error)
{
    const bool farTrees = trees && treeScene != kSampleTreeSceneNear;
    const Vector3f terrainSize = farTrees ? kFarTreeTerrainSize : kTerrainSize;
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    Transform* transform = NewObject<Transform>(g_TransformClassRecord);
    Terrain* terrain = NewObject<Terrain>(g_TerrainClassRecord);
    TerrainData* data = NewObject<TerrainData>(g_TerrainDataClassRecord);
    Texture2D* red = NewTerrainLayerTexture("SampleTerrainRed", ColorRGBA32(255, 0, 0, 255));
    Texture2D* green = NewTerrainLayerTexture("SampleTerrainGreen", ColorRGBA32(0, 255, 0, 255));
    Texture2D* grass = details ? NewTerrainLayerTexture("SampleTerrainGrass", ColorRGBA32(255, 255, 255, 255)) : nullptr;
    // Stands for the prefab while the data is written.
    GameObject* treePrefab = trees ? NewObject<GameObject>(g_GameObjectClassRecord) : nullptr;
    bool made = link != nullptr && transform != nullptr && terrain != nullptr && data != nullptr && red != nullptr &&
                green != nullptr && (!details || grass != nullptr) && (!trees || treePrefab != nullptr);
    if (made)
    {
        data->SetName("SampleTerrainData");
        HeightmapSetResolution(data->m_Heightmap, kTerrainHeightmapResolution);
        HeightmapSetSize(data->m_Heightmap, terrainSize);
        SplatDatabase& splats = data->m_SplatDatabase;
        dynamic_array<SplatPrototype> layers(kMemTempAlloc);
        for (Texture2D* layer : {red, green})
        {
            SplatPrototype prototype;
            prototype.texture.instanceID = layer->GetInstanceID();
            prototype.tileSize = Vector2f(terrainSize.x, terrainSize.z);
            layers.push_back(prototype);
        }
        SplatDatabaseSetSplatPrototypes(splats, layers);
        SplatDatabaseSetAlphamapResolution(splats, kTerrainAlphamapResolution);
        std::vector<float> weights(size_t(kTerrainAlphamapResolution) * kTerrainAlphamapResolution * 2);
        for (int y = 0; y < kTerrainAlphamapResolution; ++y)
            for (int x = 0; x < kTerrainAlphamapResolution; ++x)
            {
                const bool left = x < kTerrainAlphamapResolution / 2;
                float* texel = &weights[(size_t(y) * kTerrainAlphamapResolution + size_t(x)) * 2];
                texel[0] = left ? 1.0f : 0.0f;
                texel[1] = left ? 0.0f : 1.0f;
            }
        SplatDatabaseSetAlphamaps(splats, 0, 0, kTerrainAlphamapResolution, kTerrainAlphamapResolution, weights.data());
        Texture2D* alphamap = splats.m_AlphaTextures.size() == 1
                                  ? static_cast<Texture2D*>(Object::FindByInstanceID(splats.m_AlphaTextures[0].instanceID))
                                  : nullptr;
        made = alphamap != nullptr;
        if (made && details)
        {
            DetailDatabase& grassland = data->m_DetailDatabase;
            dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
            DetailPrototype& prototype = prototypes.emplace_back();
            prototype.prototypeTexture.instanceID = grass->GetInstanceID();
            prototype.renderMode = 2;
            prototype.minWidth = prototype.maxWidth = kTerrainGrassSize;
            prototype.minHeight = prototype.maxHeight = kTerrainGrassSize;
            prototype.healthyColor = kTerrainGrassColor;
            prototype.dryColor = kTerrainDryGrassColor;
            prototype.noiseSpread = 0.0f;
            grassland.SetDetailPrototypes(prototypes);
            grassland.SetDetailResolution(kTerrainDetailPatches, kTerrainDetailSamples);
            grassland.m_WavingGrassAmount = 0.0f;
            const int side = kTerrainDetailPatches * kTerrainDetailSamples;
            std::vector<int> counts(size_t(side) * size_t(side), 0);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side / 2; ++x)
                    counts[size_t(y) * size_t(side) + size_t(x)] = kTerrainGrassPerCell;
            grassland.SetLayers(0, 0, side, side, 0, counts.data());
        }
        if (made && trees)
        {
            TreeDatabase& forest = data->m_TreeDatabase;
            TreePrototype& prototype = forest.m_TreePrototypes.emplace_back();
            prototype.prefab.instanceID = treePrefab->GetInstanceID();
            for (const Vector3f& position : farTrees ? kFarTreePositions : kSampleTreePositions)
            {
                TreeInstance& tree = forest.m_TreeInstances.emplace_back();
                tree.position = position;
                tree.widthScale = tree.heightScale = 1.0f;
                tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            }
        }
        if (made)
        {
            // The transform's pose lives in a hierarchy, which its after-load makes.
            transform->ResetToDefaults();
            link->AppendComponentPair(*transform);
            transform->AfterLoad(kAfterLoadFromSerializedFile);
            transform->SetLocalPosition(farTrees ? kFarTreeTerrainPosition : kTerrainPosition);
            terrain->ResetToDefaults();
            terrain->m_TerrainData = data->GetInstanceID();
            terrain->m_MaterialType = materialType;
            terrain->m_SplatMapDistance = basemapDistance;
            if (details)
                terrain->m_DetailObjectDistance = kTerrainDetailDistance;
            if (trees && !farTrees)
                terrain->m_TreeBillboardDistance = kSampleTreeBillboardDistance;
            if (farTrees)
            {
                const bool fading = treeScene == kSampleTreeSceneFarFading;
                terrain->m_TreeDistance = kFarTreeDistance;
                terrain->m_TreeBillboardDistance = fading ? kFadingTreeBillboardDistance : kFarTreeBillboardDistance;
                terrain->m_TreeCrossFadeLength = fading ? kFadingTreeCrossFadeLength : 0.0f;
            }
            link->AppendComponentPair(*terrain);

            StoredGameObject gameObject;
            gameObject.name = Text("Terrain", kMemTempAlloc);
            gameObject.components.push_back(StoredObjectReference{0, kTerrainTransformID});
            gameObject.components.push_back(StoredObjectReference{0, kTerrainID});
            gameObject.components.push_back(StoredObjectReference{0, kTerrainColliderID});
            level.AddObject(kTerrainGameObjectID, g_GameObjectClassRecord.classID, gameObject);
            StoredTerrainCollider collider;
            collider.gameObject = StoredObjectReference{0, kTerrainGameObjectID};
            collider.terrainData = StoredObjectReference{0, kTerrainDataID};
            level.AddObject(kTerrainColliderID, kTerrainColliderClassID, collider);
            MappedReferenceTranslator translator;
            translator.Map(link->GetInstanceID(), FileReference{0, kTerrainGameObjectID});
            translator.Map(data->GetInstanceID(), FileReference{0, kTerrainDataID});
            translator.Map(red->GetInstanceID(), FileReference{0, kTerrainRedLayerID});
            translator.Map(green->GetInstanceID(), FileReference{0, kTerrainGreenLayerID});
            translator.Map(alphamap->GetInstanceID(), FileReference{0, kTerrainAlphamapID});
            if (details)
                translator.Map(grass->GetInstanceID(), FileReference{0, kTerrainGrassTextureID});
            if (trees && !AddSampleTreePrefab(level, sharedFile, translator, treePrefab->GetInstanceID()))
                made = false;
            FileReferenceTranslator* previous = GetFileReferenceTranslator();
            SetFileReferenceTranslator(&translator);
            level.AddObject(kTerrainTransformID, g_TransformClassRecord.classID, *transform);
            level.AddObject(kTerrainID, g_TerrainClassRecord.classID, *terrain);
            level.AddObject(kTerrainDataID, g_TerrainDataClassRecord.classID, *data);
            level.AddObject(kTerrainRedLayerID, g_Texture2DClassRecord.classID, *red);
            level.AddObject(kTerrainGreenLayerID, g_Texture2DClassRecord.classID, *green);
            level.AddObject(kTerrainAlphamapID, g_Texture2DClassRecord.classID, *alphamap);
            if (details)
                level.AddObject(kTerrainGrassTextureID, g_Texture2DClassRecord.classID, *grass);
            SetFileReferenceTranslator(previous);
        }
    }
    // The data destroys its own base maps; its alphamaps are objects of their own, as in a loaded
    // scene, and go with the layers.
    std::vector<Object*> written = {data, red, green, grass, treePrefab};
    if (data != nullptr)
        for (const TextureReference& alphamap : data->m_SplatDatabase.m_AlphaTextures)
            written.push_back(Object::FindByInstanceID(alphamap.instanceID));
    for (Object* object : written)
        if (object != nullptr)
            DestroyObjectNow(object);
    return FinishWrittenGameObject(made, link, transform, terrain, ownsGameObjectClass, "the terrain cannot be made", error);
}

// A game object with a transform at position, scaled uniformly, and a renderer drawing
// "SampleSprite" with "SampleSpriteMaterial", under the local ids firstID to firstID + 2.
void AddSpriteObject(SerializedFileWriter& level, int32_t sharedFile, const char* name, const Vector3f& position,
                     float scale, int64_t firstID)
{
    const int64_t gameObjectID = firstID;
    const int64_t transformID = firstID + 1;
    const int64_t rendererID = firstID + 2;
    StoredGameObject gameObject;
    gameObject.name = Text(name, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, transformID});
    gameObject.components.push_back(StoredObjectReference{0, rendererID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, gameObjectID};
    transform.position[0] = position.x;
    transform.position[1] = position.y;
    transform.position[2] = position.z;
    for (float& s : transform.scale)
        s = scale;
    StoredSpriteRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, gameObjectID};
    renderer.materials.push_back(StoredObjectReference{sharedFile, kSampleSpriteMaterialID});
    renderer.sprite = StoredObjectReference{sharedFile, kSampleSpriteID};
    level.AddObject(gameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(transformID, g_TransformClassRecord.classID, transform);
    level.AddObject(rendererID, g_SpriteRendererClassRecord.classID, renderer);
}

// "Sample Line": world space, from (-2, -1.2, 0) to (2, -1.2, 0), 0.2 wide, red at its start to blue
// at its end, drawn with "SampleSpriteMaterial" (its texture white, so the vertex colours show).
void AddSampleLineObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleLineName, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, kSampleLineTransformID});
    gameObject.components.push_back(StoredObjectReference{0, kSampleLineRendererID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleLineGameObjectID};
    StoredLineRenderer line;
    line.gameObject = StoredObjectReference{0, kSampleLineGameObjectID};
    line.materials.push_back(StoredObjectReference{sharedFile, kSampleSpriteMaterialID});
    line.positions.push_back(Vector3f(-kSampleLineHalfLength, kSampleLineY, 0.0f));
    line.positions.push_back(Vector3f(kSampleLineHalfLength, kSampleLineY, 0.0f));
    line.parameters->widthMultiplier = kSampleLineWidth;
    const GradientColorKey colors[2] = {{ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    line.parameters->colorGradient.SetColorKeys(colors, 2);
    level.AddObject(kSampleLineGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleLineTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleLineRendererID, g_LineRendererClassRecord.classID, line);
}

// "Sample Trail": a white trail 0.2 wide whose points live 5 seconds, drawn with
// "SampleSpriteMaterial", standing where the game's script starts moving it.
void AddSampleTrailObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleTrailName, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, kSampleTrailTransformID});
    gameObject.components.push_back(StoredObjectReference{0, kSampleTrailRendererID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleTrailGameObjectID};
    for (int axis = 0; axis < 3; ++axis)
        transform.position[axis] = kSampleTrailStart[axis];
    StoredTrailRenderer trail;
    trail.gameObject = StoredObjectReference{0, kSampleTrailGameObjectID};
    trail.materials.push_back(StoredObjectReference{sharedFile, kSampleSpriteMaterialID});
    trail.time = kSampleTrailLifetime;
    trail.parameters->widthMultiplier = kSampleTrailWidth;
    level.AddObject(kSampleTrailGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleTrailTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleTrailRendererID, g_TrailRendererClassRecord.classID, trail);
}

// "Circling Trail": the sample trail's material, short-lived and narrow, at angle 0 of its circle.
void AddCirclingTrailObject(SerializedFileWriter& level, int32_t sharedFile)
{
    const int64_t gameObjectID = 521;
    const int64_t transformID = 522;
    const int64_t rendererID = 523;
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleCirclingTrailName, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, transformID});
    gameObject.components.push_back(StoredObjectReference{0, rendererID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, gameObjectID};
    for (int axis = 0; axis < 3; ++axis)
        transform.position[axis] = kSampleCirclingTrailCentre[axis];
    transform.position[0] += kSampleCirclingTrailRadius;
    StoredTrailRenderer trail;
    trail.gameObject = StoredObjectReference{0, gameObjectID};
    trail.materials.push_back(StoredObjectReference{sharedFile, kSampleSpriteMaterialID});
    trail.time = kSampleCirclingTrailLifetime;
    trail.parameters->widthMultiplier = kSampleCirclingTrailWidth;
    trail.minVertexDistance = 0.05f;
    level.AddObject(gameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(transformID, g_TransformClassRecord.classID, transform);
    level.AddObject(rendererID, g_TrailRendererClassRecord.classID, trail);
}

// "Sample Flare", "Sample Halo" and "Sample Billboard": a lens flare of the shared "SampleFlare", a
// white halo and a billboard of "SampleBillboard".
void AddSampleEffectObjects(SerializedFileWriter& level, int32_t sharedFile, bool turnedBillboard)
{
    const struct
    {
        const char* name;
        int64_t gameObjectID;
        int64_t transformID;
        int64_t componentID;
        const float* position;
    } objects[] = {
        {kSampleFlareName, kSampleFlareGameObjectID, kSampleFlareTransformID, kSampleLensFlareID, kSampleFlarePosition},
        {kSampleHaloName, kSampleHaloGameObjectID, kSampleHaloTransformID, kSampleHaloID, kSampleHaloPosition},
    };
    for (const auto& object : objects)
    {
        StoredGameObject gameObject;
        gameObject.name = Text(object.name, kMemTempAlloc);
        gameObject.components.push_back(StoredObjectReference{0, object.transformID});
        gameObject.components.push_back(StoredObjectReference{0, object.componentID});
        StoredTransform transform;
        transform.gameObject = StoredObjectReference{0, object.gameObjectID};
        for (int axis = 0; axis < 3; ++axis)
            transform.position[axis] = object.position[axis];
        level.AddObject(object.gameObjectID, g_GameObjectClassRecord.classID, gameObject);
        level.AddObject(object.transformID, g_TransformClassRecord.classID, transform);
    }
    {
        StoredGameObject gameObject;
        gameObject.name = Text(kSampleBillboardName, kMemTempAlloc);
        gameObject.components.push_back(StoredObjectReference{0, kSampleBillboardTransformID});
        gameObject.components.push_back(StoredObjectReference{0, kSampleBillboardRendererID});
        StoredTransform transform;
        transform.gameObject = StoredObjectReference{0, kSampleBillboardGameObjectID};
        for (int axis = 0; axis < 3; ++axis)
            transform.position[axis] = kSampleBillboardPosition[axis];
        if (turnedBillboard)
        {
            // 45 degrees about x: the billboard never tilts, so it draws as before.
            transform.rotation[0] = std::sin(0.3926991f);
            transform.rotation[3] = std::cos(0.3926991f);
        }
        StoredBillboardRenderer renderer;
        renderer.gameObject = StoredObjectReference{0, kSampleBillboardGameObjectID};
        renderer.billboard = StoredObjectReference{sharedFile, kSampleBillboardAssetID};
        level.AddObject(kSampleBillboardGameObjectID, g_GameObjectClassRecord.classID, gameObject);
        level.AddObject(kSampleBillboardTransformID, g_TransformClassRecord.classID, transform);
        level.AddObject(kSampleBillboardRendererID, g_BillboardRendererClassRecord.classID, renderer);
    }
    StoredLensFlare lensFlare;
    lensFlare.gameObject = StoredObjectReference{0, kSampleFlareGameObjectID};
    lensFlare.flare = StoredObjectReference{sharedFile, kSampleFlareAssetID};
    level.AddObject(kSampleLensFlareID, g_LensFlareClassRecord.classID, lensFlare);
    StoredHalo halo;
    halo.gameObject = StoredObjectReference{0, kSampleHaloGameObjectID};
    halo.size = kSampleHaloSize;
    level.AddObject(kSampleHaloID, g_HaloClassRecord.classID, halo);
}

// A square RGBA texture of the given side, each pixel from the function of its centre's offset
// from the texture's centre in [-1, 1].
Texture2D* NewEffectTexture(const char* name, int side, uint8_t (*value)(float x, float y))
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(name);
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float u = (2.0f * static_cast<float>(x) + 1.0f) / static_cast<float>(side) - 1.0f;
            const float v = (2.0f * static_cast<float>(y) + 1.0f) / static_cast<float>(side) - 1.0f;
            const uint8_t level = value(u, v);
            uint8_t* pixel = pixels + 4 * (y * side + x);
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = level;
        }
    texture->SetWrapMode(kTexWrapClamp);
    return texture;
}

uint8_t WhitePixel(float, float)
{
    return 255;
}

// Full white over the inner third of the radius, falling to nothing at the rim.
uint8_t RadialHaloPixel(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float t = r <= 0.33f ? 1.0f : (r >= 1.0f ? 0.0f : (1.0f - r) / 0.67f);
    return static_cast<uint8_t>(t * 255.0f + 0.5f);
}

// "SampleBillboard", a unit quad over "SampleBillboardMaterial" ("Sample/Billboard").
bool AddSampleBillboardAssets(SerializedFileWriter& shared, std::string& error)
{
    AddSampleBillboardShader(shared, kSampleBillboardShaderLocalID);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    BillboardAsset* asset = NewObject<BillboardAsset>(g_BillboardAssetClassRecord);
    const bool made = shader != nullptr && material != nullptr && asset != nullptr;
    if (made)
    {
        material->SetName("SampleBillboardMaterial");
        material->SetShader(shader);
        asset->SetName("SampleBillboard");
        asset->ResetToDefaults();
        asset->SetWidth(1.0f);
        asset->SetHeight(1.0f);
        const Vector2f outline[] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 1.0f)};
        const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
        const Vector4f image(0.0f, 0.0f, 1.0f, 1.0f);
        asset->SetVertices(outline, 4);
        asset->SetIndices(triangles, 6);
        asset->SetImageTexCoords(&image, 1);
        asset->SetMaterialID(material->GetInstanceID());
        MappedReferenceTranslator translator;
        translator.Map(shader->GetInstanceID(), FileReference{0, kSampleBillboardShaderLocalID});
        translator.Map(material->GetInstanceID(), FileReference{0, kSampleBillboardMaterialID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleBillboardMaterialID, g_MaterialClassRecord.classID, *material);
        shared.AddObject(kSampleBillboardAssetID, g_BillboardAssetClassRecord.classID, *asset);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the sample billboard assets cannot be made";
    for (Object* object : {static_cast<Object*>(asset), static_cast<Object*>(material), static_cast<Object*>(shader)})
        DestroyObjectNow(object);
    return made;
}

// "SampleFlare" over "SampleFlareTexture", the scene's "SampleHaloTexture" and the billboard's assets.
bool AddSampleEffectAssets(SerializedFileWriter& shared, std::string& error)
{
    Texture2D* flareTexture = NewEffectTexture("SampleFlareTexture", 16, &WhitePixel);
    Texture2D* haloTexture = NewEffectTexture("SampleHaloTexture", 64, &RadialHaloPixel);
    Flare* flare = NewObject<Flare>(g_FlareClassRecord);
    bool made = flareTexture != nullptr && haloTexture != nullptr && flare != nullptr;
    if (made)
    {
        flare->SetName("SampleFlare");
        flare->ResetToDefaults();
        flare->m_TextureLayout = 2;
        FlareElement& element = flare->m_Elements[0];
        element = FlareElement{0, 0.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, false, false, false};
        flare->m_FlareTexture = flareTexture->GetInstanceID();
        MappedReferenceTranslator translator;
        translator.Map(flareTexture->GetInstanceID(), FileReference{0, kSampleFlareTextureID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleFlareAssetID, g_FlareClassRecord.classID, *flare);
        SetFileReferenceTranslator(previous);
        shared.AddObject(kSampleFlareTextureID, g_Texture2DClassRecord.classID, *flareTexture);
        shared.AddObject(kSampleHaloTextureID, g_Texture2DClassRecord.classID, *haloTexture);
    }
    else
        error = "the sample flare and halo assets cannot be made";
    if (made)
        made = AddSampleBillboardAssets(shared, error);
    for (Object* object : {static_cast<Object*>(flare), static_cast<Object*>(flareTexture),
                           static_cast<Object*>(haloTexture)})
        DestroyObjectNow(object);
    return made;
}

// "Sample Projector": orthographic along +z from in front of the cube, throwing its green square
// onto the cube's front face.
void AddSampleProjectorObject(SerializedFileWriter& level, int32_t sharedFile)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kSampleProjectorName, kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, kSampleProjectorTransformID});
    gameObject.components.push_back(StoredObjectReference{0, kSampleProjectorComponentID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kSampleProjectorGameObjectID};
    for (int axis = 0; axis < 3; ++axis)
        transform.position[axis] = kSampleProjectorPosition[axis];
    StoredProjector projector;
    projector.gameObject = StoredObjectReference{0, kSampleProjectorGameObjectID};
    projector.nearClipPlane = kSampleProjectorNear;
    projector.farClipPlane = kSampleProjectorFar;
    projector.orthographic = true;
    projector.orthographicSize = kSampleProjectorSize;
    projector.material = StoredObjectReference{sharedFile, kSampleProjectorMaterialID};
    level.AddObject(kSampleProjectorGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kSampleProjectorTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kSampleProjectorComponentID, g_ProjectorClassRecord.classID, projector);
}

// "SampleProjectorMaterial" over "Sample/Projector" into the shared assets.
bool AddSampleProjectorAssets(SerializedFileWriter& shared, std::string& error)
{
    AddSampleProjectorShader(shared, kSampleProjectorShaderLocalID);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    const bool made = shader != nullptr && material != nullptr;
    if (made)
    {
        material->SetName("SampleProjectorMaterial");
        material->SetShader(shader);
        MappedReferenceTranslator translator;
        translator.Map(shader->GetInstanceID(), FileReference{0, kSampleProjectorShaderLocalID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleProjectorMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the sample projector material cannot be made";
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(shader)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return made;
}

// The grid's renderers, row by row from the lower left, centred on the view's axis at the sprite's
// depth.
// The cube grid scene's cubes, one game object each, all drawing the one mesh with the one
// material.
void AddCubeGrid(SerializedFileWriter& level, int32_t sharedFile, const SampleDataFolderOptions& options)
{
    const SampleCubeGridLayout layout = ComputeSampleCubeGridLayout(options);
    char name[32];
    for (int32_t n = 0; n < options.cubeGridCount; ++n)
    {
        const int32_t slot[3] = {n % layout.sides[0], (n / layout.sides[0]) % layout.sides[1],
                                 n / (layout.sides[0] * layout.sides[1])};
        float position[3];
        for (int axis = 0; axis < 3; ++axis)
            position[axis] = layout.first[axis] + kSampleCubeGridSpacing * static_cast<float>(slot[axis]);
        snprintf(name, sizeof(name), "Grid Cube %d", static_cast<int>(n));
        const int64_t first = kSampleCubeGridFirstID + 4 * static_cast<int64_t>(n);
        AddMeshObject(level, sharedFile, name, {first, first + 1, first + 2, first + 3}, kSampleCubeID,
                      Vector3f(position[0], position[1], position[2]));
    }
}

void AddFallingBoxes(SerializedFileWriter& level, int32_t sharedFile, int32_t count)
{
    AddMeshObject(level, sharedFile, "Ground", {kGroundGameObjectID, kGroundTransformID, kGroundMeshFilterID, kGroundMeshRendererID},
                  kSampleGroundMeshID, Vector3f(0.0f, 0.0f, 0.0f), kSampleMaterialID, 0, {kGroundBoxColliderID});
    // A slab a unit deep whose top is the ground's face.
    StoredBoxCollider groundCollider;
    groundCollider.gameObject = StoredObjectReference{0, kGroundGameObjectID};
    groundCollider.size = StoredVector3{kFallingBoxesGroundSide, 1.0f, kFallingBoxesGroundSide};
    groundCollider.center = StoredVector3{0.0f, -0.5f, 0.0f};
    level.AddObject(kGroundBoxColliderID, g_BoxColliderClassRecord.classID, groundCollider);
    char name[32];
    for (int32_t n = 0; n < count; ++n)
    {
        float start[3];
        FallingBoxStart(n, count, start);
        const int64_t first = kSampleCubeGridFirstID + 6 * static_cast<int64_t>(n);
        snprintf(name, sizeof(name), "Falling Box %d", static_cast<int>(n));
        AddMeshObject(level, sharedFile, name, {first, first + 1, first + 2, first + 3, first + 4}, kSampleCubeID,
                      Vector3f(start[0], start[1], start[2]), kSampleMaterialID, 0, {first + 5}, kFallingBoxScale);
        StoredRigidbody body;
        body.gameObject = StoredObjectReference{0, first};
        level.AddObject(first + 5, kRigidbodyClassID, body);
    }
}

void AddSpriteGrid(SerializedFileWriter& level, int32_t sharedFile)
{
    const float first = -0.5f * kSampleSpriteGridSpacing * static_cast<float>(kSampleSpriteGridSide - 1);
    for (int n = 0; n < kSampleSpriteGridSide * kSampleSpriteGridSide; ++n)
    {
        const Vector3f position(first + kSampleSpriteGridSpacing * static_cast<float>(n % kSampleSpriteGridSide),
                                first + kSampleSpriteGridSpacing * static_cast<float>(n / kSampleSpriteGridSide),
                                kSpritePosition.z);
        char name[32];
        snprintf(name, sizeof(name), "Grid Sprite %d", n);
        AddSpriteObject(level, sharedFile, name, position, kSampleSpriteGridScale, kSpriteGridFirstID + 3 * n);
    }
}

// 64 x 64 RGBA32 without mips, bilinear and clamped: opaque yellow inside the margin, where the
// texels are transparent (of the same colour, so that filtering at the edge blends no black in).
Texture2D* NewSpriteTexture()
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(kSpriteTextureSide, kSpriteTextureSide, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(kSpriteTextureName);
    texture->GetSettings().m_FilterMode = kBilinearFilter;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int y = 0; y < kSpriteTextureSide; ++y)
        for (int x = 0; x < kSpriteTextureSide; ++x)
        {
            const bool inside = x >= kSpriteMargin && x < kSpriteTextureSide - kSpriteMargin && y >= kSpriteMargin &&
                                y < kSpriteTextureSide - kSpriteMargin;
            uint8_t* pixel = pixels + (static_cast<size_t>(y) * kSpriteTextureSide + static_cast<size_t>(x)) * 4;
            pixel[0] = 255;
            pixel[1] = 255;
            pixel[2] = 0;
            pixel[3] = inside ? 255 : 0;
        }
    return texture;
}

// "SampleSpriteTexture", "SampleSprite" (a quad over the whole texture, pivot at its centre) and
// "SampleSpriteMaterial" over "Sample/Sprite" into the shared assets.
bool AddSampleSpriteAssets(SerializedFileWriter& shared, std::string& error)
{
    Texture2D* texture = NewSpriteTexture();
    Sprite* sprite = NewObject<Sprite>(g_SpriteClassRecord);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    const bool made = texture != nullptr && sprite != nullptr && shader != nullptr && material != nullptr;
    if (made)
    {
        sprite->ResetToDefaults();
        sprite->SetName(kSpriteName);
        sprite->Initialize(*texture, Rectf(0, 0, kSpriteTextureSide, kSpriteTextureSide), Vector2f(0.5f, 0.5f),
                           kSpritePixelsPerUnit, 0, 0, Vector4f(0, 0, 0, 0), -1, false, nullptr);
        material->SetName(kSpriteMaterialName);
        material->SetShader(shader);
        MappedReferenceTranslator translator;
        translator.Map(texture->GetInstanceID(), FileReference{0, kSampleSpriteTextureID});
        translator.Map(shader->GetInstanceID(), FileReference{0, kSampleSpriteShaderLocalID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleSpriteTextureID, g_Texture2DClassRecord.classID, *texture);
        shared.AddObject(kSampleSpriteID, g_SpriteClassRecord.classID, *sprite);
        shared.AddObject(kSampleSpriteMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the sample sprite cannot be made";
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(shader), static_cast<Object*>(sprite),
                           static_cast<Object*>(texture)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return made;
}

// "Sample Procedural Quad": a transform at its place, turned to face the camera, a filter showing
// the quad mesh and a renderer drawing it with "SampleProceduralMaterial", all in the scene's file.
void AddProceduralQuadObject(SerializedFileWriter& level, bool atCentre)
{
    StoredGameObject gameObject;
    gameObject.name = Text(kProceduralQuadName, kMemTempAlloc);
    for (int64_t component : {kProceduralQuadTransformID, kProceduralQuadMeshFilterID, kProceduralQuadMeshRendererID})
        gameObject.components.push_back(StoredObjectReference{0, component});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kProceduralQuadGameObjectID};
    const Vector3f& position = atCentre ? kProceduralQuadCentrePosition : kProceduralQuadPosition;
    transform.position[0] = position.x;
    transform.position[1] = position.y;
    transform.position[2] = position.z;
    transform.rotation[0] = kProceduralQuadRotation.x;
    transform.rotation[1] = kProceduralQuadRotation.y;
    transform.rotation[2] = kProceduralQuadRotation.z;
    transform.rotation[3] = kProceduralQuadRotation.w;
    StoredMeshFilter filter;
    filter.gameObject = StoredObjectReference{0, kProceduralQuadGameObjectID};
    filter.mesh = StoredObjectReference{0, kProceduralQuadMeshID};
    StoredMeshRenderer renderer;
    renderer.gameObject = StoredObjectReference{0, kProceduralQuadGameObjectID};
    renderer.materials.push_back(StoredObjectReference{0, kProceduralMaterialID});
    level.AddObject(kProceduralQuadGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kProceduralQuadTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kProceduralQuadMeshFilterID, g_MeshFilterClassRecord.classID, filter);
    level.AddObject(kProceduralQuadMeshRendererID, g_MeshRendererClassRecord.classID, renderer);
}

// A colour input of the checker graph as a loaded material keeps it: its graph id, the kit's
// four-float type, its value.
SubstanceInput ProceduralColorInput(const char* name, uint32_t uid, const float value[4])
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.type = kProceduralColorInputType;
    input.internalType = int32_t(ProceduralKit::kInputFloat4);
    input.internalIdentifier = uid;
    for (int c = 0; c < 4; ++c)
        input.value.scalar[c] = value[c];
    input.alteredTexturesUID.insert(uint32_t(kProceduralOutputUID));
    return input;
}

// "SampleCheckerGraph" into the shared assets: the package holding the checker graph. It lies in
// the shared assets because the scene's file wakes its other objects only after its assets, and
// the material binds its package when it wakes.
bool AddProceduralArchive(SerializedFileWriter& shared, std::string& error)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>(g_SubstanceArchiveClassRecord);
    if (archive == nullptr)
    {
        error = "the sample's procedural package cannot be made";
        return false;
    }
    archive->SetName(kProceduralArchiveName);
    const std::vector<uint8_t> package = WriteProceduralPackage({MakeCheckerPackageGraph(
        kProceduralPrototypeName, kProceduralLightColor, kProceduralDarkColor, kProceduralTiles, kProceduralLog2Side)});
    archive->GetPackage()->m_PackageData.assign(package.begin(), package.end());
    shared.AddObject(kSampleProceduralArchiveID, g_SubstanceArchiveClassRecord.classID, *archive);
    DestroyObjectNow(archive);
    return true;
}

// "SampleProceduralMaterial" (generated at load, over "Sample/Lit", its "_MainTex" the generated
// texture, white, its package "SampleCheckerGraph"), "SampleProceduralDiffuse" and the quad mesh,
// into the scene's file.
bool AddProceduralAssets(SerializedFileWriter& level, int32_t sharedFile, std::string& error)
{
    ProceduralMaterial* material = NewObject<ProceduralMaterial>(g_ProceduralMaterialClassRecord);
    ProceduralTexture* texture = NewObject<ProceduralTexture>(g_ProceduralTextureClassRecord);
    SubstanceArchive* archive = NewObject<SubstanceArchive>(g_SubstanceArchiveClassRecord);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Mesh* quad = NewSampleGroundQuad(1.0f);
    const bool made = archive != nullptr && material != nullptr && texture != nullptr && shader != nullptr && quad != nullptr;
    if (made)
    {
        quad->SetName("SampleProceduralQuad");
        texture->SetName(kProceduralTextureName);
        texture->m_SubstanceMaterial = material->GetInstanceID();
        ProceduralOutputRecord& output = texture->GetDescription();
        output.m_SubstanceTextureUID = (kProceduralOutputUID << 32) | kProceduralOutputUID;
        output.Format = 1;
        output.m_Mipmaps = 1;

        material->SetName(kProceduralMaterialName);
        material->SetShader(shader);
        ZanthTexEnv albedo;
        albedo.m_Texture.instanceID = texture->GetInstanceID();
        material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), albedo);
        material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        material->m_Width = kProceduralLog2Side;
        material->m_Height = kProceduralLog2Side;
        material->m_Textures.push_back(ProceduralTextureReference{texture->GetInstanceID()});
        material->m_SubstancePackage.instanceID = archive->GetInstanceID();
        ProceduralMaterialData& data = material->GetSubstanceData();
        data.m_LoadingBehavior = kProceduralGenerateAtLoad;
        data.m_PrototypeName = kProceduralPrototypeName;
        data.m_Inputs.push_back(ProceduralColorInput("color1", kProceduralColor1UID, kProceduralLightColor));
        data.m_Inputs.push_back(ProceduralColorInput("color2", kProceduralColor2UID, kProceduralDarkColor));

        MappedReferenceTranslator translator;
        translator.Map(shader->GetInstanceID(), FileReference{sharedFile, kSampleLitShaderLocalID});
        translator.Map(archive->GetInstanceID(), FileReference{sharedFile, kSampleProceduralArchiveID});
        translator.Map(material->GetInstanceID(), FileReference{0, kProceduralMaterialID});
        translator.Map(texture->GetInstanceID(), FileReference{0, kProceduralTextureID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kProceduralMaterialID, g_ProceduralMaterialClassRecord.classID, *material);
        level.AddObject(kProceduralTextureID, g_ProceduralTextureClassRecord.classID, *texture);
        level.AddObject(kProceduralQuadMeshID, g_MeshClassRecord.classID, *quad);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the sample's generated texture cannot be made";
    for (Object* object : {static_cast<Object*>(material), static_cast<Object*>(texture), static_cast<Object*>(archive),
                           static_cast<Object*>(shader), static_cast<Object*>(quad)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return made;
}

// "SampleTone": half a second of stereo PCM16 at 44100 Hz in a bank of its own, decompressed on
// load and preloaded, named by the shared assets' PreloadData so that loading the first scene opens
// it on the loading thread. Left a 441 Hz square, right silence.
bool AddSampleTone(SerializedFileWriter& shared, const std::string& folder, std::string& error, bool preloadRise,
                   bool preloadMovie)
{
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(kSampleToneFrames) * 2);
    for (uint32_t frame = 0; frame < kSampleToneFrames; ++frame)
    {
        samples.push_back((frame / kSampleToneHalfPeriod) % 2 == 0 ? kSampleToneAmplitude : -kSampleToneAmplitude);
        samples.push_back(0.0f);
    }
    const std::vector<uint8_t> bank =
        SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, SoundKit::kFormatPCM16, 2, kSampleToneFrequency)});
    if (!SoundBankWriter::WriteBytes(folder + "/" + kSampleToneResourceFile, bank))
    {
        error = std::string("cannot write ") + kSampleToneResourceFile;
        return false;
    }
    StoredAudioClip clip;
    clip.name = Text("SampleTone", kMemTempAlloc);
    clip.loadType = 0;
    clip.channels = 2;
    clip.frequency = kSampleToneFrequency;
    clip.bitsPerSample = 16;
    clip.length = static_cast<float>(kSampleToneFrames) / static_cast<float>(kSampleToneFrequency);
    clip.preloadAudioData = true;
    clip.resource.m_Source = Text(kSampleToneResourceFile, kMemTempAlloc);
    clip.resource.m_Offset = 0;
    clip.resource.m_Size = bank.size();
    shared.AddObject(kSampleToneClipID, g_AudioClipClassRecord.classID, clip);

    PreloadData* preload = NewObject<PreloadData>(g_PreloadDataClassRecord);
    if (preload == nullptr)
    {
        error = "PreloadData is not registered";
        return false;
    }
    // The list names the clip by a stand-in instance id that the translator turns into its local id.
    constexpr int32_t kToneStandInID = -440;
    PreloadAssetReference tone;
    tone.instanceID = kToneStandInID;
    preload->m_Assets.push_back(tone);
    BuiltinShaderReferenceTranslator translator;
    translator.Add(kToneStandInID, 0, kSampleToneClipID);
    // The mixer and its groups and snapshots load with the scene, so that the cube's source finds
    // its output group in memory; so do "SampleMovie" and its clip, which the sample script finds
    // loaded, unless the movie is stored with the scene.
    for (int64_t localID : {kSampleMixerID, kSampleMixerMasterGroupID, kSampleMixerMusicGroupID,
                            kSampleMixerNormalSnapshotID, kSampleMixerQuietSnapshotID, kSampleMovieID, kSampleMovieClipID})
    {
        if (!preloadMovie && (localID == kSampleMovieID || localID == kSampleMovieClipID))
            continue;
        PreloadAssetReference asset;
        asset.instanceID = -static_cast<int32_t>(localID);
        preload->m_Assets.push_back(asset);
        translator.Add(asset.instanceID, 0, localID);
    }
    // Without a controller on the rig nothing else would load the clip its script plays.
    if (preloadRise)
    {
        PreloadAssetReference rise;
        rise.instanceID = -static_cast<int32_t>(kSampleRiseClipID);
        preload->m_Assets.push_back(rise);
        translator.Add(rise.instanceID, 0, kSampleRiseClipID);
    }
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    shared.AddObject(kSharedPreloadDataID, g_PreloadDataClassRecord.classID, *preload);
    SetFileReferenceTranslator(previous);
    DestroyObjectNow(preload);
    return true;
}

// "SampleMovie": a looping movie texture, red for its first second and blue for its second, through
// the texture's own transfer, with a tone as long as its pictures. Its sound plays only through a
// source that plays its clip, which the sample's own script never does, so the sample's mix stays as
// it was.
bool AddSampleMovie(SerializedFileWriter& file, std::string& error)
{
    MovieWriterOptions options;
    options.width = kSampleMovieSide;
    options.height = kSampleMovieSide;
    options.framesPerSecond = kSampleMovieFramesPerSecond;
    options.frameCount = 2 * kSampleMovieFramesPerSecond;
    options.frameColors.assign(kSampleMovieFramesPerSecond, 0xFF0000u);
    options.frameColors.insert(options.frameColors.end(), kSampleMovieFramesPerSecond, 0x0000FFu);
    options.theoraComments = {"DURATION=2"};
    options.channels = 1;
    options.sampleRate = kSampleMovieSoundRate;
    options.audioSeconds = 2.0;
    options.toneFrequency = kSampleMovieToneFrequency;
    const std::vector<uint8_t> bytes = WriteMovie(options);
    MovieTexture* movie = NewObject<MovieTexture>(g_MovieTextureClassRecord);
    AudioClip* clip = NewObject<AudioClip>(g_AudioClipClassRecord);
    const bool made = !bytes.empty() && movie != nullptr && clip != nullptr;
    if (made)
    {
        movie->SetName("SampleMovie");
        movie->SetLoop(true);
        movie->SetMovieData(bytes.data(), bytes.size());
        // The writer's clip stands in for the stored one while the texture is written.
        movie->SetAudioClip(clip);
        MappedReferenceTranslator translator;
        translator.Map(clip->GetInstanceID(), FileReference{0, kSampleMovieClipID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        file.AddObject(kSampleMovieID, g_MovieTextureClassRecord.classID, *movie);
        SetFileReferenceTranslator(previous);

        // No layout and no samples of its own: the clip takes the movie's when the movie opens.
        StoredAudioClip stored;
        stored.name = Text("SampleMovie", kMemTempAlloc);
        stored.preloadAudioData = false;
        file.AddObject(kSampleMovieClipID, g_AudioClipClassRecord.classID, stored);
    }
    else
        error = "the sample movie cannot be made";
    if (movie != nullptr)
        DestroyObjectNow(movie);
    if (clip != nullptr)
        DestroyObjectNow(clip);
    return made;
}

// "SampleMixer" through the assets' own transfers: its constant from the mixer writer (Master with
// Music under it; "Normal" puts Music at -6 dB, "Quiet" at -80 dB), its two groups and its two
// snapshots, each naming the mixer. The tool's objects stand in for the stored ones while written.
// No effect reads a side-chain; the constant stores the given count of side-chain buffers.
bool AddSampleMixer(SerializedFileWriter& shared, uint32_t sideChainBuffers, std::string& error)
{
    AudioMixerWriter::Mixer description;
    AudioMixerWriter::Group master;
    master.name = "Master";
    master.volumeIndex = 0;
    master.pitchIndex = 1;
    master.guid[0] = 0x5A4D0001u;
    AudioMixerWriter::Group music = master;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 2;
    music.pitchIndex = 3;
    music.guid[0] = 0x5A4D0002u;
    description.groups = {master, music};
    AudioMixerWriter::Snapshot normal;
    normal.name = "Normal";
    normal.values = {0.0f, 1.0f, -6.0f, 1.0f};
    AudioMixerWriter::Snapshot quiet = normal;
    quiet.name = "Quiet";
    quiet.values[2] = -80.0f;
    description.snapshots = {normal, quiet};
    description.sideChainBuffers = sideChainBuffers;

    AudioMixer* mixer = NewObject<AudioMixer>(g_AudioMixerClassRecord);
    AudioMixerGroup* groups[2] = {NewObject<AudioMixerGroup>(g_AudioMixerGroupClassRecord),
                                  NewObject<AudioMixerGroup>(g_AudioMixerGroupClassRecord)};
    AudioMixerSnapshot* snapshots[2] = {NewObject<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord),
                                        NewObject<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord)};
    const bool made = mixer != nullptr && groups[0] != nullptr && groups[1] != nullptr && snapshots[0] != nullptr &&
                      snapshots[1] != nullptr;
    if (made)
    {
        mixer->ResetToDefaults();
        mixer->SetName("SampleMixer");
        const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(description);
        dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
        AudioMixerConstant* constant = CreateEmptyMixerConstant(mixer->GetAllocator());
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.SetTransferAllocator(&mixer->GetAllocator());
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        constant->Transfer(reader);
        reader.GetCachedReader().End();
        mixer->SetMixerConstant(constant);

        BuiltinShaderReferenceTranslator translator;
        translator.Add(mixer->GetInstanceID(), 0, kSampleMixerID);
        const int64_t groupIDs[2] = {kSampleMixerMasterGroupID, kSampleMixerMusicGroupID};
        const int64_t snapshotIDs[2] = {kSampleMixerNormalSnapshotID, kSampleMixerQuietSnapshotID};
        for (int g = 0; g < 2; ++g)
        {
            groups[g]->SetName(description.groups[g].name.c_str());
            groups[g]->m_AudioMixer.instanceID = mixer->GetInstanceID();
            const uint32_t* guid = description.groups[g].guid;
            groups[g]->m_GroupID = GUID(guid[0], guid[1], guid[2], guid[3]);
            translator.Add(groups[g]->GetInstanceID(), 0, groupIDs[g]);
            snapshots[g]->SetName(description.snapshots[g].name.c_str());
            snapshots[g]->m_AudioMixer.instanceID = mixer->GetInstanceID();
            snapshots[g]->m_SnapshotID = GUID(0x5A4D0100u + static_cast<uint32_t>(g), 0, 0, 0);
            translator.Add(snapshots[g]->GetInstanceID(), 0, snapshotIDs[g]);
            AudioMixerSnapshotReference snapshot;
            snapshot.instanceID = snapshots[g]->GetInstanceID();
            mixer->GetSnapshots().push_back(snapshot);
        }
        AudioMixerGroupReference child;
        child.instanceID = groups[1]->GetInstanceID();
        groups[0]->m_Children.push_back(child);
        AudioMixerGroupReference root;
        root.instanceID = groups[0]->GetInstanceID();
        mixer->SetMasterGroup(root);
        AudioMixerSnapshotReference start;
        start.instanceID = snapshots[0]->GetInstanceID();
        mixer->SetStartSnapshot(start);

        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        shared.AddObject(kSampleMixerID, g_AudioMixerClassRecord.classID, *mixer);
        for (int g = 0; g < 2; ++g)
        {
            shared.AddObject(groupIDs[g], g_AudioMixerGroupClassRecord.classID, *groups[g]);
            shared.AddObject(snapshotIDs[g], g_AudioMixerSnapshotClassRecord.classID, *snapshots[g]);
        }
        SetFileReferenceTranslator(previous);
    }
    for (Object* object : {static_cast<Object*>(mixer), static_cast<Object*>(groups[0]), static_cast<Object*>(groups[1]),
                           static_cast<Object*>(snapshots[0]), static_cast<Object*>(snapshots[1])})
        if (object != nullptr)
            DestroyObjectNow(object);
    if (!made)
        error = "the sample mixer cannot be made";
    return made;
}

// "Cube"'s AudioSource through its own transfer: "SampleTone" of the shared assets, played on
// awake at half volume as 2D sound, once. The tool's game object and clip stand in for the cube and
// the tone while it is written.
bool AddCubeAudioSource(SerializedFileWriter& level, int32_t sharedFile, std::string& error)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    AudioSource* source = NewObject<AudioSource>(g_AudioSourceClassRecord);
    AudioClip* tone = NewObject<AudioClip>(g_AudioClipClassRecord);
    AudioMixerGroup* music = NewObject<AudioMixerGroup>(g_AudioMixerGroupClassRecord);
    const bool made = link != nullptr && source != nullptr && tone != nullptr && music != nullptr;
    if (made)
    {
        source->ResetToDefaults();
        source->SetAudioClip(tone);
        source->SetPlayOnAwake(true);
        source->SetVolume(0.5f);
        source->SetSpatialBlend(0.0f);
        source->SetLoop(false);
        source->SetOutputAudioMixerGroupInstanceID(music->GetInstanceID());
        link->AppendComponentPair(*source);
        BuiltinShaderReferenceTranslator translator;
        translator.Add(link->GetInstanceID(), 0, kCubeGameObjectID);
        translator.Add(tone->GetInstanceID(), sharedFile, kSampleToneClipID);
        translator.Add(music->GetInstanceID(), sharedFile, kSampleMixerMusicGroupID);
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kCubeAudioSourceID, g_AudioSourceClassRecord.classID, *source);
        SetFileReferenceTranslator(previous);
        DestroyObjectWithRules(link, true);
    }
    else
    {
        for (Object* object : {static_cast<Object*>(link), static_cast<Object*>(source)})
            if (object != nullptr)
                DestroyObjectNow(object);
    }
    if (tone != nullptr)
        DestroyObjectNow(tone);
    if (music != nullptr)
        DestroyObjectNow(music);
    if (ownsGameObjectClass)
        GameObject::CleanupClass();
    if (!made)
        error = "the cube's audio source cannot be made";
    return made;
}

// "SampleNavMesh", the scene's NavMeshSettings naming it, and "Agent" on it: the asset, the
// settings and the agent through their own transfers, the agent's game object as a mesh object.
bool AddSampleNavigation(SerializedFileWriter& level, int32_t sharedFile, std::string& error)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    NavMeshData* asset = NewObject<NavMeshData>(g_NavMeshDataClassRecord);
    NavMeshSettings* settings = NewObject<NavMeshSettings>(g_NavMeshSettingsClassRecord);
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    NavMeshAgent* agent = NewObject<NavMeshAgent>(g_NavMeshAgentClassRecord);
    const bool made = asset != nullptr && settings != nullptr && link != nullptr && agent != nullptr;
    if (made)
    {
        asset->SetName(kSampleNavMeshName);
        asset->EditNavMeshParams() = SampleNavMeshParams();
        for (const std::vector<uint8_t>& blob : SampleNavMeshTileBlobs())
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(blob.begin(), blob.end());
            asset->EditNavMeshTiles().push_back(tile);
        }
        level.AddObject(kSampleNavMeshID, g_NavMeshDataClassRecord.classID, *asset);

        const Vector3f start(kSampleAgentStart[0], kSampleAgentStart[1], kSampleAgentStart[2]);
        AddMeshObject(level, sharedFile, kSampleAgentName,
                      {kSampleAgentGameObjectID, kSampleAgentTransformID, kSampleAgentMeshFilterID, kSampleAgentMeshRendererID},
                      kSampleCubeID, start, kSampleMaterialID, 0, {kSampleAgentComponentID}, kSampleAgentScale);
        agent->ResetToDefaults();
        agent->SetBaseOffset(kSampleAgentBaseOffset);
        link->AppendComponentPair(*agent);
        settings->SetNavMeshDataInstanceID(asset->GetInstanceID());

        MappedReferenceTranslator translator;
        translator.Map(asset->GetInstanceID(), FileReference{0, kSampleNavMeshID});
        translator.Map(link->GetInstanceID(), FileReference{0, kSampleAgentGameObjectID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kSampleNavMeshSettingsID, g_NavMeshSettingsClassRecord.classID, *settings);
        level.AddObject(kSampleAgentComponentID, g_NavMeshAgentClassRecord.classID, *agent);
        SetFileReferenceTranslator(previous);
    }
    for (Object* object : {static_cast<Object*>(asset), static_cast<Object*>(settings)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return FinishWrittenGameObject(made, link, nullptr, agent, ownsGameObjectClass, "the navigation sample cannot be made",
                                   error);
}

// "Carve Box": its game object and transform in their stored form, the carving obstacle through its
// own transfer.
bool AddSampleCarveBox(SerializedFileWriter& level, std::string& error)
{
    const bool ownsGameObjectClass = GetActiveGameObjectLists() == nullptr;
    if (ownsGameObjectClass)
        GameObject::InitializeClass();
    GameObject* link = NewObject<GameObject>(g_GameObjectClassRecord);
    NavMeshObstacle* obstacle = NewObject<NavMeshObstacle>(g_NavMeshObstacleClassRecord);
    const bool made = link != nullptr && obstacle != nullptr;
    if (made)
    {
        StoredGameObject gameObject;
        gameObject.name = Text(kSampleCarveBoxName, kMemTempAlloc);
        gameObject.components.push_back(StoredObjectReference{0, kSampleCarveBoxTransformID});
        gameObject.components.push_back(StoredObjectReference{0, kSampleCarveBoxObstacleID});
        StoredTransform transform;
        transform.gameObject = StoredObjectReference{0, kSampleCarveBoxGameObjectID};
        for (int axis = 0; axis < 3; ++axis)
            transform.position[axis] = kSampleCarveBoxPosition[axis];
        level.AddObject(kSampleCarveBoxGameObjectID, g_GameObjectClassRecord.classID, gameObject);
        level.AddObject(kSampleCarveBoxTransformID, g_TransformClassRecord.classID, transform);

        obstacle->ResetToDefaults();
        obstacle->SetShape(kObstacleShapeBox);
        obstacle->SetExtents(Vector3f(kSampleCarveBoxExtents[0], kSampleCarveBoxExtents[1], kSampleCarveBoxExtents[2]));
        obstacle->SetCarving(true);
        link->AppendComponentPair(*obstacle);
        MappedReferenceTranslator translator;
        translator.Map(link->GetInstanceID(), FileReference{0, kSampleCarveBoxGameObjectID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        level.AddObject(kSampleCarveBoxObstacleID, g_NavMeshObstacleClassRecord.classID, *obstacle);
        SetFileReferenceTranslator(previous);
    }
    return FinishWrittenGameObject(made, link, nullptr, obstacle, ownsGameObjectClass, "the carving sample cannot be made", error);
}

// Written with the built-in font below, from the same font file.
bool AddSampleFont(SerializedFileWriter& shared, std::string& error);

bool WriteFirstScene(const std::string& folder, std::string& error, const SampleDataFolderOptions& options)
{
    // One root game object with its transform and the game's script.
    StoredGameObject gameObject;
    gameObject.name = Text("Sample", kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, kTransformID});
    gameObject.components.push_back(StoredObjectReference{0, kBehaviourID});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, kGameObjectID};
    SerializedFileWriter level;
    StoredMonoBehaviour behaviour;
    behaviour.gameObject = StoredObjectReference{0, kGameObjectID};
    behaviour.script = StoredObjectReference{level.AddExternal(kManagersAssetsFile, GUID()), kScriptID};
    const int32_t sharedFile = level.AddExternal(kFirstSharedAssetsFile, GUID());
    // The main camera first: the file keeps the type of the first object of each class, and the
    // transform the camera's game object writes through its own transfer gives the type its real
    // field names, which the stored form (of the same layout) lacks; a stored pose other than the
    // reset one would be lost under it.
    if (!AddMainCamera(level, error, options))
        return false;
    if (!AddSceneLight(level, error, options))
        return false;
    if (!AddRenderSettings(level, sharedFile, error, options))
        return false;
    if (!AddLightmapSettings(level, error, options))
        return false;
    level.AddObject(kGameObjectID, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(kTransformID, g_TransformClassRecord.classID, transform);
    level.AddObject(kBehaviourID, g_MonoBehaviourClassRecord.classID, behaviour);
    if (options.bareScene)
    {
        // The camera, the light and the game's script: the script makes the rest, but for the
        // effect renderers and the terrain, whose assets only the writer makes.
        if (options.effectScene)
            AddSampleEffectObjects(level, sharedFile, options.effectSceneTurnedBillboard);
        if (options.projectorScene)
            AddSampleProjectorObject(level, sharedFile);
        if (options.terrain && !AddSampleTerrain(level, sharedFile, options.terrainBasemapDistance, options.terrainMaterialType,
                                                 options.terrainDetails, options.terrainTrees, options.terrainTreeScene, error))
            return false;
        if (options.terrain && options.terrainBox)
            AddTerrainBoxObject(level, sharedFile);
        if (options.meshColliders)
            AddMeshColliderSceneObjects(level, sharedFile);
        if (options.bareAnimatedRig)
            AddAnimatedRigObjects(level, sharedFile, AnimatedRigControllerID(options), options.rootMotion);
        if (options.bareAnimatedRig && options.humanoid)
            AddHumanoidRigObjects(level, sharedFile, Vector3f(0.0f, 0.0f, 0.0f));
        if (options.bareNavigation &&
            (!AddSampleNavigation(level, sharedFile, error) || !AddSampleCarveBox(level, error)))
            return false;
    }
    else if (options.physics2DScene)
    {
        // The camera, the light and the two 2D bodies alone.
        AddPhysics2DObjects(level, sharedFile, options.physics2DWater);
    }
    else if (options.cubeGridCount > 0)
    {
        // The camera, the light and the grid alone, so that the frame measures drawn cubes.
        AddCubeGrid(level, sharedFile, options);
    }
    else if (options.fallingBoxCount > 0)
    {
        // The camera, the light, the ground and the boxes alone, so that the frame measures the
        // simulation and the drawing of the boxes.
        AddFallingBoxes(level, sharedFile, options.fallingBoxCount);
    }
    else if (options.animatedRigCount > 0)
    {
        // The camera, the light and the rigs alone.
        const int32_t perRow = AnimatedRigsPerRow(options.animatedRigCount);
        const float first = -2.0f * static_cast<float>(perRow - 1);
        char name[32];
        for (int32_t n = 0; n < options.animatedRigCount; ++n)
        {
            snprintf(name, sizeof(name), "Animated Rig %d", static_cast<int>(n));
            // The cube hangs 1.75 units left of its rig: the rig stands that much right of its slot.
            const Vector3f position(first + 4.0f * static_cast<float>(n % perRow) - kAnimatedCubeStart[0],
                                    first + 4.0f * static_cast<float>(n / perRow), 0.0f);
            AddAnimatedRigObjects(level, sharedFile, kSampleControllerID, false,
                                  kSampleCubeGridFirstID + 7 * static_cast<int64_t>(n), name, position);
        }
    }
    else if (options.particleCount > 0)
    {
        // The camera, the light and the one system alone.
        g_ParticleSceneCount = options.particleCount;
        if (!AddSampleParticleObject(level, sharedFile, kParticleSceneObject, error))
            return false;
    }
    else
    {
        AddSampleCubeObject(level, sharedFile, options.turningCube);
        if (!AddCubeAudioSource(level, sharedFile, error))
            return false;
        // The effect scene's halo and billboard stand on the rig's path, and the shadow and
        // terrain scenes frame the view for their own objects: the lit scene's movers (the rig, the
        // fountain, the circling trail, the dropped box) stay out of them.
        const bool litSceneMovers = !options.shadowScene && !options.effectScene && !options.terrain;
        if (litSceneMovers)
        {
            AddAnimatedRigObjects(level, sharedFile, AnimatedRigControllerID(options), options.rootMotion);
            if (options.humanoid)
                AddHumanoidRigObjects(level, sharedFile,
                                      Vector3f(kHumanoidRigLitScenePosition[0], kHumanoidRigLitScenePosition[1],
                                               kHumanoidRigLitScenePosition[2]));
            if (options.animatorPlay)
                AddAnimatorPlayMarker(level);
        }
        if (options.turningCube && !AddSampleCubeTurnClip(level, error))
            return false;
        if (!options.shadowScene)
            AddLegacySparksObject(level, sharedFile, options.legacySparksTiles);
        // The effect and terrain scenes show their own objects where the red particle would stand,
        // and the root motion fixture moves the animated cube in front of it.
        if (!options.shadowScene &&
            !AddSampleParticleSystems(level, sharedFile, !options.effectScene && !options.terrain && !options.rootMotion,
                                     litSceneMovers,
                                     options.fountain,
                                     options.particleLightScene, options.particleTrail, options.particleForm, error))
            return false;
        if (options.sparks != kSampleSparksNone && !options.shadowScene &&
            !AddSparksObjects(level, sharedFile, options.sparks, error))
            return false;
        if (options.character && !options.shadowScene)
            AddCharacterObject(level, sharedFile);
        else if (options.fallingBox && !options.shadowScene)
            AddFallingBoxObject(level, sharedFile, "Falling Box");
        else if (litSceneMovers)
            AddFallingBoxObject(level, sharedFile, kSampleDroppedBoxName);
        if (options.pinnedBox && !options.shadowScene)
            AddPinnedBoxObject(level, sharedFile);
        if (options.windTree && !options.shadowScene)
            AddWindTreeObjects(level, sharedFile, options.windTreeTurned);
        if (options.shadowScene)
            AddGroundObject(level, sharedFile);
        else if (IsFarTreeScene(options))
            AddGroundObject(level, sharedFile, kFarTreeGroundY);
        else if (options.realtimeGIScene)
            AddRealtimeGIGroundObject(level, sharedFile);
        if (options.forwardOnlyCube)
            AddForwardCubeObject(level, sharedFile, options.shadowScene);
        if (options.reflectionProbe && !AddReflectionProbe(level, sharedFile, options.realtimeReflectionProbe, error))
            return false;
        if (!options.shadowScene && !options.withoutLine)
            AddSampleLineObject(level, sharedFile);
        if (!options.shadowScene && options.trailScene)
            AddSampleTrailObject(level, sharedFile);
        if (litSceneMovers)
            AddCirclingTrailObject(level, sharedFile);
        if (!options.shadowScene && options.projectorScene)
            AddSampleProjectorObject(level, sharedFile);
        if (!options.shadowScene && options.effectScene)
            AddSampleEffectObjects(level, sharedFile, options.effectSceneTurnedBillboard);
        if (!options.shadowScene && options.spriteGrid)
            AddSpriteGrid(level, sharedFile);
        else if (!options.shadowScene && !options.withoutSprite)
            AddSpriteObject(level, sharedFile, kSpriteObjectName, kSpritePosition, 1.0f, kSpriteGameObjectID);
        if (!options.shadowScene)
        {
            if (!AddProceduralAssets(level, sharedFile, error))
                return false;
            AddProceduralQuadObject(level, options.proceduralQuadAtCentre);
        }
        if (options.textMesh)
            AddTextMeshObject(level);
        if (!options.shadowScene)
            AddSampleTextObject(level, sharedFile);
        if (options.guiTexture)
            AddGUITextureObject(level, sharedFile);
        if (!options.shadowScene && !AddSampleNavigation(level, sharedFile, error))
            return false;
        if (!options.shadowScene && !AddSampleCarveBox(level, error))
            return false;
        if (options.terrain && !AddSampleTerrain(level, sharedFile, options.terrainBasemapDistance, options.terrainMaterialType,
                                                 options.terrainDetails, options.terrainTrees, options.terrainTreeScene, error))
            return false;
        if (options.terrain && options.terrainBox)
            AddTerrainBoxObject(level, sharedFile);
        if (options.meshColliders)
            AddMeshColliderSceneObjects(level, sharedFile);
    }
    if (options.sceneMovie && !AddSampleMovie(level, error))
        return false;
    if (!WriteFile(level, folder + "/level0", error))
        return false;
    if (options.realtimeGIScene && !WriteRealtimeGIData(folder, error))
        return false;
    SerializedFileWriter shared;
    AddSampleLitShader(shared, kSampleLitShaderLocalID);
    AddSampleLitShadowedShader(shared, kSampleLitShadowedShaderLocalID);
    AddSampleSpriteShader(shared, kSampleSpriteShaderLocalID);
    if (!AddSampleSpriteAssets(shared, error))
        return false;
    if (!options.shadowScene && !AddProceduralArchive(shared, error))
        return false;
    if (!AddSampleParticleAssets(shared, error))
        return false;
    if (options.projectorScene && !AddSampleProjectorAssets(shared, error))
        return false;
    if (options.effectScene && !AddSampleEffectAssets(shared, error))
        return false;
    if (!AddSampleTone(shared, folder, error, options.clipPlayable, !options.sceneMovie))
        return false;
    if (!AddSampleMixer(shared, options.sampleMixerSideChainBuffers, error))
        return false;
    if (!options.sceneMovie && !AddSampleMovie(shared, error))
        return false;
    if (!AddSampleRiseController(shared, error, !options.clipPlayable))
        return false;
    if ((options.additiveLayer || options.loopBlend) && !AddSampleBlendingControllers(shared, error))
        return false;
    // The clip holds no feet goals, which the feet's IK would take as the body's own place and fold
    // the legs up to it: the lit scene's figure stands on the legs its muscles hang. The bare
    // scene's state keeps the feet's IK every state has by default.
    if (options.humanoid &&
        (!AddSampleHumanAvatar(shared, error) || !AddSampleWaveController(shared, options.bareAnimatedRig, error)))
        return false;
    if (!options.shadowScene && !options.physics2DScene && !AddSampleFont(shared, error))
        return false;
    if (options.invertingImageFilter)
        AddSampleInvertColorsShader(shared, kSampleInvertColorsShaderLocalID);
    if (options.timeShader)
        AddSampleTimeShader(shared, kSampleTimeShaderLocalID);
    if (options.lightPrePassCamera)
        AddSampleLitPrePassShader(shared, kSampleLitPrePassShaderLocalID);
    if (options.deferredShading)
        AddSampleLitDeferredShader(shared, kSampleLitDeferredShaderLocalID);
    Texture2D* checker = NewCheckerTexture();
    if (checker == nullptr)
    {
        error = "the checker texture cannot be made";
        return false;
    }
    shared.AddObject(kCheckerTextureID, g_Texture2DClassRecord.classID, *checker);
    if (options.reflectionProbe && !options.realtimeReflectionProbe)
    {
        Cubemap* reflections = NewReflectionCubemap();
        if (reflections == nullptr)
        {
            DestroyObjectNow(checker);
            error = "the reflection cube map cannot be made";
            return false;
        }
        shared.AddObject(kReflectionCubemapID, g_CubemapClassRecord.classID, *reflections);
        DestroyObjectNow(reflections);
    }
    // The material goes through its own transfer; the shader object stands for the one written
    // above.
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    if (shader == nullptr || material == nullptr)
    {
        DestroyObjectNow(material);
        DestroyObjectNow(shader);
        DestroyObjectNow(checker);
        error = "the sample material cannot be made";
        return false;
    }
    // The tool has no device to parse the shader for: the material names it and saves the values
    // the shader declares; the player builds the rest from the shader's defaults.
    material->SetName(kSampleMaterialName);
    material->SetShader(shader);
    ZanthTexEnv albedo;
    albedo.m_Texture.instanceID = checker->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), albedo);
    material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_Color"), kSampleMaterialColor);
    if (options.reflectionProbe)
        material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_SpecColor"), kReflectiveSpecularColor);
    const int64_t shaderLocalID = options.realtimeGIScene        ? kSampleLitGIProbesShaderLocalID
                                  : options.deferredShading      ? kSampleLitDeferredShaderLocalID
                                  : options.lightPrePassCamera ? kSampleLitPrePassShaderLocalID
                                  // Its additive pass draws the particles' point lights too.
                                  : options.shadowScene || options.particleLightScene != kParticleLightSceneNone ||
                                            IsFarTreeScene(options)
                                      ? kSampleLitShadowedShaderLocalID
                                                               : kSampleLitShaderLocalID;
    LocalReferenceTranslator translator(shader->GetInstanceID(), shaderLocalID, checker->GetInstanceID());
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    shared.AddObject(kSampleMaterialID, g_MaterialClassRecord.classID, *material);
    if (options.forwardOnlyCube)
    {
        // The same checker under "Sample/Lit", which has no deferred pass.
        LocalReferenceTranslator forwardTranslator(shader->GetInstanceID(), kSampleLitShaderLocalID,
                                                   checker->GetInstanceID());
        SetFileReferenceTranslator(&forwardTranslator);
        material->SetName(kForwardMaterialName);
        *material->GetSavedProperties().m_Colors.Find(PropertyNameToIndex("_Color")) = kForwardMaterialColor;
        shared.AddObject(kForwardMaterialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(&translator);
    }
    Mesh* cube = NewSampleCube();
    Mesh* ground = NewSampleGroundQuad(options.fallingBoxCount > 0 ? kFallingBoxesGroundSide : kShadowSceneGroundSide);
    if (cube != nullptr)
        shared.AddObject(kSampleCubeID, g_MeshClassRecord.classID, *cube);
    if (ground != nullptr && (options.shadowScene || IsFarTreeScene(options) || options.fallingBoxCount > 0))
        shared.AddObject(kSampleGroundMeshID, g_MeshClassRecord.classID, *ground);
    const bool giMade = !options.realtimeGIScene || AddRealtimeGISharedAssets(shared, error);
    const bool skyMade = !options.sixSidedSky || AddSixSidedSky(shared, error);
    const bool meshCollidersMade = !options.meshColliders || AddMeshColliderSceneMeshes(shared, error);
    const bool written = meshCollidersMade && skyMade && giMade && cube != nullptr && ground != nullptr &&
                         WriteFile(shared, folder + "/sharedassets0.assets", error);
    if (cube == nullptr || ground == nullptr)
        error = "the sample meshes cannot be made";
    SetFileReferenceTranslator(previous);
    DestroyObjectNow(cube);
    DestroyObjectNow(ground);
    DestroyObjectNow(material);
    DestroyObjectNow(shader);
    DestroyObjectNow(checker);
    return written;
}

// The spot lights' default cookie: 64 x 64 alpha, clamped, bilinear, fully lit at the centre and
// falling smoothly to nothing at the edge circle.
Texture2D* NewSoftCookieTexture()
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(kSoftCookieSide, kSoftCookieSide, kTexFormatAlpha8, kTexCreateMipMaps, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(kSoftCookieName);
    texture->GetSettings().m_FilterMode = kBilinearFilter;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    uint8_t* pixels = texture->GetTexData()->GetData();
    const float centre = 0.5f * (kSoftCookieSide - 1);
    for (int y = 0; y < kSoftCookieSide; ++y)
        for (int x = 0; x < kSoftCookieSide; ++x)
        {
            const float dx = (x - centre) / centre;
            const float dy = (y - centre) / centre;
            const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const float lit = 1.0f - t * t * (3.0f - 2.0f * t);
            pixels[static_cast<size_t>(y) * kSoftCookieSide + static_cast<size_t>(x)] = static_cast<uint8_t>(lit * 255.0f + 0.5f);
        }
    texture->RebuildMipMap();
    return texture;
}

// The splash screen's engine logo: a 64 x 64 opaque white texture and a sprite over all of it.
bool AddSplashLogo(SerializedFileWriter& writer)
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    Sprite* sprite = NewObject<Sprite>(g_SpriteClassRecord);
    bool made = texture != nullptr && sprite != nullptr;
    if (made)
    {
        texture->ResetToDefaults();
        made = texture->InitTexture(kSplashLogoSide, kSplashLogoSide, kTexFormatRGBA32, 0, 1, -1, 0);
    }
    if (made)
    {
        texture->SetName(kSplashLogoName);
        texture->GetSettings().m_FilterMode = kBilinearFilter;
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
        uint8_t* pixels = texture->GetTexData()->GetData();
        memset(pixels, 255, static_cast<size_t>(kSplashLogoSide) * kSplashLogoSide * 4);
        sprite->ResetToDefaults();
        sprite->SetName(kSplashLogoName);
        sprite->Initialize(*texture, Rectf(0, 0, kSplashLogoSide, kSplashLogoSide), Vector2f(0.5f, 0.5f), 100.0f, 0, 0,
                           Vector4f(0, 0, 0, 0), -1, false, nullptr);
        MappedReferenceTranslator translator;
        translator.Map(texture->GetInstanceID(), FileReference{0, kSplashLogoTextureLocalID});
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&translator);
        writer.AddObject(kSplashLogoTextureLocalID, g_Texture2DClassRecord.classID, *texture);
        writer.AddObject(kSplashLogoSpriteLocalID, g_SpriteClassRecord.classID, *sprite);
        SetFileReferenceTranslator(previous);
    }
    for (Object* object : {static_cast<Object*>(sprite), static_cast<Object*>(texture)})
        if (object != nullptr)
            DestroyObjectNow(object);
    return made;
}

bool ReadWholeFile(const char* path, dynamic_array<char>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool read = ferror(file) == 0;
    fclose(file);
    return read && !bytes.empty();
}

// Where a dynamic font over DejaVuSans.ttf and its texture and material go, and the "Font.shader" its
// material names.
struct DynamicFontAsset
{
    const char* name;
    const char* family;
    int32_t size;
    int64_t fontID;
    int64_t textureID;
    int64_t materialID;
    int32_t shaderFile;
};

// The font, its cleared texture and its material over "Font.shader" into the writer.
bool AddDynamicFont(SerializedFileWriter& writer, const DynamicFontAsset& asset, std::string& error)
{
    Font* font = NewObject<Font>(g_FontClassRecord);
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    Material* material = NewObject<Material>(g_MaterialClassRecord);
    Shader* shader = NewObject<Shader>(g_ShaderClassRecord);
    bool made = font != nullptr && texture != nullptr && material != nullptr && shader != nullptr;
    if (made)
    {
        texture->ResetToDefaults();
        made = texture->InitTexture(kBuiltinFontTextureSide, kBuiltinFontTextureSide, kTexFormatAlpha8, 0, 1, -1, 0);
    }
    if (made)
    {
        memset(texture->GetTexData()->GetData(), 0, static_cast<size_t>(kBuiltinFontTextureSide) * kBuiltinFontTextureSide);
        texture->SetName(asset.name);
        font->ResetToDefaults();
        font->SetName(asset.name);
        FontImpl& impl = *font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames.push_back(InlineString(asset.family, kMemFont));
        font->m_FontSize = asset.size;
        font->m_Texture = texture->GetInstanceID();
        font->m_DefaultMaterial = material->GetInstanceID();
        if (!ReadWholeFile(kBuiltinFontFile, impl.m_FontData))
        {
            error = std::string("cannot read ") + kBuiltinFontFile + " (fonts-dejavu-core)";
            made = false;
        }
    }
    if (made)
    {
        material->SetName(asset.name);
        material->SetShader(shader);
        ZanthTexEnv coverage;
        coverage.m_Texture.instanceID = texture->GetInstanceID();
        material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), coverage);
        material->GetSavedProperties().m_Colors.Insert(PropertyNameToIndex("_Color"), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        BuiltinShaderReferenceTranslator references;
        references.Add(texture->GetInstanceID(), 0, asset.textureID);
        references.Add(material->GetInstanceID(), 0, asset.materialID);
        references.Add(shader->GetInstanceID(), asset.shaderFile, kBuiltinFontShaderLocalID);
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&references);
        writer.AddObject(asset.fontID, g_FontClassRecord.classID, *font);
        writer.AddObject(asset.textureID, g_Texture2DClassRecord.classID, *texture);
        writer.AddObject(asset.materialID, g_MaterialClassRecord.classID, *material);
        SetFileReferenceTranslator(previous);
    }
    else if (error.empty())
        error = std::string("the font ") + asset.name + " cannot be made";
    DestroyObjectNow(material);
    DestroyObjectNow(shader);
    DestroyObjectNow(texture);
    DestroyObjectNow(font);
    return made;
}

// The default font, its texture and its material into the built-in resource file.
bool AddBuiltinFont(SerializedFileWriter& writer, std::string& error)
{
    const DynamicFontAsset asset = {kBuiltinFontName, kBuiltinFontFamily, kBuiltinFontSize, kBuiltinFontLocalID,
                                    kBuiltinFontTextureLocalID, kBuiltinFontMaterialLocalID, 0};
    return AddDynamicFont(writer, asset, error);
}

// "SampleFont" into the shared assets, its material naming the built-in resource file's shader.
bool AddSampleFont(SerializedFileWriter& shared, std::string& error)
{
    const DynamicFontAsset asset = {kSampleFontName, kSampleFontFamily, kSampleFontSize, kSampleFontID,
                                    kSampleFontTextureID, kSampleFontMaterialID,
                                    shared.AddExternal(kBuiltinResourcesReference, GUID())};
    return AddDynamicFont(shared, asset, error);
}

// The built-in skin "GameSkin/GameSkin.guiskin": a script object of the engine's GUISkin (script
// 12001) whose fields are the skin's font, its twenty styles in the managed skin's field order and no
// custom styles, with the 26 skin textures (11001-11026, in the resource table's order) as the
// states' backgrounds.
const int64_t kGameSkinLocalID = 11000;
const int64_t kGameSkinTextureLocalID = 11001;
const int64_t kGUISkinScriptLocalID = 12001;
const char* const kGameSkinName = "GameSkin";
const char* const kGUISkinClassName = "GUISkin";

enum GameSkinTexture
{
    kSkinBox, kSkinButtonActive, kSkinButtonHover, kSkinButtonOnHover, kSkinButtonOn, kSkinButton,
    kSkinHorizontalScrollbarThumb, kSkinHorizontalScrollbar, kSkinHorizontalSlider, kSkinSliderThumbActive,
    kSkinSliderThumb, kSkinSliderThumbHover, kSkinToggleActive, kSkinToggleHover, kSkinToggleOnHover, kSkinToggleOn,
    kSkinToggleOnActive, kSkinToggle, kSkinVerticalScrollbarThumb, kSkinVerticalScrollbar, kSkinVerticalSlider,
    kSkinWindowOn, kSkinWindow, kSkinTextField, kSkinTextFieldOn, kSkinTextFieldHover,
    kGameSkinTextureCount
};

// Each texture is a square of its side: a one-texel rim around a fill, both RGBA.
struct GameSkinTextureLook
{
    const char* name;
    int side;
    uint8_t fill[4];
    uint8_t rim[4];
};
const GameSkinTextureLook kGameSkinTextureLooks[kGameSkinTextureCount] = {
    {"box", 12, {40, 40, 40, 160}, {90, 90, 90, 200}},
    {"button active", 12, {50, 50, 50, 255}, {110, 110, 110, 255}},
    {"button hover", 12, {110, 110, 110, 255}, {170, 170, 170, 255}},
    {"button on hover", 12, {90, 110, 140, 255}, {160, 180, 210, 255}},
    {"button on", 12, {70, 90, 120, 255}, {140, 160, 190, 255}},
    {"button", 12, {80, 80, 80, 255}, {140, 140, 140, 255}},
    {"horizontal scrollbar thumb", 12, {110, 110, 110, 255}, {150, 150, 150, 255}},
    {"horizontal scrollbar", 12, {30, 30, 30, 200}, {70, 70, 70, 220}},
    {"horizontalslider", 8, {30, 30, 30, 200}, {70, 70, 70, 220}},
    {"slider thumb active", 12, {70, 70, 70, 255}, {130, 130, 130, 255}},
    {"slider thumb", 12, {110, 110, 110, 255}, {150, 150, 150, 255}},
    {"slidert humb hover", 12, {140, 140, 140, 255}, {180, 180, 180, 255}},
    {"toggle active", 14, {50, 50, 50, 255}, {110, 110, 110, 255}},
    {"toggle hover", 14, {100, 100, 100, 255}, {160, 160, 160, 255}},
    {"toggle on hover", 14, {120, 160, 120, 255}, {180, 210, 180, 255}},
    {"toggle on", 14, {90, 140, 90, 255}, {160, 200, 160, 255}},
    {"toggle on active", 14, {60, 100, 60, 255}, {130, 170, 130, 255}},
    {"toggle", 14, {70, 70, 70, 255}, {140, 140, 140, 255}},
    {"vertical scrollbar thumb", 12, {110, 110, 110, 255}, {150, 150, 150, 255}},
    {"vertical scrollbar", 12, {30, 30, 30, 200}, {70, 70, 70, 220}},
    {"verticalslider", 8, {30, 30, 30, 200}, {70, 70, 70, 220}},
    {"window on", 32, {45, 45, 55, 240}, {120, 120, 140, 255}},
    {"window", 32, {35, 35, 35, 230}, {90, 90, 90, 255}},
    {"textfield", 8, {20, 20, 20, 230}, {80, 80, 80, 255}},
    {"textfield on", 8, {20, 20, 30, 240}, {120, 120, 160, 255}},
    {"textfield hover", 8, {30, 30, 30, 235}, {110, 110, 110, 255}},
};

Texture2D* NewGameSkinTexture(const GameSkinTextureLook& look)
{
    Texture2D* texture = NewObject<Texture2D>(g_Texture2DClassRecord);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    if (!texture->InitTexture(look.side, look.side, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        DestroyObjectNow(texture);
        return nullptr;
    }
    texture->SetName(look.name);
    // Point sampled and clamped, so that the stretched middle of a bordered draw stays the fill.
    texture->GetSettings().m_FilterMode = kPointFilter;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    uint8_t* pixels = texture->GetTexData()->GetData();
    for (int y = 0; y < look.side; ++y)
        for (int x = 0; x < look.side; ++x)
        {
            const bool rim = x == 0 || y == 0 || x == look.side - 1 || y == look.side - 1;
            memcpy(pixels + (static_cast<size_t>(y) * look.side + static_cast<size_t>(x)) * 4, rim ? look.rim : look.fill, 4);
        }
    return texture;
}

// A style's look in the skin: backgrounds by state (normal, hover, active, focused, onNormal,
// onHover, onActive, onFocused; -1 for none), one text colour for every state, the four offsets
// (border, margin, padding, overflow; each left, right, top, bottom) and the numbers that differ
// from a new style's.
struct GameSkinStyleLook
{
    const char* name;
    int backgrounds[GUIStyle::kStateCount];
    float text;
    RectOffset offsets[GUIStyle::kOffsetCount];
    int32_t alignment;
    bool wordWrap;
    int32_t clipping;
    float fixedWidth;
    float fixedHeight;
    float contentOffsetY;
};
constexpr int kNone = -1;
const GameSkinStyleLook kGameSkinStyleLooks[] = {
    {"box", {kSkinBox, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.8f, {{6, 6, 6, 6}, {4, 4, 4, 4}, {4, 4, 4, 4}, {0, 0, 0, 0}}, 1, false, 0, 0, 0, 0},
    {"button",
     {kSkinButton, kSkinButtonHover, kSkinButtonActive, kNone, kSkinButtonOn, kSkinButtonOnHover, kSkinButtonActive, kNone},
     0.9f, {{6, 6, 6, 6}, {4, 4, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0}}, 4, false, 0, 0, 0, 0},
    {"toggle",
     {kSkinToggle, kSkinToggleHover, kSkinToggleActive, kNone, kSkinToggleOn, kSkinToggleOnHover, kSkinToggleOnActive, kNone},
     0.9f, {{14, 0, 14, 0}, {4, 4, 4, 4}, {15, 0, 3, 0}, {-1, 0, -4, 0}}, 0, false, 0, 0, 0, 0},
    {"label", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.9f, {{0, 0, 0, 0}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, 0, true, 0, 0, 0, 0},
    {"textfield", {kSkinTextField, kSkinTextFieldHover, kNone, kSkinTextFieldOn, kNone, kNone, kNone, kNone}, 0.8f,
     {{3, 3, 3, 3}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, 0, false, 1, 0, 0, 0},
    {"textarea", {kSkinTextField, kSkinTextFieldHover, kNone, kSkinTextFieldOn, kNone, kNone, kNone, kNone}, 0.8f,
     {{3, 3, 3, 3}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}}, 0, true, 1, 0, 0, 0},
    {"window", {kSkinWindow, kNone, kNone, kNone, kSkinWindowOn, kNone, kNone, kNone}, 1.0f,
     {{8, 8, 18, 8}, {0, 0, 0, 0}, {8, 8, 18, 8}, {0, 0, 0, 0}}, 1, false, 0, 0, 0, -18},
    {"horizontalslider", {kSkinHorizontalSlider, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{3, 3, 0, 0}, {4, 4, 4, 4}, {-1, -1, 0, 0}, {0, 0, -4, -4}}, 0, false, 0, 0, 12, 0},
    {"horizontalsliderthumb", {kSkinSliderThumb, kSkinSliderThumbHover, kSkinSliderThumbActive, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{4, 4, 0, 0}, {0, 0, 0, 0}, {7, 7, 0, 0}, {-1, -1, 0, 0}}, 0, false, 0, 0, 12, 0},
    {"verticalslider", {kSkinVerticalSlider, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{0, 0, 3, 3}, {4, 4, 4, 4}, {0, 0, -1, -1}, {-4, -4, 0, 0}}, 0, false, 0, 12, 0, 0},
    {"verticalsliderthumb", {kSkinSliderThumb, kSkinSliderThumbHover, kSkinSliderThumbActive, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{0, 0, 4, 4}, {0, 0, 0, 0}, {0, 0, 7, 7}, {0, 0, -1, -1}}, 0, false, 0, 12, 0, 0},
    {"horizontalscrollbar", {kSkinHorizontalScrollbar, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{9, 9, 0, 0}, {4, 4, 1, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, false, 0, 0, 15, 0},
    {"horizontalscrollbarthumb", {kSkinHorizontalScrollbarThumb, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{6, 6, 6, 6}, {0, 0, 0, 0}, {6, 6, 0, 0}, {0, 0, -1, 1}}, 0, false, 0, 0, 13, 0},
    {"horizontalscrollbarleftbutton", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f, {}, 0, false, 0, 0, 0, 0},
    {"horizontalscrollbarrightbutton", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f, {}, 0, false, 0, 0, 0, 0},
    {"verticalscrollbar", {kSkinVerticalScrollbar, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{0, 0, 9, 9}, {1, 4, 4, 4}, {0, 0, 1, 1}, {0, 0, 0, 0}}, 0, false, 0, 15, 0, 0},
    {"verticalscrollbarthumb", {kSkinVerticalScrollbarThumb, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f,
     {{6, 6, 6, 6}, {0, 0, 0, 0}, {0, 0, 6, 6}, {-1, -1, 0, 0}}, 0, false, 0, 15, 0, 0},
    {"verticalscrollbarupbutton", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f, {}, 0, false, 0, 0, 0, 0},
    {"verticalscrollbardownbutton", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f, {}, 0, false, 0, 0, 0, 0},
    {"scrollview", {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, 0.0f, {}, 0, false, 0, 0, 0, 0},
};
constexpr int kGameSkinStyleCount = sizeof(kGameSkinStyleLooks) / sizeof(kGameSkinStyleLooks[0]);
// The managed skin's field names, in its declaration order.
const char* const kGameSkinStyleFields[kGameSkinStyleCount] = {
    "m_box", "m_button", "m_toggle", "m_label", "m_textField", "m_textArea", "m_window", "m_horizontalSlider",
    "m_horizontalSliderThumb", "m_verticalSlider", "m_verticalSliderThumb", "m_horizontalScrollbar",
    "m_horizontalScrollbarThumb", "m_horizontalScrollbarLeftButton", "m_horizontalScrollbarRightButton",
    "m_verticalScrollbar", "m_verticalScrollbarThumb", "m_verticalScrollbarUpButton", "m_verticalScrollbarDownButton",
    "m_ScrollView"};

// The skin as the script object stores it: the behaviour's own fields, then the skin's.
struct StoredGUISkin
{
    StoredMonoBehaviour behaviour;
    StoredObjectReference font;
    GUIStyle styles[kGameSkinStyleCount];
    dynamic_array<GUIStyle> customStyles{kMemTempAlloc};

    static const char* GetTypeName() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        behaviour.Transfer(transfer);
        transfer.Transfer(font, "m_Font");
        for (int i = 0; i < kGameSkinStyleCount; ++i)
            transfer.Transfer(styles[i], kGameSkinStyleFields[i]);
        transfer.Transfer(customStyles, "m_CustomStyles");
    }
};

bool AddGameSkin(SerializedFileWriter& writer, std::string& error)
{
    Texture2D* textures[kGameSkinTextureCount] = {};
    MonoScript* script = NewObject<MonoScript>(g_MonoScriptClassRecord);
    bool made = script != nullptr;
    for (int i = 0; i < kGameSkinTextureCount; ++i)
    {
        textures[i] = NewGameSkinTexture(kGameSkinTextureLooks[i]);
        made = made && textures[i] != nullptr;
    }
    if (made)
    {
        script->SetName(kGUISkinClassName);
        script->m_ClassName = kGUISkinClassName;
        script->m_Namespace = "ZanthEngine";
        script->m_AssemblyName = "ZanthEngine.dll";
        writer.AddObject(kGUISkinScriptLocalID, g_MonoScriptClassRecord.classID, *script);
        // The styles name their backgrounds by instance id; the file stores them by local id.
        BuiltinShaderReferenceTranslator backgrounds;
        for (int i = 0; i < kGameSkinTextureCount; ++i)
        {
            writer.AddObject(kGameSkinTextureLocalID + i, g_Texture2DClassRecord.classID, *textures[i]);
            backgrounds.Add(textures[i]->GetInstanceID(), 0, kGameSkinTextureLocalID + i);
        }
        StoredGUISkin skin;
        skin.behaviour.script = StoredObjectReference{0, kGUISkinScriptLocalID};
        skin.behaviour.name = Text(kGameSkinName, kMemTempAlloc);
        skin.font = StoredObjectReference{0, kBuiltinFontLocalID};
        for (int i = 0; i < kGameSkinStyleCount; ++i)
        {
            const GameSkinStyleLook& look = kGameSkinStyleLooks[i];
            GUIStyle& style = skin.styles[i];
            style.m_Name = Text(look.name, kMemTempAlloc);
            for (int state = 0; state < GUIStyle::kStateCount; ++state)
            {
                const int texture = look.backgrounds[state];
                style.m_States[state].background.instanceID = texture >= 0 ? textures[texture]->GetInstanceID() : 0;
                style.m_States[state].textColor = ColorRGBA(look.text, look.text, look.text, 1.0f);
            }
            for (int offset = 0; offset < GUIStyle::kOffsetCount; ++offset)
                style.m_Offsets[offset] = look.offsets[offset];
            style.m_Alignment = look.alignment;
            style.m_WordWrap = look.wordWrap;
            style.m_TextClipping = look.clipping;
            style.m_FixedWidth = look.fixedWidth;
            style.m_FixedHeight = look.fixedHeight;
            style.m_ContentOffset = Vector2f(0.0f, look.contentOffsetY);
        }
        FileReferenceTranslator* previous = GetFileReferenceTranslator();
        SetFileReferenceTranslator(&backgrounds);
        writer.AddObject(kGameSkinLocalID, g_MonoBehaviourClassRecord.classID, skin);
        SetFileReferenceTranslator(previous);
    }
    else
        error = "the built-in skin cannot be made";
    for (Texture2D* texture : textures)
        if (texture != nullptr)
            DestroyObjectNow(texture);
    if (script != nullptr)
        DestroyObjectNow(script);
    return made;
}

bool WriteBuiltinResources(const std::string& folder, std::string& error)
{
    const std::string path = folder + "/" + kBuiltinResourcesFile;
    Texture2D* cookie = NewSoftCookieTexture();
    const std::pair<int64_t, Mesh*> meshes[] = {{kBuiltinCubeMeshLocalID, NewSampleCube()},
                                                {kBuiltinQuadMeshLocalID, NewSampleQuad()},
                                                {kBuiltinCylinderMeshLocalID, NewSampleCylinder()},
                                                {kBuiltinSphereMeshLocalID, NewSampleSphere()},
                                                {kBuiltinCapsuleMeshLocalID, NewSampleCapsule()},
                                                {kBuiltinPlaneMeshLocalID, NewSamplePlane()},
                                                {kIcosphereMeshLocalID, NewLightIcosphereMesh()},
                                                {kIcosahedronMeshLocalID, NewLightIcosahedronMesh()},
                                                {kPyramidMeshLocalID, NewLightPyramidMesh()}};
    bool made = cookie != nullptr;
    for (const auto& mesh : meshes)
        made = made && mesh.second != nullptr;
    bool written = false;
    if (made && MakeDirectoryTree(folder + "/" + kBuiltinResourcesFolder))
    {
        SerializedFileWriter writer;
        writer.AddObject(kSoftCookieLocalID, g_Texture2DClassRecord.classID, *cookie);
        for (const auto& mesh : meshes)
            writer.AddObject(mesh.first, g_MeshClassRecord.classID, *mesh.second);
        written = AddSplashLogo(writer) && AddBuiltinFont(writer, error) && AddGameSkin(writer, error) &&
                  WriteBuiltinResourceFile(path, writer);
    }
    DestroyObjectNow(cookie);
    for (const auto& mesh : meshes)
        DestroyObjectNow(mesh.second);
    if (!written && error.empty())
        error = "cannot write " + path;
    return written;
}
}

namespace
{
// Local ids: 1 the bundle, 2 "Lone" (listing nothing) and 3 the transform linked to it, 4 "Lister"
// (listing 3), 5 "Kept" and 6 its transform. Loading "assets/hero.prefab" by name reaches "Lone"
// alone: "Lister" comes with the bundle's other assets.
// Local ids in each additive scene: the root's game object, transform and script, the child's game
// object and transform.
enum : int64_t
{
    kAdditiveRootID = 1,
    kAdditiveRootTransformID = 2,
    kAdditiveRootBehaviourID = 3,
    kAdditiveChildID = 4,
    kAdditiveChildTransformID = 5,
};

bool WriteAdditiveScenes(const std::string& folder, std::string& error)
{
    for (int n = 0; n < kAdditiveSceneCount; ++n)
    {
        const std::string name = kAdditiveSceneNames[n];
        SerializedFileWriter level;
        // The stored forms' field names are not the classes' own: the scene is read by layout.
        level.SetTypeTreesEnabled(false);
        StoredGameObject root;
        root.name = Text(name.c_str(), kMemTempAlloc);
        root.components.push_back(StoredObjectReference{0, kAdditiveRootTransformID});
        root.components.push_back(StoredObjectReference{0, kAdditiveRootBehaviourID});
        StoredTransform rootTransform;
        rootTransform.gameObject = StoredObjectReference{0, kAdditiveRootID};
        rootTransform.children.push_back(StoredObjectReference{0, kAdditiveChildTransformID});
        StoredMonoBehaviour behaviour;
        behaviour.gameObject = StoredObjectReference{0, kAdditiveRootID};
        behaviour.script = StoredObjectReference{level.AddExternal(kManagersAssetsFile, GUID()), kAdditiveSceneScriptID};
        StoredGameObject child;
        child.name = Text((name + " Child").c_str(), kMemTempAlloc);
        child.components.push_back(StoredObjectReference{0, kAdditiveChildTransformID});
        StoredTransform childTransform;
        childTransform.gameObject = StoredObjectReference{0, kAdditiveChildID};
        childTransform.father = StoredObjectReference{0, kAdditiveRootTransformID};
        level.AddObject(kAdditiveRootID, g_GameObjectClassRecord.classID, root);
        level.AddObject(kAdditiveRootTransformID, g_TransformClassRecord.classID, rootTransform);
        level.AddObject(kAdditiveRootBehaviourID, g_MonoBehaviourClassRecord.classID, behaviour);
        level.AddObject(kAdditiveChildID, g_GameObjectClassRecord.classID, child);
        level.AddObject(kAdditiveChildTransformID, g_TransformClassRecord.classID, childTransform);
        SerializedFileWriter shared;
        const std::string index = std::to_string(n + 1);
        if (!WriteFile(level, folder + "/level" + index, error) ||
            !WriteFile(shared, folder + "/sharedassets" + index + ".assets", error))
            return false;
    }
    return true;
}

bool WriteReloadBundle(const std::string& folder, std::string& error)
{
    SerializedFileWriter writer;
    AssetBundleTestFixtures::StoredAssetBundle bundle;
    bundle.m_Name = "reload";
    bundle.m_AssetBundleName = "reload";
    const struct
    {
        const char* path;
        int64_t asset;
        std::initializer_list<int64_t> slice;
    } assets[] = {{"assets/hero.prefab", 2, {2, 3}}, {"assets/hero.prefab", 4, {4}}, {"assets/kept.prefab", 5, {5, 6}}};
    for (const auto& asset : assets)
    {
        bundle.Add(asset.path, asset.asset, static_cast<int32_t>(bundle.m_PreloadTable.size()),
                   static_cast<int32_t>(asset.slice.size()));
        for (int64_t object : asset.slice)
            bundle.AddPreload(0, object);
    }
    writer.AddObject(1, g_AssetBundleClassRecord.classID, bundle);
    const struct
    {
        int64_t localID;
        const char* name;
        int64_t listed;
    } gameObjects[] = {{2, "Lone", 0}, {4, "Lister", 3}, {5, "Kept", 6}};
    for (const auto& entry : gameObjects)
    {
        StoredGameObject gameObject;
        if (entry.listed != 0)
            gameObject.components.push_back(StoredObjectReference{0, entry.listed});
        gameObject.name = entry.name;
        writer.AddObject(entry.localID, g_GameObjectClassRecord.classID, gameObject);
    }
    // The transforms 3 and 6 of the game objects 2 and 5.
    for (const int64_t gameObject : {int64_t(2), int64_t(5)})
    {
        StoredTransform stored;
        stored.gameObject.pathID = gameObject;
        writer.AddObject(gameObject + 1, g_TransformClassRecord.classID, stored);
    }
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ArchiveWriter archive;
    const std::string path = folder + "/" + kReloadBundleFile;
    bool written = writer.WriteToBuffer(file);
    if (written)
    {
        archive.AddNode("CAB-reload", kStorageNodeSerializedFile, file.data(), file.size());
        written = archive.WriteToPath(path);
    }
    if (!written)
        error = "cannot write " + path;
    return written;
}

// Local ids: 1 the bundle, 2 the text asset.
bool WriteGreetingBundle(const std::string& folder, std::string& error)
{
    SerializedFileWriter writer;
    AssetBundleTestFixtures::StoredAssetBundle bundle;
    bundle.m_Name = "greeting";
    bundle.m_AssetBundleName = "greeting";
    bundle.Add(kGreetingAssetPath, 2, 0, 1);
    bundle.AddPreload(0, 2);
    writer.AddObject(1, g_AssetBundleClassRecord.classID, bundle);
    TextAsset text(kMemTempAlloc, kCreateUnregistered);
    text.SetName("greeting");
    text.SetScriptText(LabelledString(kGreetingText), true);
    writer.AddObject(2, g_TextAssetClassRecord.classID, text);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ArchiveWriter archive;
    const std::string path = folder + "/" + kGreetingBundleFile;
    bool written = writer.WriteToBuffer(file);
    if (written)
    {
        archive.AddNode("CAB-greeting", kStorageNodeSerializedFile, file.data(), file.size());
        written = archive.WriteToPath(path);
    }
    if (!written)
        error = "cannot write " + path;
    return written;
}
} // namespace

SampleCubeGridLayout ComputeSampleCubeGridLayout(int32_t count)
{
    SampleCubeGridLayout layout;
    int32_t side = 1;
    while (side * side * side < count)
        ++side;
    // From centre to outer face: the cubes are a unit wide.
    const float half = 0.5f * (kSampleCubeGridSpacing * static_cast<float>(side - 1) + 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        layout.sides[axis] = side;
        layout.first[axis] = -0.5f * kSampleCubeGridSpacing * static_cast<float>(side - 1);
    }
    // The near face, half the grid high, fills 1 / 1.1 of the view's height: tan(30 degrees) is
    // 0.57735.
    layout.cameraZ = std::min(kMainCameraZ, -half - 1.1f * half / 0.57735027f);
    return layout;
}

SampleCubeGridLayout ComputeSampleCubeBoxLayout(const int32_t sides[3])
{
    SampleCubeGridLayout layout;
    for (int axis = 0; axis < 3; ++axis)
    {
        layout.sides[axis] = sides[axis];
        layout.first[axis] = -0.5f * kSampleCubeGridSpacing * static_cast<float>(sides[axis] - 1);
    }
    layout.cameraZ = -static_cast<float>(sides[2] + 35);
    return layout;
}

SampleCubeGridLayout ComputeSampleCubeGridLayout(const SampleDataFolderOptions& options)
{
    return options.cubeGridSides[0] > 0 ? ComputeSampleCubeBoxLayout(options.cubeGridSides)
                                        : ComputeSampleCubeGridLayout(options.cubeGridCount);
}

int32_t AnimatedRigsPerRow(int32_t count)
{
    int32_t side = 1;
    while (side * side < count)
        ++side;
    return side;
}

int32_t FallingBoxColumnsPerSide(int32_t count)
{
    const int32_t columns = (count + 9) / 10;
    int32_t side = 1;
    while (side * side < columns)
        ++side;
    return side;
}

void FallingBoxStart(int32_t n, int32_t count, float start[3])
{
    const int32_t side = FallingBoxColumnsPerSide(count);
    const int32_t layer = n / (side * side);
    const int32_t column = n % (side * side);
    const float shift = (layer % 2) * 0.25f;
    start[0] = -0.5f * static_cast<float>(side - 1) + static_cast<float>(column % side) + shift;
    start[1] = 1.0f + static_cast<float>(layer);
    start[2] = -0.5f * static_cast<float>(side - 1) + static_cast<float>(column / side) + shift;
}

bool WriteSampleDataFolder(const std::string& folder, std::string& error, const SampleDataFolderOptions& options)
{
    g_Placements = options.placements;
    g_PlacementFolder = &folder;
    const bool written = WriteGlobalGameManagers(folder, error, options) && WriteGlobalGameManagersAssets(folder, error, options) &&
                         WriteFirstScene(folder, error, options) && WriteBuiltinResources(folder, error) &&
                         (!options.reloadBundle || (WriteReloadBundle(folder, error) && WriteGreetingBundle(folder, error))) &&
                         (options.additiveSceneScriptClass.empty() || WriteAdditiveScenes(folder, error));
    g_Placements = nullptr;
    g_PlacementFolder = nullptr;
    return written;
}
