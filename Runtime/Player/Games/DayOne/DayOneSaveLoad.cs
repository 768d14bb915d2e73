// Saving and loading a player's progress as a game's author writes it on day one: the progress as
// JSON in the player preferences, a checksum over it, the last actions in a queue, undo on a stack,
// the player's name checked with a regular expression, statistics with LINQ and the time a save
// takes measured with a stopwatch. A damaged save raises InvalidDataException and is replaced by a
// fresh start.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using ZanthEngine;
using Debug = ZanthEngine.Debug;

[Serializable]
public class DayOneProgress
{
    public string playerName = "Player";
    public int level = 1;
    public int coins;
    public float playTime;
    public Vector3 checkpoint;
    public List<string> inventory = new List<string>();
    public List<int> levelScores = new List<int>();
}

public class DayOneSaveLoad : MonoBehaviour
{
    const string kSaveKey = "dayone.save";
    const string kChecksumKey = "dayone.save.checksum";
    static readonly Regex s_ValidName = new Regex("^[A-Za-z][A-Za-z0-9_ ]{2,15}$");

    public DayOneProgress progress = new DayOneProgress();
    public int maxRecentActions = 3;

    readonly Queue<string> m_RecentActions = new Queue<string>();
    readonly Stack<DayOneProgress> m_Undo = new Stack<DayOneProgress>();
    public double lastSaveMilliseconds;

    public IEnumerable<string> RecentActions { get { return m_RecentActions; } }
    public int UndoDepth { get { return m_Undo.Count; } }

    public static bool IsValidName(string name)
    {
        return name != null && s_ValidName.IsMatch(name);
    }

    public void Record(string action)
    {
        m_RecentActions.Enqueue(action);
        while (m_RecentActions.Count > maxRecentActions)
            m_RecentActions.Dequeue();
    }

    public void CollectCoins(int amount)
    {
        m_Undo.Push(JsonUtility.FromJson<DayOneProgress>(JsonUtility.ToJson(progress)));
        progress.coins += amount;
        Record("coins +" + amount);
    }

    public bool Undo()
    {
        if (m_Undo.Count == 0)
            return false;
        progress = m_Undo.Pop();
        Record("undo");
        return true;
    }

    static int Checksum(string text)
    {
        int sum = 17;
        foreach (char c in text)
            sum = unchecked(sum * 31 + c);
        return sum;
    }

    public void Save()
    {
        Stopwatch watch = Stopwatch.StartNew();
        if (!IsValidName(progress.playerName))
            progress.playerName = "Player";
        string json = JsonUtility.ToJson(progress);
        PlayerPrefs.SetString(kSaveKey, json);
        PlayerPrefs.SetInt(kChecksumKey, Checksum(json));
        PlayerPrefs.Save();
        watch.Stop();
        lastSaveMilliseconds = watch.Elapsed.TotalMilliseconds;
        Record("save");
    }

    DayOneProgress Read()
    {
        if (!PlayerPrefs.HasKey(kSaveKey))
            return new DayOneProgress();
        string json = PlayerPrefs.GetString(kSaveKey);
        if (Checksum(json) != PlayerPrefs.GetInt(kChecksumKey))
            throw new InvalidDataException("The save's checksum does not match");
        return JsonUtility.FromJson<DayOneProgress>(json);
    }

    // False when the save was damaged and a fresh start replaced it.
    public bool Load()
    {
        try
        {
            progress = Read();
            Record("load");
            return true;
        }
        catch (InvalidDataException e)
        {
            Debug.LogWarning("Save damaged, starting afresh: " + e.Message);
            progress = new DayOneProgress();
            Record("fresh start");
            return false;
        }
    }

    public int BestScore()
    {
        return progress.levelScores.DefaultIfEmpty(0).Max();
    }

    public string[] SortedInventory()
    {
        return progress.inventory.Distinct().OrderBy(item => item, StringComparer.Ordinal).ToArray();
    }

    void Update()
    {
        progress.playTime += Time.deltaTime;
    }

    void OnApplicationQuit()
    {
        Save();
    }
}
