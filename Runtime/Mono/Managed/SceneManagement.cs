// Scenes as scripts see them: a Scene is the handle of a native scene (0 for none), and every query
// asks the native scene list with that handle, so a stale handle simply answers as no scene. The
// bound members come from the binding manifests of areas 62 (Scene), 63 (SceneManager) and 64
// (SceneUtility); the operations that start loading answer an AsyncOperation holding the native
// operation. The scene list raises the scene events through the three Internal_ methods of
// SceneManager.
using System;
using System.Collections.Generic;

namespace ZanthEngine.SceneManagement
{
    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    public partial struct Scene
    {
        public enum LoadingState
        {
            NotLoaded = 0,
            Loading = 1,
            Loaded = 2,
            Unloading = 3,
        }

        public bool IsValid()
        {
            return IsValidInternal(m_Handle);
        }

        public string path
        {
            get { return GetPathInternal(m_Handle); }
        }

        public string name
        {
            get { return GetNameInternal(m_Handle); }
            set { SetNameInternal(m_Handle, value); }
        }

        public bool isLoaded
        {
            get { return GetIsLoadedInternal(m_Handle); }
        }

        internal LoadingState loadingState
        {
            get { return (LoadingState)GetLoadingStateInternal(m_Handle); }
        }

        public bool isDirty
        {
            get { return GetIsDirtyInternal(m_Handle); }
        }

        public int buildIndex
        {
            get { return GetBuildIndexInternal(m_Handle); }
        }

        public int rootCount
        {
            get { return GetRootCountInternal(m_Handle); }
        }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        // The native side writes into the list's own array, so the array is made large enough here.
        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new ArgumentNullException("rootGameObjects");
            if (!IsValid())
                throw new ArgumentException("The scene is invalid.");
            if (!isLoaded)
                throw new ArgumentException("The scene is not loaded.");
            int count = rootCount;
            if (rootGameObjects.Capacity < count)
                rootGameObjects.Capacity = count;
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator==(Scene lhs, Scene rhs)
        {
            return lhs.m_Handle == rhs.m_Handle;
        }

        public static bool operator!=(Scene lhs, Scene rhs)
        {
            return lhs.m_Handle != rhs.m_Handle;
        }

        public override bool Equals(object other)
        {
            return other is Scene && ((Scene)other).m_Handle == m_Handle;
        }

        public override int GetHashCode()
        {
            return m_Handle;
        }

        internal static Scene OfHandle(int handle)
        {
            Scene scene = new Scene();
            scene.m_Handle = handle;
            return scene;
        }
    }

    public partial class SceneManager
    {
        // Raised by the engine once a loaded scene's objects have woken; the start-up scene, which
        // replaces every other as a single load does, comes as Single.
        public static event Action<Scene, LoadSceneMode> sceneLoaded;
        // Raised while a scene is unloaded, after its objects have gone.
        public static event Action<Scene> sceneUnloaded;
        // The previous active scene is not valid when there was none.
        public static event Action<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(int scene, int mode)
        {
            Action<Scene, LoadSceneMode> listeners = sceneLoaded;
            if (listeners != null)
            {
                LoadSceneMode loadMode = mode == (int)LoadSceneMode.Additive ? LoadSceneMode.Additive : LoadSceneMode.Single;
                listeners(Scene.OfHandle(scene), loadMode);
            }
        }

        static void Internal_SceneUnloaded(int scene)
        {
            Action<Scene> listeners = sceneUnloaded;
            if (listeners != null)
                listeners(Scene.OfHandle(scene));
        }

        static void Internal_ActiveSceneChanged(int previousActiveScene, int newActiveScene)
        {
            Action<Scene, Scene> listeners = activeSceneChanged;
            if (listeners != null)
                listeners(Scene.OfHandle(previousActiveScene), Scene.OfHandle(newActiveScene));
        }

        // The scene counts are the bound getters get_sceneCount and get_sceneCountInBuildSettings.
        public static Scene GetActiveScene()
        {
            Scene scene;
            INTERNAL_CALL_GetActiveScene(out scene);
            return scene;
        }

        public static bool SetActiveScene(Scene scene)
        {
            return INTERNAL_CALL_SetActiveScene(ref scene);
        }

        public static Scene GetSceneByPath(string scenePath)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByPath(scenePath, out scene);
            return scene;
        }

        public static Scene GetSceneByName(string name)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByName(name, out scene);
            return scene;
        }

        public static Scene GetSceneByBuildIndex(int buildIndex)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByBuildIndex(buildIndex, out scene);
            return scene;
        }

        public static Scene GetSceneAt(int index)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneAt(index, out scene);
            return scene;
        }

        public static void LoadScene(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }

        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode = LoadSceneMode.Single)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        public static Scene CreateScene(string sceneName)
        {
            Scene scene;
            INTERNAL_CALL_CreateScene(sceneName, out scene);
            return scene;
        }

        public static bool UnloadScene(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneInternal(ref scene);
        }

        public static bool UnloadScene(string sceneName)
        {
            bool success;
            UnloadSceneNameIndexInternal(sceneName, -1, true, out success);
            return success;
        }

        public static bool UnloadScene(int sceneBuildIndex)
        {
            bool success;
            UnloadSceneNameIndexInternal("", sceneBuildIndex, true, out success);
            return success;
        }

        public static AsyncOperation UnloadSceneAsync(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneAsyncInternal(ref scene);
        }

        public static AsyncOperation UnloadSceneAsync(string sceneName)
        {
            bool success;
            return UnloadSceneNameIndexInternal(sceneName, -1, false, out success);
        }

        public static AsyncOperation UnloadSceneAsync(int sceneBuildIndex)
        {
            bool success;
            return UnloadSceneNameIndexInternal("", sceneBuildIndex, false, out success);
        }

        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }

        public static void MoveGameObjectToScene(GameObject go, Scene scene)
        {
            INTERNAL_CALL_MoveGameObjectToScene(go, ref scene);
        }
    }

    public partial class SceneUtility
    {
    }
}
