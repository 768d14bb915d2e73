// Scripts that drive the OcclusionArea and OcclusionPortal bindings and answer in text; the native
// test arranges the components and checks the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Reflection.Emit;
using ZanthEngine;

namespace ZanthTests
{
    public static class OcclusionCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        public static string Box(OcclusionArea area) { return V(area.center) + "|" + V(area.size); }

        public static string SetBox(OcclusionArea area, float cx, float cy, float cz, float sx, float sy, float sz)
        {
            area.center = Vec(cx, cy, cz);
            area.size = Vec(sx, sy, sz);
            return Box(area);
        }

        // The setter called with a raw byte, as IL may pass one.
        public static string SetOpenByte(OcclusionPortal portal, int raw)
        {
            MethodInfo setter = typeof(OcclusionPortal).GetProperty("open").GetSetMethod();
            DynamicMethod caller = new DynamicMethod("SetOpen", typeof(void), new Type[] { typeof(OcclusionPortal) }, typeof(OcclusionCalls), true);
            ILGenerator il = caller.GetILGenerator();
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Ldc_I4, raw);
            il.Emit(OpCodes.Call, setter);
            il.Emit(OpCodes.Ret);
            caller.Invoke(null, new object[] { portal });
            return portal.open ? "1" : "0";
        }

        // Every internal call of the component's class on it, with default arguments: the name and
        // the exception of each that threw, or "" when none did.
        public static string EveryInternalCall(Component component, string className)
        {
            Type type = className == "OcclusionArea" ? typeof(OcclusionArea) : typeof(OcclusionPortal);
            List<string> outcomes = new List<string>();
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                                          BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    arguments[i] = Activator.CreateInstance(parameter.IsByRef ? parameter.GetElementType() : parameter);
                }
                try
                {
                    method.Invoke(component, arguments);
                }
                catch (TargetInvocationException wrapped)
                {
                    outcomes.Add(method.Name + "=" + wrapped.InnerException.GetType().Name + ":" + wrapped.InnerException.Message);
                }
            }
            outcomes.Sort(StringComparer.Ordinal);
            return string.Join(" ", outcomes.ToArray());
        }
    }
}
