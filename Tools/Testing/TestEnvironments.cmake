# The global environments of the test programs (Tools/Testing/TestEnvironments.h, cmake/Zanth.cmake).
# Including a test support header registers nothing: a program that needs an environment of the
# test support, or the classes, class hooks and binding areas a header adds for the environments,
# asks for it on its line below, and the build writes the program's registration from that line.
# The test main registers the program's environments in the line's order (GoogleTest stops them in
# reverse), then those its test files declare with ZANTH_TEST_ENVIRONMENT, and runs no test of a
# program in which something registered with GoogleTest, or a header added to the test support's
# lists (Tools/Testing/TestListAdditions.h), before it started.

# The environments of the test support, lowest first: the display server and the file layer below
# everything, the object module before what makes objects or needs the classes numbered, the script
# classes' runtime before the behaviours, and the behaviours before the programs above them.
zanth_test_environment(Xvfb APART HEADER Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h
                       CALL AddSharedXvfbEnvironment)
zanth_test_environment(FileLayer HEADER Runtime/Serialize/Testing/SerializeFileFixtures.h
                       CALL SerializeFileFixtures::AddFileLayerEnvironment)
zanth_test_environment(Object HEADER Runtime/BaseClasses/Testing/ObjectTestFixtures.h
                       CALL ObjectTestFixtures::AddObjectModuleEnvironment)
zanth_test_environment(Cloud HEADER Runtime/Web/Services/Testing/CloudTestSupport.h
                       CALL cloudtest::AddCloudEnvironment)
zanth_test_environment(ScriptingRuntime HEADER Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h
                       CALL AddScriptingRuntimeTestEnvironment)
zanth_test_environment(ScriptClass AFTER Object HEADER Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h
                       CALL ScriptClassTestSupport::AddScriptClassEnvironment)
zanth_test_environment(Behaviour AFTER Object ScriptClass HEADER Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h
                       CALL BehaviourTestSupport::AddBehaviourEnvironment)
zanth_test_environment(ObjectBinding AFTER Behaviour
                       HEADER Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h
                       CALL ObjectBindingTestSupport::AddObjectBindingEnvironment)
zanth_test_environment(WebRequest AFTER Behaviour HEADER Runtime/Web/Requests/Testing/WebRequestTestSupport.h
                       CALL WebRequestTestSupport::AddWebRequestEnvironment)

# The test support's classes, class hooks and binding areas, each header's as one entry, lowest
# first. They register nothing with GoogleTest: each adds to the lists the environments read when
# they start (the object module's classes, class hooks, persistence and class callbacks; the object
# bindings' areas), so a program names those it needs on its line like its environments, and the
# calls run as the test main starts, before any environment does.
zanth_test_environment(ControllerClasses HEADER Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h
                       CALL ControllerTestClasses::AddControllerClassesForTests)
zanth_test_environment(SkinnedMeshDisplayClasses HEADER Runtime/Animation/Animator/Testing/SkinnedMeshDisplaySupport.h
                       CALL SkinnedMeshDisplaySupport::AddMeshClassesForSkinnedDisplay)
zanth_test_environment(AnimatedFieldsProbe HEADER Runtime/Animation/Testing/AnimatedFieldsProbe.h
                       CALL AddAnimatedFieldsProbeForTests)
zanth_test_environment(AnimationClipClasses HEADER Runtime/Animation/Testing/AnimationClipTestSupport.h
                       CALL AnimationClipTestSupport::AddAnimationClipClassesForTests)
zanth_test_environment(AnimationClass HEADER Runtime/Animation/Testing/LegacyAnimationTestSupport.h
                       CALL LegacyAnimationTestSupport::AddAnimationClassForTests)
zanth_test_environment(WebBindings HEADER Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddWebBindingsForTests)
zanth_test_environment(AssetBundleBindings HEADER Runtime/AssetBundles/Bindings/Testing/AssetBundleBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddAssetBundleBindingsForTests)
zanth_test_environment(SerializedFileClasses HEADER Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h
                       CALL SerializedFileTestSupport::AddSerializedFileTestClasses)
zanth_test_environment(AssetBundleClass HEADER Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h
                       CALL AddAssetBundleClassForTests)
zanth_test_environment(AudioClasses HEADER Runtime/Audio/Core/Testing/AudioTestSupport.h CALL AddAudioClassesForTests)
zanth_test_environment(VideoTextureClasses HEADER Runtime/Audio/Video/Testing/VideoTextureTestClasses.h
                       CALL AddVideoTextureClassesForTests)
