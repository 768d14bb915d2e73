// The sample game's one script: it says when it starts and what a ray from the camera straight ahead
// hits, emits four particles into "Particles" and says the frame after how many it holds and where
// the first stands, asks the player to quit three seconds after its first frame is shown (a loaded
// machine can take them all to draw one), but not before its twelfth frame, so that a loaded machine
// still presents a few, and says when the quit reaches it. Started with the switch -sampleCancelQuit it refuses
// the first quit, shows that the frames go on, and then quits for good. Started with the switch
// -sampleGoWindowed FILE it leaves fullscreen, keeping its size, once FILE exists, and quits no sooner
// than the frame that finds the change made. In the lit scene (the one
// with "AnimatedRig") it walks "Agent" to (-3.2, -0.5, 1.5) at 1.2 units a second without turning it, and in every scene
// it moves "Circling Trail", where there is one, round its circle by game time; with -sampleNavAgent it
// gives "Agent" a green property block, sends it to (0, -0.5, -2) and says where it stands when it
// quits; with -sampleNavigation it samples, paths and casts a ray over the sample navigation mesh
// and says what each found; with -sampleStayOpen it
// never asks to quit, and only a close request of the window ends it. With -sampleGreenBlock it gives
// the cube a property block whose _Color is green, and takes the block away again after a second and
// a half. When the data folder's "AnimatedRig" has no controller (sample-data-folder
// --clip-playable) it plays the clip "SampleRise" on the rig through a clip playable at speed 2,
// stepping game time by 1/60 s a frame, and says the 30th frame after where "AnimatedCube" stands
// in its parent. When the rig's root motion is on (sample-data-folder --root-motion) its
// OnAnimatorMove sets the root to (1, 0, 0) and applies the built-in root motion (a kinematic body
// takes it with -sampleRootMotionTaken), and the 60th frame says where the rig stands. When the rig
// plays a blending fixture's controller (sample-data-folder --additive-layer or --loop-blend) or
// the folder holds "HumanoidRig" (sample-data-folder --humanoid) it steps game time by 1/60 s a
// frame and says at a few frames how far through their states the layers are and where the
// animated cube stands, or the humanoid's left arm direction, body place, human scale and hips and
// where on the screen each box of its figure shows; when the
// folder holds "Sample Animator Play" (sample-data-folder --animator-play) it gives the rig
// SampleAnimatorPlay, which starts its controller halfway through "Rise". With -sampleTurnCube it turns the cube 30 degrees about y, so that its front face stands
// edge-on to the sun; with -sampleLightOff it switches the sun's game object off; with -sampleGIProbe it
// logs the cube's probe lighting after a second (the real-time GI scene's probes). With
// -sampleScriptDrawnCube it switches the cube's renderer off and draws its mesh and material with
// Graphics.DrawMesh in every Update instead. With
// -sampleCullingGroup it watches a sphere on the cube through a culling group that the main camera
// culls, says each frame which changes reached it, and once the sphere has come into view moves it
// behind the camera. When the data folder holds "Sample/InvertColors" (sample-data-folder
// --inverting-image-filter) it puts an image filter on the main camera that blits the camera's
// picture through that shader. At the start it also says where the scene's camera sees the origin,
// where the cube stands, and where the scene's "Sample Text" lies on the screen. With -sampleNetServer <port> it serves the cube's network view on that port
// and moves the cube 10 units along +x two seconds in; with -sampleNetClient <port> it joins the
// server on 127.0.0.1 at that port and says each second where the cube stands. Both stay open
// until the client has seen the cube moved (the client a second and a half longer, the server until
// the client has left), or half a minute at most; a server that cannot serve on its port, or a
// client that cannot join, says so and quits at once. With -sampleFetch URL it fetches the URL into a
// buffer and says the response's code, its text's length and the text's first 64 characters once
// the request is done. With -sampleFetchScript URL
// a coroutine sends a request for the URL through a script download handler and waits for it: the
// handler says when its CompleteContent comes and how many bytes it received, and the coroutine, once
// resumed, whether the request is done and what came. With -sampleFetchTexture URL it downloads the
// URL as a readable texture and says its size and its first pixel once the request is done (its
// error when it failed, the status when the server answered outside 200-299). The quit
// waits for these fetches, for kSecondsOfFetching at most, and says which are still open then. With
// -sampleModuleSettings it says, at its start, what the optional modules' settings read: the 2D
// gravity and velocity iterations, the audio speaker mode and whether the cube's source plays (in a
// scene with the cube), the
// cost of navigation area 2 and the area named "Jump", the network send rate, and the master
// server's port and update rate. With -sampleAudioReset it resets the audio configuration to the one
// in use twice at its start, as a game's settings screen does, says what each reset answered, and
// plays the cube's tone again. With -sampleStoredSettings it says at its start how the scene's light
// renders (its render mode, shadows and shadow resolution) and which eyes the main camera targets, as
// numbers. A coroutine started at the
// start says when a wait of half a second has ended. It says whether the generated texture's
// material is still processing when it starts, and after its first second of game time turns the
// material's "color1" green and rebuilds its texture at once. In the 2D physics fixture, whose scene holds a
// "Falling Cube", it steps time by exactly one fixed step a frame, says where the cube stands after
// 200 fixed steps (300 when the scene holds "Water"), and quits no earlier than twelve frames after that; a listener on the cube says
// what it first touches and how, and, with the cube's place, how many steps of touching it heard;
// it also says when the cube's breakable hinge breaks (destroying the joint itself) and when the
// joint is gone, and, after 100 fixed steps, how far the "Pendulum" turned and its hinge's joint
// angle; beside the cube's place it says what a 2D ray from (0, 5) straight down meets, how many
// colliders hold the ground's centre, and what the main camera picks at the cube; with -sampleKinematicMidFall
// the cube is turned kinematic and stopped in fixed step 20, and its height is said then and 50 steps
// later. It does the same with the lit
// scene's "Falling Box" (sample-data-folder --falling-box), and the terrain scene's "Terrain Box"
// (sample-data-folder --terrain-box), after 150 fixed steps, and a listener on
// the box says what it first lands on and at how many contacts; with "Pinned
// Box" (sample-data-folder --pinned-box), where its fixed joint holds it, it says where the box's
// centre shows on the screen and where the box stands after 150 fixed steps; with -sampleBreakPin it
// sets the joint's break force to 5, and says the force at which the pin broke. With
// -samplePrimitives it makes one of each ready-made shape in a row above the cube and says what
// each is made of and where it shows. With -sampleScreenshot FILE it asks for a screenshot of its tenth frame into FILE, super-sized by
// -sampleScreenshotSuperSize N. With -sampleAudioFilter negate (or throw) the camera hears the mix
// through a script filter that negates every sample (or throws on every block). With -sampleCursor MODE it makes the mouse cursor a 32 x 32 texture
// of (255, 0, 0, 128) with its hotspot at (4, 6), in that cursor mode; with -sampleHideCursor it
// hides the cursor (Cursor.visible = false) and says so. When the scene holds a
// "Sample Trail" (sample-data-folder --trail-scene) it moves it 0.05 units along +x every frame and
// quits no earlier than its seventieth frame. When the scene holds a "Character" (sample-data-folder
// --character) it walks it with a simple move of no speed every frame, says what it first touches,
// and once it stands on something, at which height. With -sampleFrameTimes N it times N frames
// after its first (from one Update to the next, on the real-time clock) and quits after the last of
// them in place of the three seconds, saying every time on one line and then their median and 95th
// percentile, the CPU time the process and the main thread spent per timed frame, and how long after
// the process started its first frame came, so that runs of the player can be compared frame for
// frame with another program that does the same. With -sampleFramesBeforeQuit N it quits at its Nth
// frame in place of the three seconds (later when something it waits for has not come yet, but never
// before its 12th), and (unless the scene fixes its own rate) advances game time by 1/60 s a frame.
// With -sampleTargetFrameRate N it turns vertical sync off and asks the player for N frames a second.
// With -sampleScriptClip it makes a one-channel clip of 4410 frames at 44100 Hz, fills it with a
// square wave of +-0.5 that turns every 50 frames, and plays it a tenth of a second later through a
// 2D source on a new game object "ScriptTone", panned fully right where "SampleTone" is silent.
// With -sampleAnalytics it sends the custom event "score" (x 1, hello "abc") through an analytics
// handler and says what the handler answered; with -sampleThrowThrice its first three Updates throw
// the same exception from the same place. When the data folder holds the movie "SampleMovie" it plays
// it from the start and says so.
// With -sampleMixerQuiet it takes the cube's mixer to its snapshot "Quiet" over 0.5 s from its second
// frame on, stepping game time by 1/20 s a frame so that the transition spans ten of the mix's
// blocks, one per frame.
// With -sampleCluster, on a cluster node, it says whether the node is the master, then for 100
// frames the frame count and a drawn random value; the master also sets the custom cluster input
// "SampleCustom" to the frame count each frame and a slave says what it reads. The master quits
// after those frames; a slave stays until it loses its master, says so and quits.
using System.Collections;
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.Networking;

public class SampleGame : MonoBehaviour
{
    // The lit scene's animated cube, said where it stands at quit.
    Transform m_AnimatedCube;
    // The clip playable fixture's rise: frames counted from the frame that played it, -1 before.
    const int kClipPlayableFrames = 30;
    const float kClipPlayableSpeed = 2.0f;
    int m_ClipPlayableFrames = -1;
    // The root motion fixture's rig: frames counted from the start, -1 without the fixture.
    const int kRootMotionFrames = 60;
    Transform m_RootMotionRig;
    int m_RootMotionFrames = -1;
    const float kSecondsBeforeQuit = 3.0f;
    const int kFramesBeforeQuit = 12;
    const int kWindTreeFrame = 10;
    // Raised by -sampleFramesBeforeQuit: a test reading the picture of a late frame keeps a slow
    // machine's game open until that frame is drawn, whatever the clock says.
    int m_FramesBeforeQuit = kFramesBeforeQuit;
    // Set by -sampleFramesBeforeQuit: the quit counts frames alone, not the three seconds.
    bool m_QuitsOnFrames;
    const float kSecondsOfGreenBlock = 1.5f;
    // A loaded machine may draw only a frame or two in the block's seconds: it also stays for frames.
    const int kFramesOfGreenBlock = 5;
    // Set by -sampleNavAgent: the agent sent across the sample ground.
    ZanthEngine.AI.NavMeshAgent m_NavAgent;
    const float kSecondsBeforeNetworkedMove = 2.0f;
    const float kSecondsOfNetworkedGame = 30.0f;
    const float kSecondsAfterNetworkedMove = 1.5f;
    const float kNetworkedMove = 10.0f;
    // Game seconds, not real ones: runs that compare late pictures step game time by the frame, and
    // on the real clock the checker turned green before the tenth frame in a slowly drawn run and
    // after it in a fast one.
    const float kSecondsBeforeGreenChecker = 1.0f;
    const int kFallingCubeFixedSteps = 200;
    // In the 2D water scene the cube is watched until it floats.
    const int kFloatingCubeFixedSteps = 300;
    const int kPendulumFixedSteps = 100;
    const int kFallingBoxFixedSteps = 150;
    const int kFramesAfterFallingCube = 12;
    // One fixed step of 0.02 seconds per frame.
    const int kFallingCubeFrameRate = 50;
    const int kScreenshotFrame = 10;
    const int kPictureFrameRate = 60;
    const int kMixerQuietFrameRate = 20;
    const float kMixerQuietSeconds = 0.5f;
    const float kTrailStep = 0.05f;
    const int kFramesOfTrail = 70;
    // The terrain leaves the picture for a few frames and comes back to where it stood.
    const int kTerrainAwayFrame = 10;
    const int kTerrainAwayFrames = 3;
    const float kTerrainAwayDistance = 40.0f;

