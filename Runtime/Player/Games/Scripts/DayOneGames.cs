// The day-one scripts (DayOne/) played in the player: each game sets up what the script's author
// would have in a scene, adds the day-one script as it stands, and says what the script did, read
// from its transform and its public state. Game time steps 0.02 s a frame.
using System.Collections.Generic;
using System.Linq;
using ZanthEngine;

// The camera rig follows a player that jumps from the origin, facing +z, to (10, 0, 0) facing +x:
// the camera's place behind it moves from (0, 3, -6) to (4, 3, 0), 7.2111 away. The game says the
// rig's lag after 45 and 53 steps (3 and 3.5 smooth times of 0.3 s), whether the camera ever passed
// its place, and where it looks once settled.
public class DayOneCameraRigGame : ModuleGame
{
    Transform m_Player;
    DayOneCameraRig m_Rig;
    Vector3 m_Start;
    int m_Frame;
    int m_Steps = -1;
    bool m_Passed;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Player = new GameObject("Player").transform;
        m_Rig = new GameObject("Rig camera").AddComponent<DayOneCameraRig>();
        m_Rig.target = m_Player;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 5)
        {
            m_Start = m_Rig.transform.position;
            Say("snapped " + F(m_Start) + " looking " + F(m_Rig.transform.forward));
            m_Player.SetPositionAndRotation(new Vector3(10f, 0f, 0f), Quaternion.Euler(0f, 90f, 0f));
            Say("player forward " + F(m_Player.forward) + " right " + F(m_Player.right));
            m_Steps = 0;
            return;
        }
        if (m_Steps < 0)
            return;
        // The rig has stepped once in each frame since the jump, in its LateUpdate.
        ++m_Steps;
        Vector3 place = m_Rig.DesiredPosition();
        m_Passed |= Vector3.Dot(m_Rig.transform.position - place, place - m_Start) > 0f;
        if (m_Steps == 45 || m_Steps == 53)
            Say("after " + m_Steps + " steps lag " + F(m_Rig.Lag()));
        if (m_Steps == 60)
        {
            Say("place " + F(place) + " passed " + m_Passed);
            Say("settled looking " + F(m_Rig.transform.forward));
            Finish();
        }
    }
}

// The save and load script, played from a copy of the built data folder: its System and
// System.Core types (a queue, a stack, a regular expression, a stopwatch, LINQ and
// InvalidDataException) load from the class libraries the folder ships.
public class DayOneSaveLoadGame : ModuleGame
{
    void Start()
    {
        PlayerPrefs.DeleteAll();
        DayOneSaveLoad saves = gameObject.AddComponent<DayOneSaveLoad>();
        DayOneProgress progress = saves.progress;
        progress.playerName = "Ada Lovelace";
        progress.level = 3;
        progress.checkpoint = new Vector3(1.5f, 2f, -3f);
        progress.inventory.AddRange(new[] { "sword", "apple", "key", "apple" });
        progress.levelScores.AddRange(new[] { 120, 450, 300 });
        saves.CollectCoins(5);
        saves.CollectCoins(7);
        Say("coins " + saves.progress.coins + " undo depth " + saves.UndoDepth);
        saves.Undo();
        saves.Save();
        saves.progress = new DayOneProgress();
        bool loaded = saves.Load();
        progress = saves.progress;
        Say("loaded " + loaded + " " + progress.playerName + " level " + progress.level + " coins " + progress.coins + " checkpoint " +
            F(progress.checkpoint));
        Say("inventory " + string.Join(",", saves.SortedInventory()) + " best " + saves.BestScore());
        Say("recent " + string.Join(",", saves.RecentActions.ToArray()));
        Say("names " + DayOneSaveLoad.IsValidName("Ada Lovelace") + " " + DayOneSaveLoad.IsValidName("7up") + " " +
            DayOneSaveLoad.IsValidName("ab"));
        Say("save timed " + (saves.lastSaveMilliseconds >= 0.0));
        PlayerPrefs.SetString("dayone.save", "{\"level\":99}");
        loaded = saves.Load();
        Say("damaged loaded " + loaded + " level " + saves.progress.level + " coins " + saves.progress.coins);
        Finish();
    }
}

// The root of each additive scene the scene flow loads.
public class DayOneSceneRoot : MonoBehaviour
{
}

// The scene flow over the writer's additive scenes: it pauses the game, waits real time, loads
// "Meadow", hears of it through completed and resumes; the game says each stage the flow reaches
// and what the flow saw.
public class DayOneSceneFlowGame : ModuleGame
{
    DayOneSceneFlow m_Flow;
    string m_Stage = "";

    void Start()
    {
        Time.captureFramerate = 50;
        m_Flow = new GameObject("Flow").AddComponent<DayOneSceneFlow>();
    }

    void Update()
    {
        // Far more frames than a small scene takes to load on a busy machine.
        if (GaveUp(3000, 0))
            return;
        if (m_Flow.stage == m_Stage)
            return;
        m_Stage = m_Flow.stage;
        Say("stage " + m_Stage);
        if (m_Stage != "playing")
            return;
        Say("paused real time waited " + (m_Flow.realTimeWaited >= m_Flow.pauseSeconds) + " game time " + F(m_Flow.gameTimeWhilePaused));
        Say("completed calls " + m_Flow.completedCalls + " done " + m_Flow.operationWasDoneInHandler + " later " +
            m_Flow.laterHandlerCalls);
        Say("root seen after completed " + (m_Flow.rootSeenFrame >= m_Flow.completedFrame));
        Say("fade alpha " + F(m_Flow.fade.alpha));
        Say("resumed frames after the root " + (m_Flow.resumedFrame - m_Flow.rootSeenFrame));
        Say("log warnings " + m_Flow.warnings + " errors " + m_Flow.errors);
        Finish();
    }
}