zanth_test_environment(MeshBindings HEADER Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddMeshBindingsForTests)
zanth_test_environment(ShaderBindings HEADER Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddShaderBindingsForTests)
zanth_test_environment(CameraBindings HEADER Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddCameraBindingsForTests)
zanth_test_environment(TransformClasses HEADER Runtime/Transform/Testing/TransformTestFixtures.h
                       CALL AddTransformClassesForTests)
zanth_test_environment(LightingTextureClasses HEADER Runtime/Camera/Lighting/Testing/LightingTestFixtures.h
                       CALL LightingTestFixtures::AddLightingTextureClassesForTests)
zanth_test_environment(ReflectionProbeClass HEADER Runtime/Camera/Lighting/Testing/ReflectionProbeTestFixtures.h
                       CALL ReflectionProbeTestFixtures::AddReflectionProbeClassForTests)
zanth_test_environment(MeshAssetClasses HEADER Runtime/Mesh/Asset/Testing/MeshTestSupport.h
                       CALL AddMeshAssetClassesForTests)
zanth_test_environment(RenderLoopClasses HEADER Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h
                       CALL RenderLoopsTestSupport::AddRenderLoopClassesForTests)
zanth_test_environment(CameraClasses HEADER Runtime/Camera/Rendering/Testing/CameraTestFixtures.h
                       CALL CameraTestFixtures::AddCameraClassesForTests)
zanth_test_environment(CameraRenderClasses HEADER Runtime/Camera/Rendering/Testing/CameraRenderTestFixtures.h
                       CALL CameraRenderTesting::AddCameraRenderClassesForTests)
zanth_test_environment(RendererMaterialClasses HEADER Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h
                       CALL AddRendererMaterialClassesForTests)
zanth_test_environment(PhysicsClasses HEADER Runtime/Physics/Testing/PhysicsWorldTest.h CALL AddPhysicsClassesForTests)
zanth_test_environment(ClothClasses HEADER Runtime/Cloth/Testing/ClothWorldTest.h
                       CALL ClothTesting::AddClothClassesForTests)
zanth_test_environment(ClusterClasses HEADER Runtime/Cluster/Testing/ClusterTestSupport.h
                       CALL ClusterTesting::AddClusterClassesForTests)
zanth_test_environment(EffectsBindings HEADER Runtime/Effects/Bindings/Testing/EffectsBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddEffectsBindingsForTests)
zanth_test_environment(EngineClasses HEADER Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h
                       CALL AddEngineClassesForTests)
zanth_test_environment(GIBindings HEADER Runtime/GI/Bindings/Testing/GIBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddGIBindingsForTests)
zanth_test_environment(GILightClass HEADER Runtime/GI/Testing/GILightTestFixture.h CALL AddGILightClassForTests)
zanth_test_environment(TextureBindings HEADER Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddTextureBindingsForTests)
zanth_test_environment(TextureClasses HEADER Runtime/Graphics/Testing/TextureTestFixtures.h
                       CALL TextureTestFixtures::AddTextureClassesForTests)
zanth_test_environment(GUIDrawingClasses HEADER Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h
                       CALL AddGUIDrawingClassesForTests)
zanth_test_environment(MeshRendererClasses HEADER Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h
                       CALL AddMeshRendererClassesForTests)
zanth_test_environment(InterfaceComponentClass HEADER Runtime/Mono/ObjectBindings/Testing/GameObjectTestNatives.h
                       CALL GameObjectTestNatives::AddInterfaceComponentClassForTests)
zanth_test_environment(MonoManagerClass HEADER Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h
                       CALL ScriptSerializationTesting::AddMonoManagerClassForTests)
zanth_test_environment(NavigationClasses HEADER Runtime/Navigation/Testing/NavigationRuntimeTest.h
                       CALL NavigationTesting::AddNavigationClassesForTests)
zanth_test_environment(NetworkClasses HEADER Runtime/Networking/Testing/NetworkTestSupport.h
                       CALL NetworkTestSupport::AddNetworkClassesForTests)
zanth_test_environment(ParticleSystemClasses HEADER Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h
                       CALL AddParticleSystemClassesForTests)
zanth_test_environment(LegacyParticleClasses HEADER Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h
                       CALL AddLegacyParticleClassesForTests)
zanth_test_environment(Physics2DClasses HEADER Runtime/Physics2D/Testing/Physics2DWorldTest.h
                       CALL Physics2DTesting::AddPhysics2DClassesForTests)
zanth_test_environment(ProceduralMaterialBindings HEADER Runtime/ProceduralMaterial/Bindings/Testing/ProceduralMaterialBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddProceduralMaterialBindingsForTests)
zanth_test_environment(ProceduralMaterialClasses HEADER Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h
                       CALL AddProceduralMaterialClassesForTests)
