#pragma once
// Writes the sample game's data folder: "globalgamemanagers" with the project settings and the
// managers the start-up loads (the ScriptMapper naming "Sample/Lit" among them, and the audio manager
// at 44100 Hz with blocks of 1024 frames),
// "globalgamemanagers.assets" with its PreloadData, the first scene "level0" (with the game's script
// object and "Main Camera", which carries the scene's audio listener) and its
// "sharedassets0.assets" (with the shader "Sample/Lit", the scene's albedo texture
// "SampleChecker" and "SampleMaterial", which draws the one with the other, and the sprite "SampleSprite"
// with its texture, "Sample/Sprite" and "SampleSpriteMaterial", the graphics settings' default sprite
// material, which the lit scene's "Sample Sprite" draws with, and "SampleParticleMaterial" over
// "Sample/Particle", which the lit scene's "Legacy Sparks" draws its one white particle with (and its
// particle systems "Particles" its burst of sixteen, "Trail" (sample-data-folder --particle-trail)
// its one trailed particle, "Fountain" (sample-data-folder --fountain) its
// burst of eight, "Sample Fountain" its looping arc in the lower left, and "Sample Particles" its
// one red particle left of and behind the cube, outside the effect and terrain scenes), and
// the preloaded clip "SampleTone", named by the file's PreloadData, whose half second of stereo
// PCM16 at 44100 Hz lies in the bank "sharedassets0.resource" and which the cube's source plays
// into the "Music" group (-6 dB) of the preloaded mixer "SampleMixer" (local ids 800-804: the
// mixer, "Master", "Music", the snapshots "Normal" and "Quiet"), and the generic clip "SampleRise"
// with "SampleController", which plays it on the lit scene's "AnimatedRig", and the preloaded
// looping movie "SampleMovie" (local id 840: 64 x 64, video only, red for a second then blue for
// a second), which the sample script plays and no scene object draws), the
// lit scene's generated texture ("SampleProceduralMaterial" in "level0", generating its output
// "SampleProceduralDiffuse" at load over "Sample/Lit" from the checker graph of the shared assets'
// SubstanceArchive "SampleCheckerGraph", and the unit quad "Sample Procedural Quad" showing it),
// and the built-in resource file "Resources/zanth default resources" with the
// internal shaders ("Standard" among them, lit as "Sample/Lit", which the primitives scripts create
// draw with), the default font "Arial.ttf" (DejaVuSans.ttf's bytes, from
// fonts-dejavu-core) and the built-in GUI skin "GameSkin/GameSkin.guiskin" (11000, a script object
// of the engine's "GUISkin", script 12001, over the 26 skin textures 11001-11026). The game's OnGUI
// shows "GUI label" in (804, 20, 200, 40) from the window's top left and, with -sampleGUIButton, a
// "Quit" button in (804, 80, 160, 40); no scene object may cover them. The engine's classes, the audio module's and Font must be registered and
// numbered (RegisterEngineCoreClasses, RegisterAudioClasses and RegisterFontClass, then the type
// registry's initialisation) before it runs.

#include "Tools/NavMeshDataWriter/SampleNavigation.h"

#include <cstdint>
#include <string>
#include <vector>

