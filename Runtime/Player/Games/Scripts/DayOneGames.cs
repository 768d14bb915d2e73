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