    Transform m_Trail;
    // The three seconds count from the first frame shown: a loaded machine can spend them all
    // before it draws one. Start's frame is shown before the frame after next begins its Update,
    // whether the device presents at the next frame's start or from its render thread.
    const int kFramesUntilShown = 2;
    int m_StartFrame;
    bool m_Shown;
    float m_StartTime;
    float m_QuitTime;
    float m_QuitGameTime;
    // Set by -sampleGoWindowed: the file whose making tells the script to leave fullscreen. The
    // test makes it once it has seen what it waits for (the window manager's answer to the
    // fullscreen request, a few frames presented), which no clock of the script can know.
    string m_WindowedCue;
    bool m_CancelNextQuit;
    bool m_QuitCancelled;
    bool m_QuitAsked;
    bool m_GoWindowed;
    bool m_WentWindowed;
    bool m_StayOpen;
    const int kClusterFrames = 100;
    bool m_Cluster;
    int m_ClusterFramesSaid;
    MeshRenderer m_GreenCube;
    float m_BlockClearTime;
    int m_BlockClearFrame;
    CullingGroup m_Culling;
    Mesh m_DrawnMesh;
    Material m_DrawnMaterial;
    Transform m_DrawnCube;
    BoundingSphere[] m_Spheres;
    readonly List<string> m_CullingEvents = new List<string>();
    int m_CullingFrames;
    Transform m_NetworkedCube;
    bool m_NetServer;
    bool m_NetClient;
    bool m_PlayerJoined;
    float m_MoveTime;
    float m_NextReport;
    float m_NetQuitTime;
    ZanthWebRequest m_Fetch;
    // Set by -sampleFetchScript while its coroutine waits, and by -sampleFetchTexture.
    bool m_ScriptFetchOpen;
    ZanthWebRequest m_TextureFetch;
    // A fetch that never finishes must not hold the game for good: the quit waits this long at most.
    const float kSecondsOfFetching = 20.0f;
    // Set by -sampleGUIButton: the OnGUI also shows a "Quit" button, and only its click ends the game.
    bool m_GUIButton;
    // Set by -sampleGUIWindow: the OnGUI also shows a window in the skin's window style.
    bool m_GUIWindow;
    // Set by -sampleThrowThrice: the Updates that still throw.
    int m_ThrowsLeft;
    ProceduralMaterial m_Checker;
    float m_GreenCheckerTime;
    Transform m_FallingCube;
    int m_FallingCubeSteps;
    int m_FallingCubeStepsToReport;
    string m_FallingCubeName;
    int m_FallingCubeReportFrame = -1;
    SampleCollisionListener m_CollisionListener;
    Transform m_Pendulum;
    float m_PendulumStartAngle;
    CharacterController m_Character;
    Transform m_CharacterTransform;
    bool m_CharacterStandReported;
    string m_ScreenshotPath;
    bool m_ReadTheRows;
    Transform m_MovingTerrain;
    Vector3 m_TerrainHome;
    int m_TerrainBackFrame = -1;
    // The frames' times in milliseconds, null without -sampleFrameTimes.
    float[] m_FrameTimes;
    int m_FramesTimed;
    float m_LastFrameStart = -1.0f;
    // Clock ticks of CPU time (user and system) when the timed frames began.
    long m_ProcessTicksAtStart;
    long m_MainThreadTicksAtStart;
    const double kClockTicksPerSecond = 100.0;

    // A ray from the main camera straight ahead (+z) meets the cube's collider.
    void SayWhatTheCamerasRayHits()
    {
        Vector3 ahead;
        ahead.x = 0.0f;
        ahead.y = 0.0f;
        ahead.z = 1.0f;
        RaycastHit hit;
        GameObject cube = GameObject.Find("Cube");
        if (!Physics.Raycast(Camera.main.transform.position, ahead, out hit))
            Debug.Log("Sample game: the camera's ray hits nothing");
        else
            Debug.Log("Sample game: the camera's ray hits " + (cube != null && hit.collider.gameObject == cube ? "the cube" : "something else") +
                      " at " + hit.distance.ToString("F4", System.Globalization.CultureInfo.InvariantCulture) + ", triangle " +
                      hit.triangleIndex);
    }

    // A frame count switch's value: above 0, else 0 for one that is absent or unreadable.
    static int FrameCountOf(string value)
    {
        int count;
        return !string.IsNullOrEmpty(value) && int.TryParse(value, out count) && count > 0 ? count : 0;
    }

    // What the start line says of the run's end: the switches that decide it are read later in
    // Start, after the scene's own lines, so they are read here as Update will follow them.
    string HowTheRunEnds()
    {
        if (m_StayOpen)
            return "staying open";
        int framesToTime = FrameCountOf(Application.GetValueForARGV("sampleFrameTimes"));
        if (framesToTime > 0)
            return "quitting after timing " + framesToTime + " frames";
        int framesBeforeQuit = FrameCountOf(Application.GetValueForARGV("sampleFramesBeforeQuit"));
        if (framesBeforeQuit > 0)
            return "quitting at frame " + System.Math.Max(framesBeforeQuit, kFramesBeforeQuit);
        return "quitting in 3 seconds";
    }

    void Start()
    {
        m_CancelNextQuit = Application.HasARGV("sampleCancelQuit");
        m_WindowedCue = Application.GetValueForARGV("sampleGoWindowed");
        m_GoWindowed = !string.IsNullOrEmpty(m_WindowedCue);
        m_Cluster = Application.HasARGV("sampleCluster");
        m_GUIButton = Application.HasARGV("sampleGUIButton");
        m_GUIWindow = Application.HasARGV("sampleGUIWindow");
        m_StayOpen = Application.HasARGV("sampleStayOpen") || Application.HasARGV("sampleNetServer") ||
                     Application.HasARGV("sampleNetClient") || m_Cluster || m_GUIButton;
        if (m_Cluster)
            Debug.Log("Sample cluster: master " + ClusterNetwork.isMasterOfCluster);
        m_StartFrame = Time.frameCount;
        m_StartTime = Time.realtimeSinceStartup;
        m_QuitGameTime = Time.time + kSecondsBeforeQuit;
        Debug.Log("Sample game: started; " + HowTheRunEnds());
        Debug.Log("Sample game: gravity " + Physics.gravity.y);
        Debug.Log("Sample game: layers 8 and 9 collide: " + !Physics.GetIgnoreLayerCollision(8, 9));
        SayWhatTheCamerasRayHits();
        EmitIntoTheParticles();
        StartCoroutine(WaitHalfASecond());
        if (Application.HasARGV("sampleGIProbe"))
            StartCoroutine(SayTheCubesProbeLighting());
        if (Application.HasARGV("sampleGreenBlock"))
            GiveTheCubeAGreenBlock();
        if (Application.HasARGV("sampleNavAgent"))
            SendTheAgent();
        else
            WalkTheAgent();
        FindTheCirclingTrail();
        if (Application.HasARGV("sampleNavigation"))
            QueryTheNavMesh();
        if (Application.HasARGV("samplePrimitives"))
            CreateThePrimitives();
        m_ReadTheRows = Application.HasARGV("sampleBindingRows");
        if (m_ReadTheRows)
            StartCoroutine(ReadTheHitTextureCoordinates());
        if (Application.HasARGV("sampleTurnCube"))
            TurnTheCubeEdgeOnToTheSun();
        if (Application.HasARGV("sampleLightOff"))
            SwitchTheSunOff();
        if (Application.HasARGV("sampleScriptDrawnCube"))
            DrawTheCubeFromTheScript();
        if (Application.HasARGV("sampleNetServer"))
            ServeTheCube(Application.GetValueForARGV("sampleNetServer"));
        else if (Application.HasARGV("sampleNetClient"))
            JoinTheCube(Application.GetValueForARGV("sampleNetClient"));
        if (Application.HasARGV("sampleScriptClip"))
            PlayTheScriptTone();
        if (Application.HasARGV("sampleMixerQuiet"))
            StartCoroutine(QuietenTheMixer());
        string audioFilter = Application.GetValueForARGV("sampleAudioFilter");
        if (audioFilter == "negate" || audioFilter == "throw")
            FilterWhatTheCameraHears(audioFilter == "negate");
        if (Application.HasARGV("sampleModuleSettings"))
            SayTheModuleSettings();
        if (Application.HasARGV("sampleStoredSettings"))
            SayTheStoredSettings();
        if (Application.HasARGV("sampleAudioReset"))
        {
            AudioSettings.OnAudioConfigurationChanged += deviceWasChanged =>
                Debug.Log("Sample game: the audio configuration changed, the device too: " + deviceWasChanged);
            for (int reset = 1; reset <= 2; ++reset)
                Debug.Log("Sample game: audio reset " + reset + " answered " + AudioSettings.Reset(AudioSettings.GetConfiguration()));
            // A reset stops every source: the cube's tone starts again.
            GameObject toneCube = GameObject.Find("Cube");
            AudioSource tone = toneCube != null ? toneCube.GetComponent<AudioSource>() : null;
            if (tone != null)
                tone.Play();
            Debug.Log("Sample game: the cube's tone plays again: " + (tone != null && tone.isPlaying));
        }
        if (Application.HasARGV("sampleAnalytics"))
            SendTheScore();
        if (Application.HasARGV("sampleThrowThrice"))
            m_ThrowsLeft = 3;
        string fetchUrl = Application.GetValueForARGV("sampleFetch");
        if (!string.IsNullOrEmpty(fetchUrl))
        {
            m_Fetch = new ZanthWebRequest(fetchUrl, ZanthWebRequest.kHttpVerbGET, new DownloadHandlerBuffer(), null);
            m_Fetch.Send();
        }
        string scriptFetchUrl = Application.GetValueForARGV("sampleFetchScript");
        if (!string.IsNullOrEmpty(scriptFetchUrl))
        {
            m_ScriptFetchOpen = true;
            StartCoroutine(FetchThroughAScriptHandler(scriptFetchUrl));
        }
        string textureFetchUrl = Application.GetValueForARGV("sampleFetchTexture");
        if (!string.IsNullOrEmpty(textureFetchUrl))
        {
            m_TextureFetch = new ZanthWebRequest(textureFetchUrl, ZanthWebRequest.kHttpVerbGET, new DownloadHandlerTexture(true), null);
            m_TextureFetch.Send();
        }
        FindTheGeneratedChecker();
        PlayTheSampleMovie();
        WatchTheFallingCube();
        GameObject character = GameObject.Find("Character");
        if (character != null)
        {
            m_Character = (CharacterController)character.GetComponent(typeof(CharacterController));
            m_CharacterTransform = character.transform;
            character.AddComponent(typeof(SampleCharacterListener));
        }
        GameObject rig = GameObject.Find("AnimatedRig");
        if (rig != null)
            rig.AddComponent(typeof(SampleRiseListener));
        // Only sample-data-folder --animator-play writes the marker.
        if (rig != null && GameObject.Find("Sample Animator Play") != null)
            rig.AddComponent(typeof(SampleAnimatorPlay));
        GameObject animatedCube = GameObject.Find("AnimatedCube");
        m_AnimatedCube = animatedCube != null ? animatedCube.transform : null;
        // Only sample-data-folder --clip-playable writes the rig without a controller, and the
        // folder without any.
        if (rig != null && m_AnimatedCube != null &&
            Resources.FindObjectsOfTypeAll(typeof(RuntimeAnimatorController)).Length == 0)
            PlayTheRiseThroughAClipPlayable(rig);
        // Only sample-data-folder --root-motion writes the rig with its root motion on.
        Animator rigAnimator = rig != null ? rig.GetComponent<Animator>() : null;
        if (rigAnimator != null && rigAnimator.applyRootMotion)
            MoveTheRigFromOnAnimatorMove(rig);
        // Only the blending fixtures (sample-data-folder --additive-layer, --loop-blend) give the rig
        // these controllers, and only the humanoid fixture (--humanoid) writes the humanoid rig.
        RuntimeAnimatorController rigController = rigAnimator != null ? rigAnimator.runtimeAnimatorController : null;
        if (rigController != null && m_AnimatedCube != null &&
            (rigController.name == "SampleLayersController" || rigController.name == "SampleSwayController"))
            WatchTheBlendedCube(rig, rigController.name);
        GameObject humanoid = GameObject.Find("HumanoidRig");
        if (humanoid != null)
            WatchTheHumanoid(humanoid);
        GameObject trail = GameObject.Find("Sample Trail");
        m_Trail = trail != null ? trail.transform : null;
        if (Application.HasARGV("sampleMoveTerrain"))
            FindTheTerrainToMove();
        string framesToTime = Application.GetValueForARGV("sampleFrameTimes");
        int frameCount = FrameCountOf(framesToTime);
        if (frameCount > 0)
            m_FrameTimes = new float[frameCount];
        else if (!string.IsNullOrEmpty(framesToTime))
            Debug.Log("Sample game: -sampleFrameTimes wants a count of frames above 0, not " + framesToTime);
        string framesBeforeQuit = Application.GetValueForARGV("sampleFramesBeforeQuit");
        if (!string.IsNullOrEmpty(framesBeforeQuit))
        {
            frameCount = FrameCountOf(framesBeforeQuit);
            if (frameCount > 0)
            {
                m_FramesBeforeQuit = System.Math.Max(frameCount, kFramesBeforeQuit);
                m_QuitsOnFrames = true;
                // Tests compare such late pictures between runs: the scene's timed content (the
                // particle bursts' lives, wind) must stand where the frame count puts it, not where a
                // loaded machine's clock does. A scene that steps its own rate keeps it.
                if (Time.captureFramerate == 0)
                    Time.captureFramerate = kPictureFrameRate;
            }
            else
                Debug.Log("Sample game: -sampleFramesBeforeQuit wants a count of frames above 0, not " + framesBeforeQuit);
        }
        string targetFrameRate = Application.GetValueForARGV("sampleTargetFrameRate");
        if (!string.IsNullOrEmpty(targetFrameRate))
        {
            if (int.TryParse(targetFrameRate, out frameCount) && frameCount > 0)
            {
                // A virtual display's swap does not wait for a vertical blank.
                QualitySettings.vSyncCount = 0;
                Application.targetFrameRate = frameCount;
            }
            else
                Debug.Log("Sample game: -sampleTargetFrameRate wants a rate above 0, not " + targetFrameRate);
        }
        m_ScreenshotPath = Application.GetValueForARGV("sampleScreenshot");
        string cursorMode = Application.GetValueForARGV("sampleCursor");
        if (!string.IsNullOrEmpty(cursorMode))
            SetTheRedCursor((CursorMode)int.Parse(cursorMode));
        if (Application.HasARGV("sampleHideCursor"))
        {
            Cursor.visible = false;
            Debug.Log("Sample game: the cursor is hidden " + !Cursor.visible);
        }
        GameObject holder = GameObject.Find("Main Camera");
        Camera camera = holder != null ? holder.GetComponent<Camera>() : null;
        if (camera == null)
        {
            Debug.Log("Sample game: no Main Camera");
            return;
        }
        Vector3 origin;
        origin.x = 0.0f;
        origin.y = 0.0f;
        origin.z = 0.0f;
        Vector3 onScreen = camera.WorldToScreenPoint(origin);
        Debug.Log("Sample game: the origin is on screen at " + onScreen.x + ", " + onScreen.y + ", " + onScreen.z);
        LogTheSampleTextsRectangle(camera);
        if (Application.HasARGV("sampleCullingGroup"))
            WatchTheCube(camera);
        Shader invert = Shader.Find("Sample/InvertColors");
        if (invert != null)
        {
            camera.gameObject.AddComponent<SampleInvertingFilter>().material = new Material(invert);
            Debug.Log("Sample game: the camera's picture is inverted");
        }
    }

