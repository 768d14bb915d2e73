// The flow between a game's scenes as a game's author writes it on day one: a persistent flow
// object that pauses the game, waits a moment of real time, loads the next level additively and
// hears of its end through AsyncOperation.completed, waits until the level's root is there and
// while a fade runs (a custom yield instruction, drawn over the screen with GUI.DrawTexture), then
// resumes the game. It counts the log's
// warnings and errors on the way, as a debug console does.
using System.Collections;
using ZanthEngine;
using ZanthEngine.SceneManagement;

// Fades a value from 1 to 0 over a time of real seconds, one step a frame.
public class DayOneFade : CustomYieldInstruction
{
    readonly float m_Seconds;
    float m_Started = -1f;

    public float alpha = 1f;

    public DayOneFade(float seconds)
    {
        m_Seconds = seconds;
    }

    public override bool keepWaiting
    {
        get
        {
            if (m_Started < 0f)
                m_Started = Time.realtimeSinceStartup;
            alpha = 1f - Mathf.Clamp01((Time.realtimeSinceStartup - m_Started) / m_Seconds);
            return alpha > 0f;
        }
    }
}

public class DayOneSceneFlow : MonoBehaviour
{
    public string nextLevel = "Meadow";
    public float pauseSeconds = 0.25f;
    public float fadeSeconds = 0.25f;

    // What the flow has seen, for a loading screen or a test.
    public string stage = "starting";
    public int completedCalls;
    public int completedFrame = -1;
    public int laterHandlerCalls;
    public bool operationWasDoneInHandler;
    public float realTimeWaited;
    public float gameTimeWhilePaused = -1f;
    public int rootSeenFrame = -1;
    public int resumedFrame = -1;
    public int warnings;
    public int errors;
    public DayOneFade fade;

    AsyncOperation m_Loading;

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        Application.logMessageReceived += OnLog;
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= OnLog;
    }

    // The fade over everything while it runs.
    void OnGUI()
    {
        if (fade == null || fade.alpha <= 0f)
            return;
        GUI.color = new Color(0f, 0f, 0f, fade.alpha);
        GUI.DrawTexture(new Rect(0, 0, Screen.width, Screen.height), Texture2D.whiteTexture);
        GUI.color = Color.white;
    }

    void OnLog(string condition, string stackTrace, LogType type)
    {
        if (type == LogType.Warning)
            ++warnings;
        else if (type == LogType.Error || type == LogType.Exception || type == LogType.Assert)
            ++errors;
    }

    IEnumerator Start()
    {
        stage = "paused";
        Time.timeScale = 0f;
        float realStart = Time.realtimeSinceStartup;
        float gameStart = Time.time;
        yield return new WaitForSecondsRealtime(pauseSeconds);
        realTimeWaited = Time.realtimeSinceStartup - realStart;
        gameTimeWhilePaused = Time.time - gameStart;
        Time.timeScale = 1f;

        stage = "loading";
        m_Loading = SceneManager.LoadSceneAsync(nextLevel, LoadSceneMode.Additive);
        m_Loading.completed += OnLevelLoaded;
        yield return new WaitUntil(() => completedCalls > 0);
        // A handler added once the load is done is called at once.
        m_Loading.completed += operation => ++laterHandlerCalls;

        yield return new WaitUntil(() => GameObject.Find(nextLevel) != null);
        rootSeenFrame = Time.frameCount;
        Debug.LogWarning("Level " + nextLevel + " is in");

        stage = "fading";
        fade = new DayOneFade(fadeSeconds);
        yield return fade;
        yield return new WaitWhile(() => Time.frameCount < rootSeenFrame + 3);
        resumedFrame = Time.frameCount;
        stage = "playing";
    }

    void OnLevelLoaded(AsyncOperation operation)
    {
        ++completedCalls;
        completedFrame = Time.frameCount;
        operationWasDoneInHandler = operation == m_Loading && operation.isDone;
    }
}