zanth_test_environment(ResourcesClasses HEADER Runtime/SceneManager/Resources/Testing/ResourcesTestFixtures.h
                       CALL ResourcesTestFixtures::AddResourcesTestClasses)
zanth_test_environment(ProjectSettingsClasses HEADER Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h
                       CALL AddProjectSettingsClassesForTests)
zanth_test_environment(SceneManagerClasses HEADER Runtime/SceneManager/Testing/SceneManagerTestFixtures.h
                       CALL AddSceneManagerClassesForTests)
zanth_test_environment(UnusedAssetsClasses HEADER Runtime/SceneManager/Testing/UnusedAssetsTestSupport.h
                       CALL UnusedAssetsTestSupport::AddUnusedAssetsTestClasses)
zanth_test_environment(ScreenBindings HEADER Runtime/Screen/Bindings/Testing/ScreenBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddScreenBindingsForTests)
zanth_test_environment(SpriteBindings HEADER Runtime/Sprites/Bindings/Testing/SpriteBindingsTestSupport.h
                       CALL ObjectBindingTestSupport::AddSpriteBindingsForTests)
zanth_test_environment(TerrainClasses HEADER Runtime/Terrain/Testing/TerrainTestSupport.h
                       CALL AddTerrainClassesForTests)
zanth_test_environment(WindClasses HEADER Runtime/Terrain/Testing/WindTestSupport.h CALL AddWindClassesForTests)
zanth_test_environment(TerrainColliderClasses HEADER Runtime/TerrainPhysics/Testing/TerrainColliderWorldTest.h
                       CALL TerrainPhysicsTesting::AddTerrainColliderClassesForTests)
zanth_test_environment(FontClasses HEADER Runtime/TextRendering/Testing/DynamicFontSupport.h
                       CALL AddFontClassesForTests)
zanth_test_environment(WheelClasses HEADER Runtime/Vehicles/Testing/VehicleWorldTest.h
                       CALL VehicleTesting::AddWheelClassesForTests)
zanth_test_environment(ConnectClasses HEADER Runtime/Web/Services/Testing/ConnectTestSupport.h
                       CALL AddConnectClassesForTests)
# Listeners rather than environments: each test's GL faults, and the games each run of the tests starts.
zanth_test_environment(GLDebugOutput APART HEADER Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h
                       CALL InstallGLDebugOutputForTests)
zanth_test_environment(GameSuite AFTER Xvfb APART HEADER Runtime/Player/Games/Testing/GameSuite.h
                       CALL gametest::AddGameSuiteListener)
# The test environments' own tests' two.
zanth_test_environment(NotingFirst HEADER Tools/Testing/TestEnvironmentsFixtures.h
                       CALL testenvironmentsfixtures::AddFirstNotingEnvironment)
zanth_test_environment(NotingSecond AFTER NotingFirst HEADER Tools/Testing/TestEnvironmentsFixtures.h
                       CALL testenvironmentsfixtures::AddSecondNotingEnvironment)

# What each test program asks for, in the order they start.
zanth_test_environments(AnimationTests Object ScriptClass Behaviour AnimatedFieldsProbe AnimationClipClasses
                                       AnimationClass TransformClasses RendererMaterialClasses)
zanth_test_environments(AnimatorAvatarTests Object AnimationClipClasses TransformClasses)
zanth_test_environments(AnimatorClipBindingsTests Object AnimationClipClasses TransformClasses)
zanth_test_environments(AnimatorControllersTests Object ControllerClasses AnimationClipClasses)
zanth_test_environments(AnimatorPlayablesTests Object ControllerClasses AnimationClipClasses)
zanth_test_environments(AnimatorTests Xvfb Object ScriptClass Behaviour GLDebugOutput ControllerClasses
                                      SkinnedMeshDisplayClasses AnimationClipClasses AnimationClass
                                      TransformClasses RendererMaterialClasses)
zanth_test_environments(AssetBundleBindingsTests FileLayer Object ScriptClass Behaviour ObjectBinding
                                                 WebBindings AssetBundleBindings TransformClasses)
zanth_test_environments(AssetBundleLoadingTests FileLayer Object SerializedFileClasses AssetBundleClass
                                                TransformClasses)
zanth_test_environments(AssetBundleManagerTests FileLayer Object SerializedFileClasses AssetBundleClass)
zanth_test_environments(AudioCoreTests Object AudioClasses TransformClasses)
zanth_test_environments(AudioMixerTests Object AudioClasses)
zanth_test_environments(AudioTests Object AudioClasses VideoTextureClasses TransformClasses TextureClasses)
zanth_test_environments(BackgroundWorkerTests ScriptingRuntime)
zanth_test_environments(BaseClassesTests Object)
zanth_test_environments(CameraBindingsTests Xvfb FileLayer Object ScriptClass Behaviour ObjectBinding
                                            GLDebugOutput SerializedFileClasses MeshBindings ShaderBindings
                                            CameraBindings TransformClasses TextureBindings)