// The shooter with its ship at the origin aiming along +z and four enemies 12 away at 0, 90, 180 and
// 270 degrees about y, closing at 3 a second, bullets at 20 a second every 0.25 s living 2 s.
public class DayOneShooterGame : ModuleGame
{
    DayOneShooter m_Shooter;
    int m_Frame;

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject bullet = new GameObject("Bullet");
        bullet.SetActive(false);
        GameObject enemy = new GameObject("Enemy");
        enemy.SetActive(false);
        m_Shooter = new GameObject("Ship").AddComponent<DayOneShooter>();
        m_Shooter.bulletPrefab = bullet.AddComponent<DayOneBullet>();
        m_Shooter.enemyPrefab = enemy.AddComponent<DayOneEnemy>();
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 50)
        {
            Say("after 1 s score " + m_Shooter.score + " enemies " + m_Shooter.enemies.Count);
            DayOneEnemy right = m_Shooter.enemies.FirstOrDefault(e => e.name == "Enemy 1");
            if (right != null)
                Say("enemy 1 at " + F(right.transform.position) + " facing " + F(right.transform.forward));
        }
        if (m_Frame == 250)
        {
            Say("after 5 s score " + m_Shooter.score + " enemies " + m_Shooter.enemies.Count + " bullets " +
                Object.FindObjectsOfType<DayOneBullet>().Length);
            Finish();
        }
    }
}

// The options menu with the built-in white texture to fade in by: drawn, it plays 40 frames, the
// fade falling from 1 by 0.02 a frame, and says how many of the log's messages were errors.
public class DayOneMenuGame : ModuleGame
{
    const int kFrames = 40;

    int m_Frames;
    int m_Errors;

    void Start()
    {
        Time.captureFramerate = 50;
        Application.logMessageReceived += (condition, stackTrace, type) =>
        {
            if (type == LogType.Error || type == LogType.Exception || type == LogType.Assert)
                ++m_Errors;
        };
        new GameObject("Menu").AddComponent<DayOneMenu>().fadeTexture = Texture2D.whiteTexture;
    }

    void Update()
    {
        if (++m_Frames < kFrames)
            return;
        Say("menu frames " + m_Frames + " log errors " + m_Errors);
        Finish();
    }
}

// The campfire's particle effects at (0, -2, 0), drawn with "Sample/Particle" (the vertex colour,
// unlit and opaque): lit at frame 5, the picture cued 15 frames later, paused from frame 30 to 40,
// put out at frame 65 (after 50 updates of emission) letting its particles live, and once it burned
// out lit and doused, then lit and reset. The game says what each system (the flames, the sparks
// under the embers and the smoke) shows after each call: its particle count and whether it plays,
// is paused, emits and is alive.
public class DayOneParticlesGame : ModuleGame
{
    DayOneParticles m_Fire;
    int m_Frame;
    int m_BurnedOutFrame = -1;

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject campfire = new GameObject("Campfire");
        campfire.transform.position = V(0.0f, -2.0f, 0.0f);
        m_Fire = campfire.AddComponent<DayOneParticles>();
        m_Fire.particleMaterial = new Material(Shader.Find("Sample/Particle"));
    }

    string Counts()
    {
        return m_Fire.flames.particleCount + " " + m_Fire.sparks.particleCount + " " + m_Fire.smoke.particleCount;
    }

    string Each(System.Func<ParticleSystem, bool> state)
    {
        return state(m_Fire.flames) + " " + state(m_Fire.sparks) + " " + state(m_Fire.smoke);
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 5)
        {
            Say("settings " + m_Fire.Describe());
            m_Fire.Light();
            Say("lit playing " + Each(s => s.isPlaying));
        }
        else if (m_Frame == 20)
            CuePicture();
        else if (m_Frame == 30)
        {
            Say("burning " + Counts());
            m_Fire.TogglePause();
            Say("paused " + Each(s => s.isPaused));
            Say("paused counts " + Counts());
        }
        else if (m_Frame == 40)
        {
            Say("still paused counts " + Counts());
            m_Fire.TogglePause();
            Say("resumed paused " + Each(s => s.isPaused) + " playing " + Each(s => s.isPlaying));
        }
        else if (m_Frame == 65)
        {
            m_Fire.PutOut();
            Say("put out emitting " + Each(s => s.isEmitting) + " alive " + m_Fire.flames.IsAlive(false) + " " + m_Fire.flames.IsAlive(true));
        }
        else if (m_Frame == 115)
        {
            Say("a second later counts " + Counts());
            Say("a second later alive " + m_Fire.flames.IsAlive(false) + " " + m_Fire.flames.IsAlive(true));
        }
        else if (m_BurnedOutFrame < 0 && m_Fire.burnedOut)
        {
            m_BurnedOutFrame = m_Frame;
            Say("burned out after " + F(m_Fire.burnedOutAfter) + " with " + m_Fire.TotalParticles() + " particles");
        }
        else if (m_BurnedOutFrame > 0 && m_Frame == m_BurnedOutFrame + 5)
            m_Fire.Light();
        else if (m_BurnedOutFrame > 0 && m_Frame == m_BurnedOutFrame + 20)
        {
            Say("before dousing counts " + Counts());
            m_Fire.Douse();
            Say("doused counts " + Counts() + " alive " + m_Fire.flames.IsAlive(true) + " playing " + Each(s => s.isPlaying));
            m_Fire.Light();
        }
        else if (m_BurnedOutFrame > 0 && m_Frame == m_BurnedOutFrame + 35)
        {
            Say("before the reset counts " + Counts());
            m_Fire.ResetFire();
            Say("reset counts " + Counts() + " playing " + Each(s => s.isPlaying));
            Finish();
        }
        else if (m_Frame > 400)
        {
            Say("gave up waiting for the fire to burn out");
            Finish();
        }
    }
}