    // A graph of one clip playable drives the rig in place of a controller, twice as fast as the
    // clip's own rate, on fixed 1/60 s frames so that the frame count says where the clip stands.
    void PlayTheRiseThroughAClipPlayable(GameObject rig)
    {
        AnimationClip rise = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
        {
            if (found.name == "SampleRise")
                rise = found as AnimationClip;
        }
        Animator animator = rig.GetComponent<Animator>();
        if (rise == null || animator == null)
        {
            Debug.Log("Sample game: no SampleRise or no Animator for the clip playable");
            return;
        }
        ZanthEngine.Experimental.Director.AnimationClipPlayable playable =
            ZanthEngine.Experimental.Director.AnimationClipPlayable.Create(rise);
        playable.speed = kClipPlayableSpeed;
        animator.Play(playable);
        if (Time.captureFramerate == 0)
            Time.captureFramerate = kPictureFrameRate;
        // Open a few frames past the reading, for a render thread that presents that frame late.
        m_FramesBeforeQuit = System.Math.Max(m_FramesBeforeQuit, Time.frameCount + kClipPlayableFrames + 5);
        m_ClipPlayableFrames = 0;
        Debug.Log("Sample game: the rig plays " + playable.clip.name + " through a clip playable at speed " + playable.speed);
    }

    // The blending fixtures' cube, said at fixed 1/60 s frames: halfway through the nudge's second,
    // or at each quarter of the sway's loop and its last frame.
    void WatchTheBlendedCube(GameObject rig, string controller)
    {
        SampleBlendProbe probe = (SampleBlendProbe)rig.AddComponent(typeof(SampleBlendProbe));
        probe.cube = m_AnimatedCube;
        probe.frames = controller == "SampleSwayController" ? new int[] {15, 30, 45, 59} : new int[] {30};
        WatchOnFixedFrames(probe.frames);
        Debug.Log("Sample game: the rig plays " + controller);
    }

    // The humanoid fixture's left arm and body, said on the clip's two plateaus.
    void WatchTheHumanoid(GameObject humanoid)
    {
        SampleHumanoidProbe probe = (SampleHumanoidProbe)humanoid.AddComponent(typeof(SampleHumanoidProbe));
        probe.frames = new int[] {15, 75};
        WatchOnFixedFrames(probe.frames);
        Debug.Log("Sample game: the humanoid plays " + humanoid.GetComponent<Animator>().runtimeAnimatorController.name);
    }

    // Fixed 1/60 s frames until a few past the last one watched.
    void WatchOnFixedFrames(int[] frames)
    {
        if (Time.captureFramerate == 0)
            Time.captureFramerate = kPictureFrameRate;
        m_FramesBeforeQuit = System.Math.Max(m_FramesBeforeQuit, Time.frameCount + frames[frames.Length - 1] + 5);
    }

    // The rig's OnAnimatorMove places it at (1, 0, 0) through the built-in root motion, unless a
    // kinematic body (-sampleRootMotionTaken) takes the motion, and so keeps it at the origin.
    void MoveTheRigFromOnAnimatorMove(GameObject rig)
    {
        rig.AddComponent(typeof(SampleRootMover));
        if (Application.HasARGV("sampleRootMotionTaken"))
        {
            Rigidbody body = (Rigidbody)rig.AddComponent(typeof(Rigidbody));
            body.isKinematic = true;
        }
        m_RootMotionRig = rig.transform;
        m_FramesBeforeQuit = System.Math.Max(m_FramesBeforeQuit, Time.frameCount + kRootMotionFrames + 5);
        m_RootMotionFrames = 0;
        Debug.Log("Sample game: the rig moves from OnAnimatorMove" +
                  (Application.HasARGV("sampleRootMotionTaken") ? ", a kinematic body taking the motion" : ""));
    }

    void SayWhereTheRootMotionRigStands()
    {
        if (m_RootMotionFrames < 0 || ++m_RootMotionFrames != kRootMotionFrames)
            return;
        System.Globalization.CultureInfo invariant = System.Globalization.CultureInfo.InvariantCulture;
        Vector3 at = m_RootMotionRig.position;
        Debug.Log("Sample game: after " + kRootMotionFrames + " frames of root motion the animated rig is at (" +
                  at.x.ToString("F2", invariant) + ", " + at.y.ToString("F2", invariant) + ", " +
                  at.z.ToString("F2", invariant) + ") in frame " + Time.frameCount);
    }

    // After the Animator has written the frame's pose.
    void LateUpdate()
    {
        SayWhereTheRootMotionRigStands();
        if (m_ClipPlayableFrames < 0 || ++m_ClipPlayableFrames != kClipPlayableFrames)
            return;
        Debug.Log("Sample game: after " + kClipPlayableFrames + " frames of the clip playable the animated cube is at local y " +
                  m_AnimatedCube.localPosition.y.ToString("F3", System.Globalization.CultureInfo.InvariantCulture) +
                  " in frame " + Time.frameCount);
    }

    void SendTheScore()
    {
        ZanthEngine.Analytics.ZanthAnalyticsHandler handler = new ZanthEngine.Analytics.ZanthAnalyticsHandler();
        ZanthEngine.Analytics.CustomEventData data = new ZanthEngine.Analytics.CustomEventData("score");
        data.AddInt32("x", 1);
        data.AddString("hello", "abc");
        int result = handler.SendCustomEvent(data);
        data.Dispose();
        handler.Dispose();
        Debug.Log("Sample game: the score event answered " + result);
    }

    // The same message from the same place each time, so that the reports count one failure.
    void ThrowTheSameFailure()
    {
        --m_ThrowsLeft;
        throw new System.InvalidOperationException("Sample game: the same failure");
    }