// The asset bundle of --reload-bundle, in the data folder.
inline constexpr const char kReloadBundleFile[] = "reload.bundle";
// The second asset bundle of --reload-bundle: one text asset, kGreetingText, under kGreetingAssetPath.
inline constexpr const char kGreetingBundleFile[] = "greeting.bundle";
inline constexpr const char kGreetingAssetPath[] = "assets/game/greeting.txt";
inline constexpr const char kGreetingText[] = "hello bundle";
// The scenes of --additive-scenes, build indices 1 on.
inline constexpr int kAdditiveSceneCount = 3;
inline constexpr const char* kAdditiveSceneNames[kAdditiveSceneCount] = {"Meadow", "Harbour", "Quarry"};
// The local ids of "Sample/Lit" and "Sample/LitShadowed" in "sharedassets0.assets".
inline constexpr int64_t kSampleLitShaderLocalID = 10;
inline constexpr int64_t kSampleLitShadowedShaderLocalID = 11;
// The local id of "Sample/InvertColors" in "sharedassets0.assets", written for the inverting image
// filter.
inline constexpr int64_t kSampleInvertColorsShaderLocalID = 350;
// The local id of "Sample/Time" in "sharedassets0.assets", written for --time-shader.
inline constexpr int64_t kSampleTimeShaderLocalID = 351;
// The local id of "Sample/LitPrePass" in "sharedassets0.assets", written for the light pre-pass
// camera.
inline constexpr int64_t kSampleLitPrePassShaderLocalID = 600;
// The local id of "Sample/LitDeferred" in "sharedassets0.assets", written for deferred shading.
inline constexpr int64_t kSampleLitDeferredShaderLocalID = 200;
// The local ids of the legacy particles' sample assets in "sharedassets0.assets":
// "SampleParticleMaterial" and "Sample/Particle".
inline constexpr int64_t kSampleParticleMaterialID = 420;
inline constexpr int64_t kSampleParticleShaderLocalID = 421;
// The local ids of the sample sprite's assets in "sharedassets0.assets": its texture
// "SampleSpriteTexture", the sprite "SampleSprite", "SampleSpriteMaterial" and "Sample/Sprite".
inline constexpr int64_t kSampleSpriteTextureID = 400;
inline constexpr int64_t kSampleSpriteID = 401;
inline constexpr int64_t kSampleSpriteMaterialID = 402;
inline constexpr int64_t kSampleSpriteShaderLocalID = 403;
// The sprite grid: 10 x 10 renderers centred on the view's axis, their centres 0.4 apart, each
// sprite scaled 0.3; renderer n (row n / 10 from the bottom, column n % 10 from the left) owns the
// first scene's local ids 1000 + 3n to 1002 + 3n.
inline constexpr int kSampleSpriteGridSide = 10;
inline constexpr float kSampleSpriteGridSpacing = 0.4f;
inline constexpr float kSampleSpriteGridScale = 0.3f;
// The local ids of the Animator fixture's assets in "sharedassets0.assets": the generic clip
// "SampleRise" and "SampleController", whose one layer "Base Layer" plays it in the state "Rise"
// with the float parameter "Speed" (default 1).
inline constexpr int64_t kSampleRiseClipID = 670;
inline constexpr int64_t kSampleControllerID = 671;
// The lit scene's animated rig in "level0" (not in the shadow, effect or terrain scenes):
// "AnimatedRig" at the origin with an Animator playing "SampleController" without an avatar, and
// its child "AnimatedCube" ("SampleCube" drawn with "SampleMaterial" at kAnimatedCubeScale), which
// "SampleRise" lifts from kAnimatedCubeStart to kAnimatedCubeEnd over its first two seconds, the
// lit face toward the camera at z -0.25 at the end. The game's script adds SampleRiseListener to
// the rig, which says "Sample game: the animated cube is halfway" at the clip's event, and at quit
// says "Sample game: animated cube at y 1.00".
inline constexpr int64_t kAnimatedRigGameObjectID = 672;
inline constexpr int64_t kAnimatedRigTransformID = 673;
inline constexpr int64_t kAnimatedRigAnimatorID = 674;
inline constexpr int64_t kAnimatedCubeGameObjectID = 675;
inline constexpr int64_t kAnimatedCubeTransformID = 676;
inline constexpr int64_t kAnimatedCubeMeshFilterID = 677;
inline constexpr int64_t kAnimatedCubeMeshRendererID = 678;
inline constexpr float kAnimatedCubeStart[3] = {-1.75f, -1.0f, 0.0f};
inline constexpr float kAnimatedCubeEnd[3] = {-1.75f, 1.0f, 0.0f};
inline constexpr float kAnimatedCubeScale = 0.5f;
// The state request fixture's marker in "level0" (sample-data-folder --animator-play): the game
// object "Sample Animator Play" with its transform, nothing else. Its presence tells the game's
// script to give "AnimatedRig" SampleAnimatorPlay, which at its start sets the rig's float "Speed" by
// name to kAnimatorPlaySpeed and plays "Rise" on layer 0 from half its length, so that the first frame
// shows "AnimatedCube" at local y 0 rather than -1.
inline constexpr int64_t kAnimatorPlayMarkerGameObjectID = 664;
inline constexpr int64_t kAnimatorPlayMarkerTransformID = 665;
inline constexpr float kAnimatorPlaySpeed = 0.75f;
// The cloud project id of a folder written with connected services.
inline constexpr char kSampleCloudProjectId[] = "sample-project";
// The Animator's blending fixtures in "sharedassets0.assets". "SampleLayersController": the base
// layer "Base Layer" plays "SampleRise" in its state "Rise", the additive layer "Nudge Layer"
// "SampleNudge" in "Nudge": the animated cube from kSampleNudgeStart to kSampleNudgeEnd over
// kSampleNudgeSeconds, then still, so that the layer adds (t, 0, 0) at t seconds (its difference
// from its start, the clip's reference pose) to the rise. "SampleSwayController": "Base Layer"
// plays "SampleSway" in "Sway", a loop of kSampleSwaySeconds with loop blending through the cube's
// local x at kSampleSwayX (at its start, middle and end, in straight segments, at y -1 and z 0):
// the blend adds -0.5 times the loop's share played, so that x = 1.5 u at the share u up to a half
// and 1.5 - 1.5 u after it, and the end meets the start. The game's script says where the cube
// stands (SampleGame.cs).
inline constexpr int64_t kSampleNudgeClipID = 940;
inline constexpr int64_t kSampleLayersControllerID = 941;
inline constexpr int64_t kSampleSwayClipID = 942;
inline constexpr int64_t kSampleSwayControllerID = 943;
inline constexpr float kSampleNudgeStart[3] = {-1.75f, 5.0f, 0.0f};
inline constexpr float kSampleNudgeEnd[3] = {-0.75f, 5.0f, 0.0f};
inline constexpr float kSampleNudgeSeconds = 1.0f;
inline constexpr float kSampleSwaySeconds = 1.0f;
inline constexpr float kSampleSwayX[3] = {0.0f, 1.0f, 0.5f};
// The humanoid fixture: "HumanoidRig", the T-pose rig of the humanoid test avatar (56 nodes, its 24
// body bones mapped, the root at kHumanoidRigLitScenePosition or the origin, facing +z with its
// left side at -x, drawn by the boxes of its figure),
// row r's game object and transform under the level's local ids kHumanoidRigFirstID + 2r and + 2r
// + 1, its Animator under kHumanoidRigAnimatorID; in the shared assets its avatar
// "SampleHumanAvatar" and "SampleWaveController", whose one layer plays "SampleWave" in the state
// "Wave": "Left Arm Down-Up" holds kSampleWaveArmFrom until kSampleWaveRiseStart and
// kSampleWaveArmTo from kSampleWaveRiseEnd to the clip's end, "RootT.y" holds
// kSampleWaveBodyHeight. The game's script says the left arm's direction and the body's place at
// two frames (SampleGame.cs).
inline constexpr int64_t kHumanoidRigFirstID = 2000;
inline constexpr int64_t kHumanoidRigAnimatorID = 1999;
inline constexpr int64_t kSampleHumanAvatarID = 944;
inline constexpr int64_t kSampleWaveClipID = 945;
inline constexpr int64_t kSampleWaveControllerID = 946;
inline constexpr float kSampleWaveArmFrom = 0.1f;
inline constexpr float kSampleWaveArmTo = 0.4f;
inline constexpr float kSampleWaveRiseStart = 0.5f;
inline constexpr float kSampleWaveRiseEnd = 1.0f;
inline constexpr float kSampleWaveSeconds = 2.0f;
inline constexpr float kSampleWaveBodyHeight = 1.0f;
// Where the lit scene's "HumanoidRig" stands: right of the cube, so that its raised left arm (from
// x 1.78 to 2.33 at y 1.45 in the T-pose) lies right of the sprite, under the GUI label and clear
// of every other object of the scene; the bare scene's stands at the origin. It is drawn as a
// figure of kHumanoidFigureBoxCount boxes ("SampleCube" with "SampleMaterial", the level's ids
// kHumanoidFigureBoxesFirstID + 4b to + 4b + 3 for box b), one on each bone of its trunk (hips,
// spine, chest, upper chest, neck), its head, its arms (upper and lower, "Humanoid Upper Arm" and
// "Humanoid Lower Arm" the left's, kHumanoidArmBoxSide thick) and its legs (upper and lower), each
// named "Humanoid " and its part and turning with its bone, so that the clip's rise of the left
// arm shows on a body.
inline constexpr float kHumanoidRigLitScenePosition[3] = {2.5f, 0.0f, 0.0f};
inline constexpr float kHumanoidArmBoxSide = 0.08f;
inline constexpr int32_t kHumanoidFigureBoxCount = 14;
inline constexpr int64_t kHumanoidFigureBoxesFirstID = kHumanoidRigFirstID + 112;
// "Character Body" (the level's ids 643 to 646), the character's drawn box, centred on it.
inline constexpr float kCharacterBodySize[3] = {0.6f, 2.0f, 0.6f};
// The local id of "SampleCheckerGraph", the generated texture's package, in "sharedassets0.assets".
inline constexpr int64_t kSampleProceduralArchiveID = 430;

// Where one object of a written file lies: the file (relative to the folder), the object's local id,
// its stored class id and its data's first byte and byte count in the file. Fixtures that damage a
// file cut or change it there.
struct SampleObjectPlacement
{
    std::string file;
    int64_t localID;
    int32_t classID;
    uint32_t position;
    uint32_t size;
};

// The values sample-data-folder --settings-outside-enumerations stores: none is a value of its field.
inline constexpr int32_t kOutOfRangeLightRenderMode = 7;
inline constexpr int32_t kOutOfRangeShadowKind = 9;
inline constexpr int32_t kOutOfRangeShadowResolution = 11;
inline constexpr int32_t kOutOfRangeTargetEye = 12;

// What a test fixture may change in the sample's settings.
enum SampleParticleLightScene : int32_t
{
    kParticleLightSceneNone = 0,
    kParticleLightSceneOff = 1,
    kParticleLightScenePoint = 2,
    kParticleLightSceneDirectional = 3,
};
inline constexpr float kParticleLightSceneParticlePosition[3] = {0.0f, 0.0f, -1.5f};

// How "Sample Particles" draws its red particle: the camera-aligned billboard, or (for the particle
// geometry's window tests) "SampleCube" at size 0.5 (--particle-mesh), a horizontal
// (--particle-horizontal) or vertical (--particle-vertical) quad, or a stretched quad
// (--particle-stretched) twice its size long behind a start speed of one unit per second along +x,
// with the system slowed to kStretchedSampleSimulationSpeed so that the particle stays where it was born.
enum SampleSparks : int32_t
{
    kSampleSparksNone = 0,
    kSampleSparksOnPlanes = 1,
    kSampleSparksOnTheWorld = 2,
};

