// Scripts that drive the ReflectionProbe bindings and answer in text; the native test arranges the
// probe and checks the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class ReflectionProbeCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        public static string SetImportance(ReflectionProbe probe, int value)
        {
            probe.importance = value;
            return probe.importance.ToString(CultureInfo.InvariantCulture);
        }

        // A blend of the cube with itself into itself at the factor given.
        public static string Blend(RenderTexture cube, float factor)
        {
            return ReflectionProbe.BlendCubemap(cube, cube, factor, cube).ToString();
        }

        public static string Limits()
        {
            return ReflectionProbe.minBakedCubemapResolution + "," + ReflectionProbe.maxBakedCubemapResolution;
        }

        // The plain settings are stored as given: no bound applies here.
        public static string StoreAsGiven(ReflectionProbe probe)
        {
            probe.nearClipPlane = 0.0f;
            probe.resolution = 4096;
            probe.size = Vec(-4.0f, 2.0f, 6.0f);
            probe.center = Vec(0.0f, 1.0f, 0.0f);
            probe.mode = ReflectionProbeMode.Custom;
            probe.boxProjection = true;
            Bounds bounds = probe.bounds;
            return F(probe.nearClipPlane) + "|" + probe.resolution + "|" + V(probe.size) + "|" + V(bounds.extents) + "|" +
                   V(bounds.center) + "|" + (int)probe.mode + "|" + probe.boxProjection;
        }

        public static string RenderTwice(ReflectionProbe probe)
        {
            int first = probe.RenderProbe();
            int second = probe.RenderProbe(null);
            return first + "," + second + "," + probe.IsFinishedRendering(first);
        }

        // Every internal instance call of the class with default arguments: the name and exception
        // of each that threw, or "" when none did.
        public static string EveryInternalCall(ReflectionProbe probe)
        {
            List<string> outcomes = new List<string>();
            foreach (MethodInfo method in typeof(ReflectionProbe).GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                                             BindingFlags.Instance | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                if (method.Name == "RenderProbe" || method.Name.StartsWith("set_"))
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    arguments[i] = parameter.IsClass ? null : Activator.CreateInstance(parameter.IsByRef ? parameter.GetElementType() : parameter);
                }
                try
                {
                    method.Invoke(probe, arguments);
                }
                catch (TargetInvocationException wrapped)
                {
                    outcomes.Add(method.Name + "=" + wrapped.InnerException.GetType().Name + ":" + wrapped.InnerException.Message);
                }
            }
            outcomes.Sort(StringComparer.Ordinal);
            return outcomes.Count + " " + string.Join(" ", outcomes.ToArray());
        }
    }
}
