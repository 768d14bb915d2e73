// The entity scripts build scenes from: a named object with an ordered list of components, a layer,
// a tag and an active flag. Everything it knows lives in the native game object; the bound members
// come from the binding manifest of area 27, and the overloads here only choose their arguments.
using System;
using System.Collections.Generic;

namespace ZanthEngine
{
    // Whether SendMessage and its relatives expect someone to receive the message; the player
    // delivers the same way either way.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    // The ready-made shapes of GameObject.CreatePrimitive.
    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5,
    }

    public sealed partial class GameObject : Object
    {
        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type component in components)
                AddComponent(component);
        }

        // Where the fast path writes its result: the native side is handed the address just past
        // the reference and writes the reference that ends there, so the call needs no boxing.
        struct ComponentResultSlot<T>
        {
            public T result;
            public IntPtr end;
        }

        public unsafe T GetComponent<T>()
        {
            ComponentResultSlot<T> slot = default(ComponentResultSlot<T>);
            GetComponentFastPath(typeof(T), new IntPtr(&slot.end));
            return slot.result;
        }

        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        public Component GetComponentInChildren(Type type)
        {
            return GetComponentInChildren(type, false);
        }

        public T GetComponentInChildren<T>()
        {
            return GetComponentInChildren<T>(false);
        }

        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInChildren(typeof(T), includeInactive);
        }

        public T GetComponentInParent<T>()
        {
            return (T)(object)GetComponentInParent(typeof(T));
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false, null);
        }

        public T[] GetComponents<T>()
        {
            return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null);
        }

        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsInternal(type, false, false, true, false, results);
        }

        public void GetComponents<T>(List<T> results)
        {
            GetComponentsInternal(typeof(T), false, false, true, false, results);
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return GetComponentsInChildren(type, false);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null);
        }

        public T[] GetComponentsInChildren<T>()
        {
            return GetComponentsInChildren<T>(false);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null);
        }

        public void GetComponentsInChildren<T>(List<T> results)
        {
            GetComponentsInChildren<T>(false, results);
        }

        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, false, results);
        }

        public Component[] GetComponentsInParent(Type type)
        {
            return GetComponentsInParent(type, false);
        }

        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null);
        }

        public T[] GetComponentsInParent<T>()
        {
            return GetComponentsInParent<T>(false);
        }

        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, true, results);
        }

        public Component AddComponent(string className)
        {
            return AddComponentInternal(className);
        }

        public Component AddComponent(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }

        public Transform transform
        {
            get { return get_transform(this); }
        }

        public int layer
        {
            get { return get_layer(this); }
            set { set_layer(this, value); }
        }

        public bool activeSelf
        {
            get { return get_activeSelf(this); }
        }

        public bool activeInHierarchy
        {
            get { return get_activeInHierarchy(this); }
        }

        public bool active
        {
            get { return get_active(this); }
            set { set_active(this, value); }
        }

        public bool isStatic
        {
            get { return get_isStatic(this); }
            set { set_isStatic(this, value); }
        }

        internal bool isStaticBatchable
        {
            get { return get_isStaticBatchable(this); }
        }

        public string tag
        {
            get { return get_tag(this); }
            set { set_tag(this, value); }
        }

        public GameObject gameObject
        {
            get { return this; }
        }

        public SceneManagement.Scene scene
        {
            get
            {
                SceneManagement.Scene value;
                INTERNAL_get_scene(out value);
                return value;
            }
        }

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }
    }
}

namespace ZanthEngine.SceneManagement
{
    // A scene as scripts hold it: the native scene's handle, 0 for none.
    public partial struct Scene
    {
        // Written by native code, and by the scene events (SceneManagement.cs).
#pragma warning disable 649
        int m_Handle;
#pragma warning restore 649

        public int handle
        {
            get { return m_Handle; }
        }
    }
}
