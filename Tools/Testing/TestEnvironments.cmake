# The global environments of the test programs (Tools/Testing/TestEnvironments.h, cmake/Zanth.cmake).
# Including a test support header registers nothing: a program that needs an environment of the
# test support asks for it on its line below, and the build writes the program's registration from
# that line. The test main registers the program's environments in the line's order (GoogleTest
# stops them in reverse), then those its test files declare with ZANTH_TEST_ENVIRONMENT, and runs no
# test of a program in which something registered with GoogleTest before it started.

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
zanth_test_environments(AnimationTests Object ScriptClass Behaviour)
zanth_test_environments(AnimatorAvatarTests Object)
zanth_test_environments(AnimatorClipBindingsTests Object)
zanth_test_environments(AnimatorControllersTests Object)
zanth_test_environments(AnimatorPlayablesTests Object)
zanth_test_environments(AnimatorTests Xvfb Object ScriptClass Behaviour GLDebugOutput)
zanth_test_environments(AssetBundleBindingsTests FileLayer Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(AssetBundleLoadingTests FileLayer Object)
zanth_test_environments(AssetBundleManagerTests FileLayer Object)
zanth_test_environments(AudioCoreTests Object)
zanth_test_environments(AudioMixerTests Object)
zanth_test_environments(AudioTests Object)
zanth_test_environments(BackgroundWorkerTests ScriptingRuntime)
zanth_test_environments(BaseClassesTests Object)
zanth_test_environments(CameraBindingsTests Xvfb FileLayer Object ScriptClass Behaviour ObjectBinding GLDebugOutput)
zanth_test_environments(CameraCullingTests Object)
zanth_test_environments(CameraOcclusionTests Object)
zanth_test_environments(CameraRenderingTests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(CloningTests Object)
zanth_test_environments(ClothTests Xvfb Object ScriptClass GLDebugOutput)
zanth_test_environments(ClusterTests Object)
zanth_test_environments(DirectorTests Object)
zanth_test_environments(EffectsBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(EffectsTests FileLayer Object)
zanth_test_environments(EngineClassesTests FileLayer Object)
zanth_test_environments(GIBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(GITests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(GfxDeviceGLESTests Xvfb GLDebugOutput)
zanth_test_environments(GraphicsTests Xvfb Object GLDebugOutput)
zanth_test_environments(IMGUIRenderingTests Object)
zanth_test_environments(IMGUITests Object)
zanth_test_environments(InputTests Xvfb Object)
zanth_test_environments(LegacyParticlesTests Object ScriptClass)
zanth_test_environments(LightingDataTests FileLayer Object)
zanth_test_environments(MeshAssetTests Object)
zanth_test_environments(MeshBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(MeshRenderersTests Object)
zanth_test_environments(MonoManagerTests FileLayer Object ScriptClass)
zanth_test_environments(MonoTests ScriptingRuntime)
zanth_test_environments(MonoWrappersTests Object ScriptingRuntime)
zanth_test_environments(NavigationTests FileLayer Object)
zanth_test_environments(NetworkingTests Object ScriptClass Behaviour)
zanth_test_environments(ObjectBindingsTests FileLayer Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(ParticleSystemBindingsTests Object)
zanth_test_environments(ParticleSystemGeometryTests Object)
zanth_test_environments(ParticleSystemModulesTests Object)
zanth_test_environments(ParticleSystemTests Xvfb Object GLDebugOutput)
zanth_test_environments(PersistentTests FileLayer Object)
zanth_test_environments(Physics2DTests Object ScriptClass)
zanth_test_environments(PhysicsBindingsTests Object ScriptClass)
zanth_test_environments(PhysicsTests Object)
zanth_test_environments(PlayerApplicationTests Object)
zanth_test_environments(PlayerGamesTests Xvfb GameSuite)
zanth_test_environments(PlayerSceneUnloadingTests Object)
zanth_test_environments(PlayerScreenLinuxTests Xvfb Object)
zanth_test_environments(PlayerTests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(PlayerX11Tests Xvfb)
zanth_test_environments(ProceduralMaterialBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(ProceduralMaterialTests FileLayer Object)
zanth_test_environments(ProjectSettingsTests Object)
zanth_test_environments(RenderLoopsTests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(RenderQueueTests FileLayer Object)
zanth_test_environments(ResourcesTests FileLayer Object)
zanth_test_environments(SceneCullingTests Object)
zanth_test_environments(SceneManagerTests FileLayer Object)
zanth_test_environments(ScreenBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(ScriptBehavioursTests FileLayer Object ScriptClass Behaviour)
zanth_test_environments(ScriptClassesTests Object ScriptClass)
zanth_test_environments(ScriptSerializationTests Object ScriptClass)
zanth_test_environments(SerializeTests FileLayer)
zanth_test_environments(ShaderAssetTests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(ShaderBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(ShaderSerializedTests Xvfb GLDebugOutput)
zanth_test_environments(SpriteBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(SpritesTests Object)
zanth_test_environments(TerrainPhysicsTests Object)
zanth_test_environments(TerrainTests FileLayer Object)
zanth_test_environments(TestEnvironmentsTests NotingFirst NotingSecond)
zanth_test_environments(TextRenderingTests Xvfb Object)
zanth_test_environments(TextureBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(TransformTests FileLayer Object)
zanth_test_environments(UserAuthorizationTests Object)
zanth_test_environments(VRModuleTests Xvfb FileLayer Object GLDebugOutput)
zanth_test_environments(VehiclesTests Object ScriptClass)
zanth_test_environments(VideoTexturesTests Object)
zanth_test_environments(WebBindingsTests Object ScriptClass Behaviour ObjectBinding)
zanth_test_environments(WebRequestTests FileLayer Object ScriptClass Behaviour WebRequest)
zanth_test_environments(WebServicesTests Object Cloud ScriptClass)