    // The real-time GI scene's probe lighting at the cube, once the GI runtime has had a second to
    // light the probes: the 27 coefficients the cube's draw blends (red, green, blue, nine each), as
    // "Sample game: the cube's probe lighting c0 ... c26".
    IEnumerator SayTheCubesProbeLighting()
    {
        yield return new WaitForSeconds(1.0f);
        GameObject cube = GameObject.Find("Cube");
        if (cube == null)
        {
            Debug.Log("Sample game: no cube to sample the probes at");
            yield break;
        }
        ZanthEngine.Rendering.SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(cube.transform.position, (Renderer)cube.GetComponent(typeof(Renderer)), out probe);
        object boxed = probe;
        List<string> values = new List<string>();
        foreach (string channel in new string[] { "shr", "shg", "shb" })
            for (int k = 0; k < 9; ++k)
            {
                System.Reflection.FieldInfo field = typeof(ZanthEngine.Rendering.SphericalHarmonicsL2).GetField(
                    channel + k, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
                values.Add(((float)field.GetValue(boxed)).ToString("R", System.Globalization.CultureInfo.InvariantCulture));
            }
        Debug.Log("Sample game: the cube's probe lighting " + string.Join(" ", values.ToArray()));
    }

    IEnumerator WaitHalfASecond()
    {
        yield return new WaitForSeconds(0.5f);
        Debug.Log("Sample game: waited half a second");
    }

    void WatchTheCube(Camera camera)
    {
        m_Culling = new CullingGroup();
        m_Culling.targetCamera = camera;
        m_Spheres = new BoundingSphere[1];
        m_Spheres[0].radius = 1.0f;
        m_Culling.SetBoundingSpheres(m_Spheres);
        m_Culling.SetBoundingSphereCount(1);
        m_Culling.onStateChanged = e => m_CullingEvents.Add(e.index + (e.isVisible ? " visible" : " invisible"));
        Debug.Log("Sample game: watching the cube");
    }

    // The changes of the frame before, one line a frame for the first few; the sphere goes behind
    // the camera (five units back on -z) once it has been seen.
    void ReportCulling()
    {
        if (m_Culling == null || m_CullingFrames >= 8)
            return;
        ++m_CullingFrames;
        Debug.Log("Sample game: culling changes: " + (m_CullingEvents.Count == 0 ? "none" : string.Join(",", m_CullingEvents.ToArray())));
        if (m_CullingEvents.Contains("0 visible"))
            m_Spheres[0].position.z = -10.0f;
        m_CullingEvents.Clear();
    }

    bool FindTheNetworkedCube()
    {
        GameObject cube = GameObject.Find("Cube");
        m_NetworkedCube = cube != null ? cube.transform : null;
        if (m_NetworkedCube == null)
            Debug.Log("Sample game: no Cube");
        return m_NetworkedCube != null;
    }

    // The port a network switch names; 0, said and quit, when it names none.
    int NetworkedPort(string switchName, string port)
    {
        int number;
        if (int.TryParse(port, out number) && number > 0 && number <= 65535)
            return number;
        QuitTheNetworkedGame("-" + switchName + " wants a port, not " + port);
        return 0;
    }

    void ServeTheCube(string port)
    {
        int number = NetworkedPort("sampleNetServer", port);
        if (number == 0)
            return;
        if (!FindTheNetworkedCube())
        {
            QuitTheNetworkedGame("cannot serve the networked cube");
            return;
        }
        NetworkConnectionError error = Network.InitializeServer(4, number, false);
        Debug.Log("Sample game: serving the networked cube on port " + port + ": " + error);
        if (error != NetworkConnectionError.NoError)
        {
            QuitTheNetworkedGame("cannot serve the networked cube");
            return;
        }
        m_NetServer = true;
        m_MoveTime = Time.realtimeSinceStartup + kSecondsBeforeNetworkedMove;
        m_NetQuitTime = Time.realtimeSinceStartup + kSecondsOfNetworkedGame;
    }

    void JoinTheCube(string port)
    {
        int number = NetworkedPort("sampleNetClient", port);
        if (number == 0)
            return;
        if (!FindTheNetworkedCube())
        {
            QuitTheNetworkedGame("cannot join the networked cube");
            return;
        }
        NetworkConnectionError error = Network.Connect("127.0.0.1", number);
        Debug.Log("Sample game: joining the networked cube on port " + port + ": " + error);
        if (error != NetworkConnectionError.NoError)
        {
            QuitTheNetworkedGame("cannot join the networked cube");
            return;
        }
        m_NetClient = true;
        m_NextReport = Time.realtimeSinceStartup + 1.0f;
        m_NetQuitTime = Time.realtimeSinceStartup + kSecondsOfNetworkedGame;
    }

    // A networked game stays open until its game is done, so one that cannot be played must end
    // itself: nothing else would.
    void QuitTheNetworkedGame(string why)
    {
        // The run did not do what it was asked: its status says so.
        System.Environment.ExitCode = 1;
        m_NetServer = false;
        m_NetClient = false;
        Debug.Log("Sample game: " + why + "; quitting");
        Application.Quit();
    }

    void PlayTheNetworkedCube()
    {
        if (m_NetworkedCube == null || (!m_NetServer && !m_NetClient))
            return;
        float now = Time.realtimeSinceStartup;
        if (m_NetServer && m_MoveTime > 0.0f && now >= m_MoveTime)
        {
            m_MoveTime = 0.0f;
            Vector3 moved = m_NetworkedCube.position;
            moved.x += kNetworkedMove;
            m_NetworkedCube.position = moved;
            Debug.Log("Sample game: moved the networked cube to " + moved.x);
        }
        if (m_NetClient && now >= m_NextReport)
        {
            m_NextReport = now + 1.0f;
            float x = m_NetworkedCube.position.x;
            Debug.Log("Sample game: networked cube at " + x);
            if (x == kNetworkedMove && m_NetQuitTime > now + kSecondsAfterNetworkedMove)
                m_NetQuitTime = now + kSecondsAfterNetworkedMove;
        }
        if (now < m_NetQuitTime)
            return;
        m_NetServer = false;
        m_NetClient = false;
        if (Network.isClient)
            Network.Disconnect();
        Debug.Log("Sample game: quitting the networked game");
        Application.Quit();
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        m_PlayerJoined = true;
        Debug.Log("Sample game: player " + player + " joined");
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("Sample game: player " + player + " left");
        if (m_PlayerJoined && m_NetServer)
            m_NetQuitTime = Time.realtimeSinceStartup;
    }

    void OnConnectedToServer()
    {
        Debug.Log("Sample game: connected to the server");
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        if (m_NetClient)
            QuitTheNetworkedGame("could not join the networked cube: " + error);
    }

    static Color Green()
    {
        Color green;
        green.r = 0.0f;
        green.g = 1.0f;
        green.b = 0.0f;
        green.a = 1.0f;
        return green;
    }

    // Where "Sample Text" lies on the screen, in pixels from the lower left: x, y, width, height.
    void LogTheSampleTextsRectangle(Camera camera)
    {
        GameObject holder = GameObject.Find("Sample Text");
        GUIText text = holder != null ? holder.GetComponent<GUIText>() : null;
        if (text == null)
            return;
        Rect rect = text.GetScreenRect(camera);
        Debug.Log("Sample game: the sample text's rectangle is " + rect.x + ", " + rect.y + ", " + rect.width + ", " + rect.height);
    }

    static Vector3 Point(float x, float y, float z)
    {
        Vector3 point;
        point.x = x;
        point.y = y;
        point.z = z;
        return point;
    }

    // Within 1e-6 of a whole number, that number (no signed zero): the wind's turn into the tree's
    // space rounds.
    static string WindNumber(float value)
    {
        double whole = System.Math.Round((double)value);
        if (System.Math.Abs(value - whole) > 1e-6)
            return Number(value);
        return (whole == 0.0 ? 0.0 : whole).ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    // To a thousandth: a ray's end carries the rounding of its walk over the tiles.
    static string Number(float value)
    {
        return System.Math.Round((double)value, 3).ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    // The nearest mesh point below a point above the ground, a path across a tile border and a ray
    // that leaves the mesh at its edge.
    void QueryTheNavMesh()
    {
        ZanthEngine.AI.NavMeshHit hit;
        if (ZanthEngine.AI.NavMesh.SamplePosition(Point(0.5f, 3.0f, 0.5f), out hit, 5.0f, ZanthEngine.AI.NavMesh.AllAreas))
            Debug.Log("Sample game: navmesh sample " + Number(hit.position.x) + ", " + Number(hit.position.y) + ", " +
                      Number(hit.position.z) + " at " + Number(hit.distance));
        else
            Debug.Log("Sample game: navmesh sample found nothing");
        Vector3 west = Point(-6.0f, -0.5f, -6.0f);
        ZanthEngine.AI.NavMeshPath path = new ZanthEngine.AI.NavMeshPath();
        ZanthEngine.AI.NavMesh.CalculatePath(west, Point(6.0f, -0.5f, -6.0f), ZanthEngine.AI.NavMesh.AllAreas, path);
        Debug.Log("Sample game: navmesh path " + path.status + " with " + path.corners.Length + " corners");
        if (ZanthEngine.AI.NavMesh.Raycast(west, Point(12.0f, -0.5f, -6.0f), out hit, ZanthEngine.AI.NavMesh.AllAreas))
            Debug.Log("Sample game: navmesh ray blocked at " + Number(hit.position.x) + " after " + Number(hit.distance));
        else
            Debug.Log("Sample game: navmesh ray reached its target");
    }

    void SendTheAgent()
    {
        GameObject agent = GameObject.Find("Agent");
        m_NavAgent = agent != null ? agent.GetComponent<ZanthEngine.AI.NavMeshAgent>() : null;
        if (m_NavAgent == null)
        {
            Debug.Log("Sample game: no Agent with a NavMeshAgent");
            return;
        }
        MeshRenderer renderer = agent.GetComponent<MeshRenderer>();
        if (renderer != null)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Color", Green());
            renderer.SetPropertyBlock(block);
        }
        Vector3 destination = new Vector3();
        destination.y = -0.5f;
        destination.z = -2.0f;
        Debug.Log("Sample game: the agent is " + (m_NavAgent.SetDestination(destination) ? "on its way" : "refused"));
    }

    // The lit scene's agent walks along the window's left edge, away from the camera, for the whole
    // run: scenes without the lit scene's rig frame the view for objects of their own and keep it still.
    const float kAgentWalkSpeed = 1.2f;

    void WalkTheAgent()
    {
        GameObject agent = GameObject.Find("Agent");
        ZanthEngine.AI.NavMeshAgent walker = agent != null ? agent.GetComponent<ZanthEngine.AI.NavMeshAgent>() : null;
        if (walker == null || GameObject.Find("AnimatedRig") == null)
            return;
        walker.speed = kAgentWalkSpeed;
        // Square to the camera all the way, its lit face towards it.
        walker.updateRotation = false;
        walker.SetDestination(Point(-3.2f, -0.5f, 1.5f));
    }

    // "Circling Trail" goes round its circle by game time, from the place the scene gives it (angle
    // 0, the circle's +x side): half a turn a second, radius 0.45.
    const float kCirclingTrailRadius = 0.45f;
    const float kCirclingTrailTurnsPerSecond = 0.5f;
    Transform m_CirclingTrail;
    Vector3 m_CirclingTrailCentre;

    void FindTheCirclingTrail()
    {
        GameObject trail = GameObject.Find("Circling Trail");
        if (trail == null)
            return;
        m_CirclingTrail = trail.transform;
        m_CirclingTrailCentre = m_CirclingTrail.position;
        m_CirclingTrailCentre.x -= kCirclingTrailRadius;
    }

    void MoveTheCirclingTrail()
    {
        if (m_CirclingTrail == null)
            return;
        double angle = 2.0 * System.Math.PI * kCirclingTrailTurnsPerSecond * Time.time;
        Vector3 p = m_CirclingTrailCentre;
        p.x += kCirclingTrailRadius * (float)System.Math.Cos(angle);
        p.y += kCirclingTrailRadius * (float)System.Math.Sin(angle);
        m_CirclingTrail.position = p;
    }

    void ReportTheAgent()
    {
        if (m_NavAgent == null)
            return;
        Vector3 p = m_NavAgent.transform.position;
        System.Globalization.CultureInfo invariant = System.Globalization.CultureInfo.InvariantCulture;
        Debug.Log("Sample game: agent at (" + p.x.ToString("F2", invariant) + ", " + p.y.ToString("F2", invariant) + ", " +
                  p.z.ToString("F2", invariant) + ")");
    }

    void GiveTheCubeAGreenBlock()
    {
        GameObject cube = GameObject.Find("Cube");
        m_GreenCube = cube != null ? cube.GetComponent<MeshRenderer>() : null;
        if (m_GreenCube == null)
        {
            Debug.Log("Sample game: no Cube with a MeshRenderer");
            return;
        }
        Color green = Green();
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetColor("_Color", green);
        m_GreenCube.SetPropertyBlock(block);
        m_BlockClearTime = Time.realtimeSinceStartup + kSecondsOfGreenBlock;
        m_BlockClearFrame = Time.frameCount + kFramesOfGreenBlock;
        Debug.Log("Sample game: the cube's block is green");
    }

    // The sun shines along (sin 60, 0, cos 60); turned by -30 degrees about y the front face's normal
    // is (0.5, 0, -0.866), at right angles to it, and still faces the camera.
    void TurnTheCubeEdgeOnToTheSun()
    {
        GameObject cube = GameObject.Find("Cube");
        if (cube == null)
        {
            Debug.Log("Sample game: no Cube");
            return;
        }
        Quaternion turn;
        turn.x = 0.0f;
        turn.y = -0.25881904f;
        turn.z = 0.0f;
        turn.w = 0.96592583f;
        cube.transform.rotation = turn;
        Debug.Log("Sample game: the cube is turned edge-on to the sun");
    }

    void DrawTheCubeFromTheScript()
    {
        GameObject cube = GameObject.Find("Cube");
        MeshRenderer renderer = cube != null ? cube.GetComponent<MeshRenderer>() : null;
        MeshFilter filter = cube != null ? cube.GetComponent<MeshFilter>() : null;
        if (renderer == null || filter == null)
        {
            Debug.Log("Sample game: no Cube with a MeshFilter and a MeshRenderer");
            return;
        }
        m_DrawnMesh = filter.sharedMesh;
        m_DrawnMaterial = renderer.sharedMaterial;
        m_DrawnCube = cube.transform;
        renderer.enabled = false;
        Debug.Log("Sample game: the script draws the cube");
    }

    void SwitchTheSunOff()
    {
        GameObject sun = GameObject.Find("Directional Light");
        if (sun == null)
        {
            Debug.Log("Sample game: no Directional Light");
            return;
        }
        sun.SetActive(false);
        Debug.Log("Sample game: the sun is off");
    }

    void FindTheGeneratedChecker()
    {
        GameObject quad = GameObject.Find("Sample Procedural Quad");
        MeshRenderer renderer = quad != null ? quad.GetComponent<MeshRenderer>() : null;
        m_Checker = renderer != null ? renderer.sharedMaterial as ProceduralMaterial : null;
        if (m_Checker == null)
            return;
        m_GreenCheckerTime = Time.time + kSecondsBeforeGreenChecker;
        Debug.Log("Sample game: the generated checker is processing: " + m_Checker.isProcessing);
    }

    // "SampleMovie" is loaded with the scene but drawn by nothing: it plays for its texture alone.
    void PlayTheSampleMovie()
    {
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(MovieTexture)))
        {
            MovieTexture movie = found as MovieTexture;
            if (movie == null || movie.name != "SampleMovie")
                continue;
            movie.Play();
            Debug.Log("Sample game: SampleMovie playing " + movie.isPlaying + ", loop " + movie.loop + ", duration " +
                      movie.duration.ToString("F1", System.Globalization.CultureInfo.InvariantCulture));
            return;
        }
    }