// Where the terrain's trees stand: 5 and 12.4 units from the camera (--terrain-trees), or on a
// terrain of 100 x 100 5 and 80 units away with billboards from 50 and trees out to 200
// (--terrain-trees-far), the near one in the fade band of billboards from 2 with a cross-fade of 48
// (--terrain-trees-far-fading). The far scenes' sun casts hard shadows from above onto "Ground",
// laid just above the terrain, and the cube and ground draw with "Sample/LitShadowed".
enum SampleTreeScene : int32_t
{
    kSampleTreeSceneNear = 0,
    kSampleTreeSceneFar = 1,
    kSampleTreeSceneFarFading = 2,
};

enum SampleParticleForm : int32_t
{
    kSampleParticleBillboard = 0,
    kSampleParticleMesh = 1,
    kSampleParticleHorizontal = 2,
    kSampleParticleVertical = 3,
    kSampleParticleStretched = 4,
};
inline constexpr float kStretchedSampleSimulationSpeed = 0.002f;

struct SampleDataFolderOptions
{
    // A game of its own in place of the sample's script: the class (in the global namespace) that
    // the first scene's script object runs and the file name of the assembly in the game's
    // "Managed" folder that holds it (the third of the game's assemblies). Empty: "SampleGame" in
    // "SampleGame.dll". The assembly itself is the caller's to put there (sample-data-folder
    // --game-script reads the class from the file it is given first).
    std::string gameScriptClass;
    std::string gameScriptAssembly;
    // The first scene holds only "Main Camera", "Directional Light" and the game's script object
    // (sample-data-folder --bare-scene), with the effect scene's flare, halo and billboard, the
    // projector and the terrain (with its trees and box) when those switches are given too (their
    // assets are the writer's alone); the shared
    // assets, the managers and the built-in resources stay as they are, so that a script finds the
    // sample's shaders by name.
    bool bareScene = false;
    // With bareScene: the lit scene's animated rig ("AnimatedRig" and "AnimatedCube", playing what
    // the controller options pick) and, with humanoid, "HumanoidRig" (sample-data-folder
    // --bare-animated-rig), or the lit scene's navigation ("SampleNavMesh", "Agent" and "Carve Box",
    // sample-data-folder --bare-navigation), for games of their own that drive them.
    bool bareAnimatedRig = false;
    bool bareNavigation = false;
    // The player settings' product name, which titles the game's window (empty: "Sample").
    std::string productName;
    // The player settings' autorotation flags in their order (portrait, portrait upside down,
    // landscape right, landscape left) when set; otherwise the settings' defaults, all allowed.
    bool storesAutorotation = false;
    bool autorotation[4] = {true, true, true, true};
    // When set, every object of every serialized file written is appended here, file by file in
    // stored order.
    std::vector<SampleObjectPlacement>* placements = nullptr;
    // The player settings' graphicsJobs: render jobs on the worker threads.
    bool graphicsJobs = false;
    // The scene's light stores kOutOfRangeLightRenderMode, kOutOfRangeShadowKind and
    // kOutOfRangeShadowResolution, and the main camera kOutOfRangeTargetEye: values none of their
    // enumerations holds.
    bool settingsOutsideEnumerations = false;
    // The data folder holds kReloadBundleFile: an asset bundle of a whole prefab "assets/kept.prefab"
    // (the game object "Kept" with its transform) and, under "assets/hero.prefab", the game object
    // "Lone", which lists no component although its transform links to it, and a second asset of
    // that name, "Lister", which lists that transform: a prefab whose stored links disagree, for
    // loading again after an unload that keeps its objects; and kGreetingBundleFile, a bundle of
    // one text asset, for loading again after each kind of unload.
    bool reloadBundle = false;
    // When not empty, the build lists kAdditiveSceneCount more scenes after the first,
    // "Assets/Scenes/<name>.zanth" for each name of kAdditiveSceneNames ("level1" on, each with
    // an empty shared-assets file): each holds one root game object of the scene's name, carrying
    // this script class of the game's assembly, with a child "<name> Child", for games that load
    // scenes beside the first.
    std::string additiveSceneScriptClass;
    // The class names of global managers left out of "globalgamemanagers", as a game folder without
    // them has it (the ScriptMapper and the connected services' managers are not among those it
    // can leave out).
    std::vector<std::string> absentManagers;
    // When not empty, the connected services of a project: the cloud project id
    // kSampleCloudProjectId, the settings' test mode with the configuration at this base URL and the
    // events at "<base>/events", analytics on and exception reports to "<base>/reports", with the
    // managers they run in (cloud web services, analytics, crash reports). connectedServicesOff
    // writes the same with the services' master switch off.
    std::string connectedServicesUrl;
    bool connectedServicesOff = false;
    // The build settings enable cluster rendering, and the cluster input manager holds the custom
    // input "SampleCustom" that the sample's cluster frames set on the master.
    bool clusterRendering = false;
    // The build settings' enabled VR devices, in order (the player then runs the VR module).
    std::vector<std::string> enabledVRDevices;
    // The build settings' preloaded native plug-ins, in order: the player opens each as
    // "Plugins/lib<name>.so" of the data folder while it reads the build settings, before the
    // graphics device, so that a VR plug-in's devices are there to be picked. The libraries
    // themselves are the caller's to put there.
    std::vector<std::string> preloadedPlugins;
    // The player settings' stereo rendering path (1 single-pass: both eyes into one double-wide
    // target where the graphics device can draw it).
    int32_t stereoRenderingPath = 0;
    // The shadow scene in place of the lit cube's: the camera looks down on the cube standing on a
    // ground quad, both drawn with "Sample/LitShadowed", under a sun with shadows of strength 1 and
    // no ambient, so that the cube's shadow on the ground is black.
    bool shadowScene = false;
    // The sun's shadow type in the shadow scene: 1 hard, 2 soft.
    int32_t lightShadows = 1;
    // The type of the shadow scene's one light, as lights number them (0 spot, 1 directional, 2
    // point). In place of the sun, a spot light up at (-2, 3, 0) aimed at the ground point
    // (1, -0.5, 0) beside the cube's +x face, or a point light at (-1.5, 1, 0); both white at
    // intensity 4, range 10, the spot 90 degrees wide, with the sun's shadow type at strength 1.
    int32_t shadowSceneLightType = 1;
    // Every quality level's shadows (0 none, 1 hard only, 2 all).
    int32_t qualityShadows = 2;
    // The camera clears with the scene's sky, "SampleSixSidedSky": "Skybox/6 Sided" of the built-in
    // resources over six face textures of their own colours, so that each side of the sky shows
    // which face it is.
    bool sixSidedSky = false;
    // Every quality level's shadow cascades; above 1 every tier also collects a directional light's
    // cascades in screen space, against the camera's depth texture.
    int32_t shadowCascades = 1;
    // "Sample/InvertColors" in the shared assets and the ScriptMapper: the game's script then puts
    // an image filter on the main camera that blits its picture through the shader.
    bool invertingImageFilter = false;
    // "Sample/Time" in the shared assets and the ScriptMapper, for a game's script to draw with.
    bool timeShader = false;
    // The main camera renders with the light pre-pass (rendering path 2), and the scene's material
    // draws with "Sample/LitPrePass", which the pre-pass lights.
    bool lightPrePassCamera = false;
    // The main camera asks for HDR.
    bool hdrCamera = false;
    // The main camera renders with deferred shading (path 3), and "SampleMaterial" draws with
    // "Sample/LitDeferred", which the G-buffer takes.
    bool deferredShading = false;
    // "Forward Cube" beside the scene's cube, at (2, 0, 0) in the lit scene or (-2.5, 0, -1) in the
    // shadow scene, drawn with "SampleForwardMaterial": "Sample/Lit" (no deferred pass) over the
    // checker, tinted green, so that a deferred camera leaves it to the forward loop.
    bool forwardOnlyCube = false;
    // The range of the shadow scene's spot or point light; with kLocalLightRangeBeyondFarPlane its
    // intensity is 1, since the falloff then leaves all of it at the ground.
    float localLightRange = 10.0f;
    // The graphics settings' deferred shading setting names no shader.
    bool withoutDeferredShader = false;
    // "Reflection Probe" around the cube: a custom probe whose box (3 units on a side) holds the
    // cube, showing "SampleReflectionCube", a cube map of one colour (32, 64, 96); "SampleMaterial"
    // then has a white specular colour, so that deferred shading adds that colour on the cube.
    bool reflectionProbe = false;
    // With reflectionProbe: the probe renders in real time every frame, all its faces at once, in
    // place of the cube map, clearing to that same colour (32, 64, 96): from the cube's centre,
    // which hides the cube itself, it sees that colour wherever the front face reflects the view,
    // so the cube shows what the custom probe shows, but only once the probe renders.
    bool realtimeReflectionProbe = false;
    // The audio manager's m_DisableAudio: the player makes no sound system.
    bool disableAudio = false;
    // The lit scene without "Sample Sprite", for frames to compare against the sprite's.
    bool withoutSprite = false;
    // The lit scene without "Sample Line", for frames to compare against the line's.
    bool withoutLine = false;
    // The tile counts that "Legacy Sparks"' renderer stores for its texture sheet
    // (sample-data-folder --legacy-sparks-tiles XxY); 1 x 1, a single frame, stores no sheet.
    int32_t legacySparksTiles[2] = {1, 1};
    // The side-chain buffer count that "SampleMixer" stores, although none of its effects reads one
    // (sample-data-folder --mixer-side-chain-buffers COUNT).
    uint32_t sampleMixerSideChainBuffers = 0;
    // "Sample Trail" in the lit scene (sample-data-folder --trail-scene): a white trail 0.2 wide
    // whose points live 5 seconds, at kSampleTrailStart, which the game's script moves
    // kSampleTrailStep units along +x every frame.
    bool trailScene = false;
    // "Fountain" in the lit scene (sample-data-folder --fountain): its eight rising particles would
    // cross the pictures every other window test reads, so only the particle tests ask for it.
    bool fountain = false;
    // "Trail" in the lit scene (sample-data-folder --particle-trail): its particle moves along the
    // bottom edge for four seconds, so that frames compared with each other would differ there.
    bool particleTrail = false;
    // "Sample Projector" in the lit scene (sample-data-folder --projector-scene): at
    // kSampleProjectorPosition looking along +z, orthographic, half a unit square, near 0.1, far 10,
    // throwing "SampleProjectorMaterial" ("Sample/Projector") onto the cube.
    bool projectorScene = false;
    // Particle lights in the lit scene: "Sample Particles" moved to kParticleLightSceneParticlePosition,
    // a unit before the cube's front face, drawing nothing (render mode 5), with its lights module
    // lighting every particle from "Sample Particle Light" (a disabled red light of range 3 and
    // intensity 1 under the local ids 710 to 712): --particle-light-scene with a point prefab,
    // --particle-light-scene-directional with a directional one, --particle-light-scene-off with
    // the module off. The cube draws with "Sample/LitShadowed", whose additive pass takes point lights.
    int32_t particleLightScene = kParticleLightSceneNone;
    int32_t particleForm = kSampleParticleBillboard;
    // The effect renderers in the lit scene (sample-data-folder --effect-scene): a flare layer on
    // "Main Camera", "Sample Flare", "Sample Halo" and "Sample Billboard" as kSampleFlarePosition,
    // kSampleHaloPosition and kSampleBillboardPosition say. --effect-scene-without-flare-layer
    // leaves the camera's flare layer out; --effect-scene-turned-billboard turns the billboard 45
    // degrees about x.
    bool effectScene = false;
    bool effectSceneWithoutFlareLayer = false;
    bool effectSceneTurnedBillboard = false;
    // The lit scene with a 10 x 10 grid of "SampleSprite" renderers in place of "Sample Sprite",
    // "Grid Sprite 0" to "Grid Sprite 99" at the sprite's depth, laid out as kSampleSpriteGridSide,
    // kSampleSpriteGridSpacing and kSampleSpriteGridScale say.
    bool spriteGrid = false;
    // "Sample Procedural Quad" at (0, 0, -1), in front of the cube at the window's centre, in place
    // of its own place in the lower right.
    bool proceduralQuadAtCentre = false;
    // The 2D physics fixture ("Physics2DScene", sample-data-folder --physics2d-scene): the first
    // scene holds only the game's script, the main camera (orthographic, size 5) and the light, with
    // "Ground" (a BoxCollider2D of (10, 1), no Rigidbody2D) at (0, -2, 0), "Falling Cube" (the
    // sample cube's mesh and material, a Rigidbody2D, a unit BoxCollider2D and a HingeJoint2D to the
    // ground with break force 1) at (0, 3, 0) and "Pendulum" (a Rigidbody2D with a 1 x 0.2
    // BoxCollider2D at (3.5, 0, 0), hinged to the ground at its left end, motor off), none of the 3D
    // scene's objects. The cube's hinge breaks in the first step and the cube comes to rest on the
    // ground with its centre at (0, -1); the pendulum swings below its pivot, clear of both.
    bool physics2DScene = false;
    // The 2D water scene ("Physics2DWater", sample-data-folder --physics2d-water): the 2D physics
    // fixture with "Ground" replaced by "Water", a trigger BoxCollider2D of (8, 4) at (0, -2, 0)
    // used by a BuoyancyEffector2D of surface level 1 (world y -1) and density 2. The cube falls in
    // and floats half submerged, its centre near y -1. Sets physics2DScene too.
    bool physics2DWater = false;
    // The start-up splash screen on: the engine logo alone (opaque white, drawn in the dark style 0)
    // over the background (0.4, 0.2, 0.6), no logos of the game's own.
    bool splashScreen = false;
    // The lit scene with "Falling Box": the cube at half size with a unit box collider and a body of
    // mass 1 at (0, 2, 0), which falls onto the cube's static box and rests there (sample-data-folder
    // --falling-box), in place of the lit scene's "Dropped Box", so that the script watches it.
    bool fallingBox = false;
    // "Sparks" in the lit scene: four particles that fall from (-0.375, 1.5, -0.375) onto the cube's
    // top face and stop there, at y 0.6, on the plane of "Spark Floor" (--sparks) or on the cube's
    // box collider (--sparks-world). Local ids 760 to 765.
    int32_t sparks = kSampleSparksNone;
    // The lit scene with "Character" in place of "Falling Box": a character controller of height 2,
    // radius 0.3 and skin 0.08 at (0, 3, 0), drawn as "Character Body" (kCharacterBodySize), which
    // the sample script's simple moves land on the cube with its centre at y 1.58
    // (sample-data-folder --character).
    bool character = false;
    // "Pinned Box" (sample-data-folder --pinned-box): the cube at half size with a unit box collider,
    // a body of mass 1 and a fixed joint to the world at (1.5, 1.5, 0), beside the cube; it stays
    // there until the joint breaks.
    bool pinnedBox = false;
    // "Sample Wind" and "Sample Wind Tree" (sample-data-folder --wind-tree, local ids 905-909 and
    // 766-768): a directional wind zone along +z (main 1, turbulence 1, no pulse) and the sample
    // cube at half size at (1.5, 0, 0) with a Tree and no wind asset, so that its renderer's "_Wind"
    // is the zone's force in the tree's space; --wind-tree-turned turns the tree 90 degrees about y.
    bool windTree = false;
    bool windTreeTurned = false;
    // "Terrain" at (-5, -1.5, -2): flat data 10 x 1 x 10 (33 x 33 heights) with two 4 x 4 layers,
    // red on the left half and green on the right, drawn with the diffuse terrain shaders; beyond
    // terrainBasemapDistance its patches draw the pre-blended base map instead. terrainMaterialType
    // picks the built-in shader set (0 standard, 1 diffuse, 2 specular).
    bool terrain = false;
    float terrainBasemapDistance = 1000.0f;
    int terrainMaterialType = 1;
    // The terrain's left half grown with 8 white grass quads (0.5 x 0.5, healthy (1, 0.5, 0.25),
    // dry (0.25, 0.5, 1), noise spread 0) a cell of a 32 x 32 detail grid, drawn out to 6 units
    // (sample-data-folder --terrain-details).
    bool terrainDetails = false;
    // The terrain's one tree prototype, "Sample Tree" (local ids 750-754): a green 1 x 2 x 1 box
    // over "Sample/Tree", one tree at (-3, -1) drawn as a mesh 5 units from the camera and one at
    // (3, 7) drawn as a billboard beyond the billboard distance of 6 (sample-data-folder
    // --terrain-trees).
    bool terrainTrees = false;
    int32_t terrainTreeScene = kSampleTreeSceneNear;
    // "Terrain Box" over the terrain (sample-data-folder --terrain-box): the sample cube's mesh at
    // half size, not drawn, with a unit box collider and a body of mass 1 at kTerrainBoxStart, which
    // falls onto the terrain's collider and rests on it with its centre at kTerrainBoxRestY. Every
    // terrain carries its TerrainCollider (local id 850) whatever the switch.
    bool terrainBox = false;
    // The mesh-collider scene beside the lit or the bare scene (sample-data-folder --mesh-colliders):
    // two static meshes whose stored usage flags ask for their collision meshes, which the loading
    // thread then cooks as it reads them, and three boxes that fall onto them and rest there
    // (kMeshColliderSceneFirstID below).
    bool meshColliders = false;
    // "Sample Text Mesh" (sample-data-folder --text-mesh): a TextMesh showing "ZANTH" in the
    // built-in font (anchor 4, character size 0.1, white) with a MeshRenderer whose one material
    // slot is empty, centred at kSampleTextMeshPosition between the camera and the cube.
    bool textMesh = false;
    // The legacy animation fixture (sample-data-folder --turning-cube): "Cube" carries an Animation
    // (playing automatically, wrap mode 0, culling off) with the first scene's legacy clip
    // "SampleCubeTurn" (ClampForever, 60 samples a second): one Euler curve on the cube itself from
    // (0, 0, 0) at 0 s to (0, 60, 0) at 1 s, every slope (0, 60, 0), so that the cube turns 60
    // degrees about y at an even rate in its first second and stays there.
    bool turningCube = false;
    // The clip playable fixture (sample-data-folder --clip-playable): "AnimatedRig"'s Animator is
    // stored without a controller, the shared assets hold no "SampleController", and "SampleRise"
    // loads with the scene through their preload list, so that the game's script finds the clip and
    // plays it on the rig itself through a clip playable at speed 2.
    bool clipPlayable = false;
    // "AnimatedRig" with its Animator's root motion on (sample-data-folder --root-motion), which
    // the game's script takes as its cue to add SampleRootMover: each OnAnimatorMove sets the root
    // to (1, 0, 0) and applies the built-in root motion, so that the rig stands there; with
    // -sampleRootMotionTaken a kinematic Rigidbody on the rig takes the motion and the rig stays at
    // the origin. After 60 frames the script says where the rig stands. The red particle, which
    // stands behind the moved cube's path, is left out.
    bool rootMotion = false;
    // The Animator's blending fixtures (see kSampleLayersControllerID): "AnimatedRig" plays
    // "SampleLayersController", "SampleRise" with "SampleNudge" added over it
    // (sample-data-folder --additive-layer), or "SampleSwayController", the looping, loop-blended
    // "SampleSway" (sample-data-folder --loop-blend), in place of "SampleController".
    bool additiveLayer = false;
    bool loopBlend = false;
    // The humanoid fixture (sample-data-folder --humanoid, see kHumanoidRigFirstID): "HumanoidRig"
    // in the lit scene at kHumanoidRigLitScenePosition, its Animator playing the muscle clip
    // "SampleWave" on its human avatar, which raises the boxes on its left arm.
    bool humanoid = false;
    // The state request fixture (sample-data-folder --animator-play): the default scene with the
    // marker kAnimatorPlayMarkerGameObjectID, so that the game's script starts the rig's controller
    // halfway through "Rise".
    bool animatorPlay = false;
    // "Sample GUI Texture" (sample-data-folder --gui-texture): a GUITexture of the checker with
    // 8-pixel borders, its transform at (0.125, 0.875) of the viewport with scale 0 and inset
    // (-32, -32, 64, 64), so that it covers 64 x 64 pixels from (96, 640) of a 1024 x 768 window's
    // lower-left corner, drawn by the main camera's GUI layer over the scene (its top rows under the
    // scene's "Sample Text", a GUIText "Zanth" in the shared assets' "SampleFont", white, pixel
    // placement, anchor 0, at (0.05, 0.95)).
    bool guiTexture = false;
    // "SampleMovie" and its clip stored in the first scene's level file instead of the shared assets
    // (sample-data-folder --scene-movie), as a cut-scene's movie is stored with its scene: loading
    // the scene wakes the movie with the level's assets, before its scene objects.
    bool sceneMovie = false;
    // The cube grid scene (sample-data-folder --cube-grid COUNT), for measuring the drawn frame:
    // the first scene holds only the game's script, the main camera, the light and COUNT cubes, each
    // its own "Grid Cube n" showing "SampleCube" with "SampleMaterial", laid out as
    // SampleCubeGridLayout says, with the camera moved back until the whole grid is in view. 0: the
    // scene as the other options make it.
    int32_t cubeGridCount = 0;
    // sample-data-folder --cube-grid-box XxYxZ: the grid as a box of those sides (cubeGridCount is
    // their product) seen from ComputeSampleCubeBoxLayout's farther camera; all 0 for a cube.
    int32_t cubeGridSides[3] = {0, 0, 0};
    // The falling boxes scene (sample-data-folder --falling-boxes COUNT), for measuring a frame that
    // simulates: the game's script, the main camera, the light, a ground of kFallingBoxesGroundSide
    // units with a box collider, and COUNT half-unit boxes with colliders and bodies stacked in
    // columns above it (FallingBoxStart), which fall, topple and come to rest on the ground. The
    // camera stands low before the columns, looking slightly down, so the textured ground runs far
    // into the view at a grazing angle. 0: the scene as the other options make it.
    int32_t fallingBoxCount = 0;
    // The particle scene (sample-data-folder --particles COUNT), for measuring a frame that
    // simulates particles: the game's script, the main camera, the light and "Particle Fountain", a
    // looping system at (0, -1.5, 0) that keeps about COUNT particles alive (at most COUNT; a
    // lifetime of 2 seconds, COUNT / 2 born a second), rising from its cone at 3 units a second
    // under a third of gravity. 0: the scene as the other options make it.
    int32_t particleCount = 0;
    // The rig scene (sample-data-folder --animated-rigs COUNT), for measuring a frame that
    // animates: the game's script, the main camera, the light and COUNT copies of the lit scene's
    // "AnimatedRig" ("Animated Rig n", each with its Animator and its child "AnimatedCube") in rows
    // of AnimatedRigsPerRow(COUNT), 4 units apart, the camera back far enough to see them all.
    // 0: the scene as the other options make it.
    int32_t animatedRigCount = 0;
    // The project's audio output rate in frames a second, or 0 for the sample's 44100
    // (sample-data-folder --audio-sample-rate RATE), so that a game can hear its sounds resampled.
    int32_t audioSampleRate = 0;
    // Every quality level's vertical sync count, or -1 to keep each level's own
    // (sample-data-folder --vsync-off writes 0).
    int32_t qualityVSyncCount = -1;
    // Every quality level's anisotropic filtering (0 off, 1 where a texture asks, 2 forced), or -1 to
    // keep each level's own (sample-data-folder --anisotropic-filtering MODE).
    int32_t qualityAnisotropicFiltering = -1;
    // The real-time GI scene (sample-data-folder --realtime-gi-scene): the lit scene with the sun
    // pitched kRealtimeGILightPitchDegrees down (bounce intensity 1), "GI Ground" under the cube (one
    // GI system of its own, its real-time lightmap atlas kRealtimeGIOutputSize texels a side), four
    // probes around the cube, the cube drawn with "Sample/LitGIProbes" and the ground with
    // "Sample/LitGILightmap", environment lighting left to the baked side (so the kit sees no sky),
    // and the baked GI data (Tools/GIDataWriter) where the runtime looks for the scene's, in the data
    // folder under kRealtimeGIDataFolder. The GI settings' indirect output scale is
    // realtimeGIIndirectScale (--realtime-gi-indirect-scale VALUE).
    bool realtimeGIScene = false;
    float realtimeGIIndirectScale = 1.0f;
};

