// sample-data-folder FOLDER [--graphics-jobs] [--shadow-scene] [--soft-shadows]
// [--hard-shadows-only] [--six-sided-sky] [--spot-light-shadows] [--point-light-shadows]
// [--two-cascades] [--inverting-image-filter] [--light-pre-pass-camera] [--deferred-shading]
// [--forward-only-cube] [--hdr-camera] [--short-light-range] [--light-range-beyond-far-plane]
// [--without-deferred-shader] [--reflection-probe] [--realtime-reflection-probe] [--disable-audio]
// [--without-sprite] [--without-line] [--time-shader]
// [--legacy-sparks-tiles XxY] [--mixer-side-chain-buffers COUNT]
// [--trail-scene] [--fountain] [--particle-trail] [--particle-mesh|-horizontal|-vertical|-stretched] [--projector-scene] [--particle-light-scene[-directional|-off]] [--effect-scene] [--effect-scene-without-flare-layer]
// [--effect-scene-turned-billboard] [--sprite-grid]
// [--procedural-quad-at-centre] [--terrain] [--terrain-base-map] [--terrain-standard]
// [--terrain-specular] [--terrain-details] [--terrain-trees] [--terrain-trees-far[-fading]] [--terrain-box] [--wind-tree] [--wind-tree-turned]
// [--scene-movie] [--audio-sample-rate RATE]
// [--clip-playable] [--root-motion] [--additive-layer] [--loop-blend] [--humanoid] [--animator-play]
// [--cube-grid COUNT] [--vsync-off]
// [--anisotropic-filtering MODE] [--realtime-gi-scene] [--realtime-gi-indirect-scale VALUE]
// [--connected-services[-off] URL] [--cluster-rendering] [--vr-device NAME]... [--preloaded-plugin NAME]...
// [--single-pass-stereo] [--settings-outside-enumerations] [--reload-bundle] [--without-manager CLASS]...
// [--additive-scenes CLASS]
// [--game-script ASSEMBLY CLASS] [--bare-scene] [--bare-animated-rig] [--bare-navigation]
// [--product-name NAME] [--autorotation FLAGS] [--layout FILE]: writes the
// sample game's data folder (see SampleDataFolder.h); the switches turn the player settings'
// graphics jobs on, write the shadow scene, give its sun soft shadows, limit every quality level to
// hard shadows, clear the camera with a six-sided sky, light the shadow scene with a shadowed spot or
// point light in place of the sun, give it two cascades collected in screen space, give the main
// camera an image filter that inverts its picture, render the main camera with the light pre-pass
// over "Sample/LitPrePass" or with deferred shading, add a cube that only a forward pass draws, let
// the main camera ask for HDR, give the shadow scene's spot or point light a range of 3 or one beyond
// the camera's far plane, leave the deferred shading setting without its shader, put a reflection
// probe around the cube, turn the game's audio off, leave the lit scene's sprite out,
// give "Legacy Sparks"' renderer a sheet of X by Y tiles, let "SampleMixer" store COUNT side-chain
// buffers that none of its effects reads, put a 10 x 10
// grid of the sprite in its place, put the generated texture's quad in front of the cube, or add the
// sample terrain, drawn from its layers or (--terrain-base-map) from its base map alone, with the
// diffuse terrain shaders or (--terrain-standard, --terrain-specular) the standard or specular ones,
// with grass on its left half (--terrain-details), with two box trees (--terrain-trees; on a larger
// terrain, one 80 units away, with --terrain-trees-far and --terrain-trees-far-fading) or with a
// box that falls onto its collider (--terrain-box), store "SampleMovie" with its clip in the first
// scene's level file (--scene-movie), set the project's audio output rate to RATE frames a second
// (--audio-sample-rate, 8000 to 96000; 44100 without it), add a wind zone and a box tree that takes its
// wind (--wind-tree, turned with --wind-tree-turned), leave the animated rig's controller out so
// that the game's script plays its clip through a clip playable (--clip-playable), turn the
// animated rig's root motion on so that the game's script moves it from OnAnimatorMove
// (--root-motion), play a controller with an additive layer over the rise (--additive-layer) or a
// loop-blended sway (--loop-blend) on the animated rig, add a humanoid rig whose controller plays a
// muscle clip (--humanoid), have the game's script start the rig's controller halfway through its
// state (--animator-play), write the
// cube grid scene of COUNT cubes
// for measuring the drawn frame, turn every quality level's vertical sync off, or set every quality
// level's anisotropic filtering (0 off, 1 where a texture asks, 2 forced), or write a project
// whose connected services (analytics, exception reports) run in test mode against URL, with their
// master switch off for --connected-services-off, or a project whose build enables cluster
// rendering with the custom cluster input "SampleCustom" (--cluster-rendering), or whose build
// settings enable the VR devices named, in order (--vr-device, repeated), preload the native
// plug-ins named (--preloaded-plugin, repeated; the player opens "Plugins/lib<NAME>.so"), or whose
// player settings ask for single-pass stereo (--single-pass-stereo), whose scene's light and main
// camera store values outside their settings' enumerations (--settings-outside-enumerations), whose
// data folder holds an asset bundle of prefabs to load again after an unload that keeps its objects,
// one of them with stored links that disagree, and one of a text asset (--reload-bundle), or whose global managers lack the manager of each class named (--without-manager, repeated), or a
// game of its own whose first scene's script is CLASS of ASSEMBLY (--game-script; ASSEMBLY is the
// path of the assembly's file, which must define CLASS in its global namespace, and the scene names
// its file name, which the player loads from the game's "Managed"; the writer refuses either
// otherwise, writing nothing, with status 2), whose first
// scene holds only the camera, the light and that script (--bare-scene; with the lit scene's animated
// rigs, --bare-animated-rig, or its navigation, --bare-navigation), or whose window is titled
// NAME (--product-name), or whose player settings allow the autorotations FLAGS gives, four digits
// 0 or 1 for portrait, portrait upside down, landscape right and landscape left (--autorotation). With
// --layout the place of every object of
// every file written goes into FILE, one line each: the file (relative to FOLDER), the object's local
// id, its class id, its data's first byte and its byte count, tab-separated. The scripting runtime's
// "Managed" and "Mono" folders are placed beside the files by the build.