// The dialogue and quest system of DayOneEvents: a ranger's three lines, after which the quest giver
// offers its quest (and stops listening to the dialogue), three wolves reported and one bear nobody
// waits for. Beside the script's own listeners the game adds its own: a journal of every event in
// order, a broken achievement listener on the lines that throws each time, a subtitle counter after
// it, and a "ping" on the progress added twice and taken back once after the first report.
public class DayOneEventsGame : ModuleGame
{
    DayOneDialogue m_Dialogue;
    DayOneQuestLog m_Quests;
    string m_Calls = "";
    int m_Frame;
    int m_Subtitles;
    int m_BrokenCalls;

    void Note(string call) { m_Calls += (m_Calls.Length == 0 ? "" : " ") + call; }
    void Ping(DayOneQuest quest, int progress, int goal) { Note("ping"); }

    void BrokenAchievement(string speaker, string text)
    {
        ++m_BrokenCalls;
        throw new System.InvalidOperationException("achievement service offline");
    }

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject ranger = new GameObject("Ranger");
        m_Dialogue = ranger.AddComponent<DayOneDialogue>();
        m_Dialogue.lines.Add(new DayOneDialogueLine { speaker = "Ranger", text = "Wolves took the sheep." });
        m_Dialogue.lines.Add(new DayOneDialogueLine { speaker = "Ranger", text = "Three of them, by the old mill." });
        m_Dialogue.lines.Add(new DayOneDialogueLine { speaker = "Hunter", text = "I will go." });
        m_Quests = new GameObject("Quests").AddComponent<DayOneQuestLog>();
        DayOneQuestGiver giver = ranger.AddComponent<DayOneQuestGiver>();
        giver.dialogue = m_Dialogue;
        giver.questLog = m_Quests;

        m_Dialogue.onStarted.AddListener(() => Note("started"));
        m_Dialogue.onLine.AddListener((speaker, text) => Note("line:" + speaker));
        m_Dialogue.onLine.AddListener(BrokenAchievement);
        m_Dialogue.onLine.AddListener((speaker, text) => ++m_Subtitles);
        m_Dialogue.onEnded.AddListener(() => Note("ended"));
        m_Quests.onQuestStarted.AddListener(quest => Note("quest:" + quest.id));
        m_Quests.onProgress.AddListener((quest, progress, goal) => Note("progress:" + progress + "/" + goal));
        m_Quests.onProgress.AddListener(Ping);
        m_Quests.onProgress.AddListener(Ping);
        m_Quests.onQuestCompleted.AddListener(quest => Note("done:" + quest.id));
        m_Quests.onGoldChanged.AddListener(gold => Note("gold:" + gold));
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 2)
            m_Dialogue.Begin();
        else if (m_Frame >= 3 && m_Frame <= 5)
            m_Dialogue.Advance();
        else if (m_Frame >= 7 && m_Frame <= 9)
        {
            m_Quests.Report("wolf");
            if (m_Frame == 7)
                m_Quests.onProgress.RemoveListener(Ping);
            if (m_Frame == 8)
                m_Quests.Report("bear");
        }
        else if (m_Frame == 10)
        {
            Say("calls " + m_Calls);
            Say("subtitles " + m_Subtitles + " broken " + m_BrokenCalls + " gold " + m_Quests.gold + " active " +
                System.Linq.Enumerable.Count(m_Quests.Active) + " running " + m_Dialogue.IsRunning);
            Finish();
        }
    }
}

// The impact sounds: two balls of radius 0.25 fall onto a static ground whose top is at y 0, "High"
// from 1.5 above it and "Low" from 0.03, each with the script, a sine of 0.5 of its own (441 Hz for
// the high one, 1764 Hz for the low one, 0.2 s) on a 2D source, no pitch variation, a threshold of
// 1 m/s and full volume at 10. In the frame that lets them go a marker (882 Hz, 0.1 s, full volume)
// plays from a source of its own, so that the sound's time line counts from it. The game counts the
// fixed steps from there and says at which one the high ball was heard, how fast and how loud, and
// what the low one did.
public class DayOneImpactSoundsGame : ModuleGame
{
    const int kRate = 44100;
    DayOneImpactSounds m_High;
    DayOneImpactSounds m_Low;
    int m_Frame;
    int m_Steps = -1;
    bool m_Said;

