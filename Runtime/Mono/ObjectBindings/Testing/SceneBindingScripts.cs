// Scripts that drive the Scene, SceneManager and SceneUtility bindings. The native test makes the
// scenes and passes their handles; each method answers what it saw as text, an exception as
// "<class>:<message>" (the parameter name for ArgumentNullException).
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.SceneManagement;

namespace ZanthTests
{
    public static class SceneBindingChecks
    {
        const BindingFlags kStatics = BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public;

        static Scene Of(int handle)
        {
            object boxed = new Scene();
            typeof(Scene).GetField("m_Handle", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(boxed, handle);
            return (Scene)boxed;
        }

        static string Text(object value)
        {
            return value == null ? "null" : value.ToString();
        }

        static string Raised(Exception exception)
        {
            if (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            if (exception is ArgumentNullException)
                return "ArgumentNullException:" + ((ArgumentNullException)exception).ParamName;
            return exception.GetType().Name + ":" + exception.Message;
        }

        static string Run(Func<object> call)
        {
            try
            {
                return Text(call());
            }
            catch (Exception exception)
            {
                return Raised(exception);
            }
        }

        static object Internal(Type type, string method, params object[] arguments)
        {
            return type.GetMethod(method, kStatics).Invoke(null, arguments);
        }

        // valid|path|name|loaded|state|dirty|build index|root count, from the bound queries.
        public static string Describe(int handle)
        {
            Scene scene = Of(handle);
            return Text(scene.IsValid()) + "|" + Text(scene.path) + "|" + Text(scene.name) + "|" + Text(scene.isLoaded) + "|" +
                   Text(Internal(typeof(Scene), "GetLoadingStateInternal", handle)) + "|" + Text(scene.isDirty) + "|" +
                   Text(scene.buildIndex) + "|" + Text(scene.rootCount);
        }

        public static string Rename(int handle, string name)
        {
            return Run(() => {
                Scene scene = Of(handle);
                scene.name = name;
                return scene.name;
            });
        }

        public static string RootNames(int handle)
        {
            return Run(() => {
                List<string> names = new List<string>();
                foreach (GameObject root in Of(handle).GetRootGameObjects())
                    names.Add(root.name);
                return string.Join(",", names.ToArray());
            });
        }

        // The native call on a list whose array has `capacity` slots and up to two entries already:
        // count, version change and the names in the array.
        public static string RootsIntoList(int handle, int capacity)
        {
            List<GameObject> list = new List<GameObject>(capacity);
            for (int i = 0; i < 2 && i < capacity; ++i)
                list.Add(null);
            FieldInfo versionField = typeof(List<GameObject>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic);
            int before = (int)versionField.GetValue(list);
            Internal(typeof(Scene), "GetRootGameObjectsInternal", handle, list);
            int after = (int)versionField.GetValue(list);
            GameObject[] items = (GameObject[])typeof(List<GameObject>)
                                     .GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic)
                                     .GetValue(list);
            List<string> names = new List<string>();
            foreach (GameObject item in items)
                names.Add(item == null ? "-" : item.name);
            return list.Count + "|" + (after - before) + "|" + string.Join(",", names.ToArray());
        }

        public static string Counts()
        {
            return SceneManager.sceneCount + "," + SceneManager.sceneCountInBuildSettings;
        }

        public static string ActiveScene()
        {
            return Text(SceneManager.GetActiveScene().handle);
        }

        public static string SetActive(int handle)
        {
            return Run(() => SceneManager.SetActiveScene(Of(handle)));
        }

        public static string ByPath(string path)
        {
            return Text(SceneManager.GetSceneByPath(path).handle);
        }

        public static string ByName(string name)
        {
            return Text(SceneManager.GetSceneByName(name).handle);
        }

        public static string ByBuildIndex(int index)
        {
            return Run(() => SceneManager.GetSceneByBuildIndex(index).handle);
        }

        public static string At(int index)
        {
            return Run(() => SceneManager.GetSceneAt(index).handle);
        }

        // "null" stands for a null name.
        public static string Create(string name)
        {
            return Run(() => {
                Scene scene = SceneManager.CreateScene(name == "null" ? null : name);
                return Describe(scene.handle);
            });
        }

        public static string UnloadByHandle(int handle)
        {
            return Run(() => SceneManager.UnloadScene(Of(handle)));
        }

        // success and whether an operation came back, or the exception.
        public static string UnloadByNameOrIndex(string name, int buildIndex, bool immediately)
        {
            try
            {
                object[] arguments = { name, buildIndex, immediately, false };
                object operation = Internal(typeof(SceneManager), "UnloadSceneNameIndexInternal", arguments);
                return Text(arguments[3]) + "," + (operation == null ? "null" : operation.GetType().Name);
            }
            catch (Exception exception)
            {
                return Raised(exception);
            }
        }

        public static AsyncOperation UnloadLater(int handle)
        {
            return SceneManager.UnloadSceneAsync(Of(handle));
        }

        public static string UnloadLaterChecked(int handle)
        {
            return Run(() => SceneManager.UnloadSceneAsync(Of(handle)));
        }

        public static AsyncOperation LoadByName(string name, bool additive)
        {
            return SceneManager.LoadSceneAsync(name, additive ? LoadSceneMode.Additive : LoadSceneMode.Single);
        }

        public static string Merge(int source, int destination)
        {
            return Run(() => {
                SceneManager.MergeScenes(Of(source), Of(destination));
                return "merged";
            });
        }

        public static string Move(GameObject gameObject, int handle)
        {
            return Run(() => {
                SceneManager.MoveGameObjectToScene(gameObject, Of(handle));
                return "moved";
            });
        }

        public static string PathOfBuildIndex(int index)
        {
            return "\"" + SceneUtility.GetScenePathByBuildIndex(index) + "\"";
        }

        public static string BuildIndexOfPath(string path)
        {
            return Text(SceneUtility.GetBuildIndexByScenePath(path));
        }

        static List<string> s_HeardSceneEvents = new List<string>();

        static string NameOf(Scene scene)
        {
            return scene.IsValid() ? scene.name : "none";
        }

        static void HeardLoaded(Scene scene, LoadSceneMode mode)
        {
            s_HeardSceneEvents.Add("loaded " + NameOf(scene) + " " + mode);
        }

        static void HeardUnloaded(Scene scene)
        {
            s_HeardSceneEvents.Add("unloaded " + NameOf(scene));
        }

        static void HeardActiveChanged(Scene previous, Scene next)
        {
            s_HeardSceneEvents.Add("active " + NameOf(previous) + " to " + NameOf(next));
        }

        public static string ListenToSceneEvents()
        {
            s_HeardSceneEvents.Clear();
            SceneManager.sceneLoaded += HeardLoaded;
            SceneManager.sceneUnloaded += HeardUnloaded;
            SceneManager.activeSceneChanged += HeardActiveChanged;
            return "listening";
        }

        // What the listeners heard, in order, separated by ";"; they stop listening.
        public static string HeardSceneEvents()
        {
            SceneManager.sceneLoaded -= HeardLoaded;
            SceneManager.sceneUnloaded -= HeardUnloaded;
            SceneManager.activeSceneChanged -= HeardActiveChanged;
            return string.Join(";", s_HeardSceneEvents.ToArray());
        }
    }
}