zanth_test_environments(CameraCullingTests Object TransformClasses RendererMaterialClasses)
zanth_test_environments(CameraOcclusionTests Object TransformClasses RendererMaterialClasses)
zanth_test_environments(CameraRenderingTests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses
                                             TransformClasses LightingTextureClasses MeshAssetClasses
                                             CameraClasses CameraRenderClasses RendererMaterialClasses)
zanth_test_environments(CloningTests Object TransformClasses)
zanth_test_environments(ClothTests Xvfb Object ScriptClass GLDebugOutput PhysicsClasses ClothClasses)
zanth_test_environments(ClusterTests Object ClusterClasses)
zanth_test_environments(DirectorTests Object UnusedAssetsClasses)
zanth_test_environments(EffectsBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                             ShaderBindings CameraBindings TransformClasses EffectsBindings)
zanth_test_environments(EffectsTests FileLayer Object SerializedFileClasses TransformClasses
                                     RendererMaterialClasses)
zanth_test_environments(EngineClassesTests FileLayer Object SerializedFileClasses EngineClasses)
zanth_test_environments(GIBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                        ShaderBindings CameraBindings TransformClasses GIBindings)
zanth_test_environments(GITests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses TransformClasses
                                LightingTextureClasses RendererMaterialClasses GILightClass
                                MeshRendererClasses)
zanth_test_environments(GfxDeviceGLESTests Xvfb GLDebugOutput)
zanth_test_environments(GraphicsTests Xvfb Object GLDebugOutput TextureClasses)
zanth_test_environments(IMGUIRenderingTests Object TransformClasses LightingTextureClasses CameraClasses
                                            GUIDrawingClasses FontClasses)
zanth_test_environments(IMGUITests Object)
zanth_test_environments(InputTests Xvfb Object ProjectSettingsClasses GUIDrawingClasses)
zanth_test_environments(LegacyParticlesTests Object ScriptClass TransformClasses RendererMaterialClasses
                                             MeshRendererClasses LegacyParticleClasses)
zanth_test_environments(LightingDataTests FileLayer Object SerializedFileClasses TransformClasses
                                          LightingTextureClasses ReflectionProbeClass RendererMaterialClasses)
zanth_test_environments(MeshAssetTests FileLayer Object SerializedFileClasses MeshAssetClasses)
zanth_test_environments(MeshBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                          TransformClasses MeshAssetClasses)
zanth_test_environments(MeshRenderersTests Object TransformClasses RendererMaterialClasses
                                           MeshRendererClasses ProjectSettingsClasses)
zanth_test_environments(MonoManagerTests FileLayer Object ScriptClass SerializedFileClasses)
zanth_test_environments(MonoTests ScriptingRuntime)
zanth_test_environments(MonoWrappersTests Object ScriptingRuntime)
zanth_test_environments(NavigationTests FileLayer Object NavigationClasses)
zanth_test_environments(NetworkingTests Object ScriptClass Behaviour TransformClasses NetworkClasses)
zanth_test_environments(ObjectBindingsTests FileLayer Object ScriptClass Behaviour ObjectBinding
                                            SerializedFileClasses TransformClasses InterfaceComponentClass)
zanth_test_environments(ParticleSystemBindingsTests Object TransformClasses MeshAssetClasses
                                                    ParticleSystemClasses)
zanth_test_environments(ParticleSystemGeometryTests Object TransformClasses MeshAssetClasses
                                                    ParticleSystemClasses)
zanth_test_environments(ParticleSystemModulesTests Object TransformClasses MeshAssetClasses
                                                   RendererMaterialClasses MeshRendererClasses)
zanth_test_environments(ParticleSystemTests Xvfb Object GLDebugOutput TransformClasses MeshAssetClasses
                                            ParticleSystemClasses)
zanth_test_environments(PersistentTests FileLayer Object SerializedFileClasses)
zanth_test_environments(Physics2DTests Object ScriptClass TransformClasses TextureClasses Physics2DClasses)
zanth_test_environments(PhysicsBindingsTests Object ScriptClass MeshAssetClasses PhysicsClasses)
zanth_test_environments(PhysicsTests Object MeshAssetClasses MeshRendererClasses PhysicsClasses)
zanth_test_environments(PlayerApplicationTests Object ProjectSettingsClasses)
zanth_test_environments(PlayerGamesTests Xvfb GameSuite)
zanth_test_environments(PlayerSceneUnloadingTests Object TransformClasses)
zanth_test_environments(PlayerScreenLinuxTests Xvfb Object ProjectSettingsClasses)
zanth_test_environments(PlayerTests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses
                                    TransformClasses MeshAssetClasses EngineClasses)