#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Cluster/ClusterModule.h"
#include "Runtime/EngineClasses/EngineCoreClasses.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Services/Analytics/AnalyticsService.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"
#include "Tools/SampleDataFolder/AssemblyTypeNames.h"
#include "Tools/SampleDataFolder/SampleDataFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Every text the writer prints of its own, beside its usage text.
const char* const kCannotReadValue = "sample-data-folder: cannot read the value '%s' of %s\n";
const char* const kCannotReadArgument = "sample-data-folder: cannot read the argument '%s': no such switch\n";
const char* const kCannotReadLastArgument =
    "sample-data-folder: cannot read the argument '%s': no such switch, or a switch without its value\n";
const char* const kNoWorkingFolder = "sample-data-folder: the working folder has no path: %s\n";
const char* const kCannotMakeFolder = "sample-data-folder: cannot make the folder %s: %s\n";
const char* const kCannotWriteLayout = "sample-data-folder: cannot write %s: %s\n";
const char* const kCannotReadGameAssembly =
    "sample-data-folder: --game-script %s %s: cannot read the assembly %s: %s (ASSEMBLY is the path of the "
    "assembly's file, such as MyGame.dll)\n";
const char* const kGameClassMissing =
    "sample-data-folder: --game-script %s %s: the assembly %s defines no class %s in the global namespace\n";

// Light types as lights number them.
const int32_t kSpotLightType = 0;
const int32_t kPointLightType = 2;