    void TurnTheCheckerGreen()
    {
        if (m_Checker == null || Time.time < m_GreenCheckerTime)
            return;
        Color green = Green();
        m_Checker.SetProceduralColor("color1", green);
        m_Checker.RebuildTexturesImmediately();
        Debug.Log("Sample game: the generated checker is green, processing: " + m_Checker.isProcessing);
        m_Checker = null;
    }

    // The most of a fetched text the log line shows: a long body is said by its length, so that
    // the line costs no second copy of the whole text.
    const int kFetchedTextHead = 64;

    void ReportFetch()
    {
        if (m_Fetch == null || !m_Fetch.isDone)
            return;
        if (m_Fetch.isError)
            Debug.Log("web: " + m_Fetch.error);
        else
        {
            string text = m_Fetch.downloadHandler.text;
            Debug.Log("web: " + m_Fetch.responseCode + ", " + text.Length + " characters: " +
                      (text.Length > kFetchedTextHead ? text.Substring(0, kFetchedTextHead) + "..." : text));
        }
        m_Fetch.Dispose();
        m_Fetch = null;
    }

    void SayTheModuleSettings()
    {
        System.Globalization.CultureInfo invariant = System.Globalization.CultureInfo.InvariantCulture;
        Vector2 gravity2D = Physics2D.gravity;
        Debug.Log("Sample game: 2D gravity " + gravity2D.x.ToString("F2", invariant) + " " +
                  gravity2D.y.ToString("F2", invariant) + ", velocity iterations " + Physics2D.velocityIterations);
        GameObject cube = GameObject.Find("Cube");
        AudioSource source = cube != null ? cube.GetComponent<AudioSource>() : null;
        Debug.Log("Sample game: audio speaker mode " + AudioSettings.speakerMode);
        if (source != null)
            Debug.Log("Sample game: the cube's source plays " + source.isPlaying);
        Debug.Log("Sample game: navigation area 2 costs " + ZanthEngine.AI.NavMesh.GetAreaCost(2).ToString("F1", invariant) +
                  ", Jump is area " + ZanthEngine.AI.NavMesh.GetAreaFromName("Jump"));
        Debug.Log("Sample game: network send rate " + Network.sendRate.ToString("F1", invariant));
        Debug.Log("Sample game: master server port " + MasterServer.port + ", update rate " + MasterServer.updateRate);
    }

    void SayTheStoredSettings()
    {
        foreach (Light light in Resources.FindObjectsOfTypeAll(typeof(Light)))
            Debug.Log("Sample game: " + light.name + " renders in mode " + (int)light.renderMode + " with shadows " +
                      (int)light.shadows + " at resolution " + (int)light.shadowResolution);
        Debug.Log("Sample game: the main camera targets eyes " + (int)Camera.main.stereoTargetEye);
    }

    IEnumerator FetchThroughAScriptHandler(string url)
    {
        SampleCountingHandler handler = new SampleCountingHandler();
        ZanthWebRequest request = new ZanthWebRequest(url, ZanthWebRequest.kHttpVerbGET, handler, null);
        yield return request.Send();
        Debug.Log("web script: resumed, done " + request.isDone + ", " +
                  (request.isError ? request.error : request.responseCode + " " + handler.Received));
        request.Dispose();
        m_ScriptFetchOpen = false;
    }

    void ReportTextureFetch()
    {
        if (m_TextureFetch == null || !m_TextureFetch.isDone)
            return;
        // A failed fetch, or a body of no bytes, leaves the handler unfinished, and its texture
        // getter throws: the error and the handler are looked at first. A server's answer outside
        // 200-299 is no picture, whatever its body decodes to.
        DownloadHandlerTexture handler = (DownloadHandlerTexture)m_TextureFetch.downloadHandler;
        long status = m_TextureFetch.responseCode;
        bool answered = !m_TextureFetch.isError && status >= 200 && status <= 299;
        Texture2D texture = answered && handler.isDone ? handler.texture : null;
        if (!m_TextureFetch.isError && !answered)
        {
            Debug.Log("web texture: the server answered " + status);
        }
        else if (texture == null)
        {
            Debug.Log("web texture: " + (m_TextureFetch.isError ? m_TextureFetch.error : "no texture"));
        }
        else
        {
            Color first = texture.GetPixel(0, 0);
            Debug.Log("web texture: " + texture.width + " x " + texture.height + ", first pixel " + Byte(first.r) + " " +
                      Byte(first.g) + " " + Byte(first.b) + " " + Byte(first.a));
        }
        m_TextureFetch.Dispose();
        m_TextureFetch = null;
    }

    static int Byte(float channel)
    {
        return (int)(channel * 255.0f + 0.5f);
    }

    // The windowed request is made at the next frame's start: until the screen says it is no longer
    // fullscreen, the quit would end the game before the change a test reads is made.
    bool WaitsToGoWindowed()
    {
        return m_GoWindowed || (m_WentWindowed && Screen.fullScreen);
    }

    bool WaitsForTheFetches()
    {
        bool open = m_Fetch != null || m_ScriptFetchOpen || m_TextureFetch != null;
        if (!open || Time.realtimeSinceStartup < m_StartTime + kSecondsOfFetching)
            return open;
        Debug.Log("Sample game: fetches still open:" + (m_Fetch != null ? " buffer" : "") +
                  (m_ScriptFetchOpen ? " script" : "") + (m_TextureFetch != null ? " texture" : ""));
        m_Fetch = null;
        m_ScriptFetchOpen = false;
        m_TextureFetch = null;
        return false;
    }

    // A script filter beside the camera's listener: it processes the whole mix.
    void PlayTheScriptTone()
    {
        const int kFrames = 4410;
        const int kHalfPeriod = 50;
        AudioClip clip = AudioClip.Create("ScriptTone", kFrames, 1, 44100, false);
        float[] samples = new float[kFrames];
        for (int frame = 0; frame < kFrames; ++frame)
            samples[frame] = (frame / kHalfPeriod) % 2 == 0 ? 0.5f : -0.5f;
        bool filled = clip.SetData(samples, 0);
        GameObject tone = new GameObject("ScriptTone");
        AudioSource source = (AudioSource)tone.AddComponent(typeof(AudioSource));
        source.playOnAwake = false;
        source.spatialBlend = 0.0f;
        source.panStereo = 1.0f;
        source.clip = clip;
        source.PlayDelayed(0.1f);
        Debug.Log("Sample game: the script tone " + (filled ? "is filled" : "is empty") + " and playing " + source.isPlaying);
    }

    // A loaded machine's clock would put the transition's end at any block: game time per frame is
    // fixed instead, and the tone (21.5 blocks) outlasts the transition's ten. The first frame's
    // time was taken on the clock before this ran, so the transition starts a frame later.
    IEnumerator QuietenTheMixer()
    {
        if (Time.captureFramerate == 0)
            Time.captureFramerate = kMixerQuietFrameRate;
        yield return null;
        GameObject cube = GameObject.Find("Cube");
        AudioSource source = cube != null ? (AudioSource)cube.GetComponent(typeof(AudioSource)) : null;
        ZanthEngine.Audio.AudioMixerGroup group = source != null ? source.outputAudioMixerGroup : null;
        ZanthEngine.Audio.AudioMixerSnapshot quiet = group != null ? group.audioMixer.FindSnapshot("Quiet") : null;
        if (quiet == null)
        {
            Debug.Log("Sample game: no mixer snapshot Quiet for the cube's source");
            yield break;
        }
        quiet.TransitionTo(kMixerQuietSeconds);
        Debug.Log("Sample game: " + group.audioMixer.name + " goes to " + quiet.name + " over " + kMixerQuietSeconds + " s");
    }

    void FilterWhatTheCameraHears(bool negate)
    {
        GameObject camera = GameObject.Find("Main Camera");
        if (camera == null)
            return;
        camera.AddComponent(negate ? typeof(SampleNegatingFilter) : typeof(SampleThrowingFilter));
        Debug.Log("Sample game: the camera hears through a " + (negate ? "negating" : "throwing") + " filter");
    }

