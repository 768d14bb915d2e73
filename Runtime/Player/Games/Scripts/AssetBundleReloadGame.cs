// The bundle reload game, headless: a game that updates a bundle at run time. In its first frame it
// loads every asset of the data folder's "reload.bundle" by name, unloads the bundle keeping them
// and destroys all but "assets/kept.prefab"; two frames later, the destructions done, it loads the
// bundle again and every asset of it, and says what it got: each game object with whether its
// transform links back to it, and whether the kept prefab is the object it kept.
using System.Collections.Generic;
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
        Finish();
    }
}