    public static AudioClip Sine(string name, float frequency, float seconds)
    {
        int frames = (int)(seconds * kRate);
        AudioClip clip = AudioClip.Create(name, frames, 1, kRate, false);
        float[] samples = new float[frames];
        for (int i = 0; i < frames; ++i)
            samples[i] = 0.5f * (float)System.Math.Sin(2.0 * System.Math.PI * frequency * i / kRate);
        clip.SetData(samples, 0);
        return clip;
    }

    public static AudioSource FlatSource(GameObject holder)
    {
        AudioSource source = holder.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 0f;
        source.dopplerLevel = 0f;
        return source;
    }

    static DayOneImpactSounds Ball(string name, float above, AudioClip clip)
    {
        GameObject ball = new GameObject(name);
        ball.transform.position = V(name == "High" ? 0f : 5f, 0.25f + above, 0f);
        ball.AddComponent<SphereCollider>().radius = 0.25f;
        ball.AddComponent<Rigidbody>();
        FlatSource(ball);
        DayOneImpactSounds sounds = ball.AddComponent<DayOneImpactSounds>();
        sounds.impactClips = new[] { clip };
        sounds.pitchVariation = 0f;
        sounds.minimumSpeed = 1f;
        sounds.loudSpeed = 10f;
        return sounds;
    }

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject ground = new GameObject("Ground");
        ground.transform.position = V(0f, -0.5f, 0f);
        ground.AddComponent<BoxCollider>().size = V(20f, 1f, 20f);
    }

    void FixedUpdate()
    {
        if (m_Steps >= 0)
            ++m_Steps;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 3)
        {
            m_High = Ball("High", 1.5f, Sine("High impact", 441f, 0.2f));
            m_Low = Ball("Low", 0.03f, Sine("Low impact", 1764f, 0.2f));
            FlatSource(gameObject).PlayOneShot(Sine("Marker", 882f, 0.1f), 1f);
            m_Steps = 0;
            return;
        }
        if (m_High == null)
            return;
        if (!m_Said && m_High.impactsPlayed > 0)
        {
            m_Said = true;
            Say("high heard at step " + m_Steps + " speed " + F(m_High.lastImpactSpeed) + " volume " + F(m_High.lastImpactVolume));
        }
        if (m_Frame == 3 + 60)
        {
            Say("impacts high " + m_High.impactsPlayed + " low " + m_Low.impactsPlayed + " low too soft " + m_Low.impactsTooSoft);
            Finish();
        }
    }
}

// The day-night cycle with fog (DayOneDayNight), drawn: the camera at the origin looks along +z
// (60 degrees high, 1024 x 768); a white lit wall ("Standard", the sample's lit shader) stands 16
// ahead, its centre at (379, 384) of the window counted from the lower left, an "Unlit/Color"
// marker of (1, 0.25, 0.25) 8 ahead, its centre at (645, 434), the sky (the camera's clear colour)
// at (950, 700), and a row of boxes recedes above them over a ground plane. With the clock stopped the game sets each
// stage's hour and fog (exponential squared as the script sets it, then exponential, then linear
// between two pairs of distances, then fog off), lets three frames pass and reads the three
// pixels back at the end of the frame ("STAGE wall R G B", "STAGE marker ...", "STAGE sky ..."),
// with the fog the script set ("STAGE fog R G B density"); the picture is cued at noon. Then the
// clock runs from midnight at 6 game hours a second for 55 frames of 0.02 s.
public class DayOneDayNightGame : ModuleGame
{
    static readonly int[] kWall = { 379, 384 };
    static readonly int[] kMarker = { 645, 434 };
    static readonly int[] kSky = { 950, 700 };
    const int kClockFrames = 55;

    DayOneDayNight m_Cycle;
    Texture2D m_Read;
    readonly List<int> m_Struck = new List<int>();

    void Start()
    {
        Time.captureFramerate = 50;
        Camera camera = Camera.main != null ? Camera.main : FindObjectOfType<Camera>();
        camera.transform.position = V(0f, 0f, 0f);
        camera.transform.rotation = Quaternion.identity;
        camera.fieldOfView = 60f;
        camera.nearClipPlane = 0.3f;
        camera.farClipPlane = 1000f;

        Material white = new Material(Shader.Find("Standard"));
        white.color = RGBA(1f, 1f, 1f, 1f);
        Place(PrimitiveType.Quad, "Wall", V(-3.2f, 0f, 16f), V(4.8f, 4.8f, 1f), white);
        Material marker = new Material(Shader.Find("Unlit/Color"));
        marker.color = RGBA(1f, 0.25f, 0.25f, 1f);
        Place(PrimitiveType.Quad, "Marker", V(1.6f, 0.6f, 8f), V(2.4f, 2.4f, 1f), marker);
        Material stone = new Material(Shader.Find("Standard"));
        stone.color = RGBA(0.8f, 0.75f, 0.6f, 1f);
        foreach (float z in new[] { 8f, 16f, 24f, 32f, 48f, 64f })
            Place(PrimitiveType.Cube, "Box " + z, V(0f, 2.5f, z), V(1f, 1f, 1f), stone);
        Material grass = new Material(Shader.Find("Standard"));
        grass.color = RGBA(0.35f, 0.6f, 0.3f, 1f);
        Place(PrimitiveType.Plane, "Ground", V(0f, -2.4f, 45f), V(10f, 1f, 10f), grass);

        m_Cycle = new GameObject("Day and night").AddComponent<DayOneDayNight>();
        m_Cycle.sun = FindObjectOfType<Light>();
        m_Cycle.skyCamera = camera;
        m_Cycle.hoursPerSecond = 0f;
        m_Cycle.hour = 0f;
        m_Read = new Texture2D(1, 1, TextureFormat.RGBA32, false);
        StartCoroutine(Stages());
    }