    void WatchTheFallingCube()
    {
        m_FallingCubeName = "Falling Cube";
        m_FallingCubeStepsToReport = GameObject.Find("Water") != null ? kFloatingCubeFixedSteps : kFallingCubeFixedSteps;
        GameObject cube = GameObject.Find(m_FallingCubeName);
        if (cube == null)
        {
            m_FallingCubeName = "Falling Box";
            m_FallingCubeStepsToReport = kFallingBoxFixedSteps;
            cube = GameObject.Find(m_FallingCubeName);
        }
        if (cube == null)
        {
            m_FallingCubeName = "Terrain Box";
            m_FallingCubeStepsToReport = kFallingBoxFixedSteps;
            cube = GameObject.Find(m_FallingCubeName);
        }
        if (cube == null)
        {
            m_FallingCubeName = "Pinned Box";
            cube = GameObject.Find(m_FallingCubeName);
            if (cube != null)
                PinTheBox(cube);
        }
        if (cube == null)
            return;
        m_FallingCube = cube.transform;
        if (m_FallingCubeName == "Falling Cube")
        {
            m_CollisionListener = (SampleCollisionListener)cube.AddComponent(typeof(SampleCollisionListener));
            GameObject pendulum = GameObject.Find("Pendulum");
            if (pendulum != null)
            {
                m_Pendulum = pendulum.transform;
                m_PendulumStartAngle = AngleAboutZ(m_Pendulum.rotation);
            }
        }
        if (m_FallingCubeName == "Falling Cube" && Application.HasARGV("sampleKinematicMidFall"))
            cube.AddComponent(typeof(SampleKinematicSwitch));
        if (m_FallingCubeName == "Falling Box")
            cube.AddComponent(typeof(SampleFallingBox));
        Time.captureFramerate = kFallingCubeFrameRate;
        Debug.Log("Sample game: watching the " + m_FallingCubeName);
    }

    void PinTheBox(GameObject box)
    {
        box.AddComponent(typeof(SamplePinListener));
        if (Application.HasARGV("sampleBreakPin"))
        {
            FixedJoint pin = (FixedJoint)box.GetComponent(typeof(FixedJoint));
            pin.breakForce = 5.0f;
        }
        Vector3 centre = Camera.main.WorldToScreenPoint(box.transform.position);
        Debug.Log("Sample game: the Pinned Box's centre shows at " + centre.x + " " + centre.y);
    }

    void FindTheTerrainToMove()
    {
        GameObject terrain = GameObject.Find("Terrain");
        if (terrain == null)
        {
            Debug.Log("Sample game: no Terrain");
            return;
        }
        m_MovingTerrain = terrain.transform;
        m_TerrainHome = m_MovingTerrain.position;
    }

    void MoveTheTerrainAwayAndBack()
    {
        if (m_MovingTerrain == null)
            return;
        if (m_TerrainBackFrame < 0 && Time.frameCount >= kTerrainAwayFrame)
        {
            Vector3 away = m_TerrainHome;
            away.x += kTerrainAwayDistance;
            m_MovingTerrain.position = away;
            m_TerrainBackFrame = Time.frameCount + kTerrainAwayFrames;
            Debug.Log("Sample game: the terrain moved away at frame " + Time.frameCount);
        }
        else if (m_TerrainBackFrame >= 0 && Time.frameCount >= m_TerrainBackFrame)
        {
            m_MovingTerrain.position = m_TerrainHome;
            m_MovingTerrain = null;
            Debug.Log("Sample game: the terrain is back at frame " + Time.frameCount);
        }
    }

    // The turn of a rotation about the z axis, in degrees.
    static float AngleAboutZ(Quaternion q)
    {
        return (float)(2.0 * System.Math.Atan2(q.z, q.w) * 180.0 / System.Math.PI);
    }

    void FixedUpdate()
    {
        if (m_FallingCube == null || m_FallingCubeSteps >= m_FallingCubeStepsToReport)
            return;
        ++m_FallingCubeSteps;
        if (m_Pendulum != null && m_FallingCubeSteps == kPendulumFixedSteps + 1)
        {
            // The physics step follows the scripts' fixed update: this one sees 100 steps done.
            HingeJoint2D pivot = (HingeJoint2D)m_Pendulum.GetComponent(typeof(HingeJoint2D));
            Debug.Log("Sample game: the Pendulum after " + kPendulumFixedSteps + " fixed steps turned " +
                      (AngleAboutZ(m_Pendulum.rotation) - m_PendulumStartAngle).ToString("R") + " degrees, joint angle " +
                      pivot.jointAngle.ToString("R"));
        }
        if (m_FallingCubeSteps < m_FallingCubeStepsToReport)
            return;
        Vector3 p = m_FallingCube.position;
        Quaternion q = m_FallingCube.rotation;
        Debug.Log("Sample game: the " + m_FallingCubeName + " after " + m_FallingCubeSteps + " fixed steps at " + p.x +
                  " " + p.y + " " + p.z + " turned " + q.x + " " + q.y + " " + q.z + " " + q.w);
        m_FallingCubeReportFrame = Time.frameCount;
        if (m_CollisionListener != null)
            ReportThe2DQueries();
        if (m_CollisionListener != null)
            Debug.Log("Sample game: the Falling Cube heard " + m_CollisionListener.stays + " stays, the last in fixed step " +
                      m_CollisionListener.lastStayStep);
    }