// The real-time GI scene under the local ids 820 to 829: "GI Ground" (game object, transform, mesh
// filter, renderer) and the scene's LightProbes in "level0"; "SampleGIGround" (the ground quad with
// uv1 for the atlas), "SampleGIGroundMaterial" (white over "Sample/LitGILightmap"),
// "Sample/LitGIProbes" and "Sample/LitGILightmap" in the shared assets.
inline constexpr const char* kRealtimeGIGroundName = "GI Ground";
inline constexpr int64_t kRealtimeGIGroundGameObjectID = 820;
inline constexpr int64_t kRealtimeGIGroundTransformID = 821;
inline constexpr int64_t kRealtimeGIGroundMeshFilterID = 822;
inline constexpr int64_t kRealtimeGIGroundRendererID = 823;
inline constexpr int64_t kRealtimeGILightProbesID = 824;
inline constexpr int64_t kRealtimeGIGroundMeshID = 825;
inline constexpr int64_t kRealtimeGIGroundMaterialID = 826;
inline constexpr int64_t kSampleLitGIProbesShaderLocalID = 827;
inline constexpr int64_t kSampleLitGILightmapShaderLocalID = 828;
// The ground: a white square kRealtimeGIGroundSide on a side at y kRealtimeGIGroundY (the cube's
// bottom), centred under the cube; its atlas texel (x, y) covers world x from -side / 2 at x = 0
// and world z from +side / 2 at y = 0, so the atlas's last rows lie nearest the camera.
inline constexpr float kRealtimeGIGroundSide = 4.0f;
inline constexpr float kRealtimeGIGroundY = -0.5f;
inline constexpr int32_t kRealtimeGIOutputSize = 16;
// The sun's pitch: its light falls 60 degrees down, away from the camera (+z), so the ground's N.L
// is sin 60 and the cube's front face's cos 60.
inline constexpr float kRealtimeGILightPitchDegrees = 60.0f;
// The four probes around the cube: the cube's centre lies inside their one tetrahedron.
inline constexpr float kRealtimeGIProbePositions[4][3] = {
    {-1.5f, -0.3f, -1.5f}, {1.5f, -0.3f, -1.5f}, {0.0f, -0.3f, 1.5f}, {0.0f, 1.5f, 0.0f}};
