// An inventory of ScriptableObject items as a game's author writes it on day one: items made in the
// editor's create menu (or at run time), stacked up to their limit, sorted and weighed, with the
// inspector's attributes on every field.
using System;
using System.Collections.Generic;
using ZanthEngine;

[CreateAssetMenu(fileName = "NewItem", menuName = "Inventory/Item", order = 1)]
public class DayOneItem : ScriptableObject
{
    public string displayName = "Item";
    [TextArea(2, 5)] public string description = "";
    [Multiline] public string lore = "";
    [Range(1, 99)] public int maxStack = 1;
    [Tooltip("Kilograms per piece.")] public float weight = 0.5f;
    public Color tint = Color.white;
    public Sprite icon;
}

[Serializable]
public class DayOneStack
{
    public DayOneItem item;
    public int count;
}

public class DayOneInventory : MonoBehaviour
{
    [Header("Capacity")]
    [Range(1, 64)] public int slots = 12;
    public float maxWeight = 30f;
    [Space(8)]
    public List<DayOneStack> stacks = new List<DayOneStack>();

    public event Action<DayOneItem, int> changed;

    public static DayOneItem MakeItem(string name, int maxStack, float weight)
    {
        DayOneItem item = ScriptableObject.CreateInstance<DayOneItem>();
        item.name = name;
        item.displayName = name;
        item.maxStack = maxStack;
        item.weight = weight;
        return item;
    }

    public float TotalWeight()
    {
        float total = 0f;
        foreach (DayOneStack stack in stacks)
            total += stack.item.weight * stack.count;
        return total;
    }

    // How many of count were taken: stacks fill before new slots open, within the weight limit.
    public int Add(DayOneItem item, int count)
    {
        int taken = 0;
        int byWeight = item.weight > 0f ? Mathf.FloorToInt((maxWeight - TotalWeight()) / item.weight + 0.0001f) : count;
        count = Mathf.Clamp(count, 0, Mathf.Max(0, byWeight));
        foreach (DayOneStack stack in stacks)
        {
            if (stack.item != item || stack.count >= item.maxStack)
                continue;
            int room = Mathf.Min(item.maxStack - stack.count, count - taken);
            stack.count += room;
            taken += room;
        }
        while (taken < count && stacks.Count < slots)
        {
            int put = Mathf.Min(item.maxStack, count - taken);
            stacks.Add(new DayOneStack { item = item, count = put });
            taken += put;
        }
        if (taken > 0 && changed != null)
            changed(item, taken);
        return taken;
    }

    public int CountOf(DayOneItem item)
    {
        int total = 0;
        foreach (DayOneStack stack in stacks)
            if (stack.item == item)
                total += stack.count;
        return total;
    }

    [ContextMenu("Sort by name")]
    public void SortByName()
    {
        stacks.Sort((a, b) => string.CompareOrdinal(a.item.displayName, b.item.displayName));
    }

    // Every item the game ships under Resources/Items.
    public static DayOneItem[] Catalogue()
    {
        return Resources.LoadAll<DayOneItem>("Items");
    }
}