    static void Place(PrimitiveType type, string name, Vector3 position, Vector3 scale, Material material)
    {
        GameObject shape = GameObject.CreatePrimitive(type);
        shape.name = name;
        shape.transform.position = position;
        shape.transform.localScale = scale;
        shape.GetComponent<MeshRenderer>().sharedMaterial = material;
    }

    string Pixel(int[] at)
    {
        m_Read.ReadPixels(new Rect(at[0], at[1], 1, 1), 0, 0, false);
        Color c = m_Read.GetPixel(0, 0);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    System.Collections.IEnumerator Read(string stage, bool cue)
    {
        for (int frame = 0; frame < 3; ++frame)
            yield return null;
        if (cue)
            CuePicture();
        yield return new WaitForEndOfFrame();
        RenderTexture.active = null;
        Color fog = RenderSettings.fogColor;
        Say(stage + " fog " + F(fog.r) + " " + F(fog.g) + " " + F(fog.b) + " " + F(RenderSettings.fogDensity) + " on " +
            RenderSettings.fog + " mode " + RenderSettings.fogMode);
        Say(stage + " wall " + Pixel(kWall));
        Say(stage + " marker " + Pixel(kMarker));
        Say(stage + " sky " + Pixel(kSky));
    }

    System.Collections.IEnumerator Stages()
    {
        yield return Read("midnight", false);
        m_Cycle.hour = 12f;
        yield return Read("noon", true);
        m_Cycle.hour = 0f;
        RenderSettings.fogMode = FogMode.Exponential;
        yield return Read("exponential", false);
        RenderSettings.fogMode = FogMode.Linear;
        RenderSettings.fogStartDistance = 10f;
        RenderSettings.fogEndDistance = 28f;
        yield return Read("linear far", false);
        RenderSettings.fogStartDistance = 2f;
        RenderSettings.fogEndDistance = 12f;
        yield return Read("linear near", false);
        RenderSettings.fog = false;
        yield return Read("fog off", false);

        RenderSettings.fog = true;
        RenderSettings.fogMode = FogMode.ExponentialSquared;
        m_Cycle.hourStruck += m_Struck.Add;
        m_Cycle.hour = 0f;
        m_Cycle.hoursPerSecond = 6f;
        for (int frame = 0; frame < kClockFrames; ++frame)
            yield return null;
        m_Cycle.hoursPerSecond = 0f;
        Say("clock hour " + F(m_Cycle.hour) + " daylight " + F(m_Cycle.daylight) + " density " + F(RenderSettings.fogDensity) +
            " night " + m_Cycle.isNight + " reads " + m_Cycle.ClockText());
        Say("struck " + string.Join(",", m_Struck.Select(h => h.ToString()).ToArray()));
        Finish();
    }
}

// The explosions of DayOneEffects, each of three layers (a flash on the effect's own system, its
// debris a child system, the embers a system below the debris) drawn with "Sample/Particle": a blast
// played whole from its root and destroyed once its last layer is done; a burning wreck (looping)
// paused, resumed and put out from its root; a dud cleared from its root at once. The game says
// what each layer shows after each call, timed from the effect's play, and how long each effect
// lasted before it destroyed itself.
public class DayOneEffectsGame : ModuleGame
{
    DayOneExplosion m_Blast;
    DayOneExplosion m_Wreck;
    DayOneExplosion m_Dud;
    readonly List<string> m_Steps = new List<string>();
    int m_Frame;

    DayOneExplosion Spawn(string effectName, Vector3 at, bool looping)
    {
        GameObject effect = new GameObject(effectName);
        effect.transform.position = at;
        DayOneExplosion explosion = effect.AddComponent<DayOneExplosion>();
        explosion.looping = looping;
        explosion.particleMaterial = new Material(Shader.Find("Sample/Particle"));
        return explosion;
    }

    static string Each(DayOneExplosion effect, System.Func<ParticleSystem, bool> state)
    {
        return state(effect.flash) + " " + state(effect.debris) + " " + state(effect.embers);
    }

    void Start()
    {
        Time.captureFramerate = 50;
        m_Blast = Spawn("Blast", V(-2f, 0f, 0f), false);
        m_Wreck = Spawn("Wreck", V(2f, 0f, 0f), true);
        m_Dud = Spawn("Dud", V(0f, 2f, 0f), false);
    }

    // True once, in the first frame at least `seconds` after the effect played.
    bool Reached(DayOneExplosion effect, string step, float seconds)
    {
        string key = effect.name + " " + step;
        if (effect.playedAt < 0f || m_Steps.Contains(key) || Time.time - effect.playedAt < seconds - 0.001f)
            return false;
        m_Steps.Add(key);
        return true;
    }

    void SayDone(DayOneExplosion effect, string step)
    {
        if (!m_Steps.Contains(step) && effect.doneAfter >= 0f)
        {
            m_Steps.Add(step);
            Say(step + " after " + F(effect.doneAfter));
        }
    }

