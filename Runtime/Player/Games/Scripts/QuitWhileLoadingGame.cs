// The quit-while-loading game, headless, over the writer's additive scenes "Meadow", "Harbour" and
// "Quarry" (each one root of its name with a child, the root carrying QuitWhileLoadingRoot). It
// begins an additive load of Meadow held back from activation; once that load waits at nine tenths
// it quits, and as it hears of the quit it begins an additive load of Harbour, so that the player's
// quit finds one load the loading thread has done and one it has not taken.
using ZanthEngine;
using ZanthEngine.SceneManagement;

// On each additive scene's root: says when it wakes and when it goes.
public class QuitWhileLoadingRoot : MonoBehaviour
{
    void Awake()
    {
        Debug.Log("game: root " + gameObject.name + " awake in " + gameObject.scene.name);
    }

    void OnDestroy()
    {
        Debug.Log("game: root " + gameObject.name + " destroyed");
    }
}

public class QuitWhileLoadingGame : ModuleGame
{
    AsyncOperation m_Held;
    int m_Frames;

    void Start()
    {
        m_Held = SceneManager.LoadSceneAsync("Meadow", LoadSceneMode.Additive);
        m_Held.allowSceneActivation = false;
    }

    void Update()
    {
        ++m_Frames;
        // Far more frames than a small scene takes to load on a busy machine.
        if (m_Frames > 3000)
        {
            Say("gave up");
            Finish();
            return;
        }
        if (m_Held == null || m_Held.progress < 0.9f)
            return;
        Say("held " + m_Held.isDone);
        Finish();
        m_Held = null;
    }

    // The last moment a script runs before the quit stops the loading thread.
    void OnApplicationQuit()
    {
        Say("quitting with Meadow loaded " + SceneManager.GetSceneByName("Meadow").isLoaded);
        AsyncOperation queued = SceneManager.LoadSceneAsync("Harbour", LoadSceneMode.Additive);
        Say("queued " + (queued != null) + " " + queued.isDone);
    }
}
