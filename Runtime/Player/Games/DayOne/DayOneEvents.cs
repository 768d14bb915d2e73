// A dialogue and quest system as a game's author writes it on day one, over events other scripts
// listen to: a conversation of lines, each with its speaker, advanced by a key or by the game, that
// tells its listeners of each line and of its start and end; a quest log whose quests count reports
// towards a goal and announce their start, progress and completion; and a quest giver that offers
// its quest once its conversation ends (once only, then it stops listening) and pays its reward in
// gold when the quest is done.
using System;
using System.Collections.Generic;
using System.Linq;
using ZanthEngine;
using ZanthEngine.Events;

[Serializable]
public class DayOneDialogueLine
{
    public string speaker;
    [TextArea] public string text;
}

[Serializable]
public class DayOneQuest
{
    public string id;
    public string title;
    public string target;
    public int goal = 1;
    public int progress;
    public int reward;
    public bool completed;

    public bool IsDone { get { return progress >= goal; } }
}

// Speaker and text.
[Serializable] public class DayOneLineEvent : ZanthEvent<string, string> {}
[Serializable] public class DayOneQuestEvent : ZanthEvent<DayOneQuest> {}
// The quest, its progress and its goal.
[Serializable] public class DayOneProgressEvent : ZanthEvent<DayOneQuest, int, int> {}

public class DayOneDialogue : MonoBehaviour
{
    public List<DayOneDialogueLine> lines = new List<DayOneDialogueLine>();
    public KeyCode advanceKey = KeyCode.Space;
    public DayOneLineEvent onLine = new DayOneLineEvent();
    public ZanthEvent onStarted = new ZanthEvent();
    public ZanthEvent onEnded = new ZanthEvent();

    int m_Index = -1;

    public bool IsRunning { get { return m_Index >= 0; } }

    public void Begin()
    {
        if (IsRunning || lines.Count == 0)
            return;
        m_Index = 0;
        onStarted.Invoke();
        Show();
    }

    public void Advance()
    {
        if (!IsRunning)
            return;
        if (++m_Index < lines.Count)
        {
            Show();
            return;
        }
        m_Index = -1;
        onEnded.Invoke();
    }

    void Show()
    {
        onLine.Invoke(lines[m_Index].speaker, lines[m_Index].text);
    }

    void Update()
    {
        if (IsRunning && Input.GetKeyDown(advanceKey))
            Advance();
    }
}

public class DayOneQuestLog : MonoBehaviour
{
    public DayOneQuestEvent onQuestStarted = new DayOneQuestEvent();
    public DayOneProgressEvent onProgress = new DayOneProgressEvent();
    public DayOneQuestEvent onQuestCompleted = new DayOneQuestEvent();
    public ZanthEvent<int> onGoldChanged = new ZanthEvent<int>();
    public int gold;

    readonly Dictionary<string, DayOneQuest> m_Quests = new Dictionary<string, DayOneQuest>();

    public IEnumerable<DayOneQuest> Active { get { return m_Quests.Values.Where(q => !q.completed); } }

    public bool StartQuest(DayOneQuest quest)
    {
        if (quest == null || m_Quests.ContainsKey(quest.id))
            return false;
        m_Quests.Add(quest.id, quest);
        onQuestStarted.Invoke(quest);
        return true;
    }

    // Counts towards every active quest of that target; a report nobody waits for changes nothing.
    public void Report(string target, int amount = 1)
    {
        foreach (DayOneQuest quest in Active.Where(q => q.target == target).ToList())
        {
            quest.progress = Mathf.Min(quest.goal, quest.progress + amount);
            onProgress.Invoke(quest, quest.progress, quest.goal);
            if (quest.IsDone)
            {
                quest.completed = true;
                onQuestCompleted.Invoke(quest);
            }
        }
    }

    public void AddGold(int amount)
    {
        gold += amount;
        onGoldChanged.Invoke(gold);
    }
}

public class DayOneQuestGiver : MonoBehaviour
{
    public DayOneDialogue dialogue;
    public DayOneQuestLog questLog;
    public string questId = "wolves";
    public string title = "Wolves at the fold";
    public string target = "wolf";
    public int goal = 3;
    public int reward = 50;

    bool m_Offered;

    void Start()
    {
        if (dialogue != null)
            dialogue.onEnded.AddListener(OfferQuest);
        if (questLog != null)
            questLog.onQuestCompleted.AddListener(PayReward);
    }

    void OnDestroy()
    {
        if (dialogue != null)
            dialogue.onEnded.RemoveListener(OfferQuest);
        if (questLog != null)
            questLog.onQuestCompleted.RemoveListener(PayReward);
    }

    void OfferQuest()
    {
        dialogue.onEnded.RemoveListener(OfferQuest);
        if (m_Offered)
            return;
        m_Offered = true;
        questLog.StartQuest(new DayOneQuest { id = questId, title = title, target = target, goal = goal, reward = reward });
    }

    void PayReward(DayOneQuest quest)
    {
        if (quest.id == questId)
            questLog.AddGold(quest.reward);
    }
}
