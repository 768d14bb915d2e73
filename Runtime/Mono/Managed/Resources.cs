// The assets the build placed in the resources container, as scripts load them by path. The bound
// members come from the binding manifest of area 54; the overloads without a type ask for any
// Object. A ResourceRequest keeps the path and type the script asked with, and answers its asset
// by the same lookup once the request's loading is done.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class Resources
    {
        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        public static T Load<T>(string path) where T : Object
        {
            return (T)Load(path, typeof(T));
        }

        public static Object[] LoadAll(string path)
        {
            return LoadAll(path, typeof(Object));
        }

        // Every asset of the type in the folder of that path, as an array of the type (empty when
        // nothing is there).
        public static T[] LoadAll<T>(string path) where T : Object
        {
            return Object.ArrayOf<T>(LoadAll(path, typeof(T)));
        }

        public static ResourceRequest LoadAsync(string path)
        {
            return LoadAsync(path, typeof(Object));
        }
    }

    // Native code writes all three fields when it makes the request.
    [StructLayout(LayoutKind.Sequential)]
    public partial class ResourceRequest : AsyncOperation
    {
#pragma warning disable 649
        internal string m_Path;
        internal Type m_Type;
#pragma warning restore 649

        public Object asset
        {
            get { return Resources.Load(m_Path, m_Type); }
        }
    }
}