    void Update()
    {
        ++m_Frame;
        if (m_Blast != null && Reached(m_Blast, "counted", 0.1f))
        {
            Say("blast settings " + m_Blast.flash.shape.shapeType + " " + m_Blast.flash.GetComponent<ParticleSystemRenderer>().renderMode +
                " " + m_Blast.embers.GetComponent<ParticleSystemRenderer>().sortMode);
            Say("blast counts " + m_Blast.Counts() + " playing " + Each(m_Blast, s => s.isPlaying));
        }
        if (m_Blast != null && Reached(m_Blast, "late", 0.8f))
            Say("blast late counts " + m_Blast.Counts() + " alive " + m_Blast.flash.IsAlive(false) + " " + m_Blast.flash.IsAlive());

        if (m_Dud != null && Reached(m_Dud, "fizzled", 0.2f))
        {
            Say("dud before counts " + m_Dud.Counts());
            m_Dud.Fizzle();
            Say("dud cleared counts " + m_Dud.Counts());
        }

        if (m_Wreck != null && Reached(m_Wreck, "paused", 0.5f))
        {
            m_Wreck.TogglePause();
            Say("wreck paused " + Each(m_Wreck, s => s.isPaused) + " counts " + m_Wreck.Counts());
        }
        if (m_Wreck != null && Reached(m_Wreck, "resumed", 0.7f))
        {
            Say("wreck still paused counts " + m_Wreck.Counts());
            m_Wreck.TogglePause();
            Say("wreck resumed playing " + Each(m_Wreck, s => s.isPlaying) + " paused " + Each(m_Wreck, s => s.isPaused));
        }
        if (m_Wreck != null && Reached(m_Wreck, "put out", 1.0f))
        {
            m_Wreck.PutOut();
            Say("wreck put out emitting " + Each(m_Wreck, s => s.isEmitting) + " alive " + m_Wreck.flash.IsAlive() +
                " counts " + m_Wreck.Counts());
        }

        SayDone(m_Blast, "blast destroyed");
        SayDone(m_Dud, "dud destroyed");
        SayDone(m_Wreck, "wreck destroyed");
        if ((m_Blast == null && m_Wreck == null && m_Dud == null) || m_Frame > 300)
        {
            Say("effects left " + (m_Blast != null) + " " + (m_Wreck != null) + " " + (m_Dud != null));
            Finish();
        }
    }
}

// The door of DayOneDoor, hung in a frame turned a quarter about y in the world: opened in frame 3,
// read half a second into its swing, and closed five frames after it stood open. The game says the
// door's local and world angles about y and how far it stands open at each of these moments, and how
// long each swing took.
public class DayOneDoorGame : ModuleGame
{
    DayOneDoor m_Door;
    int m_Frame;
    int m_OpenedAt = -1;
    bool m_SaidOpen;

    void Start()
    {
        Time.captureFramerate = 50;
        Transform frame = new GameObject("Door frame").transform;
        frame.rotation = Quaternion.Euler(0f, 90f, 0f);
        GameObject door = new GameObject("Front door");
        door.transform.SetParent(frame, false);
        m_Door = door.AddComponent<DayOneDoor>();
    }

    string Angles()
    {
        return "local " + F(m_Door.transform.localEulerAngles.y) + " world " + F(m_Door.transform.eulerAngles.y) + " open by " +
               F(m_Door.OpenBy());
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 3)
        {
            Say("door shut " + Angles());
            m_Door.Open();
        }
        else if (m_Frame == 3 + 25)
            Say("door swinging " + Angles());
        else if (!m_SaidOpen && m_Door.isOpen)
        {
            m_SaidOpen = true;
            m_OpenedAt = m_Frame;
            Say("door open after " + F(m_Door.swungFor) + " " + Angles());
        }
        else if (m_OpenedAt > 0 && m_Frame == m_OpenedAt + 5)
            m_Door.Close();
        else if (m_OpenedAt > 0 && m_Frame > m_OpenedAt + 5 && m_Door.isShut)
        {
            Say("door shut after " + F(m_Door.swungFor) + " " + Angles());
            Finish();
        }
        else if (m_Frame > 400)
        {
            Say("door gave up " + Angles() + " opening " + m_Door.opening);
            Finish();
        }
    }
}

// The crane of DayOneCrane: a jib of 8 hauled in 2 s, its crate dropped at 1 s. The game says the
// haul's time with the trolley's and the crate's x in frame 25, in the frame after the drop (whose
// destruction ends the drop's frame) and ten frames after it, and whether the dropped crate is gone.
public class DayOneCraneGame : ModuleGame
{
    DayOneCrane m_Crane;
    int m_Frame;
    int m_DroppedAt = -1;

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject crane = new GameObject("Crane");
        new GameObject("Trolley").transform.SetParent(crane.transform, false);
        new GameObject("Load").transform.SetParent(crane.transform, false);
        m_Crane = crane.AddComponent<DayOneCrane>();
    }

    string Where()
    {
        return "time " + F(m_Crane.HaulTime()) + " trolley " + F(m_Crane.trolley.localPosition.x) + " load " +
               F(m_Crane.load.localPosition.x);
    }

    void LateUpdate()
    {
        ++m_Frame;
        if (m_Frame == 25)
            Say("crane hauling " + Where());
        if (m_DroppedAt < 0 && m_Crane.cratesDropped > 0)
            m_DroppedAt = m_Frame;
        if (m_DroppedAt > 0 && m_Frame == m_DroppedAt + 1)
            Say("crane after the drop " + Where() + " dropped gone " + (m_Crane.droppedLoad == null));
        if (m_DroppedAt > 0 && m_Frame == m_DroppedAt + 10)
        {
            Say("crane later " + Where() + " crates dropped " + m_Crane.cratesDropped);
            Finish();
        }
        if (m_Frame > 200)
        {
            Say("crane gave up " + Where());
            Finish();
        }
    }
}

