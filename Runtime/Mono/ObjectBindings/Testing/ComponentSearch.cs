// Scripts of the component search tests: each case builds its game objects through the engine's
// own GameObject class, asks for components the way scripts do and answers what it saw as one text,
// which the native test compares with the expected text. Behaviours carry a label so that a result
// reads as the game objects it came from.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public interface IProbe
    {
        string Label { get; }
    }

    public class SearchProbe : MonoBehaviour, IProbe
    {
        public string label = "";
        public string Label { get { return label; } }
    }

    public class DerivedSearchProbe : SearchProbe
    {
    }

    public class UnrelatedProbe : MonoBehaviour
    {
        public string label = "";
    }

    // The managed class the tests map their native InterfaceComponent to.
    public class InterfaceComponent : Component, IProbe
    {
        public string Label { get { return "Engine"; } }
    }

    // The native helpers the search tests need beside the engine's classes.
    public static class SearchFixture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetParent(GameObject child, GameObject parent);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyNow(ZanthEngine.Object target);

        // A native component whose managed class implements IProbe; null when the test program
        // did not map one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component AddInterfaceComponent(GameObject target);
    }

    public static class ComponentSearchCases
    {
        static readonly List<GameObject> s_Made = new List<GameObject>();

        static GameObject Make(string name, GameObject parent, bool active)
        {
            GameObject gameObject = new GameObject(name);
            s_Made.Add(gameObject);
            if (parent != null)
                SearchFixture.SetParent(gameObject, parent);
            SearchProbe probe = gameObject.AddComponent<SearchProbe>();
            probe.label = name;
            if (!active)
                gameObject.SetActive(false);
            return gameObject;
        }

        // One game object with one SearchProbe, for the native cases.
        public static GameObject MakeProbeHolder()
        {
            return Make("Holder", null, true);
        }

        // Destroys what the last case made.
        public static void Clear()
        {
            foreach (GameObject gameObject in s_Made)
                SearchFixture.DestroyNow(gameObject);
            s_Made.Clear();
        }

        static string Labels<T>(IEnumerable<T> found)
        {
            if (found == null)
                return "(null)";
            List<string> labels = new List<string>();
            foreach (T item in found)
            {
                object boxed = item;
                if (boxed == null)
                    labels.Add("-");
                else if (boxed is IProbe)
                    labels.Add(((IProbe)boxed).Label);
                else if (boxed is UnrelatedProbe)
                    labels.Add(((UnrelatedProbe)boxed).label);
                else
                    labels.Add(boxed.GetType().Name);
            }
            return string.Join(",", labels.ToArray());
        }

        // Root (inactive) > A (inactive) > A1 (active), Root > B. Without inactive objects the root
        // still reports itself, A's subtree goes with A although A1 is active.
        public static string ChildrenWalkSkipsInactiveSubtrees()
        {
            GameObject root = Make("Root", null, true);
            GameObject a = Make("A", root, false);
            Make("A1", a, true);
            Make("B", root, true);
            root.SetActive(false);
            return Labels(root.GetComponentsInChildren<SearchProbe>(false)) + "|" +
                   Labels(root.GetComponentsInChildren<SearchProbe>(true)) + "|" +
                   Labels(new SearchProbe[] { root.GetComponentInChildren<SearchProbe>() }) + "|" +
                   Labels(new SearchProbe[] { a.GetComponentInChildren<SearchProbe>(false) });
        }

        // Root > Mid (inactive) > Leaf. Without inactive objects Leaf and Mid give nothing, but the
        // walk still reaches Root.
        public static string ParentsWalkSkipsInactiveButClimbs()
        {
            GameObject root = Make("Root", null, true);
            GameObject mid = Make("Mid", root, false);
            GameObject leaf = Make("Leaf", mid, true);
            return Labels(leaf.GetComponentsInParent<SearchProbe>(false)) + "|" +
                   Labels(leaf.GetComponentsInParent<SearchProbe>(true)) + "|" +
                   Labels(new SearchProbe[] { leaf.GetComponentInParent<SearchProbe>() });
        }

        // Script classes match their derived classes; an interface finds every behaviour that
        // implements it and the engine component whose managed class does; the script rule ignores
        // interfaces, so an unrelated script class finds only itself.
        public static string ScriptClassesAndInterfaces()
        {
            GameObject root = Make("Root", null, true);
            GameObject child = new GameObject("Child");
            s_Made.Add(child);
            SearchFixture.SetParent(child, root);
            child.AddComponent<DerivedSearchProbe>().label = "Derived";
            child.AddComponent<UnrelatedProbe>().label = "Unrelated";
            Component engine = SearchFixture.AddInterfaceComponent(child);
            return Labels(new SearchProbe[] { child.GetComponentInChildren<SearchProbe>() }) + "|" +
                   Labels(root.GetComponentsInChildren<SearchProbe>()) + "|" +
                   Labels(root.GetComponentsInChildren<IProbe>()) + "|" +
                   Labels(root.GetComponentsInChildren<UnrelatedProbe>()) + "|" +
                   (engine != null ? "engine" : "no engine");
        }

        // Root > Mid (two probes) > Leaf, searched from Mid's first probe: a component searches as its
        // game object does, itself first.
        public static string ComponentsSearchAsTheirGameObject()
        {
            GameObject root = Make("Root", null, true);
            GameObject mid = Make("Mid", root, true);
            mid.AddComponent<SearchProbe>().label = "Mid2";
            Make("Leaf", mid, true);
            SearchProbe from = mid.GetComponent<SearchProbe>();
            return Labels(new SearchProbe[] { from.GetComponentInChildren<SearchProbe>() }) + "|" +
                   Labels(from.GetComponentsInChildren<SearchProbe>()) + "|" +
                   Labels(new SearchProbe[] { from.GetComponentInParent<SearchProbe>() }) + "|" +
                   Labels(from.GetComponentsInParent<SearchProbe>()) + "|" + Labels(from.GetComponents<SearchProbe>()) + "|" +
                   Labels(from.GetComponents(typeof(SearchProbe))) + "|" +
                   Labels(new Component[] { from.GetComponentInChildren(typeof(UnrelatedProbe)) });
        }

        static object ListField(object list, string name)
        {
            return list.GetType().GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        // A list whose array has 8 slots keeps it: 3 matches from slot 0, slots 3 to 7 cleared (5
        // and 6 held entries before), size 3, version one higher.
        public static string ListWithRoomKeepsItsArray()
        {
            GameObject target = Make("First", null, true);
            target.AddComponent<SearchProbe>().label = "Second";
            target.AddComponent<DerivedSearchProbe>().label = "Third";
            List<SearchProbe> list = new List<SearchProbe>(8);
            SearchProbe filler = target.GetComponent<SearchProbe>();
            for (int i = 0; i < 7; ++i)
                list.Add(filler);
            object arrayBefore = ListField(list, "_items");
            int versionBefore = (int)ListField(list, "_version");
            target.GetComponents<SearchProbe>(list);
            SearchProbe[] array = (SearchProbe[])ListField(list, "_items");
            return string.Format("{0}|{1}|{2}|{3}|{4}", list.Count, Labels(array), ReferenceEquals(array, arrayBefore) ? "same" : "new",
                                 (int)ListField(list, "_version") - versionBefore, Labels(list));
        }

        // A list whose array has 2 slots gets a new array of exactly 3, of the list's own element
        // type; an emptied list keeps its array.
        public static string ShortListGetsExactArray()
        {
            GameObject target = Make("First", null, true);
            target.AddComponent<SearchProbe>().label = "Second";
            target.AddComponent<SearchProbe>().label = "Third";
            List<IProbe> list = new List<IProbe>(2);
            target.GetComponents<IProbe>(list);
            object array = ListField(list, "_items");
            List<UnrelatedProbe> none = new List<UnrelatedProbe>(4);
            none.Add(null);
            target.GetComponents<UnrelatedProbe>(none);
            return string.Format("{0}|{1}|{2}|{3}|{4}", Labels(list), ((Array)array).Length, array.GetType().Name, none.Count,
                                 ((Array)ListField(none, "_items")).Length);
        }

        // A list of an engine type filled from scratch sorts with its own code afterwards.
        public static string EngineTypeListSorts()
        {
            GameObject target = Make("B", null, true);
            target.AddComponent<SearchProbe>().label = "C";
            target.AddComponent<SearchProbe>().label = "A";
            List<MonoBehaviour> list = new List<MonoBehaviour>();
            target.GetComponents<MonoBehaviour>(list);
            list.Sort((x, y) => string.CompareOrdinal(((SearchProbe)x).label, ((SearchProbe)y).label));
            List<Component> components = new List<Component>();
            target.GetComponents(typeof(SearchProbe), components);
            components.Sort((x, y) => string.CompareOrdinal(((SearchProbe)y).label, ((SearchProbe)x).label));
            return Labels(list) + "|" + ListField(list, "_items").GetType().Name + "|" + Labels(components);
        }

        // Arrays: a typed array has the requested class, an untyped one is Component[], none found
        // is an empty array, never null.
        public static string ArrayResults()
        {
            GameObject target = Make("Only", null, true);
            target.AddComponent<UnrelatedProbe>().label = "Other";
            SearchProbe[] typed = target.GetComponents<SearchProbe>();
            Component[] untyped = target.GetComponents(typeof(SearchProbe));
            DerivedSearchProbe[] none = target.GetComponents<DerivedSearchProbe>();
            Component[] noneUntyped = target.GetComponentsInChildren(typeof(DerivedSearchProbe), true);
            return string.Format("{0}:{1}|{2}:{3}|{4}:{5}|{6}:{7}", typed.GetType().Name, Labels(typed), untyped.GetType().Name,
                                 Labels(untyped), none != null ? none.GetType().Name : "null", none != null ? none.Length : -1,
                                 noneUntyped != null ? noneUntyped.GetType().Name : "null", noneUntyped != null ? noneUntyped.Length : -1);
        }

        // The single-component forms on the object itself: an engine class, a script class, an
        // interface, and none.
        public static string SingleComponentForms()
        {
            GameObject target = Make("Self", null, false);
            Transform byFastPath = target.GetComponent<Transform>();
            Component byType = target.GetComponent(typeof(Transform));
            return string.Format("{0}|{1}|{2}|{3}|{4}|{5}", byFastPath != null ? "Transform" : "null",
                                 ReferenceEquals(byFastPath, byType) ? "same" : "differ", target.GetComponent<SearchProbe>().label,
                                 target.GetComponent<IProbe>().Label, target.GetComponent<UnrelatedProbe>() == null ? "none" : "some",
                                 target.GetComponent(typeof(UnrelatedProbe)) == null ? "none" : "some");
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "nothing";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        // A null type raises before anything is searched.
        public static string NullTypeRaises()
        {
            GameObject target = Make("Self", null, true);
            return Raised(() => target.GetComponent((Type)null)) + "|" + Raised(() => target.GetComponentsInChildren((Type)null, true)) +
                   "|" + Raised(() => target.GetComponents((Type)null, new List<Component>()));
        }

        // Lists the search cannot fill are refused before anything changes: a list of values, whose
        // slots are no references, and a list whose element type cannot hold what was found.
        public static string UnfillableListsAreRefused()
        {
            GameObject target = Make("Target", null, true);
            List<int> values = new List<int>(new int[] { 1, 2, 3, 4 });
            string valuesRaised = Raised(() => target.GetComponents<int>(values));
            MethodInfo internalSearch = typeof(GameObject).GetMethod("GetComponentsInternal", BindingFlags.NonPublic | BindingFlags.Instance);
            List<UnrelatedProbe> unrelated = new List<UnrelatedProbe>(4);
            UnrelatedProbe kept = target.AddComponent<UnrelatedProbe>();
            kept.label = "Kept";
            unrelated.Add(kept);
            string mismatchRaised = Raised(() => {
                try
                {
                    internalSearch.Invoke(target, new object[] { typeof(SearchProbe), false, false, true, false, unrelated });
                }
                catch (TargetInvocationException exception)
                {
                    throw exception.InnerException;
                }
            });
            return string.Format("{0}|{1}|{2}|{3}|{4}", valuesRaised, string.Join(",", values.ConvertAll(v => v.ToString()).ToArray()),
                                 mismatchRaised, unrelated.Count, Labels(unrelated));
        }

        // The fast path on a destroyed game object writes null into the slot before it raises.
        public static string FastPathOnDestroyedObject()
        {
            GameObject target = Make("Gone", null, true);
            // Asked once while alive, so that the type is the one this thread remembers.
            string found = target.GetComponent<Transform>() != null ? "" : "lost:";
            SearchFixture.DestroyNow(target);
            return found + FastPathRefusal(target, typeof(Transform));
        }

        // A null type on a live game object is refused the same way, the slot cleared first.
        public static string FastPathWithNullType()
        {
            return FastPathRefusal(Make("Live", null, true), null);
        }

        // Calls the fast path as GetComponent does, with a slot in native memory holding a non-zero
        // word beforehand: what it raised and whether the slot was cleared.
        static string FastPathRefusal(GameObject target, Type type)
        {
            MethodInfo fastPath = typeof(GameObject).GetMethod("GetComponentFastPath", BindingFlags.NonPublic | BindingFlags.Instance);
            IntPtr slot = Marshal.AllocHGlobal(IntPtr.Size);
            Marshal.WriteIntPtr(slot, new IntPtr(1));
            string raised;
            try
            {
                fastPath.Invoke(target, new object[] { type, new IntPtr(slot.ToInt64() + IntPtr.Size) });
                raised = "nothing";
            }
            catch (TargetInvocationException exception)
            {
                raised = exception.InnerException.GetType().Name + ":" + exception.InnerException.Message;
            }
            bool cleared = Marshal.ReadIntPtr(slot) == IntPtr.Zero;
            Marshal.FreeHGlobal(slot);
            return raised + "|" + (cleared ? "null" : "kept");
        }
    }
}