// Where the GI data lies in the data folder (the player's current folder once it runs): the scene's
// path "Assets/Scenes/Sample.zanth" under the rule "<scene folder>/GI/<scene name>".
inline constexpr const char* kRealtimeGIDataFolder = "Assets/Scenes/GI/Sample";
// The texture the runtime uploads the ground's light into.
inline constexpr const char* kRealtimeGIAtlasTextureName = "Zanth GI SystemTex RGBM";

// The cube grid: cubes a side of the smallest cube of slots that holds the count, kSampleCubeGrid-
// Spacing apart and centred on the origin; cube n fills slot n, x fastest, then y, then z away from
// the camera, and owns the first scene's local ids kSampleCubeGridFirstID + 4n to + 4n + 3 (game
// object, transform, filter, renderer), clear of every fixed id.
inline constexpr int32_t kSampleCubeGridMaxCount = 100000;
inline constexpr float kSampleCubeGridSpacing = 2.0f;
inline constexpr int64_t kSampleCubeGridFirstID = 100001;
struct SampleCubeGridLayout
{
    // Cubes along x, y and z, filled x first, then y, then z.
    int32_t sides[3];
    // Where slot 0 stands on each axis, and the main camera's z.
    float first[3];
    float cameraZ;
};
// A cube of count cubes (the last layer may be short), centred before a camera whose 60-degree
// view holds the whole grid with a margin.
SampleCubeGridLayout ComputeSampleCubeGridLayout(int32_t count);
// A box of x by y by z cubes, centred, with the camera (z + 35) units behind the centre: the
// distance at which the frame comparison's measures of the grids were first taken.
SampleCubeGridLayout ComputeSampleCubeBoxLayout(const int32_t sides[3]);
SampleCubeGridLayout ComputeSampleCubeGridLayout(const SampleDataFolderOptions& options);
// The falling boxes scene: at most this many boxes; box n of count starts at FallingBoxStart(n,
// count), in columns a unit apart on a square of FallingBoxColumnsPerSide(count) columns a side, ten
// layers at most, each layer a unit above the last and shifted by a quarter unit so that the
// stacks topple; the first scene's local ids kSampleCubeGridFirstID + 6n to + 6n + 5 are box n's.
inline constexpr int32_t kFallingBoxesMaxCount = 20000;
inline constexpr int32_t kParticleSceneMaxCount = 1000000;
// The rig scene: at most this many rigs; rig n's ids are kSampleCubeGridFirstID + 7n to + 7n + 6.
inline constexpr int32_t kAnimatedRigsMaxCount = 10000;
int32_t AnimatedRigsPerRow(int32_t count);
inline constexpr float kFallingBoxesGroundSide = 200.0f;
int32_t FallingBoxColumnsPerSide(int32_t count);
void FallingBoxStart(int32_t n, int32_t count, float start[3]);
inline constexpr float kSplashBackgroundRed = 0.4f;
inline constexpr float kSplashBackgroundGreen = 0.2f;
inline constexpr float kSplashBackgroundBlue = 0.6f;
// Where "Sample Text Mesh" stands: below the window's centre, 3 units before the camera, its glyphs
// over the lower edge of the cube and clear of the cube's probes at the centre.
inline constexpr float kSampleTextMeshPosition[3] = {0.0f, -0.35f, -2.0f};
// The turning cube's end angle about y, in degrees, and the time it takes, in seconds.
inline constexpr float kTurningCubeEndDegrees = 60.0f;
inline constexpr float kTurningCubeSeconds = 1.0f;
// Where the 2D physics fixture's cube starts and where it rests, in world units.
inline constexpr float kPhysics2DCubeStartY = 3.0f;
inline constexpr float kPhysics2DCubeRestY = -1.0f;
inline constexpr float kPhysics2DCameraOrthographicSize = 5.0f;
// Where "Falling Box" comes to rest on the cube: its centre a quarter unit above the cube's top.
inline constexpr float kFallingBoxRestY = 0.75f;
// A local light range beyond the main camera's far plane (1000): its sphere holds the whole view.
inline constexpr float kLocalLightRangeBeyondFarPlane = 2000.0f;
// A point light range that ends before the shadow scene's camera, 5.2 units from the point light.
inline constexpr float kShortLocalLightRange = 3.0f;

