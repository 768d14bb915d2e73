// The scene roots game, headless, over the writer's additive scenes "Meadow", "Harbour" and
// "Quarry" (each one root of its name with a child, the root carrying SceneRootsRoot). In its first
// frame it begins two additive loads, Meadow and Harbour; once both are done it says each scene's
// roots, unloads Harbour and counts Meadow's objects left. Then it loads Harbour again held at nine
// tenths, forces it with a synchronous load of Quarry, says both scenes' roots, unloads Quarry and
// counts Harbour's objects left.
using System.Collections.Generic;
using ZanthEngine;
using ZanthEngine.SceneManagement;

// On each additive scene's root: the scene its own Awake finds it in.
public class SceneRootsRoot : MonoBehaviour
{
    void Awake()
    {
        Debug.Log("game: root " + gameObject.name + " awake in " + gameObject.scene.name);
    }
}

public class SceneRootsGame : ModuleGame
{
    AsyncOperation m_Meadow;
    AsyncOperation m_Harbour;
    AsyncOperation m_Held;
    int m_Step;

    void Start()
    {
        m_Meadow = SceneManager.LoadSceneAsync("Meadow", LoadSceneMode.Additive);
        m_Harbour = SceneManager.LoadSceneAsync("Harbour", LoadSceneMode.Additive);
    }

    // "<scene> roots <count> <names>", the names in the scene's order.
    static void SayRoots(string when, string sceneName)
    {
        Scene scene = SceneManager.GetSceneByName(sceneName);
        if (!scene.IsValid())
        {
            Say(when + " " + sceneName + " is no scene");
            return;
        }
        List<string> names = new List<string>();
        foreach (GameObject root in scene.GetRootGameObjects())
            names.Add(root.name);
        Say(when + " " + sceneName + " roots " + scene.rootCount + " " + string.Join(" ", names.ToArray()));
    }

    // Both scenes' roots, then the second scene unloaded at once.
    static void SayRootsAndUnload(string when, string kept, string unloaded)
    {
        SayRoots(when, kept);
        SayRoots(when, unloaded);
        Say("unloading " + unloaded + " " + SceneManager.UnloadScene(unloaded));
    }

    // How many of the scene's root and child are still there.
    static int ObjectsLeft(string sceneName)
    {
        return (GameObject.Find(sceneName) != null ? 1 : 0) + (GameObject.Find(sceneName + " Child") != null ? 1 : 0);
    }

    void Update()
    {
        // Far more frames than two small scenes take to load on a busy machine.
        if (GaveUp(3000, m_Step))
            return;
        switch (m_Step)
        {
            case 0:
                if (m_Meadow == null || m_Harbour == null || !m_Meadow.isDone || !m_Harbour.isDone)
                    return;
                SayRootsAndUnload("together", "Meadow", "Harbour");
                m_Step = 1;
                return;
            case 1:
                Say("after Harbour's unload Meadow objects " + ObjectsLeft("Meadow") + " Harbour objects " +
                    ObjectsLeft("Harbour"));
                m_Held = SceneManager.LoadSceneAsync("Harbour", LoadSceneMode.Additive);
                m_Held.allowSceneActivation = false;
                m_Step = 2;
                return;
            case 2:
                // Held back from activation, the load stops at nine tenths.
                if (m_Held.progress < 0.9f)
                    return;
                Say("held " + m_Held.isDone);
                SceneManager.LoadScene("Quarry", LoadSceneMode.Additive);
                m_Step = 3;
                return;
            case 3:
                if (!m_Held.isDone || !SceneManager.GetSceneByName("Quarry").isLoaded)
                    return;
                SayRootsAndUnload("forced", "Harbour", "Quarry");
                m_Step = 4;
                return;
            default:
                Say("after Quarry's unload Harbour objects " + ObjectsLeft("Harbour") + " Quarry objects " +
                    ObjectsLeft("Quarry") + " Meadow objects " + ObjectsLeft("Meadow"));
                Finish();
                return;
        }
    }
}
