// The area's externs reached by reflection: each registered name bound to its declaration, and every
// extern of a class called on a destroyed object.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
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

        // Every "ZanthEngine.Class::method" line is an extern of that class, and calling it reaches a
        // registered function: on an object that stands for no native one, or with no object and
        // default arguments for the static members, anything but MissingMethodException (the
        // runtime's answer for an extern it cannot bind) counts. Internal_Create is only looked up:
        // calling it makes a material. The count, then the names that failed, one per line.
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
                bool missing = false;
                if (type != null)
                {
                    foreach (MethodInfo candidate in type.GetMethods(Declared))
                    {
                        if (candidate.Name != method || !IsExtern(candidate))
                            continue;
                        found = true;
                        if (method != "Internal_Create")
                            missing |= CallRaisesMissingMethod(type, candidate);
                    }
                }
                if (found && !missing)
                    ++bound;
                else
                    failures += "\n" + name;
            }
            return bound + failures;
        }

        static bool CallRaisesMissingMethod(Type type, MethodInfo method)
        {
            object receiver = method.IsStatic ? null : FormatterServices.GetUninitializedObject(type);
            try
            {
                method.Invoke(receiver, DefaultArguments(method));
                return false;
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException is MissingMethodException;
            }
        }

        static object[] DefaultArguments(MethodInfo method)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type parameter = parameters[i].ParameterType;
                if (parameter.IsByRef)
                    parameter = parameter.GetElementType();
                arguments[i] = parameter.IsValueType ? Activator.CreateInstance(parameter) : null;
            }
            return arguments;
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
                object[] arguments = DefaultArguments(method);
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