// "Sample Line" in the lit scene: world space, from (-half length, y, 0) to (half length, y, 0), red at
// its start to blue at its end, under the local ids 510 to 512.
inline constexpr const char* kSampleLineName = "Sample Line";
inline constexpr float kSampleLineHalfLength = 2.0f;
inline constexpr float kSampleLineY = -1.2f;
inline constexpr float kSampleLineWidth = 0.2f;
inline constexpr int64_t kSampleLineGameObjectID = 510;
inline constexpr int64_t kSampleLineTransformID = 511;
inline constexpr int64_t kSampleLineRendererID = 512;

// "Sample Trail", under the local ids 513 to 515.
inline constexpr const char* kSampleTrailName = "Sample Trail";
inline constexpr float kSampleTrailStart[3] = {-2.0f, 1.5f, 0.0f};
inline constexpr float kSampleTrailStep = 0.05f;
inline constexpr float kSampleTrailLifetime = 5.0f;
inline constexpr float kSampleTrailWidth = 0.2f;
inline constexpr int64_t kSampleTrailGameObjectID = 513;
inline constexpr int64_t kSampleTrailTransformID = 514;
inline constexpr int64_t kSampleTrailRendererID = 515;

// The lit scene's own movers, each in a part of the window the others leave free (seen from "Main
// Camera", five units back, 60 degrees of view, 1024 x 768):
// "Sample Fountain" (local ids 654 to 657) in the lower left: a looping world-space particle system
// at kSampleFountainBase whose kSampleFountainRate particles a second leave the emitter straight up
// (no shape) at kSampleFountainSpeed, fall under kSampleFountainGravity (times the world's 9.81),
// drift along x at kSampleFountainDrift and live kSampleFountainLifetime, cyan, kSampleFountainSize
// wide: every particle follows the same arc, so that its place at any age is known.
inline constexpr const char* kSampleFountainObjectName = "Sample Fountain";
inline constexpr float kSampleFountainBase[3] = {-1.68f, -1.57f, -2.0f};
inline constexpr float kSampleFountainRate = 10.0f;
inline constexpr float kSampleFountainSpeed = 1.6f;
inline constexpr float kSampleFountainGravity = 0.2f;
inline constexpr float kSampleFountainDrift = -0.25f;
inline constexpr float kSampleFountainLifetime = 1.5f;
inline constexpr float kSampleFountainSize = 0.1f;
// "Circling Trail" (local ids 521 to 523) above the cube and left of it: a white trail
// kSampleCirclingTrailWidth wide whose points live kSampleCirclingTrailLifetime, which the game's
// script moves round a circle of kSampleCirclingTrailRadius about kSampleCirclingTrailCentre,
// counter-clockwise as seen from the camera, kSampleCirclingTrailTurnsPerSecond turns a second of
// game time, from angle 0 (+x of the centre) at game time 0, where the writer puts it.
inline constexpr const char* kSampleCirclingTrailName = "Circling Trail";
inline constexpr float kSampleCirclingTrailCentre[3] = {-0.92f, 1.62f, 0.0f};
inline constexpr float kSampleCirclingTrailRadius = 0.45f;
inline constexpr float kSampleCirclingTrailTurnsPerSecond = 0.5f;
inline constexpr float kSampleCirclingTrailLifetime = 0.4f;
inline constexpr float kSampleCirclingTrailWidth = 0.1f;
// "Dropped Box": "Falling Box" under a name the script does not watch, so that the lit scene's
// clock stays the real one; it falls from (0, 2, 0) onto the cube and rests with its centre at
// kFallingBoxRestY. Not with --falling-box or --character, which put their own body there.
inline constexpr const char* kSampleDroppedBoxName = "Dropped Box";
// "Agent" walks in the lit scene (the game's script sends it unless -sampleNavAgent sends it
// elsewhere): from kSampleAgentStart to kSampleAgentWalkDestination at kSampleAgentWalkSpeed, with the
// agent's own acceleration of 8, square to the camera (the script keeps it from turning), along the
// left edge of the window, away from the camera.
inline constexpr float kSampleAgentWalkDestination[3] = {-3.2f, -0.5f, 1.5f};
inline constexpr float kSampleAgentWalkSpeed = 1.2f;
// "Sample Particles"' red particle: at eye height, three units behind the cube, between the animated
// cube's column and the cube, clear of the rise and of the right side, where fixtures put their own
// objects.
inline constexpr float kRedSampleParticlePlace[3] = {-1.65f, 0.0f, 3.0f};

