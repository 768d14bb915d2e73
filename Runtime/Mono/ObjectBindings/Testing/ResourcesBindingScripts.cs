// Scripts that drive the Resources bindings over the container the native test fills. Results are
// the names (and for components the class) of what came back; an exception is "<class>:<message>".
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class ResourcesBindingChecks
    {
        static Type TypeOf(string name)
        {
            switch (name)
            {
                case "Object": return typeof(ZanthEngine.Object);
                case "TextAsset": return typeof(TextAsset);
                case "GameObject": return typeof(GameObject);
                case "Transform": return typeof(Transform);
                case "Component": return typeof(Component);
                case "String": return typeof(string);
                default: return null;
            }
        }

        static string NameOf(ZanthEngine.Object found)
        {
            if (found == null)
                return "null";
            return found is Component ? found.GetType().Name + ":" + found.name : found.name;
        }

        static string Names(ZanthEngine.Object[] found)
        {
            if (found == null)
                return "null";
            List<string> names = new List<string>();
            foreach (ZanthEngine.Object item in found)
                names.Add(NameOf(item));
            return found.GetType().Name + "[" + string.Join(",", names.ToArray()) + "]";
        }

        static string Run(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        static string Path(string path)
        {
            return path == "null" ? null : path;
        }

        public static string Load(string path, string type)
        {
            return Run(() => NameOf(Resources.Load(Path(path), TypeOf(type))));
        }

        public static string LoadAll(string path, string type)
        {
            return Run(() => Names(Resources.LoadAll(Path(path), TypeOf(type))));
        }

        // The typed form, whose array is of the type asked for.
        public static string LoadAllTyped(string path, string type)
        {
            if (type == "Transform")
                return Run(() => Names(Resources.LoadAll<Transform>(Path(path))));
            return Run(() => Names(Resources.LoadAll<TextAsset>(Path(path))));
        }

        public static ResourceRequest LoadAsync(string path, string type)
        {
            return Resources.LoadAsync(Path(path), TypeOf(type));
        }

        // What the request holds for the script: the path as passed and the type.
        public static string RequestFields(ResourceRequest request)
        {
            FieldInfo path = typeof(ResourceRequest).GetField("m_Path", BindingFlags.Instance | BindingFlags.NonPublic);
            FieldInfo type = typeof(ResourceRequest).GetField("m_Type", BindingFlags.Instance | BindingFlags.NonPublic);
            object pathValue = path.GetValue(request);
            object typeValue = type.GetValue(request);
            return (pathValue == null ? "null" : (string)pathValue) + "|" + (typeValue == null ? "null" : ((Type)typeValue).Name);
        }

        public static string RequestAsset(ResourceRequest request)
        {
            return NameOf(request.asset);
        }

        public static string Builtin(string type, string path)
        {
            return Run(() => NameOf(Resources.GetBuiltinResource(TypeOf(type), Path(path))));
        }

        public static string Unload(ZanthEngine.Object asset)
        {
            return Run(() => {
                Resources.UnloadAsset(asset);
                return "done";
            });
        }

        public static AsyncOperation UnloadUnused()
        {
            return Resources.UnloadUnusedAssets();
        }

        // The names of every loaded object of the type that start with the prefix, sorted; unnamed
        // objects (other tests make some) are left out.
        public static string AllOfType(string type, string prefix)
        {
            return Run(() => {
                ZanthEngine.Object[] found = Resources.FindObjectsOfTypeAll(TypeOf(type));
                if (found == null)
                    return "null";
                List<string> names = new List<string>();
                foreach (ZanthEngine.Object item in found)
                {
                    if (item.name.Length != 0 && item.name.StartsWith(prefix))
                        names.Add(item.name);
                }
                names.Sort(StringComparer.Ordinal);
                return string.Join(",", names.ToArray());
            });
        }
    }
}
