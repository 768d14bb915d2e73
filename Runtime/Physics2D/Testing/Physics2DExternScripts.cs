// The area's externs reached by reflection: each registered name bound to its declaration, and every
// extern of a class called on a destroyed object.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class Physics2DExternCalls
    {
        const BindingFlags Declared = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                      BindingFlags.Static | BindingFlags.DeclaredOnly;

        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
        }

        // Every "ZanthEngine.Class::method" line is an extern of that class, compiled against the
        // runtime's registered function; the names that are not, one per line after the count.
        public static string BindEach(string names)
        {
            Assembly engine = typeof(Physics2D).Assembly;
            string failures = "";
            int bound = 0;
            foreach (string name in names.Split('\n'))
            {
                int separator = name.IndexOf("::", StringComparison.Ordinal);
                Type type = engine.GetType(name.Substring(0, separator));
                string method = name.Substring(separator + 2);
                bool found = false;
                if (type != null)
                {
                    foreach (MethodInfo candidate in type.GetMethods(Declared))
                    {
                        if (candidate.Name != method || !IsExtern(candidate))
                            continue;
                        RuntimeHelpers.PrepareMethod(candidate.MethodHandle);
                        found = true;
                    }
                }
                if (found)
                    ++bound;
                else
                    failures += "\n" + name;
            }
            return bound + failures;
        }

        // Calls every extern declared by the class on the destroyed object (as the receiver, or as
        // the first argument of the static forms), every other argument a default value; answers the
        // count, then the members that did not raise an empty NullReferenceException.
        public static string ExternsOnDestroyed(ZanthEngine.Object gone, string className)
        {
            Type type = typeof(Physics2D).Assembly.GetType("ZanthEngine." + className);
            int count = 0;
            string quiet = "";
            foreach (MethodInfo method in type.GetMethods(Declared))
            {
                if (!IsExtern(method))
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    if (parameter.IsByRef)
                        parameter = parameter.GetElementType();
                    arguments[i] = parameter.IsValueType ? Activator.CreateInstance(parameter) : null;
                }
                object receiver = method.IsStatic ? null : gone;
                if (method.IsStatic && arguments.Length > 0)
                    arguments[0] = gone;
                ++count;
                try
                {
                    method.Invoke(receiver, arguments);
                    quiet += " " + method.Name + ":none";
                }
                catch (TargetInvocationException e)
                {
                    Exception inner = e.InnerException;
                    if (!(inner is NullReferenceException) || inner.Message != "")
                        quiet += " " + method.Name + ":" + inner.GetType().Name + ":" + inner.Message;
                }
            }
            return count + quiet;
        }
    }
}