    // The camera picks as the mouse does: its ray through the cube's centre, against the 2D colliders.
    void ReportThe2DQueries()
    {
        Vector2 top = new Vector2();
        top.y = 5;
        Vector2 down = new Vector2();
        down.y = -1;
        string met = "";
        foreach (RaycastHit2D hit in Physics2D.RaycastAll(top, down))
            met += (met.Length == 0 ? "" : ", ") + hit.collider.name;
        Vector2 groundCentre = new Vector2();
        groundCentre.y = -2;
        string picked = "no camera";
        Camera camera = Camera.main;
        if (camera != null)
        {
            Vector3 from = camera.transform.position;
            Vector3 to = m_FallingCube.position;
            Vector3 direction = new Vector3();
            direction.x = to.x - from.x;
            direction.y = to.y - from.y;
            direction.z = to.z - from.z;
            System.Reflection.MethodInfo pick = typeof(Camera).GetMethod("RaycastTry2D",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            GameObject hitObject = pick == null ? null
                : (GameObject)pick.Invoke(camera, new object[] { new Ray(from, direction), float.PositiveInfinity, -1 });
            picked = hitObject == null ? "nothing" : hitObject.name;
        }
        Debug.Log("Sample game: the 2D ray from (0, 5) down meets " + met + "; the ground's centre holds " +
                  Physics2D.OverlapPointAll(groundCentre).Length + " collider; the main camera picks " + picked);
    }

    bool WaitsForTheFallingCube()
    {
        return m_FallingCube != null &&
               (m_FallingCubeReportFrame < 0 || Time.frameCount < m_FallingCubeReportFrame + kFramesAfterFallingCube);
    }

    void SetTheRedCursor(CursorMode mode)
    {
        Texture2D image = new Texture2D(32, 32);
        Color32 red;
        red.r = 255;
        red.g = 0;
        red.b = 0;
        red.a = 128;
        Color32[] pixels = new Color32[32 * 32];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = red;
        image.SetPixels32(pixels);
        image.Apply();
        Vector2 hotspot;
        hotspot.x = 4.0f;
        hotspot.y = 6.0f;
        Cursor.SetCursor(image, hotspot, mode);
        Debug.Log("Sample game: the cursor is red, in mode " + (int)mode);
    }

    // One of each ready-made shape in a row above the cube, half size, the plane turned to face the
    // camera; for each its mesh, collider, material and where its centre shows on the screen.
    void CreateThePrimitives()
    {
        Material shared = null;
        for (int kind = -1; kind <= 6; ++kind)
        {
            GameObject made = GameObject.CreatePrimitive((PrimitiveType)kind);
            if (made == null)
            {
                Debug.Log("Sample game: primitive " + kind + " is none");
                continue;
            }
            Transform place = made.transform;
            place.position = Point(-2.5f + kind, 2.0f, 0.0f);
            place.localScale = kind == (int)PrimitiveType.Plane ? Point(0.05f, 0.05f, 0.05f) : Point(0.5f, 0.5f, 0.5f);
            if (kind == (int)PrimitiveType.Plane)
            {
                // A quarter turn about -x: the plane's +y face looks at the camera down -z.
                Quaternion facing;
                facing.x = -0.70710678f;
                facing.y = 0.0f;
                facing.z = 0.0f;
                facing.w = 0.70710678f;
                place.rotation = facing;
            }
            Mesh mesh = made.GetComponent<MeshFilter>().sharedMesh;
            MeshRenderer renderer = made.GetComponent<MeshRenderer>();
            Material material = renderer.sharedMaterial;
            if (shared == null)
                shared = material;
            Vector3 screen = Camera.main.WorldToScreenPoint(place.position);
            Debug.Log("Sample game: primitive " + made.name + " mesh " + (mesh != null ? mesh.name + " " + mesh.vertexCount : "none") +
                      ", " + DescribeTheCollider(made.GetComponent<Collider>()) + ", materials " + renderer.sharedMaterials.Length +
                      (material != null && material == shared ? " shared" : " other") + ", components " +
                      made.GetComponents<Component>().Length + ", at " + (int)screen.x + " " + (int)screen.y);
        }
    }

    // -sampleBindingRows: a ray hits a quad (a mesh collider) and a sphere a frame after they are
    // made, and says the texture coordinates of both hits.
    IEnumerator ReadTheHitTextureCoordinates()
    {
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.transform.position = Point(20.0f, 0.0f, 0.0f);
        GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        sphere.transform.position = Point(30.0f, 0.0f, 0.0f);
        yield return null;
        RaycastHit hit;
        // A quarter of the quad's width right of its centre and a tenth up: uv (0.75, 0.6).
        if (Physics.Raycast(Point(20.25f, 0.1f, -1.0f), Point(0.0f, 0.0f, 1.0f), out hit, 5.0f))
        {
            Debug.Log("Sample game: quad hit uv " + Hundredths(hit.textureCoord.x) + " " + Hundredths(hit.textureCoord.y) +
                      ", second " + Hundredths(hit.textureCoord2.x) + " " + Hundredths(hit.textureCoord2.y));
        }
        else
            Debug.Log("Sample game: the ray missed the quad");
        if (Physics.Raycast(Point(30.1f, 0.1f, -1.0f), Point(0.0f, 0.0f, 1.0f), out hit, 5.0f))
            Debug.Log("Sample game: sphere hit uv " + Hundredths(hit.textureCoord.x) + " " + Hundredths(hit.textureCoord.y));
        else
            Debug.Log("Sample game: the ray missed the sphere");
    }

    // The tooltip, the system copy buffer and the style lookups of the loading thread, once, inside
    // the first OnGUI.
    void ReadTheGUIRows()
    {
        string before = GUI.tooltip;
        GUI.tooltip = "tip \u00e9";
        System.Reflection.PropertyInfo mouse = typeof(GUI).GetProperty("mouseTooltip",
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
        Debug.Log("Sample game: tooltip [" + before + "] then [" + GUI.tooltip + "] mouse [" + (string)mouse.GetValue(null, null) + "]");
        GUI.tooltip = null;
        Debug.Log("Sample game: tooltip cleared [" + GUI.tooltip + "]");

        GUIUtility.systemCopyBuffer = "copied \u00e9";
        Debug.Log("Sample game: copy buffer [" + GUIUtility.systemCopyBuffer + "]");

        GUIStyle style = new GUIStyle();
        Texture2D background = new Texture2D(4, 4);
        background.name = "SampleBackground";
        style.normal.background = background;
        style.font = GUI.skin.font;
        const System.Reflection.BindingFlags instance = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        Object loadedBackground = (Object)typeof(GUIStyleState).GetMethod("GetBackgroundInternalFromDeserialization", instance).Invoke(style.normal, null);
        Object loadedFont = (Object)typeof(GUIStyle).GetMethod("GetFontInternalDuringLoadingThread", instance).Invoke(style, null);
        Debug.Log("Sample game: loading-thread background " + (loadedBackground == background ? "same " : "other ") +
                  (loadedBackground != null ? loadedBackground.name : "none") + ", font " + (loadedFont == style.font ? "same " : "other ") +
                  (loadedFont != null ? loadedFont.name : "none"));
    }

    static string Hundredths(float value)
    {
        return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture);
    }

    static string DescribeTheCollider(Collider collider)
    {
        if (collider is SphereCollider)
            return "SphereCollider radius " + Hundredths(((SphereCollider)collider).radius);
        if (collider is CapsuleCollider)
        {
            CapsuleCollider capsule = (CapsuleCollider)collider;
            return "CapsuleCollider height " + Hundredths(capsule.height) + " radius " + Hundredths(capsule.radius);
        }
        if (collider is BoxCollider)
        {
            Vector3 size = ((BoxCollider)collider).size;
            return "BoxCollider size " + Hundredths(size.x) + " " + Hundredths(size.y) + " " + Hundredths(size.z);
        }
        if (collider is MeshCollider)
        {
            Mesh mesh = ((MeshCollider)collider).sharedMesh;
            return "MeshCollider mesh " + (mesh != null ? mesh.name : "none");
        }
        return collider == null ? "no collider" : "another collider";
    }

    void TakeTheScreenshot()
    {
        if (string.IsNullOrEmpty(m_ScreenshotPath) || Time.frameCount < kScreenshotFrame)
            return;
        string superSize = Application.GetValueForARGV("sampleScreenshotSuperSize");
        Application.CaptureScreenshot(m_ScreenshotPath, string.IsNullOrEmpty(superSize) ? 0 : int.Parse(superSize));
        Debug.Log("Sample game: screenshot asked for");
        m_ScreenshotPath = null;
    }

    void MoveTheTrail()
    {
        if (m_Trail == null)
            return;
        Vector3 p = m_Trail.position;
        p.x += kTrailStep;
        m_Trail.position = p;
    }

    void WalkTheCharacter()
    {
        if (m_Character == null)
            return;
        m_Character.SimpleMove(new Vector3());
        if (m_CharacterStandReported || !m_Character.isGrounded)
            return;
        m_CharacterStandReported = true;
        Debug.Log("Sample game: the character stands at y " +
                  m_CharacterTransform.position.y.ToString("F2", System.Globalization.CultureInfo.InvariantCulture));
    }

    // Fields of a /proc stat line counted from 1, as proc(5) numbers them; the name in parentheses
    // may hold spaces, so counting starts after its closing parenthesis (field 2). -1 when the file
    // cannot be read.
    static long StatField(string path, int field)
    {
        try
        {
            string line = System.IO.File.ReadAllText(path);
            string[] rest = line.Substring(line.LastIndexOf(')') + 2).Split(' ');
            return long.Parse(rest[field - 3], System.Globalization.CultureInfo.InvariantCulture);
        }
        catch (System.Exception)
        {
            return -1;
        }
    }

    static long CpuTicks(string path)
    {
        long user = StatField(path, 14);
        long system = StatField(path, 15);
        return user < 0 || system < 0 ? -1 : user + system;
    }

    static string Milliseconds(double value)
    {
        return value.ToString("F3", System.Globalization.CultureInfo.InvariantCulture);
    }

    void TimeTheFrame()
    {
        if (m_FrameTimes == null || m_FramesTimed >= m_FrameTimes.Length)
            return;
        float now = Time.realtimeSinceStartup;
        if (m_LastFrameStart >= 0.0f)
        {
            m_FrameTimes[m_FramesTimed++] = (now - m_LastFrameStart) * 1000.0f;
            if (m_FramesTimed == m_FrameTimes.Length)
                ReportTheFrameTimes();
        }
        else
        {
            ReportTheProcessAge();
            m_ProcessTicksAtStart = CpuTicks("/proc/self/stat");
            m_MainThreadTicksAtStart = CpuTicks("/proc/thread-self/stat");
        }
        m_LastFrameStart = now;
    }

    // From the process's start (field 22, in clock ticks since boot) to now on the boot clock.
    static void ReportTheProcessAge()
    {
        long started = StatField("/proc/self/stat", 22);
        double uptime;
        try
        {
            uptime = double.Parse(System.IO.File.ReadAllText("/proc/uptime").Split(' ')[0],
                                  System.Globalization.CultureInfo.InvariantCulture);
        }
        catch (System.Exception)
        {
            uptime = -1.0;
        }
        if (started >= 0 && uptime >= 0.0)
            Debug.Log("Sample game: first frame " + Milliseconds((uptime - started / kClockTicksPerSecond) * 1000.0) +
                      " ms after the process started");
    }

    void ReportTheFrameTimes()
    {
        System.Text.StringBuilder line = new System.Text.StringBuilder("Sample game: frame times (ms):");
        foreach (float time in m_FrameTimes)
            line.Append(' ').Append(Milliseconds(time));
        Debug.Log(line.ToString());
        float[] sorted = (float[])m_FrameTimes.Clone();
        System.Array.Sort(sorted);
        float median = sorted.Length % 2 == 1 ? sorted[sorted.Length / 2]
                                              : 0.5f * (sorted[sorted.Length / 2 - 1] + sorted[sorted.Length / 2]);
        // The nearest-rank percentile: the smallest time that at least 95 % of the frames do not exceed.
        int rank = (int)System.Math.Ceiling(0.95 * sorted.Length);
        float p95 = sorted[System.Math.Max(rank, 1) - 1];
        Debug.Log("Sample game: " + sorted.Length + " frames, median " + Milliseconds(median) + " ms, 95th percentile " +
                  Milliseconds(p95) + " ms");
        long process = CpuTicks("/proc/self/stat");
        long mainThread = CpuTicks("/proc/thread-self/stat");
        if (process >= 0 && mainThread >= 0 && m_ProcessTicksAtStart >= 0 && m_MainThreadTicksAtStart >= 0)
        {
            double perFrame = 1000.0 / kClockTicksPerSecond / sorted.Length;
            Debug.Log("Sample game: CPU per timed frame " + Milliseconds((process - m_ProcessTicksAtStart) * perFrame) +
                      " ms in the process, " + Milliseconds((mainThread - m_MainThreadTicksAtStart) * perFrame) +
                      " ms on the main thread");
        }
    }

    // "Particles" gets four more still particles from the script at start; the frame after, the
    // game says how many the system holds and where its first one stands.
    ParticleSystem m_SampleParticles;
    int m_SampleParticlesFrame;

    void EmitIntoTheParticles()
    {
        GameObject holder = GameObject.Find("Particles");
        m_SampleParticles = holder != null ? holder.GetComponent<ParticleSystem>() : null;
        if (m_SampleParticles == null)
            return;
        m_SampleParticles.Emit(4);
        m_SampleParticlesFrame = Time.frameCount;
    }

    void ReportTheParticles()
    {
        if (m_SampleParticles == null || Time.frameCount <= m_SampleParticlesFrame)
            return;
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[m_SampleParticles.particleCount];
        int count = m_SampleParticles.GetParticles(particles);
        Debug.Log("Sample game: " + count + " particles");
        if (count > 0)
        {
            Vector3 p = particles[0].position;
            Debug.Log("Sample game: particle at " + p.x + ", " + p.y + ", " + p.z);
        }
        m_SampleParticles = null;
    }

    // One frame of -sampleCluster.
    void SayTheClusterFrame()
    {
        if (m_ClusterFramesSaid < kClusterFrames)
        {
            ++m_ClusterFramesSaid;
            Debug.Log("Sample cluster: frame " + Time.frameCount + " random " + Random.value.ToString("R"));
            if (ClusterNetwork.isMasterOfCluster)
                ClusterInput.SetAxis("SampleCustom", Time.frameCount);
            else
                Debug.Log("Sample cluster: custom " + ClusterInput.GetAxis("SampleCustom") + " at frame " + Time.frameCount);
            return;
        }
        if (m_QuitAsked)
            return;
        if (ClusterNetwork.isMasterOfCluster || ClusterNetwork.isDisconnected)
        {
            Debug.Log("Sample cluster: disconnected " + ClusterNetwork.isDisconnected);
            m_QuitAsked = true;
            Application.Quit();
        }
    }

    // The label's style: the skin's label, white, 24 pixels high; made on the first OnGUI.
    GUIStyle m_GUILabelStyle;

    void OnGUI()
    {
        if (m_GUILabelStyle == null)
        {
            m_GUILabelStyle = new GUIStyle(GUI.skin.label);
            m_GUILabelStyle.fontSize = 24;
            m_GUILabelStyle.normal.textColor = new Color { r = 1, g = 1, b = 1, a = 1 };
            Debug.Log("Sample game: the GUI skin is " + GUI.skin.name);
        }
        if (m_ReadTheRows)
        {
            m_ReadTheRows = false;
            ReadTheGUIRows();
        }
        GUI.Label(new Rect(804, 20, 200, 40), "GUI label", m_GUILabelStyle);
        if (m_GUIButton && GUI.Button(new Rect(804, 80, 160, 40), "Quit"))
        {
            Debug.Log("Sample game: button clicked");
            m_QuitAsked = true;
            Application.Quit();
        }
        if (m_GUIWindow)
            GUI.Window(7, new Rect(804, 140, 200, 120), DrawSampleWindow, "Sample window");
    }

    // The window's content: a white label in its client area.
    void DrawSampleWindow(int id)
    {
        GUI.Label(new Rect(10, 40, 180, 40), "In the window", m_GUILabelStyle);
    }

    // The wind tree's renderer holds the wind its Tree wrote before the frame's rendering: the
    // zone's force in the tree's own space, read on the tenth frame when the fixture has the tree.
    void ReportTheWindTree()
    {
        if (Time.frameCount != kWindTreeFrame)
            return;
        GameObject tree = GameObject.Find("Sample Wind Tree");
        MeshRenderer renderer = tree != null ? tree.GetComponent<MeshRenderer>() : null;
        if (renderer == null)
            return;
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(block);
        Vector4 wind = block.GetVector("_Wind");
        Debug.Log("Sample game: the wind tree's _Wind is " + WindNumber(wind.x) + ", " + WindNumber(wind.y) + ", " +
                  WindNumber(wind.z) + ", " + WindNumber(wind.w));
    }

    void Update()
    {
        if (!m_Shown && Time.frameCount >= m_StartFrame + kFramesUntilShown)
        {
            m_Shown = true;
            m_QuitTime = Time.realtimeSinceStartup + kSecondsBeforeQuit;
        }
        if (m_Cluster)
            SayTheClusterFrame();
        ReportTheParticles();
        if (m_ThrowsLeft > 0)
            ThrowTheSameFailure();
        WalkTheCharacter();
        TimeTheFrame();
        MoveTheTrail();
        MoveTheCirclingTrail();
        ReportCulling();
        PlayTheNetworkedCube();
        ReportFetch();
        ReportTextureFetch();
        TurnTheCheckerGreen();
        TakeTheScreenshot();
        MoveTheTerrainAwayAndBack();
        ReportTheWindTree();
        if (m_DrawnCube != null)
            Graphics.DrawMesh(m_DrawnMesh, m_DrawnCube.localToWorldMatrix, m_DrawnMaterial, 0);
        if (m_GreenCube != null && Time.realtimeSinceStartup >= m_BlockClearTime && Time.frameCount >= m_BlockClearFrame)
        {
            m_GreenCube.SetPropertyBlock(null);
            m_GreenCube = null;
            Debug.Log("Sample game: the cube's block is cleared");
        }
        if (m_GoWindowed && System.IO.File.Exists(m_WindowedCue))
        {
            m_GoWindowed = false;
            m_WentWindowed = true;
            Debug.Log("Sample game: going windowed from " + (Screen.fullScreen ? "fullscreen " : "a window ") +
                      Screen.width + " x " + Screen.height);
            Screen.fullScreen = false;
        }
        if (m_QuitCancelled)
        {
            m_QuitCancelled = false;
            Debug.Log("Sample game: the frames go on after the cancelled quit");
            Application.Quit();
            return;
        }
        // Frames slower than the clock's longest step (a loaded machine's first ones) leave game
        // time behind real time: the quit waits for both, so that what the game's clock drives in
        // those seconds (the animated cube's rise) has run. With a capture rate game time counts
        // frames, which the frame counts below wait for.
        bool waitsForGameTime = Time.captureFramerate == 0 && Time.time < m_QuitGameTime;
        bool waitsForTime = m_FrameTimes != null ? m_FramesTimed < m_FrameTimes.Length
                            : !m_QuitsOnFrames && (!m_Shown || Time.realtimeSinceStartup < m_QuitTime || waitsForGameTime);
        if (m_StayOpen || m_QuitAsked || waitsForTime || Time.frameCount < m_FramesBeforeQuit ||
            WaitsForTheFallingCube() || (m_Trail != null && Time.frameCount < kFramesOfTrail) || WaitsForTheFetches() ||
            WaitsToGoWindowed())
            return;
        m_QuitAsked = true;
        ReportTheAgent();
        Debug.Log("Sample game: quitting");
        Application.Quit();
    }

    void OnApplicationQuit()
    {
        if (m_Culling != null && !m_CancelNextQuit)
        {
            m_Culling.Dispose();
            m_Culling = null;
        }
        if (m_CancelNextQuit)
        {
            m_CancelNextQuit = false;
            m_QuitCancelled = true;
            Application.CancelQuit();
            Debug.Log("Sample game: OnApplicationQuit, quit cancelled");
            return;
        }
        if (m_AnimatedCube != null)
            Debug.Log("Sample game: animated cube at y " +
                      m_AnimatedCube.position.y.ToString("F2", System.Globalization.CultureInfo.InvariantCulture));
        Debug.Log("Sample game: OnApplicationQuit");
    }
}

// Takes a download's body as it comes, as text, and says when the request hands it the end.
public class SampleCountingHandler : DownloadHandlerScript
{
    readonly System.Text.StringBuilder m_Received = new System.Text.StringBuilder();
    int m_Bytes;

