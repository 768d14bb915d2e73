// What scripts reach of a component: its game object and transform, the components beside it, its
// tag and the messages sent through its game object. The members that reach the engine come from
// the binding manifest of area 25; Component itself is declared with Behaviour (Behaviours.cs).
using System;
using System.Collections.Generic;

namespace ZanthEngine
{
    public partial class Component
    {
        public Transform transform
        {
            get { return get_transform(this); }
        }

        public GameObject gameObject
        {
            get { return get_gameObject(this); }
        }

        // Where the fast path writes its result: the native side is handed the address just past
        // the reference and writes the reference that ends there, so the call needs no boxing.
        struct ComponentResultSlot<T>
        {
            public T result;
            public IntPtr end;
        }

        public unsafe Component GetComponent(Type type)
        {
            ComponentResultSlot<Component> slot = default(ComponentResultSlot<Component>);
            GetComponentFastPath(type, new IntPtr(&slot.end));
            return slot.result;
        }

        public unsafe T GetComponent<T>()
        {
            ComponentResultSlot<T> slot = default(ComponentResultSlot<T>);
            GetComponentFastPath(typeof(T), new IntPtr(&slot.end));
            return slot.result;
        }

        // The components of the type on this component's game object, into the caller's list.
        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsForListInternal(type, results);
        }

        public void GetComponents<T>(List<T> results)
        {
            GetComponentsForListInternal(typeof(T), results);
        }

        // The searches of the component's game object, under the same names.
        public Component GetComponentInChildren(Type type)
        {
            return gameObject.GetComponentInChildren(type);
        }

        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentInChildren(type, includeInactive);
        }

        public T GetComponentInChildren<T>()
        {
            return gameObject.GetComponentInChildren<T>(false);
        }

        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentInChildren<T>(includeInactive);
        }

        public Component GetComponentInParent(Type type)
        {
            return gameObject.GetComponentInParent(type);
        }

        public T GetComponentInParent<T>()
        {
            return gameObject.GetComponentInParent<T>();
        }

        public Component[] GetComponents(Type type)
        {
            return gameObject.GetComponents(type);
        }

        public T[] GetComponents<T>()
        {
            return gameObject.GetComponents<T>();
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return gameObject.GetComponentsInChildren(type, false);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInChildren(type, includeInactive);
        }

        public T[] GetComponentsInChildren<T>()
        {
            return gameObject.GetComponentsInChildren<T>(false);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInChildren<T>(includeInactive);
        }

        public void GetComponentsInChildren<T>(List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(false, results);
        }

        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(includeInactive, results);
        }

        public Component[] GetComponentsInParent(Type type)
        {
            return gameObject.GetComponentsInParent(type, false);
        }

        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInParent(type, includeInactive);
        }

        public T[] GetComponentsInParent<T>()
        {
            return gameObject.GetComponentsInParent<T>(false);
        }

        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInParent<T>(includeInactive);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInParent<T>(includeInactive, results);
        }

        // The game object's tag.
        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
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

        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, object value)
        {
            BroadcastMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }
    }
}