// A switch's value: decimal digits alone, within lowest .. highest.
bool ReadWholeNumber(const char* text, int32_t lowest, int32_t highest, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || text[0] < '0' || text[0] > '9' || parsed < lowest ||
        parsed > highest)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// Four digits 0 or 1, one per autorotation flag in the player settings' order.
bool ReadAutorotationFlags(const char* text, SampleDataFolderOptions& options)
{
    if (strlen(text) != 4)
        return false;
    for (int flag = 0; flag < 4; ++flag)
    {
        if (text[flag] != '0' && text[flag] != '1')
            return false;
        options.autorotation[flag] = text[flag] == '1';
    }
    options.storesAutorotation = true;
    return true;
}

// "XxYxZ", each side 1 or more and their product within the cube grid's limit.
bool ReadCubeGridBox(const char* text, int32_t sides[3], int32_t& count)
{
    std::string parts[3];
    int part = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == 'x' && part < 2)
            ++part;
        else
            parts[part] += *c;
    }
    if (part != 2)
        return false;
    int64_t product = 1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!ReadWholeNumber(parts[axis].c_str(), 1, kSampleCubeGridMaxCount, sides[axis]))
            return false;
        product *= sides[axis];
        if (product > kSampleCubeGridMaxCount)
            return false;
    }
    count = static_cast<int32_t>(product);
    return true;
}
// "XxY", each side 1 or more.
bool ReadTiles(const char* text, int32_t tiles[2])
{
    const char* by = strchr(text, 'x');
    if (by == nullptr)
        return false;
    const std::string across(text, by);
    return ReadWholeNumber(across.c_str(), 1, INT32_MAX, tiles[0]) && ReadWholeNumber(by + 1, 1, INT32_MAX, tiles[1]);
}

// The game's assembly must define its class where the player looks for it, in the global namespace:
// a scene that names another leaves the game without its script. The scene names the assembly by
// its file name, under which the player loads it from the game's "Managed".
bool TakeGameScript(const char* assembly, const char* className, SampleDataFolderOptions& options)
{
    std::vector<std::string> names;
    std::string reason;
    if (!ReadGlobalTypeNames(assembly, names, reason))
    {
        fprintf(stderr, kCannotReadGameAssembly, assembly, className, assembly, reason.c_str());
        return false;
    }
    bool defined = false;
    for (const std::string& name : names)
        defined = defined || name == className;
    if (!defined)
    {
        fprintf(stderr, kGameClassMissing, assembly, className, assembly, className);
        return false;
    }
    const char* slash = strrchr(assembly, '/');
    options.gameScriptAssembly = slash != nullptr ? slash + 1 : assembly;
    options.gameScriptClass = className;
    return true;
}