    public string Received
    {
        get { return m_Bytes + " bytes: " + m_Received; }
    }

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        m_Bytes += dataLength;
        m_Received.Append(System.Text.Encoding.UTF8.GetString(data, 0, dataLength));
        return true;
    }

    protected override void CompleteContent()
    {
        Debug.Log("web script: CompleteContent after " + m_Bytes + " bytes");
    }
}

// Starts the rig's controller halfway through its one state: at its start it sets the float "Speed"
// by name, plays "Rise" on layer 0 from half its length and says what the float reads by its hash.
public class SampleAnimatorPlay : MonoBehaviour
{
    const float kSpeed = 0.75f;

    void Start()
    {
        Animator animator = (Animator)GetComponent(typeof(Animator));
        int rise = Animator.StringToHash("Rise");
        animator.SetFloat("Speed", kSpeed);
        animator.Play(rise, 0, 0.5f);
        Debug.Log("Sample game: the rig's Speed reads " +
                  animator.GetFloat(Animator.StringToHash("Speed")).ToString("F2", System.Globalization.CultureInfo.InvariantCulture) +
                  " by its hash");
        Debug.Log("Sample game: the rig's current state is Rise: " + (animator.GetCurrentAnimatorStateInfo(0).shortNameHash == rise));
    }
}

// At the frames given (counted from its first), after the Animator has written them: how far
// through their states the rig's layers are, and where the animated cube stands in the rig.
public class SampleBlendProbe : MonoBehaviour
{
    public int[] frames;
    public Transform cube;
    int m_Frame;

    void LateUpdate()
    {
        ++m_Frame;
        if (System.Array.IndexOf(frames, m_Frame) < 0)
            return;
        Animator animator = GetComponent<Animator>();
        string times = "";
        for (int layer = 0; layer < animator.layerCount; ++layer)
            times += " " + SampleFormat.Number(animator.GetCurrentAnimatorStateInfo(layer).normalizedTime);
        Debug.Log("Sample game: blend frame " + m_Frame + " state times" + times + " cube at " +
                  SampleFormat.Vector(cube.localPosition));
    }
}

// At the frames given (counted from its first): how far through its state the humanoid is, the
// direction from its left upper arm to its lower arm, its body's place and its human scale.
public class SampleHumanoidProbe : MonoBehaviour
{
    public int[] frames;
    int m_Frame;

    void LateUpdate()
    {
        ++m_Frame;
        if (System.Array.IndexOf(frames, m_Frame) < 0)
            return;
        Animator animator = GetComponent<Animator>();
        Vector3 lower = GameObject.Find("LeftLowerArm").transform.position;
        Vector3 upper = GameObject.Find("LeftUpperArm").transform.position;
        Vector3 arm;
        arm.x = lower.x - upper.x;
        arm.y = lower.y - upper.y;
        arm.z = lower.z - upper.z;
        float length = (float)System.Math.Sqrt(arm.x * arm.x + arm.y * arm.y + arm.z * arm.z);
        arm.x /= length;
        arm.y /= length;
        arm.z /= length;
        Debug.Log("Sample game: humanoid frame " + m_Frame + " state time " +
                  SampleFormat.Number(animator.GetCurrentAnimatorStateInfo(0).normalizedTime) + " left arm " +
                  SampleFormat.Vector(arm) + " body " + SampleFormat.Vector(animator.bodyPosition) +
                  " human scale " + SampleFormat.Number(animator.humanScale) + " hips " +
                  SampleFormat.Vector(GameObject.Find("Hips").transform.position));
        // Where each box of the figure shows its centre, for a look at the picture.
        Camera camera = Camera.main;
        if (camera == null)
            return;
        foreach (MeshRenderer box in gameObject.GetComponentsInChildren<MeshRenderer>())
        {
            Vector3 place = camera.WorldToScreenPoint(box.transform.position);
            Debug.Log("Sample game: humanoid box " + box.name + " at frame " + m_Frame + " on screen at " +
                      SampleFormat.Number(place.x) + " " + SampleFormat.Number(place.y));
        }
    }
}

// Numbers as the probes say them: five decimals, whatever the culture.
public static class SampleFormat
{
    public static string Number(float value)
    {
        return value.ToString("F5", System.Globalization.CultureInfo.InvariantCulture);
    }

    public static string Vector(Vector3 v)
    {
        return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
    }
}

// The root motion fixture's mover: in every OnAnimatorMove the rig's root goes to (1, 0, 0) and the
// Animator applies its built-in root motion, which places the rig there unless a body takes it.
public class SampleRootMover : MonoBehaviour
{
    Animator m_Animator;

    void Awake()
    {
        m_Animator = GetComponent<Animator>();
    }

    void OnAnimatorMove()
    {
        Vector3 root;
        root.x = 1.0f;
        root.y = 0.0f;
        root.z = 0.0f;
        m_Animator.rootPosition = root;
        m_Animator.ApplyBuiltinRootMotion();
    }
}

// Hears the rig's clip event halfway up its rise.
public class SampleRiseListener : MonoBehaviour
{
    void OnRiseHalfway()
    {
        Debug.Log("Sample game: the animated cube is halfway");
    }
}

// Listens to what the 2D fixture's cube touches: says the first touch (the other collider, its
// contact points and the normal, counted in fixed steps from its own start), counts the steps of
// touching after it and says when a touch ends.
// Says what the character's moves first touch.
public class SampleCharacterListener : MonoBehaviour
{
    bool m_Reported;

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (m_Reported)
            return;
        m_Reported = true;
        Debug.Log("Sample game: the character touched " + hit.collider.name);
    }
}

// Says what the falling box first lands on and at how many contacts.
public class SampleFallingBox : MonoBehaviour
{
    bool m_Reported;

    void OnCollisionEnter(Collision collision)
    {
        if (m_Reported)
            return;
        m_Reported = true;
        Debug.Log("Sample game: the box hit " + collision.collider.name + " with " + collision.contacts.Length + " contacts");
    }
}

// Turns the 2D fixture's falling cube kinematic mid-fall and stops it: gravity no longer moves it.
// Says where its body stands then and after fifty more fixed steps.
public class SampleKinematicSwitch : MonoBehaviour
{
    const int kSwitchStep = 20;
    const int kStepsAfter = 50;
    int m_Steps;
    float m_SwitchY;

    void FixedUpdate()
    {
        ++m_Steps;
        Rigidbody2D body = (Rigidbody2D)GetComponent(typeof(Rigidbody2D));
        if (m_Steps == kSwitchStep)
        {
            body.bodyType = RigidbodyType2D.Kinematic;
            Vector2 still;
            still.x = 0;
            still.y = 0;
            body.velocity = still;
            m_SwitchY = body.position.y;
            Debug.Log("Sample game: the Falling Cube turned " + body.bodyType + " in fixed step " + m_Steps + " at y " +
                      m_SwitchY.ToString("R"));
        }
        else if (m_Steps == kSwitchStep + kStepsAfter)
        {
            Debug.Log("Sample game: the Falling Cube " + kStepsAfter + " fixed steps later at y " +
                      body.position.y.ToString("R"));
        }
    }
}

// Hears the pinned box's joint break.
public class SamplePinListener : MonoBehaviour
{
    void OnJointBreak(float force)
    {
        Debug.Log("Sample game: the pin broke at " + force.ToString("F1"));
    }
}

public class SampleCollisionListener : MonoBehaviour
{
    public int stays;
    public int lastStayStep;
    int m_Steps;

    int m_BrokenStep = -1;

    void FixedUpdate()
    {
        ++m_Steps;
        if (m_BrokenStep >= 0 && m_Steps == m_BrokenStep + 1)
            Debug.Log("Sample game: the Falling Cube's hinge " +
                      (GetComponent(typeof(HingeJoint2D)) == null ? "is gone" : "is still there") + " in fixed step " + m_Steps);
    }

    // The breaking hinge's handler destroys the joint itself; the engine must not destroy it again.
    void OnJointBreak2D(Joint2D joint)
    {
        Debug.Log("Sample game: the Falling Cube's hinge broke in fixed step " + m_Steps);
        m_BrokenStep = m_Steps;
        Destroy(joint);
    }

    void OnCollisionEnter2D(Collision2D collision)
    {
        Vector2 normal = collision.contacts.Length > 0 ? collision.contacts[0].normal : new Vector2();
        Debug.Log("Sample game: the Falling Cube touches " + collision.collider.name + " in fixed step " + m_Steps +
                  " at " + collision.contacts.Length + " points, normal " + normal.x + " " + normal.y);
    }

    void OnCollisionStay2D(Collision2D collision)
    {
        ++stays;
        lastStayStep = m_Steps;
    }

    void OnCollisionExit2D(Collision2D collision)
    {
        Debug.Log("Sample game: the Falling Cube leaves " + collision.collider.name);
    }
}

// A script audio filter that turns every sample it is handed over.
public class SampleNegatingFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = -data[i];
    }
}

// A script audio filter that writes its block and then fails on it.
public class SampleThrowingFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 1.0f;
        throw new System.InvalidOperationException("the sample filter refuses its block");
    }
}

// An image filter: the camera's picture blitted through its material.
public class SampleInvertingFilter : MonoBehaviour
{
    public Material material;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, material);
    }
}