// ---- The joint puzzle and the floaty pickup (physics) -----------------------------------------

// The joint puzzle of DayOneJointPuzzle in two rooms alike, 20 apart along x: a 2 kg lamp (a ball
// of radius 0.1) on the spring (k 100, damper 10, rest length 0) from a kinematic hook 5 up, started
// 0.5 below it; a gate (1 x 2 x 0.1, 5 kg) hinged to the world about y at its left edge; a fan blade
// (2 x 0.05 x 0.2, 1 kg) hinged about y at its centre, driven at 720 degrees a second once the
// puzzle is solved. The first room's blade keeps the physics default limit of its spin, the second
// room's script raises it to 30 rad/s. The lamp's sleep threshold is 0, so that it hangs still only
// where it has settled: asleep it would stop as soon as it swung slower than 0.1 m/s for 0.4 s, up
// to a few per cent short. At 3 s the game says how far each lamp hangs and hangs a 1 kg crate under
// it; at 7 s it says how far it hangs then and whether the puzzle is solved; at 10 s the gate's
// angle and the fan's speed.
public class DayOneJointPuzzleGame : ModuleGame
{
    DayOneJointPuzzle[] m_Rooms;
    int m_Frame;

    static Rigidbody Body(string name, Vector3 position, float mass)
    {
        GameObject made = new GameObject(name);
        made.transform.position = position;
        Rigidbody body = made.AddComponent<Rigidbody>();
        body.mass = mass;
        return body;
    }

    static HingeJoint Hinged(Rigidbody body, Vector3 size, Vector3 anchor)
    {
        body.gameObject.AddComponent<BoxCollider>().size = size;
        HingeJoint hinge = body.gameObject.AddComponent<HingeJoint>();
        hinge.anchor = anchor;
        hinge.axis = V(0f, 1f, 0f);
        return hinge;
    }

    static DayOneJointPuzzle Room(float x, float fanMaxSpin)
    {
        Rigidbody hook = Body("Hook", V(x, 5f, 0f), 1f);
        hook.isKinematic = true;
        Rigidbody lamp = Body("Lamp", V(x, 4.5f, 0f), 2f);
        lamp.gameObject.AddComponent<SphereCollider>().radius = 0.1f;
        lamp.sleepThreshold = 0f;
        Rigidbody gate = Body("Gate", V(x + 3f, 1f, 0f), 5f);
        Rigidbody blade = Body("Fan", V(x + 6f, 2f, 0f), 1f);
        DayOneJointPuzzle puzzle = new GameObject("Puzzle").AddComponent<DayOneJointPuzzle>();
        puzzle.hook = hook;
        puzzle.lamp = lamp;
        puzzle.gate = Hinged(gate, V(1f, 2f, 0.1f), V(-0.5f, 0f, 0f));
        puzzle.fan = Hinged(blade, V(2f, 0.05f, 0.2f), V(0f, 0f, 0f));
        puzzle.fanMaxSpin = fanMaxSpin;
        return puzzle;
    }

    void Start()
    {
        Time.captureFramerate = 50;
        m_Rooms = new[] { Room(0f, 0f), Room(20f, 30f) };
    }

    void Update()
    {
        ++m_Frame;
        for (int i = 0; i < m_Rooms.Length; ++i)
        {
            DayOneJointPuzzle room = m_Rooms[i];
            if (m_Frame == 150)
            {
                Say("room " + i + " lamp hangs " + F(room.Stretch()) + " expected " + F(room.ExpectedStretch()));
                Say("room " + i + " solved " + room.solved + " crates " + room.cratesHung);
                room.HangCrate(1f);
            }
            else if (m_Frame == 350)
            {
                Say("room " + i + " with a crate hangs " + F(room.Stretch()) + " expected " + F(room.ExpectedStretch()));
                Say("room " + i + " solved " + room.solved + " crates " + room.cratesHung);
            }
            else if (m_Frame == 500)
                Say("room " + i + " gate angle " + F(room.gate.angle) + " fan speed " + F(room.fan.velocity));
        }
        if (m_Frame == 500)
            Finish();
    }
}

// Three coins of DayOneFloatyPickup (balls of radius 0.25, 1 kg) 100 up and 10 apart along z, with
// drags of 0.5, 2 and 10, an angular drag of 1 and a lift of 0.6 of gravity, popped at frame 3 at
// 10 m/s along x and spinning at 5 rad/s about y. Once each has two seconds of steps behind it, the
// game says what the coin kept of its first second and how far it went in the next.
public class DayOneFloatyPickupGame : ModuleGame
{
    static readonly float[] kDrags = { 0.5f, 2f, 10f };
    DayOneFloatyPickup[] m_Coins;
    int m_Frame;

