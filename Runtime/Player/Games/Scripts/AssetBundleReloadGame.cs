// The bundle reload game, headless: a game that updates a bundle at run time, then one that leaves a
// level and comes back to it. In its first frame it loads every asset of the data folder's
// "reload.bundle" by name, unloads the bundle keeping them and destroys all but
// "assets/kept.prefab"; two frames later, the destructions done, it loads the bundle again and every
// asset of it, and says what it got: each game object with whether its transform links back to it,
// and whether the kept prefab is the object it kept.
// Then, one load a frame, it loads "greeting.bundle" again and again, from the file or from its
// bytes, and unloads it after each load with or without its assets (kLevels); after each load it
// says the names, the text the typed and the untyped LoadAsset give for "greeting", and whether it
// took up the bundle object of the load before; after each unload, whether the greeting it holds is
// gone or what it still reads, and after a load that follows an unload keeping the assets, whether
// the greeting given is the one held.
using System.Collections.Generic;
using System.IO;
using ZanthEngine;
using Object = ZanthEngine.Object;

public class AssetBundleReloadGame : ModuleGame
{
    const string kKeptName = "assets/kept.prefab";

    string m_Path;
    AssetBundle m_Bundle;
    Object m_Kept;
    int m_Updates;

    void Start()
    {
        m_Path = Application.dataPath + "/reload.bundle";
        m_Bundle = AssetBundle.LoadFromFile(m_Path);
        if (m_Bundle == null)
        {
            Say("no bundle at " + m_Path);
            Finish();
            return;
        }
        List<Object> loaded = new List<Object>();
        foreach (string name in m_Bundle.GetAllAssetNames())
        {
            Object asset = m_Bundle.LoadAsset(name);
            Say("first load " + name + " gave " + (asset != null ? asset.name : "nothing"));
            if (name == kKeptName)
                m_Kept = asset;
            else if (asset != null)
                loaded.Add(asset);
        }
        m_Bundle.Unload(false);
        foreach (Object asset in loaded)
            Destroy(asset);
    }

    void Update()
    {
        // The destructions run at the end of the first frame.
        if (++m_Updates < 3 || m_Bundle == null)
            return;
        AssetBundle again = AssetBundle.LoadFromFile(m_Path);
        Say("the second load takes up the same bundle " + (again == m_Bundle));
        List<string> names = new List<string>();
        foreach (Object asset in again.LoadAllAssets(typeof(Object)))
        {
            names.Add(asset.name);
            GameObject gameObject = asset as GameObject;
            if (gameObject != null)
                Say(gameObject.name + "'s transform is its own " + (gameObject.transform.gameObject == gameObject));
        }
        Say("second load gave " + string.Join(" ", names.ToArray()));
        Say("the kept prefab is the object kept " + (again.LoadAsset(kKeptName) == m_Kept));
        again.Unload(false);
        m_Bundle = null;
        m_GreetingPath = Application.dataPath + "/greeting.bundle";
        m_GreetingBytes = File.ReadAllBytes(m_GreetingPath);
    }

    // Each visit of the level: where its bundle comes from, and whether leaving it unloads the
    // assets too. Every pair of sources meets each kind of unload once.
    struct Level
    {
        public bool fromMemory;
        public bool unloadAssets;
    }

    static readonly Level[] kLevels = {
        new Level { fromMemory = false, unloadAssets = true },
        new Level { fromMemory = false, unloadAssets = false },
        new Level { fromMemory = false, unloadAssets = true },
        new Level { fromMemory = true, unloadAssets = true },
        new Level { fromMemory = true, unloadAssets = false },
        new Level { fromMemory = true, unloadAssets = false },
        new Level { fromMemory = false, unloadAssets = false },
        new Level { fromMemory = true, unloadAssets = true },
        new Level { fromMemory = false, unloadAssets = true },
    };

    string m_GreetingPath;
    byte[] m_GreetingBytes;
    int m_Visit;
    AssetBundle m_LastGreetingBundle;
    TextAsset m_HeldGreeting;
    bool m_HeldAfterUnload;

    static string Text(Object asset)
    {
        TextAsset text = asset as TextAsset;
        return text != null ? text.text : "nothing";
    }

    void LateUpdate()
    {
        if (m_GreetingBytes == null || m_Visit >= kLevels.Length)
            return;
        Level level = kLevels[m_Visit];
        string visit = "visit " + m_Visit + " from " + (level.fromMemory ? "memory" : "file");
        AssetBundle bundle = level.fromMemory ? AssetBundle.LoadFromMemory(m_GreetingBytes) : AssetBundle.LoadFromFile(m_GreetingPath);
        if (bundle == null)
        {
            Say(visit + " gave no bundle");
            Finish();
            return;
        }
        Say(visit + " names " + string.Join(" ", bundle.GetAllAssetNames()));
        TextAsset typed = bundle.LoadAsset<TextAsset>("greeting");
        Object untyped = bundle.LoadAsset("greeting");
        Say(visit + " typed " + Text(typed) + " untyped " + Text(untyped));
        if (m_Visit > 0)
            Say(visit + " took up the bundle before " + (bundle == m_LastGreetingBundle));
        if (m_HeldAfterUnload)
            Say(visit + " gave the greeting held " + (typed == m_HeldGreeting));

        bundle.Unload(level.unloadAssets);
        if (level.unloadAssets)
            Say(visit + " unloaded with its assets: the greeting is gone " + (typed == null));
        else
            Say(visit + " unloaded without its assets: the greeting reads " + Text(typed));
        m_LastGreetingBundle = bundle;
        m_HeldGreeting = typed;
        m_HeldAfterUnload = !level.unloadAssets;
        if (++m_Visit == kLevels.Length)
            Finish();
    }
}