bool IsHelpSwitch(const char* argument)
{
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

// Why the folder's tree could not be made: the engine's making keeps no reason, so the first step
// of the tree that is no folder is made again and its failure read.
std::string FolderFailureReason(const std::string& folder)
{
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1))
    {
        const std::string step = folder.substr(0, end);
        struct stat info;
        const bool found = !step.empty() && stat(step.c_str(), &info) == 0;
        if (found && !S_ISDIR(info.st_mode))
            return strerror(end == std::string::npos ? EEXIST : ENOTDIR);
        if (!found && !step.empty() && mkdir(step.c_str(), 0755) != 0)
            return strerror(errno);
        if (end == std::string::npos)
            return "no reason given";
    }
}
} // namespace

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    SampleDataFolderOptions options;
    const char* layoutFile = nullptr;
    const char* gameScriptAssembly = nullptr;
    const char* gameScriptClass = nullptr;
    std::vector<SampleObjectPlacement> placements;
    bool usage = argc < 2;
    bool help = argc >= 2 && IsHelpSwitch(argv[1]);
    // The switch being read: when it fails, it and the value after it say what could not be read.
    int current = 1;
    int i = 2;
    for (; i < argc && !usage && !help; ++i)
    {
        current = i;
        if (IsHelpSwitch(argv[i]))
            help = true;
        else if (strcmp(argv[i], "--graphics-jobs") == 0)
            options.graphicsJobs = true;
        else if (strcmp(argv[i], "--game-script") == 0 && i + 2 < argc)
        {
            gameScriptAssembly = argv[++i];
            gameScriptClass = argv[++i];
        }
        else if (strcmp(argv[i], "--bare-scene") == 0)
            options.bareScene = true;
        else if (strcmp(argv[i], "--bare-animated-rig") == 0)
            options.bareScene = options.bareAnimatedRig = true;
        else if (strcmp(argv[i], "--bare-navigation") == 0)
            options.bareScene = options.bareNavigation = true;
        else if (strcmp(argv[i], "--product-name") == 0 && i + 1 < argc)
            options.productName = argv[++i];
        else if (strcmp(argv[i], "--autorotation") == 0 && i + 1 < argc)
            usage = !ReadAutorotationFlags(argv[++i], options) || usage;
        else if (strcmp(argv[i], "--shadow-scene") == 0)
            options.shadowScene = true;
        else if (strcmp(argv[i], "--realtime-gi-scene") == 0)
            options.realtimeGIScene = true;
        else if (strcmp(argv[i], "--realtime-gi-indirect-scale") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            options.realtimeGIIndirectScale = strtof(argv[++i], &end);
            usage = end == argv[i] || *end != '\0';
        }
        else if (strcmp(argv[i], "--soft-shadows") == 0)
            options.lightShadows = 2;
        else if (strcmp(argv[i], "--hard-shadows-only") == 0)
            options.qualityShadows = 1;
        else if (strcmp(argv[i], "--six-sided-sky") == 0)
            options.sixSidedSky = true;
        else if (strcmp(argv[i], "--spot-light-shadows") == 0)
            options.shadowSceneLightType = kSpotLightType;
        else if (strcmp(argv[i], "--point-light-shadows") == 0)
            options.shadowSceneLightType = kPointLightType;
        else if (strcmp(argv[i], "--two-cascades") == 0)
            options.shadowCascades = 2;
        else if (strcmp(argv[i], "--inverting-image-filter") == 0)
            options.invertingImageFilter = true;
        else if (strcmp(argv[i], "--time-shader") == 0)
            options.timeShader = true;
        else if (strcmp(argv[i], "--light-pre-pass-camera") == 0)
            options.lightPrePassCamera = true;
        else if (strcmp(argv[i], "--reflection-probe") == 0)
            options.reflectionProbe = true;
        else if (strcmp(argv[i], "--realtime-reflection-probe") == 0)
            options.reflectionProbe = options.realtimeReflectionProbe = true;
        else if (strcmp(argv[i], "--forward-only-cube") == 0)
            options.forwardOnlyCube = true;
        else if (strcmp(argv[i], "--hdr-camera") == 0)
            options.hdrCamera = true;
        else if (strcmp(argv[i], "--deferred-shading") == 0)
            options.deferredShading = true;
        else if (strcmp(argv[i], "--short-light-range") == 0)
            options.localLightRange = kShortLocalLightRange;
        else if (strcmp(argv[i], "--light-range-beyond-far-plane") == 0)
            options.localLightRange = kLocalLightRangeBeyondFarPlane;
        else if (strcmp(argv[i], "--without-deferred-shader") == 0)
            options.withoutDeferredShader = true;
        else if (strcmp(argv[i], "--layout") == 0 && i + 1 < argc)
            layoutFile = argv[++i];
        else if (strcmp(argv[i], "--disable-audio") == 0)
            options.disableAudio = true;
        else if (strcmp(argv[i], "--without-sprite") == 0)
            options.withoutSprite = true;
        else if (strcmp(argv[i], "--without-line") == 0)
            options.withoutLine = true;
        else if (strcmp(argv[i], "--legacy-sparks-tiles") == 0 && i + 1 < argc)
            usage = !ReadTiles(argv[++i], options.legacySparksTiles) || usage;
        else if (strcmp(argv[i], "--mixer-side-chain-buffers") == 0 && i + 1 < argc)
        {
            int32_t buffers = 0;
            usage = !ReadWholeNumber(argv[++i], 0, INT32_MAX, buffers) || usage;
            options.sampleMixerSideChainBuffers = static_cast<uint32_t>(buffers);
        }
        else if (strcmp(argv[i], "--trail-scene") == 0)
            options.trailScene = true;
        else if (strcmp(argv[i], "--fountain") == 0)
            options.fountain = true;
        else if (strcmp(argv[i], "--particle-trail") == 0)
            options.particleTrail = true;
        else if (strcmp(argv[i], "--particle-mesh") == 0)
            options.particleForm = kSampleParticleMesh;
        else if (strcmp(argv[i], "--particle-horizontal") == 0)
            options.particleForm = kSampleParticleHorizontal;
        else if (strcmp(argv[i], "--particle-vertical") == 0)
            options.particleForm = kSampleParticleVertical;
        else if (strcmp(argv[i], "--particle-stretched") == 0)
            options.particleForm = kSampleParticleStretched;
        else if (strcmp(argv[i], "--projector-scene") == 0)
            options.projectorScene = true;
        else if (strcmp(argv[i], "--particle-light-scene") == 0)
            options.particleLightScene = kParticleLightScenePoint;
        else if (strcmp(argv[i], "--particle-light-scene-directional") == 0)
            options.particleLightScene = kParticleLightSceneDirectional;
        else if (strcmp(argv[i], "--particle-light-scene-off") == 0)
            options.particleLightScene = kParticleLightSceneOff;
        else if (strcmp(argv[i], "--effect-scene") == 0)
            options.effectScene = true;
        else if (strcmp(argv[i], "--effect-scene-without-flare-layer") == 0)
            options.effectScene = options.effectSceneWithoutFlareLayer = true;
        else if (strcmp(argv[i], "--effect-scene-turned-billboard") == 0)
            options.effectScene = options.effectSceneTurnedBillboard = true;
        else if (strcmp(argv[i], "--sprite-grid") == 0)
            options.spriteGrid = true;
        else if (strcmp(argv[i], "--procedural-quad-at-centre") == 0)
            options.proceduralQuadAtCentre = true;
        else if (strcmp(argv[i], "--physics2d-scene") == 0)
            options.physics2DScene = true;
        else if (strcmp(argv[i], "--physics2d-water") == 0)
            options.physics2DScene = options.physics2DWater = true;
        else if (strcmp(argv[i], "--splash-screen") == 0)
            options.splashScreen = true;
        else if (strcmp(argv[i], "--falling-box") == 0)
            options.fallingBox = true;
        else if (strcmp(argv[i], "--sparks") == 0)
            options.sparks = kSampleSparksOnPlanes;
        else if (strcmp(argv[i], "--sparks-world") == 0)
            options.sparks = kSampleSparksOnTheWorld;
        else if (strcmp(argv[i], "--character") == 0)
            options.character = true;
        else if (strcmp(argv[i], "--wind-tree") == 0 || strcmp(argv[i], "--wind-tree-turned") == 0)
        {
            options.windTree = true;
            options.windTreeTurned = strcmp(argv[i], "--wind-tree-turned") == 0;
        }
        else if (strcmp(argv[i], "--pinned-box") == 0)
            options.pinnedBox = true;
        else if (strcmp(argv[i], "--text-mesh") == 0)
            options.textMesh = true;
        else if (strcmp(argv[i], "--gui-texture") == 0)
            options.guiTexture = true;
        else if (strcmp(argv[i], "--turning-cube") == 0)
            options.turningCube = true;
        else if (strcmp(argv[i], "--clip-playable") == 0)
            options.clipPlayable = true;
        else if (strcmp(argv[i], "--root-motion") == 0)
            options.rootMotion = true;
        else if (strcmp(argv[i], "--additive-layer") == 0)
            options.additiveLayer = true;
        else if (strcmp(argv[i], "--loop-blend") == 0)
            options.loopBlend = true;
        else if (strcmp(argv[i], "--humanoid") == 0)
            options.humanoid = true;
        else if (strcmp(argv[i], "--animator-play") == 0)
            options.animatorPlay = true;
        else if (strcmp(argv[i], "--terrain") == 0)
            options.terrain = true;
        else if (strcmp(argv[i], "--cube-grid") == 0 && i + 1 < argc)
        {
            // The last grid switch decides: a cube of COUNT after a box forgets the box's sides.
            options.cubeGridSides[0] = options.cubeGridSides[1] = options.cubeGridSides[2] = 0;
            usage = !ReadWholeNumber(argv[++i], 1, kSampleCubeGridMaxCount, options.cubeGridCount) || usage;
        }
        else if (strcmp(argv[i], "--falling-boxes") == 0 && i + 1 < argc)
            usage = !ReadWholeNumber(argv[++i], 1, kFallingBoxesMaxCount, options.fallingBoxCount) || usage;
        else if (strcmp(argv[i], "--animated-rigs") == 0 && i + 1 < argc)
            usage = !ReadWholeNumber(argv[++i], 1, kAnimatedRigsMaxCount, options.animatedRigCount) || usage;
        else if (strcmp(argv[i], "--particles") == 0 && i + 1 < argc)
            usage = !ReadWholeNumber(argv[++i], 1, kParticleSceneMaxCount, options.particleCount) || usage;
        else if (strcmp(argv[i], "--cube-grid-box") == 0 && i + 1 < argc)
            usage = !ReadCubeGridBox(argv[++i], options.cubeGridSides, options.cubeGridCount) || usage;
        else if ((strcmp(argv[i], "--connected-services") == 0 || strcmp(argv[i], "--connected-services-off") == 0) &&
                 i + 1 < argc)
        {
            options.connectedServicesOff = strcmp(argv[i], "--connected-services-off") == 0;
            options.connectedServicesUrl = argv[++i];
        }
        else if (strcmp(argv[i], "--cluster-rendering") == 0)
            options.clusterRendering = true;
        else if (strcmp(argv[i], "--vr-device") == 0 && i + 1 < argc)
            options.enabledVRDevices.push_back(argv[++i]);
        else if (strcmp(argv[i], "--preloaded-plugin") == 0 && i + 1 < argc)
            options.preloadedPlugins.push_back(argv[++i]);
        else if (strcmp(argv[i], "--settings-outside-enumerations") == 0)
            options.settingsOutsideEnumerations = true;
        else if (strcmp(argv[i], "--reload-bundle") == 0)
            options.reloadBundle = true;
        else if (strcmp(argv[i], "--additive-scenes") == 0 && i + 1 < argc)
            options.additiveSceneScriptClass = argv[++i];
        else if (strcmp(argv[i], "--without-manager") == 0 && i + 1 < argc)
            options.absentManagers.push_back(argv[++i]);
        else if (strcmp(argv[i], "--single-pass-stereo") == 0)
            options.stereoRenderingPath = 1;
        else if (strcmp(argv[i], "--vsync-off") == 0)
            options.qualityVSyncCount = 0;
        else if (strcmp(argv[i], "--audio-sample-rate") == 0 && i + 1 < argc)
            usage = !ReadWholeNumber(argv[++i], 8000, 96000, options.audioSampleRate) || usage;
        else if (strcmp(argv[i], "--anisotropic-filtering") == 0 && i + 1 < argc)
            usage = !ReadWholeNumber(argv[++i], 0, 2, options.qualityAnisotropicFiltering) || usage;
        else if (strcmp(argv[i], "--terrain-base-map") == 0)
        {
            options.terrain = true;
            options.terrainBasemapDistance = 0.0f;
        }
        else if (strcmp(argv[i], "--terrain-details") == 0)
        {
            options.terrain = true;
            options.terrainDetails = true;
        }
        else if (strcmp(argv[i], "--terrain-trees") == 0)
        {
            options.terrain = true;
            options.terrainTrees = true;
        }
        else if (strcmp(argv[i], "--terrain-trees-far") == 0 || strcmp(argv[i], "--terrain-trees-far-fading") == 0)
        {
            options.terrain = true;
            options.terrainTrees = true;
            options.terrainTreeScene =
                strcmp(argv[i], "--terrain-trees-far") == 0 ? kSampleTreeSceneFar : kSampleTreeSceneFarFading;
        }
        else if (strcmp(argv[i], "--scene-movie") == 0)
            options.sceneMovie = true;
        else if (strcmp(argv[i], "--terrain-box") == 0)
        {
            options.terrain = true;
            options.terrainBox = true;
        }
        else if (strcmp(argv[i], "--mesh-colliders") == 0)
            options.meshColliders = true;
        else if (strcmp(argv[i], "--terrain-standard") == 0 || strcmp(argv[i], "--terrain-specular") == 0)
        {
            options.terrain = true;
            options.terrainMaterialType =
                strcmp(argv[i], "--terrain-standard") == 0 ? kTerrainMaterialStandard : kTerrainMaterialLegacySpecular;
        }
        else
            usage = true;
    }
    if (usage && argc >= 2)
    {
        // A switch that consumed its value and then refused it stepped past itself.
        if (i - 1 > current)
            fprintf(stderr, kCannotReadValue, argv[i - 1], argv[current]);
        else
            fprintf(stderr, current == argc - 1 ? kCannotReadLastArgument : kCannotReadArgument, argv[current]);
    }
    if (usage || help)
    {
        fprintf(help ? stdout : stderr, "usage: sample-data-folder FOLDER [--graphics-jobs] [--shadow-scene] [--soft-shadows] "
                        "[--hard-shadows-only] [--six-sided-sky] [--spot-light-shadows] [--point-light-shadows] "
                        "[--two-cascades] [--inverting-image-filter] [--time-shader] [--light-pre-pass-camera] [--deferred-shading] "
                        "[--forward-only-cube] [--hdr-camera] [--short-light-range] [--light-range-beyond-far-plane] "
                        "[--without-deferred-shader] [--reflection-probe] [--realtime-reflection-probe] [--disable-audio] [--without-sprite] [--without-line] [--legacy-sparks-tiles XxY] [--mixer-side-chain-buffers COUNT] [--trail-scene] [--fountain] [--particle-trail] [--particle-mesh|-horizontal|-vertical|-stretched] [--projector-scene] [--particle-light-scene[-directional|-off]] "
                        "[--effect-scene] [--effect-scene-without-flare-layer] [--effect-scene-turned-billboard] "
                        "[--sprite-grid] [--procedural-quad-at-centre] [--physics2d-scene] [--physics2d-water] [--falling-box] [--sparks] [--sparks-world] [--character] [--pinned-box] "
                        "[--wind-tree] [--wind-tree-turned] [--splash-screen] [--text-mesh] [--gui-texture] [--scene-movie] [--audio-sample-rate RATE] [--turning-cube] [--clip-playable] [--root-motion] [--additive-layer] [--loop-blend] [--humanoid] [--animator-play] [--terrain] [--terrain-base-map] "
                        "[--terrain-standard] [--terrain-specular] [--terrain-details] [--terrain-trees] [--terrain-trees-far[-fading]] [--terrain-box] [--mesh-colliders] [--cube-grid COUNT] [--cube-grid-box XxYxZ] [--falling-boxes COUNT] [--particles COUNT] [--animated-rigs COUNT] "
                        "[--vsync-off] [--anisotropic-filtering 0|1|2] [--realtime-gi-scene] "
                        "[--realtime-gi-indirect-scale VALUE] [--connected-services[-off] URL] [--cluster-rendering] [--vr-device NAME]... [--preloaded-plugin NAME]... [--single-pass-stereo] "
                        "[--settings-outside-enumerations] [--reload-bundle] [--additive-scenes CLASS] [--without-manager CLASS]... [--game-script ASSEMBLY CLASS] "
                        "[--bare-scene] [--bare-animated-rig] [--bare-navigation] [--product-name NAME] [--autorotation FLAGS] "
                        "[--layout FILE]\n"
                        "  --cube-grid takes 1 to %d cubes, --cube-grid-box as many, --falling-boxes 1 to %d, --particles 1 to %d, --animated-rigs 1 to %d\n"
                        "  --help or -h prints this text\n",
                static_cast<int>(kSampleCubeGridMaxCount), static_cast<int>(kFallingBoxesMaxCount),
                static_cast<int>(kParticleSceneMaxCount), static_cast<int>(kAnimatedRigsMaxCount));
        return help ? 0 : 2;
    }
    // Before anything is written: a folder whose game cannot start is no folder to leave behind.
    if (gameScriptAssembly != nullptr && !TakeGameScript(gameScriptAssembly, gameScriptClass, options))
        return 2;
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    RegisterEngineCoreClasses();
    // The built-in font's class comes with the text module, which the player registers as a module.
    RegisterFontClass(*GetTypeRegistry());
    RegisterAudioClasses(*GetTypeRegistry());
    RegisterPhysicsClasses(*GetTypeRegistry());
    RegisterPhysics2DClasses(*GetTypeRegistry());
    RegisterAnimationModuleClasses(*GetTypeRegistry());
    TerrainData::RegisterClass(*GetTypeRegistry());
    Terrain::RegisterClass(*GetTypeRegistry());
    RegisterParticleSystemClasses(*GetTypeRegistry());
    RegisterNavigationClasses(*GetTypeRegistry());
    RegisterClusterInputClasses(*GetTypeRegistry());
    RegisterCloudWebServicesClasses(*GetTypeRegistry());
    RegisterConnectSettingsClasses(*GetTypeRegistry());
    RegisterZanthAnalyticsManagerClass(*GetTypeRegistry());
    RegisterCrashReportManagerClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    const std::string folder = argv[1];
    std::string error;
    // A relative folder is the process's own: the engine's file system resolves against its current
    // directory, which nothing else sets here.
    char workingFolder[PATH_MAX];
    bool written = getcwd(workingFolder, sizeof(workingFolder)) != nullptr;
    if (written)
        ChangeCurrentDirectory(workingFolder);
    else
        fprintf(stderr, kNoWorkingFolder, strerror(errno));
    // Below an unusable current directory the tree's making answers true having made nothing.
    if (written && (!MakeDirectoryTree(folder) || !DirectoryExists(folder)))
    {
        fprintf(stderr, kCannotMakeFolder, folder.c_str(), FolderFailureReason(folder).c_str());
        written = false;
    }
    if (layoutFile != nullptr)
        options.placements = &placements;
    if (written)
    {
        written = WriteSampleDataFolder(folder, error, options);
        if (!written)
            fprintf(stderr, "sample-data-folder: %s\n", error.c_str());
    }
    if (written && layoutFile != nullptr)
    {
        FILE* layout = fopen(layoutFile, "w");
        for (const SampleObjectPlacement& placement : placements)
            if (layout != nullptr)
                fprintf(layout, "%s\t%lld\t%d\t%u\t%u\n", placement.file.c_str(),
                        static_cast<long long>(placement.localID), placement.classID, placement.position,
                        placement.size);
        written = layout != nullptr && fclose(layout) == 0;
        if (!written)
            fprintf(stderr, kCannotWriteLayout, layoutFile, strerror(errno));
    }
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    return written ? 0 : 1;
}