// "Trail" (sample-data-folder --particle-trail), beside "Particles", under the local ids
// 715 to 718: world space, one particle of size 0.2 and a four-second life at this place, moving
// along +x at a unit per second (velocity over lifetime), with trails recorded every 0.21 units.
inline constexpr const char* kSampleTrailParticleName = "Trail";
inline constexpr float kSampleTrailParticlePosition[3] = {-1.5f, -1.5f, -2.0f};
inline constexpr float kSampleTrailParticleSpeed = 1.0f;
inline constexpr float kSampleTrailParticleMinVertexDistance = 0.21f;
inline constexpr int64_t kSampleTrailParticleGameObjectID = 715;
inline constexpr int64_t kSampleTrailParticleTransformID = 716;
inline constexpr int64_t kSampleTrailParticleRendererID = 718;
inline constexpr int64_t kSampleTrailParticleSystemID = 717;

// "Sample Projector" under the local ids 518 to 520; "SampleProjectorMaterial" and
// "Sample/Projector" in the shared assets under 516 and 517.
inline constexpr const char* kSampleProjectorName = "Sample Projector";
inline constexpr float kSampleProjectorPosition[3] = {0.0f, 0.0f, -3.0f};
inline constexpr float kSampleProjectorSize = 0.25f;
inline constexpr float kSampleProjectorNear = 0.1f;
inline constexpr float kSampleProjectorFar = 10.0f;
inline constexpr int64_t kSampleProjectorMaterialID = 516;
inline constexpr int64_t kSampleProjectorShaderLocalID = 517;
inline constexpr int64_t kSampleProjectorGameObjectID = 518;
inline constexpr int64_t kSampleProjectorTransformID = 519;
inline constexpr int64_t kSampleProjectorComponentID = 520;

