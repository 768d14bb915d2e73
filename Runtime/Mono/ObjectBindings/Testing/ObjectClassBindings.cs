// What the Object and Component binding tests run on the real runtime. The test program makes the
// engine objects and hands their wrappers in; each entry answers a text the test compares with what
// it expects, so that a wrong exception, a wrong message or a missing one all show.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using ZanthEngine;
using Object = ZanthEngine.Object;

namespace ZanthTests
{
    public static class ObjectBindingScripts
    {
        // "none" when the call raised nothing; "NRE" for a NullReferenceException without a message;
        // otherwise the exception's class and message.
        static string Outcome(Action call)
        {
            try
            {
                try
                {
                    call();
                }
                catch (TargetInvocationException wrapped)
                {
                    throw wrapped.InnerException;
                }
                return "none";
            }
            catch (NullReferenceException e)
            {
                return e.Message == "" ? "NRE" : "NRE:" + e.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static string Outcomes(List<KeyValuePair<string, Action>> calls)
        {
            List<string> lines = new List<string>();
            foreach (KeyValuePair<string, Action> call in calls)
                lines.Add(call.Key + "=" + Outcome(call.Value));
            return string.Join("\n", lines.ToArray());
        }

        // The engine's internal members, as the engine assembly's own code calls them.
        static object CallInternal(string name, params object[] arguments)
        {
            MethodInfo method = typeof(Object).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
            return method.Invoke(null, arguments);
        }

        // Reads a property for its side effects alone.
        static void Ignore(object value)
        {
        }

        static void Add(List<KeyValuePair<string, Action>> calls, string name, Action call)
        {
            calls.Add(new KeyValuePair<string, Action>(name, call));
        }

        // Every instance binding of Object on a wrapper whose native object is gone, and the static
        // ones that take a required object with a gone one.
        public static string ObjectBindingsOnDestroyed(Object dead, Transform liveParent, Transform deadParent, Object live)
        {
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion();
            List<KeyValuePair<string, Action>> calls = new List<KeyValuePair<string, Action>>();
            Add(calls, "get_hideFlags", () => Ignore(dead.hideFlags));
            Add(calls, "set_hideFlags", () => dead.hideFlags = HideFlags.HideInHierarchy);
            Add(calls, "get_name", () => Ignore(dead.name));
            Add(calls, "set_name", () => dead.name = "renamed");
            Add(calls, "ToString", () => { if (dead.ToString() != "null") throw new Exception(dead.ToString()); });
            Add(calls, "Instantiate", () => Object.Instantiate(dead));
            Add(calls, "InstantiateUnderParent", () => Object.Instantiate(dead, liveParent, true));
            Add(calls, "InstantiateUnderDeadParent", () => Object.Instantiate(live, deadParent, true));
            Add(calls, "InstantiateAt", () => Object.Instantiate(dead, position, rotation));
            Add(calls, "InstantiateAtUnderParent", () => Object.Instantiate(dead, position, rotation, liveParent));
            Add(calls, "InstantiateAtUnderDeadParent", () => Object.Instantiate(live, position, rotation, deadParent));
            Add(calls, "Destroy", () => Object.Destroy(dead));
            Add(calls, "DestroyDelayed", () => Object.Destroy(dead, 1.0f));
            Add(calls, "DestroyObject", () => Object.DestroyObject(dead));
            Add(calls, "DestroyImmediate", () => Object.DestroyImmediate(dead));
            Add(calls, "DestroyNull", () => Object.Destroy(null));
            Add(calls, "DestroyImmediateNull", () => Object.DestroyImmediate(null, true));
            Add(calls, "DontDestroyOnLoad", () => Object.DontDestroyOnLoad(dead));
            Add(calls, "DontDestroyOnLoadNull", () => Object.DontDestroyOnLoad(null));
            return Outcomes(calls);
        }

        // Every Component binding on a destroyed component and on one that has no game object.
        public static string ComponentBindingsOnDestroyed(Component dead, Component detached)
        {
            List<KeyValuePair<string, Action>> calls = new List<KeyValuePair<string, Action>>();
            foreach (KeyValuePair<string, Component> subject in new KeyValuePair<string, Component>[] {
                         new KeyValuePair<string, Component>("dead", dead),
                         new KeyValuePair<string, Component>("detached", detached) })
            {
                Component self = subject.Value;
                string prefix = subject.Key + ".";
                Add(calls, prefix + "get_transform", () => Ignore(self.transform));
                Add(calls, prefix + "get_gameObject", () => { if (self.gameObject != null) throw new Exception("a game object"); });
                Add(calls, prefix + "GetComponentByType", () => self.GetComponent(typeof(Transform)));
                Add(calls, prefix + "GetComponent", () => self.GetComponent("Transform"));
                Add(calls, prefix + "GetComponents", () => self.GetComponents(typeof(Transform), new List<Component>()));
                Add(calls, prefix + "CompareTag", () => self.CompareTag("Untagged"));
                Add(calls, prefix + "CompareTagNull", () => self.CompareTag(null));
                Add(calls, prefix + "CompareTagUndefined", () => self.CompareTag("NoSuchTag"));
                Add(calls, prefix + "SendMessage", () => self.SendMessage("Receive", null, SendMessageOptions.DontRequireReceiver));
                Add(calls, prefix + "SendMessageUpwards", () => self.SendMessageUpwards("Receive", null, SendMessageOptions.RequireReceiver));
                Add(calls, prefix + "BroadcastMessage", () => self.BroadcastMessage("Receive", null, SendMessageOptions.RequireReceiver));
            }
            return Outcomes(calls);
        }

        public static string Describe(Object target)
        {
            return target.ToString();
        }

        public static string NameOf(Object target)
        {
            return target.name;
        }

        public static void Rename(Object target, string name)
        {
            target.name = name;
        }

        public static int HideFlagsOf(Object target)
        {
            return (int)target.hideFlags;
        }

        public static void SetHideFlags(Object target, int flags)
        {
            target.hideFlags = (HideFlags)flags;
        }

        // The id as managed code reads it from the native object, beside the offset it asked for.
        public static string InstanceIDOf(Object target)
        {
            return target.GetInstanceID() + " at " + CallInternal("GetOffsetOfInstanceIDInCPlusPlusObject");
        }

        // How a wrapper compares with null, in every form a script may write.
        public static string NullComparisons(Object target)
        {
            bool truth = target;
            return (target == null) + " " + (null == target) + " " + (target != null) + " " + truth + " " +
                   target.Equals(null);
        }

        public static Object Clone(Object original)
        {
            return Object.Instantiate(original);
        }

        public static Object CloneUnder(Object original, Transform parent, bool worldPositionStays)
        {
            return Object.Instantiate(original, parent, worldPositionStays);
        }

        public static Object CloneAt(Object original, float x, float y, float z)
        {
            return Object.Instantiate(original, new Vector3 { x = x, y = y, z = z }, new Quaternion { w = 1.0f });
        }

        public static Object CloneAtUnder(Object original, Transform parent, float x, float y, float z)
        {
            return Object.Instantiate(original, new Vector3 { x = x, y = y, z = z }, new Quaternion { w = 1.0f }, parent);
        }

        // The typed forms: each clone is held in a variable of the original's own type, which only
        // compiles when the generic form answers that type. Each clone is described by its type,
        // its world position and whether it hangs below parent, then destroyed.
        public static string TypedClones(GameObject original, Transform parent)
        {
            Vector3 at = new Vector3(4f, 5f, 6f);
            GameObject placed = Object.Instantiate(original, at, Quaternion.identity);
            GameObject placedUnder = Object.Instantiate(original, at, Quaternion.identity, parent);
            Transform transformUnder = Object.Instantiate(original.transform, parent);
            GameObject keptUnder = Object.Instantiate(original, parent, true);
            Object[] clones = { placed, placedUnder, transformUnder, keptUnder };
            string text = "";
            foreach (Object clone in clones)
            {
                Transform t = clone is GameObject ? ((GameObject)clone).transform : (Transform)clone;
                text += clone.GetType().Name + " " + t.position + " " + (t.parent == parent ? "under" : "root") + "|";
                Object.DestroyImmediate(t.gameObject);
            }
            return text;
        }

        public static void Destroy(Object target, float delay)
        {
            Object.Destroy(target, delay);
        }

        public static void DestroyImmediate(Object target)
        {
            Object.DestroyImmediate(target, true);
        }

        public static void KeepOnLoad(Object target)
        {
            Object.DontDestroyOnLoad(target);
        }

        // The element class and the names of what a search found, sorted (the engine collects in no
        // promised order), or "null" for no array.
        static string NamesOf(Object[] found)
        {
            if (found == null)
                return "null";
            List<string> names = new List<string>();
            foreach (Object item in found)
                names.Add(item.name);
            names.Sort(string.CompareOrdinal);
            return found.GetType().GetElementType().Name + "[" + string.Join(",", names.ToArray()) + "]";
        }

        public static string FindInScene(Type type)
        {
            return NamesOf(Object.FindObjectsOfType(type));
        }

        public static string FindSceneObjects(Type type)
        {
            return NamesOf(Object.FindSceneObjectsOfType(type));
        }

        public static string FindIncludingAssets(Type type)
        {
            return NamesOf(Object.FindObjectsOfTypeIncludingAssets(type));
        }

        public static bool Exists(int instanceID)
        {
            return (bool)CallInternal("DoesObjectWithInstanceIDExist", instanceID);
        }

        // The main-thread guard, here and on a thread of the script's own.
        public static string MainThreadGuard()
        {
            string here = Outcome(() => CallInternal("EnsureRunningOnMainThread"));
            string elsewhere = null;
            Thread thread = new Thread(() => { elsewhere = Outcome(() => CallInternal("EnsureRunningOnMainThread")); });
            thread.Start();
            thread.Join();
            return here + "|" + elsewhere;
        }

        public static Transform TransformOf(Component component)
        {
            return component.transform;
        }

        public static GameObject GameObjectOf(Component component)
        {
            return component.gameObject;
        }

        public static Component ComponentByName(Component component, string name)
        {
            return component.GetComponent(name);
        }

        public static string CompareTag(Component component, string tag)
        {
            bool result = false;
            string outcome = Outcome(() => { result = component.CompareTag(tag); });
            return outcome == "none" ? result.ToString() : outcome;
        }

        // The fast path called as the engine's own GetComponent calls it, for a call that must
        // refuse: the slot, marked beforehand, must be cleared before the exception.
        public static string RefusedFastPath(Component self, Type type)
        {
            IntPtr slot = Marshal.AllocHGlobal(IntPtr.Size);
            Marshal.WriteIntPtr(slot, new IntPtr(1));
            MethodInfo method = typeof(Component).GetMethod("GetComponentFastPath", BindingFlags.NonPublic | BindingFlags.Instance);
            IntPtr end = new IntPtr(slot.ToInt64() + IntPtr.Size);
            string outcome = Outcome(() => method.Invoke(self, new object[] { type, end }));
            string held = Marshal.ReadIntPtr(slot) == IntPtr.Zero ? "cleared" : "kept";
            Marshal.FreeHGlobal(slot);
            return held + " " + outcome;
        }

        public static Component GetByType(Component self, Type type)
        {
            return self.GetComponent(type);
        }

        public static Searched GetSearched(Component self)
        {
            return self.GetComponent<Searched>();
        }

        // The list form: what the list holds afterwards, by class name.
        public static string ListOf(Component self, Type type)
        {
            List<Component> results = new List<Component>();
            results.Add(self);
            string outcome = Outcome(() => self.GetComponents(type, results));
            List<string> names = new List<string>();
            foreach (Component component in results)
                names.Add(component.GetType().Name);
            return outcome + " [" + string.Join(",", names.ToArray()) + "]";
        }

        // What the receivers got since the last call, joined by ";".
        public static string TakeReceived()
        {
            string text = string.Join(";", MessageReceiver.Received.ToArray());
            MessageReceiver.Received.Clear();
            return text;
        }

        public static string Send(Component component, string kind, string methodName, object value, int options)
        {
            return Outcome(() => {
                if (kind == "up")
                    component.SendMessageUpwards(methodName, value, (SendMessageOptions)options);
                else if (kind == "down")
                    component.BroadcastMessage(methodName, value, (SendMessageOptions)options);
                else
                    component.SendMessage(methodName, value, (SendMessageOptions)options);
            });
        }
    }

    // Receives the messages the tests send and keeps what came, with the name of its game object.
    public class MessageReceiver : MonoBehaviour
    {
        public static List<string> Received = new List<string>();

        void Receive(object value)
        {
            Received.Add(name + ":" + (value == null ? "null" : value.ToString()));
        }
    }

    public class Searched : MonoBehaviour {}
    public class DerivedSearched : Searched {}
    public class Unused : MonoBehaviour {}
    // Shares its name with an engine component class.
    public class Light : MonoBehaviour {}
    public class Settings : ScriptableObject {}
}

// A scriptable object in no namespace.
public class GlobalSettings : ZanthEngine.ScriptableObject {}
