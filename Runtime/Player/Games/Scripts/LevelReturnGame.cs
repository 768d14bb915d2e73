// The level return game, headless, over the writer's additive scenes "Meadow", "Harbour" and
// "Quarry" (each one root of its name with a child "<name> Child", the root carrying
// QuitWhileLoadingRoot, which says when the root wakes and when it goes). The game keeps itself and
// a "Satchel" of its own (a root with a child "Coin") across loads; the satchel's script holds the
// log of visits, a count of the scene loads it heard (its listener joins in the game's Awake, so the
// first scene's own load counts) and a texture made by the game (one texel of (0.25, 0.5, 0.75))
// that only the satchel refers to. Step by step it loads Meadow alone, then Harbour alone, then
// Meadow alone again; then it adds Harbour beside Meadow, unloads it and adds it again. While it
// leaves Meadow for Harbour the satchel refers to Meadow's root (its souvenir), which it lets go of
// before it loads Meadow again. The game also asks to keep the satchel's child, which it may not.
// After each step it says the active scene, its roots, the kept roots with their scenes ("none": a
// kept root belongs to no scene), how many level roots (QuitWhileLoadingRoot objects) there are,
// and what the satchel carries.
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.SceneManagement;

// The state the game carries from level to level.
public class LevelSatchel : MonoBehaviour
{
    public string visits = "";
    public int loadsHeard;
    public Texture2D keepsake;
    // A level's root the satchel refers to while it is set: a kept object keeps what it refers to.
    public GameObject souvenir;
}

public class LevelReturnGame : ModuleGame
{
    LevelSatchel m_Satchel;
    int m_Step;
    bool m_Listening;

    void OnSceneLoaded(Scene scene, LoadSceneMode mode)
    {
        ++m_Satchel.loadsHeard;
    }

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        GameObject satchel = new GameObject("Satchel");
        new GameObject("Coin").transform.parent = satchel.transform;
        m_Satchel = satchel.AddComponent<LevelSatchel>();
        m_Satchel.keepsake = SolidTexture(1, RGBA(0.25f, 0.5f, 0.75f, 1.0f));
        DontDestroyOnLoad(satchel);
        DontDestroyOnLoad(GameObject.Find("Coin"));
        SceneManager.sceneLoaded += OnSceneLoaded;
        m_Listening = true;
    }

    void OnDestroy()
    {
        if (m_Listening)
            SceneManager.sceneLoaded -= OnSceneLoaded;
    }

    static string RootsOf(Scene scene)
    {
        List<string> names = new List<string>();
        foreach (GameObject root in scene.GetRootGameObjects())
            names.Add(root.name);
        names.Sort(System.StringComparer.Ordinal);
        return string.Join(",", names.ToArray());
    }

    void Report(string step)
    {
        Scene active = SceneManager.GetActiveScene();
        List<string> kept = new List<string>();
        foreach (GameObject root in new GameObject[] { gameObject, m_Satchel.gameObject })
            kept.Add(root.name + "@" + (root.scene.IsValid() ? root.scene.name : "none"));
        Say("after " + step + ": active " + active.name + " roots " + RootsOf(active) + " kept " +
            string.Join(",", kept.ToArray()));
        string keepsake = "lost";
        if (m_Satchel.keepsake != null)
        {
            Color texel = m_Satchel.keepsake.GetPixel(0, 0);
            keepsake = Byte(texel.r) + "," + Byte(texel.g) + "," + Byte(texel.b);
        }
        Say("after " + step + ": level roots " + FindObjectsOfType(typeof(QuitWhileLoadingRoot)).Length + " coin " +
            (GameObject.Find("Coin") != null && GameObject.Find("Coin").transform.parent == m_Satchel.transform
                 ? "kept" : "lost") +
            " satchel" + m_Satchel.visits + " loads " + m_Satchel.loadsHeard + " keepsake " + keepsake);
        if (m_Satchel.souvenir != null)
        {
            GameObject souvenir = m_Satchel.souvenir;
            Say("after " + step + ": souvenir " + souvenir.name + "@" +
                (souvenir.scene.IsValid() ? souvenir.scene.name : "none") + " child " +
                (souvenir.transform.childCount == 1 ? souvenir.transform.GetChild(0).name : "lost"));
        }
    }

    // Loads the scene, alone or beside the others, once the last step's scene is in place.
    void Visit(string scene, LoadSceneMode mode)
    {
        m_Satchel.visits += " " + scene;
        SceneManager.LoadScene(scene, mode);
        ++m_Step;
    }

    static bool Loaded(string scene)
    {
        return SceneManager.GetSceneByName(scene).isLoaded;
    }

    void Update()
    {
        // Far more frames than small scenes take to load on a busy machine.
        if (GaveUp(3000, m_Step))
            return;
        switch (m_Step)
        {
            case 0:
                Report("start");
                Visit("Meadow", LoadSceneMode.Single);
                return;
            case 1:
                if (!Loaded("Meadow"))
                    return;
                m_Satchel.souvenir = GameObject.Find("Meadow");
                Report("Meadow");
                Visit("Harbour", LoadSceneMode.Single);
                return;
            case 2:
                if (!Loaded("Harbour"))
                    return;
                Report("Harbour");
                m_Satchel.souvenir = null;
                Visit("Meadow", LoadSceneMode.Single);
                return;
            case 3:
                if (!Loaded("Meadow"))
                    return;
                Report("Meadow again");
                Visit("Harbour", LoadSceneMode.Additive);
                return;
            case 4:
                if (!Loaded("Harbour"))
                    return;
                Say("unload Harbour " + SceneManager.UnloadScene("Harbour"));
                Report("Harbour unloaded");
                Visit("Harbour", LoadSceneMode.Additive);
                return;
            case 5:
                if (!Loaded("Harbour"))
                    return;
                Report("Harbour again");
                Say("Harbour roots " + RootsOf(SceneManager.GetSceneByName("Harbour")));
                Finish();
                return;
        }
    }
}
