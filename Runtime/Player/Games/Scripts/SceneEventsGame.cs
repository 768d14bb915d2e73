// The scene events game, headless, over the writer's additive scenes "Meadow", "Harbour" and
// "Quarry" (each one root of its name with a child, the root carrying SceneEventsRoot). It listens
// to the three scene events from its Awake, so that it hears its own scene's load too, and keeps
// itself across loads. Step by step it loads Meadow alone (a single load), adds Harbour, makes
// Harbour the active scene and unloads it; each event says its scene (and its mode), each step
// says when it begins. In every scene it stands in it also writes twice into a texture of no texels:
// the engine warns of that once, until a single load starts a new scene. Before each of the two
// loads it lets go of a few objects of its own, held only weakly from then on, and inverts the
// device's culling; after each it says how many of those objects are gone and whether culling is
// still inverted: the clean-up after a single load collects the garbage and resets the device's
// state, an additive load leaves both alone.
using System;
using ZanthEngine;
using ZanthEngine.SceneManagement;

// On each additive scene's root: its Awake comes before the scene's loaded event.
public class SceneEventsRoot : MonoBehaviour
{
    void Awake()
    {
        Debug.Log("game: root " + gameObject.name + " awake in " + gameObject.scene.name);
    }
}

public class SceneEventsGame : ModuleGame
{
    const int kAbandoned = 8;
    Texture2D m_Empty;
    int m_Step;
    WeakReference[] m_Abandoned;

    static string NameOf(Scene scene)
    {
        return scene.IsValid() ? scene.name : "none";
    }

    static void OnSceneLoaded(Scene scene, LoadSceneMode mode)
    {
        Say("loaded " + NameOf(scene) + " " + mode);
    }

    static void OnSceneUnloaded(Scene scene)
    {
        Say("unloaded " + NameOf(scene));
    }

    static void OnActiveSceneChanged(Scene previous, Scene next)
    {
        Say("active " + NameOf(previous) + " to " + NameOf(next));
    }

    void Awake()
    {
        SceneManager.sceneLoaded += OnSceneLoaded;
        SceneManager.sceneUnloaded += OnSceneUnloaded;
        SceneManager.activeSceneChanged += OnActiveSceneChanged;
        DontDestroyOnLoad(gameObject);
        m_Empty = new Texture2D(0, 0);
        m_Empty.name = "Ledger";
    }

    void Start()
    {
        WriteEmpty();
    }

    // Two writes a scene: the second never repeats the warning.
    void WriteEmpty()
    {
        m_Empty.SetPixel(0, 0, RGBA(1.0f, 0.0f, 0.0f, 1.0f));
        m_Empty.SetPixel(1, 1, RGBA(0.0f, 1.0f, 0.0f, 1.0f));
    }

    // Made in a call of its own, so that no reference to them outlives it on the stack.
    static WeakReference[] Abandon()
    {
        WeakReference[] abandoned = new WeakReference[kAbandoned];
        for (int i = 0; i < kAbandoned; ++i)
            abandoned[i] = new WeakReference(new int[256]);
        return abandoned;
    }

    void LetGoBefore(string load)
    {
        m_Abandoned = Abandon();
        GL.invertCulling = true;
        Say("cleanup before " + load + ": inverted culling " + GL.invertCulling);
    }

    void ReportAfter(string load)
    {
        int collected = 0;
        foreach (WeakReference reference in m_Abandoned)
        {
            if (!reference.IsAlive)
                ++collected;
        }
        Say("cleanup after " + load + ": collected " + collected + " of " + kAbandoned + ", inverted culling " +
            GL.invertCulling);
        GL.invertCulling = false;
    }

    void Step(string what)
    {
        Say("step " + what);
        ++m_Step;
    }

    void Update()
    {
        // Far more frames than two small scenes take to load on a busy machine.
        if (GaveUp(3000, m_Step))
            return;
        switch (m_Step)
        {
            case 0:
                LetGoBefore("single");
                Step("single Meadow");
                SceneManager.LoadScene("Meadow");
                return;
            case 1:
                if (!SceneManager.GetSceneByName("Meadow").isLoaded || SceneManager.GetActiveScene().name != "Meadow")
                    return;
                ReportAfter("single");
                WriteEmpty();
                LetGoBefore("additive");
                Step("additive Harbour");
                SceneManager.LoadScene("Harbour", LoadSceneMode.Additive);
                return;
            case 2:
                Scene harbour = SceneManager.GetSceneByName("Harbour");
                if (!harbour.isLoaded)
                    return;
                ReportAfter("additive");
                WriteEmpty();
                Step("activate Harbour");
                Say("set active " + SceneManager.SetActiveScene(harbour));
                Step("unload Harbour");
                Say("unload " + SceneManager.UnloadScene("Harbour"));
                // The quit unloads the scenes left: what it raises is not this game's to say.
                SceneManager.sceneLoaded -= OnSceneLoaded;
                SceneManager.sceneUnloaded -= OnSceneUnloaded;
                SceneManager.activeSceneChanged -= OnActiveSceneChanged;
                Finish();
                return;
        }
    }
}