zanth_test_environments(PlayerX11Tests Xvfb)
zanth_test_environments(ProceduralMaterialBindingsTests Object ScriptClass Behaviour ObjectBinding
                                                        MeshBindings ShaderBindings CameraBindings
                                                        TransformClasses TextureBindings
                                                        ProceduralMaterialBindings)
zanth_test_environments(ProceduralMaterialTests FileLayer Object SerializedFileClasses
                                                ProceduralMaterialClasses)
zanth_test_environments(ProjectSettingsTests Object ProjectSettingsClasses)
zanth_test_environments(RenderLoopsTests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses
                                         TransformClasses LightingTextureClasses ReflectionProbeClass
                                         MeshAssetClasses RenderLoopClasses CameraClasses CameraRenderClasses)
zanth_test_environments(RenderQueueTests FileLayer Object SerializedFileClasses TransformClasses
                                         LightingTextureClasses ReflectionProbeClass MeshAssetClasses
                                         RendererMaterialClasses)
zanth_test_environments(ResourcesTests FileLayer Object SerializedFileClasses ResourcesClasses)
zanth_test_environments(SceneCullingTests Object TransformClasses RendererMaterialClasses)
zanth_test_environments(SceneManagerTests FileLayer Object SerializedFileClasses AssetBundleClass
                                          TransformClasses ResourcesClasses ProjectSettingsClasses
                                          SceneManagerClasses UnusedAssetsClasses)
zanth_test_environments(ScreenBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                            ShaderBindings CameraBindings TransformClasses ScreenBindings)
zanth_test_environments(ScriptBehavioursTests FileLayer Object ScriptClass Behaviour SerializedFileClasses
                                              UnusedAssetsClasses)
zanth_test_environments(ScriptClassesTests Object ScriptClass)
zanth_test_environments(ScriptSerializationTests Object ScriptClass MonoManagerClass)
zanth_test_environments(SerializeTests FileLayer)
zanth_test_environments(ShaderAssetTests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses)
zanth_test_environments(ShaderBindingsTests Object ScriptClass Behaviour ObjectBinding ShaderBindings
                                            TransformClasses)
zanth_test_environments(ShaderSerializedTests Xvfb GLDebugOutput)
zanth_test_environments(SpriteBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                            ShaderBindings CameraBindings TransformClasses TextureBindings
                                            SpriteBindings)
zanth_test_environments(SpritesTests Object TransformClasses RendererMaterialClasses TextureClasses)
zanth_test_environments(TerrainPhysicsTests Object PhysicsClasses TerrainColliderClasses)
zanth_test_environments(TerrainTests FileLayer Object TransformClasses LightingTextureClasses CameraClasses
                                     RendererMaterialClasses MeshRendererClasses TerrainClasses WindClasses)
zanth_test_environments(TestEnvironmentsTests NotingFirst NotingSecond)
zanth_test_environments(TextRenderingTests Xvfb Object TransformClasses MeshAssetClasses
                                           RendererMaterialClasses MeshRendererClasses FontClasses)
zanth_test_environments(TextureBindingsTests Object ScriptClass Behaviour ObjectBinding MeshBindings
                                             ShaderBindings CameraBindings TransformClasses TextureBindings)
zanth_test_environments(TransformTests FileLayer Object SerializedFileClasses TransformClasses)
zanth_test_environments(UserAuthorizationTests Object TransformClasses)
zanth_test_environments(VRModuleTests Xvfb FileLayer Object GLDebugOutput SerializedFileClasses
                                      TransformClasses LightingTextureClasses CameraClasses TextureClasses
                                      ProjectSettingsClasses)
zanth_test_environments(VehiclesTests Object ScriptClass PhysicsClasses WheelClasses)
zanth_test_environments(VideoTexturesTests Object AudioClasses VideoTextureClasses TextureClasses)
zanth_test_environments(WebBindingsTests Object ScriptClass Behaviour ObjectBinding WebBindings
                                         TransformClasses)
zanth_test_environments(WebRequestTests FileLayer Object ScriptClass Behaviour WebRequest
                                        SerializedFileClasses AssetBundleClass)
zanth_test_environments(WebServicesTests Object Cloud ScriptClass ProjectSettingsClasses ConnectClasses)