    void Start()
    {
        Time.captureFramerate = 50;
        m_Coins = new DayOneFloatyPickup[kDrags.Length];
        for (int i = 0; i < kDrags.Length; ++i)
        {
            GameObject coin = new GameObject("Coin " + kDrags[i]);
            coin.transform.position = V(0f, 100f, 10f * i);
            coin.AddComponent<SphereCollider>().radius = 0.25f;
            coin.AddComponent<Rigidbody>();
            DayOneFloatyPickup pickup = coin.AddComponent<DayOneFloatyPickup>();
            pickup.drag = kDrags[i];
            pickup.angularDrag = 1f;
            pickup.lift = 0.6f;
            pickup.popVelocity = V(10f, 0f, 0f);
            pickup.spinSpeed = 5f;
            m_Coins[i] = pickup;
        }
    }

    void Update()
    {
        // Far more frames than the two seconds take.
        if (GaveUp(400, 0))
            return;
        ++m_Frame;
        if (m_Frame == 3)
        {
            foreach (DayOneFloatyPickup coin in m_Coins)
                coin.Pop();
            return;
        }
        if (m_Frame < 3 || m_Coins.Any(coin => coin.stepsSincePop <= 100))
            return;
        foreach (DayOneFloatyPickup coin in m_Coins)
            Say("coin drag " + F(coin.drag) + " after a second velocity " + F(coin.velocityAfterASecond) + " spin " +
                F(coin.spinAfterASecond) + " went " + F(coin.distanceInTheFirstSecond) + " then " + F(coin.distanceInTheNextSecond));
        Finish();
    }
}

// The rhythm game on the sound kit's real-time output, as a player's machine runs it: its song is a
// script's streamed clip (a mono 220 Hz sine of 0.3 at 44100 Hz that the clip's reader writes on the
// kit's threads), scheduled 0.5 s ahead on the DSP clock, its metronome a 20 ms click of a 1 kHz
// sine of 0.5, its
// chart eight notes on the beats 0 to 7 at 120 beats a minute over the four lanes in turn. The game
// presses each note's lane in the first frame whose DSP time has reached the note's beat, and plays
// the song four times, starting it again once every note of the last was judged. Every frame of a
// song it reads the DSP time, the song's position and the DSP time again: where no block was mixed
// between the two reads it measures the song's place against the DSP clock's distance from the
// song's start. Per song it says the judgements, the largest such difference in samples over how
// many readings, and whether the song was heard (what the mixer handed its source's filter sounded).
public class DayOneRhythmGame : ModuleGame
{
    const int kRate = 44100;
    const int kSongs = 4;
    const int kFrameBound = 3000;

    DayOneRhythm m_Rhythm;
    HeardSound m_Heard;
    int m_Song;
    int m_NextPress;
    int m_Frames;
    long m_Readings;
    long m_LargestDifference;
    long m_SoundingAtSongStart;
    int m_Phase;

    void Start()
    {
        Time.captureFramerate = 60;
        Application.targetFrameRate = 60;
        GameObject holder = new GameObject("Rhythm");
        AudioSource music = DayOneImpactSoundsGame.FlatSource(holder);
        music.clip = AudioClip.Create("Song", 8 * kRate, 1, kRate, true, WriteSong);
        m_Heard = holder.AddComponent<HeardSound>();
        m_Rhythm = holder.AddComponent<DayOneRhythm>();
        m_Rhythm.music = music;
        m_Rhythm.metronome = DayOneImpactSoundsGame.FlatSource(new GameObject("Metronome"));
        m_Rhythm.click = DayOneImpactSoundsGame.Sine("Click", 1000f, 0.02f);
        for (int beat = 0; beat < 8; ++beat)
            m_Rhythm.chart.Add(new DayOneNote { beat = beat, lane = beat % 4 });
        StartSong();
    }

    void WriteSong(float[] data)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.3f * (float)System.Math.Sin(2.0 * System.Math.PI * 220.0 * m_Phase++ / kRate);
    }

    void StartSong()
    {
        m_Rhythm.StartSong();
        m_NextPress = 0;
        m_Readings = 0;
        m_LargestDifference = 0;
        m_SoundingAtSongStart = m_Heard.SoundingFrames();
    }

    void Update()
    {
        if (m_Rhythm == null || m_Song >= kSongs)
            return;
        if (GaveUp(kFrameBound, ++m_Frames))
            return;
        double before = AudioSettings.dspTime;
        int position = m_Rhythm.music.timeSamples;
        double after = AudioSettings.dspTime;
        // A reading from the song's second block on, so that it has begun.
        if (before == after && before > m_Rhythm.songStart + 0.05)
        {
            long due = (long)System.Math.Round((before - m_Rhythm.songStart) * kRate);
            m_LargestDifference = System.Math.Max(m_LargestDifference, System.Math.Abs(position - due));
            ++m_Readings;
        }
        List<DayOneNote> chart = m_Rhythm.chart;
        while (m_NextPress < chart.Count && after >= m_Rhythm.TimeOfBeat(chart[m_NextPress].beat))
            m_Rhythm.Hit(chart[m_NextPress++].lane, after);
        if (!m_Rhythm.Finished)
            return;
        Say("song " + (m_Song + 1) + " perfect " + m_Rhythm.perfects + " good " + m_Rhythm.goods + " missed " +
            m_Rhythm.misses + " on the clock within " + m_LargestDifference + " samples in " + m_Readings +
            " readings heard " + (m_Heard.SoundingFrames() > m_SoundingAtSongStart));
        if (++m_Song < kSongs)
            StartSong();
        else
            Finish();
    }
}
