// A save system as a game's author writes it on day one: the game ships its save slots and the new
// game's defaults as text assets in an asset bundle beside it; the script loads the bundle, reads
// every slot by type, the defaults as an asynchronous request by type, keeps what the player saves
// since in the player preferences, and shows a menu of the slots in an immediate-mode window whose
// controls name their skin's styles.
using System.Collections;
using System.Collections.Generic;
using System.IO;
using ZanthEngine;

[System.Serializable]
public class DayOneBundleSave
{
    public string slot = "";
    public int level = 1;
    public float health = 100f;
    public Vector3 position;
    public List<string> items = new List<string>();
}

public class DayOneBundleSaves : MonoBehaviour
{
    public string bundlePath = "";
    public string defaultsName = "defaults";
    public bool showMenu = true;
    public readonly List<DayOneBundleSave> slots = new List<DayOneBundleSave>();
    public DayOneBundleSave current = new DayOneBundleSave();
    public bool ready;

    AssetBundle m_Bundle;
    Vector2 m_Scroll;

    IEnumerator Start()
    {
        if (bundlePath.Length == 0)
            bundlePath = Path.Combine(Application.streamingAssetsPath, "saves");
        AssetBundleCreateRequest opening = AssetBundle.LoadFromFileAsync(bundlePath);
        yield return opening;
        m_Bundle = opening.assetBundle;
        if (m_Bundle == null)
        {
            Debug.LogWarning("No save bundle at " + bundlePath + "; starting a new game");
            ready = true;
            yield break;
        }

        foreach (TextAsset saved in m_Bundle.LoadAllAssets<TextAsset>())
        {
            if (saved.name == defaultsName)
                continue;
            DayOneBundleSave save = JsonUtility.FromJson<DayOneBundleSave>(saved.text);
            if (save.slot.Length == 0)
                save.slot = saved.name;
            slots.Add(save);
        }
        slots.Sort((a, b) => string.CompareOrdinal(a.slot, b.slot));

        AssetBundleRequest defaults = m_Bundle.LoadAssetAsync<TextAsset>(defaultsName);
        yield return defaults;
        TextAsset defaultText = defaults.asset as TextAsset;
        if (defaultText != null)
            current = JsonUtility.FromJson<DayOneBundleSave>(defaultText.text);

        // What the player saved since wins over the slot the bundle shipped.
        foreach (DayOneBundleSave save in slots)
        {
            string kept = PlayerPrefs.GetString(Key(save.slot), "");
            if (kept.Length > 0)
                JsonUtility.FromJsonOverwrite(kept, save);
        }
        ready = true;
        Debug.Log("Saves ready: " + slots.Count + " slots, a new game starts at level " + current.level);
    }

    static string Key(string slot)
    {
        return "save." + slot;
    }

    public void SaveTo(string slot)
    {
        current.slot = slot;
        current.position = transform.position;
        PlayerPrefs.SetString(Key(slot), JsonUtility.ToJson(current));
        PlayerPrefs.Save();
        DayOneBundleSave existing = slots.Find(s => s.slot == slot);
        if (existing == null)
            slots.Add(JsonUtility.FromJson<DayOneBundleSave>(JsonUtility.ToJson(current)));
        else
            JsonUtility.FromJsonOverwrite(JsonUtility.ToJson(current), existing);
    }

    public void Load(DayOneBundleSave save)
    {
        current = JsonUtility.FromJson<DayOneBundleSave>(JsonUtility.ToJson(save));
        transform.position = current.position;
    }

    void Update()
    {
        if (Input.GetKeyDown(KeyCode.F5))
            SaveTo("quick");
        if (Input.GetKeyDown(KeyCode.Escape))
            showMenu = !showMenu;
    }

    void OnGUI()
    {
        if (!showMenu || !ready)
            return;
        GUILayout.BeginArea(new Rect(10, 10, 240, 320), "Saves", "window");
        m_Scroll = GUILayout.BeginScrollView(m_Scroll);
        foreach (DayOneBundleSave save in slots)
            if (GUILayout.Button(save.slot + " (level " + save.level + ")", "button"))
                Load(save);
        GUILayout.EndScrollView();
        GUILayout.Label("Level " + current.level + ", health " + current.health.ToString("F0"), "box");
        GUILayout.Label(current.items.Count + " items", "label");
        showMenu = GUILayout.Toggle(showMenu, "Show this menu", "toggle");
        if (GUILayout.Button("Quick save", "button"))
            SaveTo("quick");
        GUILayout.EndArea();
    }

    void OnDestroy()
    {
        if (m_Bundle != null)
            m_Bundle.Unload(false);
    }
}
