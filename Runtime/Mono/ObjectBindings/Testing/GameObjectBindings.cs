// Scripts of the GameObject and Debug binding tests. Each case answers what it saw as one text; the
// native test compares it with the expected text and reads the log entries the case caused.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using ZanthEngine;

namespace ZanthTests
{
    public class MessageProbe : MonoBehaviour
    {
        public static List<string> s_Received = new List<string>();
        public string label = "";

        void Ping(object value)
        {
            s_Received.Add(label + ":" + (value != null ? value.ToString() : "null"));
        }
    }

    // Native helpers of the GameObject cases.
    public static class GameObjectFixture
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NameOf(ZanthEngine.Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TagIDOf(GameObject target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTagID(GameObject target, int tag);
    }

    public static class GameObjectCases
    {
        static readonly List<GameObject> s_Made = new List<GameObject>();

        static GameObject Make(string name)
        {
            GameObject gameObject = new GameObject(name);
            s_Made.Add(gameObject);
            return gameObject;
        }

        public static void Clear()
        {
            foreach (GameObject gameObject in s_Made)
                SearchFixture.DestroyNow(gameObject);
            s_Made.Clear();
            MessageProbe.s_Received.Clear();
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

        // Reflection wraps what a method raised; the case wants the raised exception itself.
        static void Unwrapped(Action call)
        {
            try
            {
                call();
            }
            catch (TargetInvocationException exception)
            {
                throw exception.InnerException;
            }
        }

        static GameObject Destroyed()
        {
            GameObject gone = Make("Gone");
            SearchFixture.DestroyNow(gone);
            return gone;
        }

        public static string CreationNamesTheGameObject()
        {
            GameObject named = Make("Crate");
            GameObject unnamed = new GameObject();
            s_Made.Add(unnamed);
            GameObject withComponents = new GameObject("Box", typeof(SearchProbe));
            s_Made.Add(withComponents);
            return GameObjectFixture.NameOf(named) + "|" + GameObjectFixture.NameOf(unnamed) + "|" +
                   (withComponents.GetComponent<SearchProbe>() != null ? "probe" : "none") + "|" +
                   (named.transform != null && ReferenceEquals(named.transform, named.GetComponent<Transform>()) ? "transform" : "none") +
                   "|" + (named.activeSelf ? "active" : "inactive");
        }

        // Every instance binding on a destroyed game object raises the empty NullReferenceException
        // (isStaticBatchable, not public, through reflection).
        public static string DestroyedSelfRaisesEverywhere()
        {
            GameObject gone = Destroyed();
            List<string> seen = new List<string>();
            Action[] calls = {
                () => { Transform t = gone.transform; },
                () => gone.GetComponent<Transform>(),
                () => gone.GetComponent(typeof(Transform)),
                () => gone.GetComponentInChildren(typeof(Transform), true),
                () => gone.GetComponentInParent(typeof(Transform)),
                () => gone.GetComponents(typeof(Transform)),
                () => gone.AddComponent("SearchProbe"),
                () => gone.AddComponent(typeof(SearchProbe)),
                () => { int l = gone.layer; },
                () => gone.layer = 3,
                () => { bool a = gone.activeSelf; },
                () => { bool a = gone.activeInHierarchy; },
                () => { bool a = gone.active; },
                () => gone.SetActive(true),
                () => gone.active = true,
                () => gone.SetActiveRecursively(true),
                () => { bool s = gone.isStatic; },
                () => gone.isStatic = true,
                () => Unwrapped(() => typeof(GameObject).GetProperty("isStaticBatchable", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(gone, null)),
                () => { string t = gone.tag; },
                () => gone.tag = "Player",
                () => gone.CompareTag("Player"),
                () => gone.SendMessage("Ping", null, SendMessageOptions.DontRequireReceiver),
                () => gone.SendMessageUpwards("Ping", null, SendMessageOptions.DontRequireReceiver),
                () => gone.BroadcastMessage("Ping", null, SendMessageOptions.DontRequireReceiver),
                () => { int h = gone.scene.handle; },
            };
            foreach (Action call in calls)
                seen.Add(Raised(call));
            return string.Join(",", seen.ToArray());
        }

        // isStaticBatchable is not public; reached through reflection.
        public static string StaticFlags()
        {
            GameObject target = Make("Static");
            target.isStatic = true;
            PropertyInfo batchable = typeof(GameObject).GetProperty("isStaticBatchable", BindingFlags.NonPublic | BindingFlags.Instance);
            return target.isStatic + "|" + batchable.GetValue(target, null);
        }

        // Layers 0 to 31 are taken; others are refused (logged) and the layer stays.
        public static string Layers()
        {
            GameObject target = Make("Layered");
            List<string> seen = new List<string>();
            foreach (int layer in new int[] { 31, 32, -1, 0, 5 })
            {
                target.layer = layer;
                seen.Add(target.layer.ToString());
            }
            return string.Join(",", seen.ToArray());
        }

        // Activity: own flag and hierarchy state, through every setter.
        public static string Activity()
        {
            GameObject parent = Make("Parent");
            GameObject child = Make("Child");
            SearchFixture.SetParent(child, parent);
            List<string> seen = new List<string>();
            Action record = () => seen.Add(string.Format("{0}{1}{2}", child.activeSelf ? 1 : 0, child.activeInHierarchy ? 1 : 0, child.active ? 1 : 0));
            parent.SetActive(false);
            record();
            child.SetActive(false);
            record();
            parent.active = true;
            record();
            parent.SetActiveRecursively(false);
            record();
            parent.SetActiveRecursively(true);
            record();
            child.active = false;
            record();
            return string.Join(",", seen.ToArray());
        }

        // Tags: reading, setting a defined one, and the refusals that log instead of raising.
        public static string TagsReadAndSet()
        {
            GameObject target = Make("Tagged");
            List<string> seen = new List<string>();
            seen.Add(target.tag);
            target.tag = "Player";
            seen.Add(target.tag);
            seen.Add(Raised(() => target.tag = "Enemies"));
            seen.Add(target.tag);
            seen.Add(Raised(() => target.tag = null));
            seen.Add(target.tag);
            GameObject gone = Destroyed();
            seen.Add(Raised(() => gone.tag = "Enemies"));
            seen.Add(Raised(() => gone.tag = null));
            GameObjectFixture.SetTagID(target, 20000);
            seen.Add(Raised(() => { string t = target.tag; }));
            return string.Join(",", seen.ToArray());
        }

        // CompareTag validates the tag before it looks at the game object.
        public static string CompareTagValidatesFirst()
        {
            GameObject target = Make("Compared");
            target.tag = "Player";
            GameObject gone = Destroyed();
            return target.CompareTag("Player") + "," + target.CompareTag("Respawn") + "," + Raised(() => target.CompareTag("Enemies")) + "," +
                   Raised(() => gone.CompareTag("Enemies")) + "," + Raised(() => gone.CompareTag(null)) + "," +
                   Raised(() => gone.CompareTag("Player"));
        }

        public static string FindByTag()
        {
            GameObject first = Make("First");
            GameObject hidden = Make("Hidden");
            GameObject second = Make("Second");
            first.tag = "Player";
            hidden.tag = "Player";
            second.tag = "Player";
            hidden.SetActive(false);
            Make("Plain");
            GameObject[] players = GameObject.FindGameObjectsWithTag("Player");
            GameObject[] none = GameObject.FindGameObjectsWithTag("Finish");
            List<string> names = new List<string>();
            foreach (GameObject player in players)
                names.Add(GameObjectFixture.NameOf(player));
            return string.Join(",", names.ToArray()) + "|" + players.GetType().Name + "|" + (none != null ? none.Length.ToString() : "null") +
                   "|" + GameObjectFixture.NameOf(GameObject.FindGameObjectWithTag("Player")) + "|" +
                   (GameObject.FindWithTag("Finish") == null ? "none" : "some") + "|" + Raised(() => GameObject.FindGameObjectsWithTag("Enemies")) +
                   "|" + Raised(() => GameObject.FindGameObjectWithTag(null));
        }

        public static string FindByPath()
        {
            GameObject root = Make("FindRoot");
            GameObject child = Make("FindChild");
            SearchFixture.SetParent(child, root);
            GameObject hidden = Make("FindHidden");
            SearchFixture.SetParent(hidden, root);
            hidden.SetActive(false);
            Func<string, string> find = path => {
                GameObject found = GameObject.Find(path);
                return found != null ? GameObjectFixture.NameOf(found) : "null";
            };
            return string.Join(",", new string[] { find("FindRoot"), find("/FindRoot"), find("FindRoot/FindChild"), find("FindChild"),
                                                    find("/FindChild"), find("FindRoot/FindHidden"), find(""), find("/") });
        }

        // Lookup by class name: a native class, a script class, neither; a destroyed self raises.
        public static string ComponentsByName()
        {
            GameObject target = Make("Named");
            target.AddComponent<SearchProbe>().label = "Probe";
            Component transform = target.GetComponent("Transform");
            Component script = target.GetComponent("SearchProbe");
            GameObject gone = Destroyed();
            return (ReferenceEquals(transform, target.transform) ? "transform" : "other") + "|" +
                   (script != null ? ((SearchProbe)script).label : "null") + "|" +
                   (target.GetComponent("NoSuchThing") == null ? "null" : "some") + "|" + Raised(() => gone.GetComponent("Transform"));
        }

        // AddComponent failures answer null; the reason is logged by the object model.
        public static string AddComponentFailures()
        {
            GameObject target = Make("Adder");
            return (target.AddComponent(typeof(MonoBehaviour)) == null ? "null" : "some") + "|" +
                   (target.AddComponent("NoSuchComponentClass") == null ? "null" : "some") + "|" +
                   (target.AddComponent<SearchProbe>() != null ? "probe" : "null");
        }

        // Messages reach active receivers only; nobody receiving neither logs nor raises.
        public static string Messages()
        {
            GameObject top = Make("Top");
            GameObject middle = Make("Middle");
            GameObject bottom = Make("Bottom");
            SearchFixture.SetParent(middle, top);
            SearchFixture.SetParent(bottom, middle);
            top.AddComponent<MessageProbe>().label = "top";
            middle.AddComponent<MessageProbe>().label = "middle";
            bottom.AddComponent<MessageProbe>().label = "bottom";
            GameObject silent = Make("Silent");
            List<string> seen = new List<string>();
            middle.SendMessage("Ping", 1);
            seen.Add(string.Join(" ", MessageProbe.s_Received.ToArray()));
            MessageProbe.s_Received.Clear();
            middle.SendMessageUpwards("Ping", 2, SendMessageOptions.DontRequireReceiver);
            seen.Add(string.Join(" ", MessageProbe.s_Received.ToArray()));
            MessageProbe.s_Received.Clear();
            bottom.SetActive(false);
            top.BroadcastMessage("Ping", 3);
            seen.Add(string.Join(" ", MessageProbe.s_Received.ToArray()));
            seen.Add(Raised(() => silent.SendMessage("Nobody", null, SendMessageOptions.RequireReceiver)));
            seen.Add(Raised(() => silent.BroadcastMessage("Nobody")));
            return string.Join("|", seen.ToArray());
        }

        public static string SceneOfUnlistedRoot()
        {
            GameObject target = Make("Sceneless");
            return target.scene.handle.ToString();
        }

        // The scene of the game object's root, for a child whose root the test put in a scene.
        public static int SceneHandleOf(GameObject target)
        {
            return target.scene.handle;
        }

        public static GameObject MakeForNative(string name)
        {
            return Make(name);
        }
    }

    public static class DebugCases
    {
        public static void LogEveryType(ZanthEngine.Object context)
        {
            Debug.LogError("error text", context);
            Debug.LogAssertion("assert text", context);
            Debug.LogWarning("warning text", context);
            Debug.Log("log text", context);
            MethodInfo log = typeof(DebugLogHandler).GetMethod("Internal_Log", BindingFlags.NonPublic | BindingFlags.Static);
            log.Invoke(null, new object[] { (LogType)4, "exception text", context });
            log.Invoke(null, new object[] { (LogType)7, "seven text", context });
            Debug.Log(null);
        }

        public static void LogFromWorker(ZanthEngine.Object context)
        {
            Thread worker = new Thread(() => Debug.Log("from worker", context));
            worker.Start();
            worker.Join();
            Debug.Log("from main", context);
        }

        public static void LogException(ZanthEngine.Object context)
        {
            try
            {
                throw new InvalidOperationException("thrown for the log");
            }
            catch (Exception exception)
            {
                Debug.LogException(exception, context);
            }
        }

        public static string Helpers()
        {
            Debug.developerConsoleVisible = true;
            Debug.ClearDeveloperConsole();
            Debug.Break();
            Debug.DebugBreak();
            Debug.DrawLine(new Vector3(), new Vector3(), new Color(), 1.0f, false);
            MethodInfo switches = typeof(Debug).GetMethod("GetDiagnosticSwitches", BindingFlags.NonPublic | BindingFlags.Static);
            MethodInfo open = typeof(Debug).GetMethod("OpenConsoleFile", BindingFlags.NonPublic | BindingFlags.Static);
            open.Invoke(null, null);
            return Debug.developerConsoleVisible + "|" + (switches.Invoke(null, null) == null ? "null" : "some") + "|" + Debug.isDebugBuild;
        }
    }
}