// The effect scene under the local ids 680 to 699. "Sample Flare": a lens flare of "SampleFlare"
// (one white element of size 10 at the source, no zoom, fade or light colour, layout 2) over the
// white "SampleFlareTexture". "Sample Halo": a white halo of size 0.5 over the scene's radial halo
// texture "SampleHaloTexture". "Sample Billboard": "SampleBillboard", a unit quad (width and height
// 1, bottom 0) drawn with "SampleBillboardMaterial" over "Sample/Billboard", solid cyan.
// Seen from "Main Camera" (1024 x 768, 60 degrees), from the lower left: the flare's centre at
// kSampleFlarePixel, the halo's at kSampleHaloPixel (kSampleHaloBackgroundPixel beside it keeps the
// background), the billboard's at kSampleBillboardPixel.
inline constexpr const char* kSampleFlareName = "Sample Flare";
inline constexpr const char* kSampleHaloName = "Sample Halo";
inline constexpr const char* kSampleBillboardName = "Sample Billboard";
inline constexpr float kSampleFlarePosition[3] = {1.8f, -0.3f, 0.0f};
inline constexpr float kSampleHaloPosition[3] = {-1.5f, 1.0f, 0.0f};
inline constexpr float kSampleHaloSize = 0.5f;
inline constexpr float kSampleBillboardPosition[3] = {-1.5f, -1.0f, 0.0f};
inline constexpr int kSampleFlarePixel[2] = {751, 344};
inline constexpr int kSampleHaloPixel[2] = {312, 517};
inline constexpr int kSampleHaloBackgroundPixel[2] = {179, 517};
inline constexpr int kSampleBillboardPixel[2] = {312, 317};
inline constexpr int64_t kSampleFlareGameObjectID = 680;
inline constexpr int64_t kSampleFlareTransformID = 681;
inline constexpr int64_t kSampleLensFlareID = 682;
inline constexpr int64_t kSampleHaloGameObjectID = 683;
inline constexpr int64_t kSampleHaloTransformID = 684;
inline constexpr int64_t kSampleHaloID = 685;
inline constexpr int64_t kSampleBillboardGameObjectID = 686;
inline constexpr int64_t kSampleBillboardTransformID = 687;
inline constexpr int64_t kSampleBillboardRendererID = 688;
inline constexpr int64_t kMainCameraFlareLayerID = 689;
inline constexpr int64_t kSampleFlareAssetID = 690;
inline constexpr int64_t kSampleFlareTextureID = 691;
inline constexpr int64_t kSampleHaloTextureID = 692;
inline constexpr int64_t kSampleBillboardAssetID = 693;
inline constexpr int64_t kSampleBillboardMaterialID = 694;
inline constexpr int64_t kSampleBillboardShaderLocalID = 695;

// The navigation sample (SampleNavigation.h) under the local ids 700 to 706: "SampleNavMesh", the
// scene's NavMeshSettings naming it, and "Agent" with its mesh, renderer and NavMeshAgent.
inline constexpr int64_t kSampleNavMeshID = 700;
inline constexpr int64_t kSampleNavMeshSettingsID = 701;
inline constexpr int64_t kSampleAgentGameObjectID = 702;
inline constexpr int64_t kSampleAgentTransformID = 703;
inline constexpr int64_t kSampleAgentMeshFilterID = 704;
inline constexpr int64_t kSampleAgentMeshRendererID = 705;
inline constexpr int64_t kSampleAgentComponentID = 706;

// The carving sample (SampleNavigation.h) under the local ids 770 to 772: "Carve Box" with its
// Transform and carving NavMeshObstacle; no renderer, so no pixel probe sees it.
inline constexpr int64_t kSampleCarveBoxGameObjectID = 770;
inline constexpr int64_t kSampleCarveBoxTransformID = 771;
inline constexpr int64_t kSampleCarveBoxObstacleID = 772;

// The terrain collider sample under the local ids 850 to 855: the terrain's TerrainCollider, then
// "Terrain Box" (game object, transform, mesh filter, box collider, body). Its start lies above the
// terrain's right half, out of the lit cube's way; flat ground at the terrain's height -1.5 holds
// the box's centre a quarter unit above it.
inline constexpr int64_t kTerrainColliderID = 850;
inline constexpr int64_t kTerrainBoxGameObjectID = 851;
inline constexpr int64_t kTerrainBoxTransformID = 852;
inline constexpr int64_t kTerrainBoxMeshFilterID = 853;
inline constexpr int64_t kTerrainBoxColliderID = 854;
inline constexpr int64_t kTerrainBoxRigidbodyID = 855;
inline constexpr float kTerrainBoxStart[3] = {3.0f, 0.5f, 5.0f};
inline constexpr float kTerrainBoxRestY = -1.25f;

// The mesh-collider scene under the level's local ids kMeshColliderSceneFirstID on, out of the
// camera's view, right of the lit scene. "Mesh Terrace" at kMeshTerracePosition draws the shared
// mesh "SampleTerrace" (kSampleTerraceMeshID), whose usage flags ask for its triangle collision mesh
// (0x04), and carries a concave MeshCollider over it: a lower level at local y 0 over x -2 to 0, a
// riser, and an upper level at y kMeshTerraceUpperY over x 0 to 2, both z -1 to 1. "Mesh Plinth"
// at kMeshPlinthPosition draws "SamplePlinth" (kSamplePlinthMeshID), whose usage flags ask for its
// convex collision mesh (0x02), and carries a convex MeshCollider over it: a square frustum with a
// 2 x 2 base at local y 0 and a 1 x 1 top at y kMeshPlinthTopY. "Lower Terrace Box", "Upper Terrace
// Box" and "Plinth Box", the sample cube at half size with a unit box collider and a body of mass
// 1, start at kMeshColliderBoxStarts and come to rest on the terrace's two levels and the plinth's
// top, each with its centre a quarter unit above the surface under it.
inline constexpr int64_t kMeshColliderSceneFirstID = 3000;
inline constexpr int64_t kSampleTerraceMeshID = 3040;
inline constexpr int64_t kSamplePlinthMeshID = 3041;
inline constexpr int32_t kMeshUsageConvexCollision = 0x02;
inline constexpr int32_t kMeshUsageTriangleCollision = 0x04;
inline constexpr float kMeshTerracePosition[3] = {40.0f, 0.0f, 0.0f};
inline constexpr float kMeshTerraceUpperY = 1.0f;
inline constexpr float kMeshPlinthPosition[3] = {46.0f, 0.0f, 0.0f};
inline constexpr float kMeshPlinthTopY = 1.0f;
inline constexpr int kMeshColliderBoxCount = 3;
inline constexpr const char* kMeshColliderBoxNames[kMeshColliderBoxCount] = {"Lower Terrace Box", "Upper Terrace Box",
                                                                            "Plinth Box"};
inline constexpr float kMeshColliderBoxStarts[kMeshColliderBoxCount][3] = {
    {39.0f, 3.0f, 0.0f}, {41.0f, 3.0f, 0.0f}, {46.0f, 3.0f, 0.0f}};

// The folder must exist. False, with the reason in error, when a file could not be written.
bool WriteSampleDataFolder(const std::string& folder, std::string& error,
                           const SampleDataFolderOptions& options = SampleDataFolderOptions());
