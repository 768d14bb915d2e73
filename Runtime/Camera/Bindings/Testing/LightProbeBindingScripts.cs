// Scripts that drive the light probe proxy volume, light probe group and spherical-harmonics
// bindings and answer in text; the native tests arrange the components and check the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class LightProbeCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        public static string SetDensity(LightProbeProxyVolume volume, float density)
        {
            volume.probeDensity = density;
            return F(volume.probeDensity);
        }

        public static string SetOrigin(LightProbeProxyVolume volume, float x, float y, float z)
        {
            volume.originCustom = Vec(x, y, z);
            Vector3 origin = volume.originCustom;
            return F(origin.x) + "," + F(origin.y) + "," + F(origin.z);
        }

        public static string Settings(LightProbeProxyVolume volume)
        {
            volume.boundingBoxMode = LightProbeProxyVolume.BoundingBoxMode.Custom;
            volume.gridResolutionX = -3;
            volume.refreshMode = LightProbeProxyVolume.RefreshMode.ViaScripting;
            return (int)volume.boundingBoxMode + "," + volume.gridResolutionX + "," + (int)volume.refreshMode + "," +
                   (LightProbeProxyVolume.isFeatureSupported ? "1" : "0");
        }

        public static string RequestUpdate(LightProbeProxyVolume volume)
        {
            volume.Update();
            return "";
        }

        public static string Positions(LightProbeGroup group)
        {
            group.probePositions = new Vector3[] { Vec(1, 2, 3) };
            return group.probePositions.Length.ToString(CultureInfo.InvariantCulture);
        }

        public static string Harmonics(float x, float y, float z)
        {
            SphericalHarmonicsL2 sh = new SphericalHarmonicsL2();
            object boxed = sh;
            Color color; color.r = 1; color.g = 2; color.b = 3; color.a = 4;
            Type type = typeof(SphericalHarmonicsL2);
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
            object[] ambient = new object[] { color, boxed };
            type.GetMethod("INTERNAL_CALL_AddAmbientLightInternal", flags).Invoke(null, ambient);
            string afterAmbient = Dump(ambient[1]);
            object[] directional = new object[] { Vec(x, y, z), color, ambient[1] };
            type.GetMethod("INTERNAL_CALL_AddDirectionalLightInternal", flags).Invoke(null, directional);
            string before = afterAmbient + "|" + Dump(directional[2]);
            object[] clear = new object[] { directional[2] };
            type.GetMethod("INTERNAL_CALL_ClearInternal", flags).Invoke(null, clear);
            return before + "|" + Dump(clear[0]);
        }

        static string Dump(object sh)
        {
            List<string> values = new List<string>();
            foreach (FieldInfo field in typeof(SphericalHarmonicsL2).GetFields(BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance))
                values.Add(F((float)field.GetValue(sh)));
            return string.Join(",", values.ToArray());
        }

        // Every instance internal call of the class on the object, with default arguments: the name
        // and exception of each that threw, sorted, or "" when none did.
        public static string EveryInternalCall(Component component, string className)
        {
            Type type = className == "LightProbeGroup" ? typeof(LightProbeGroup) : typeof(LightProbeProxyVolume);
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
                    Type element = parameter.IsByRef ? parameter.GetElementType() : parameter;
                    arguments[i] = element.IsArray ? null : Activator.CreateInstance(element);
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
            return outcomes.Count.ToString(CultureInfo.InvariantCulture) + (outcomes.Count > 0 ? " " + outcomes[0] : "");
        }
    }
}
