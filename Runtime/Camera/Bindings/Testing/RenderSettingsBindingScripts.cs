// Scripts that drive RenderSettings and Skybox and answer in text; the native test arranges the
// scene's settings and checks the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class RenderSettingsCalls
    {
        // A bool whose byte is any value, as native code may hand one over.
        [StructLayout(LayoutKind.Explicit)]
        struct RawBool
        {
            [FieldOffset(0)] public byte raw;
            [FieldOffset(0)] public bool value;
        }

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string C(Color c) { return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a); }
        static Color Col(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        static FieldInfo[] ProbeFields()
        {
            FieldInfo[] fields = typeof(SphericalHarmonicsL2).GetFields(BindingFlags.NonPublic | BindingFlags.Instance);
            Array.Sort(fields, (a, b) => Marshal.OffsetOf(typeof(SphericalHarmonicsL2), a.Name).ToInt64().CompareTo(
                                             Marshal.OffsetOf(typeof(SphericalHarmonicsL2), b.Name).ToInt64()));
            return fields;
        }

        // Each write through one name shows in the other.
        public static string AmbientLightMirrorsSkyColor()
        {
            RenderSettings.ambientSkyColor = Col(0.25f, 0.5f, 0.75f, 1.0f);
            string first = C(RenderSettings.ambientLight);
            RenderSettings.ambientLight = Col(1.0f, 0.0f, 0.5f, 0.25f);
            return first + "|" + C(RenderSettings.ambientSkyColor);
        }

        public static string SetFogByte(int raw)
        {
            RawBool flag = new RawBool();
            flag.raw = (byte)raw;
            RenderSettings.fog = flag.value;
            RawBool read = new RawBool();
            read.value = RenderSettings.fog;
            return read.raw.ToString(CultureInfo.InvariantCulture);
        }

        // The density is stored as given until a consistency check clamps it.
        public static string FogDensityUntilChecked(float density, int bounces)
        {
            RenderSettings.fogDensity = density;
            string stored = F(RenderSettings.fogDensity);
            RenderSettings.reflectionBounces = bounces;
            return stored + "|" + F(RenderSettings.fogDensity);
        }

        public static string Resolution(int value)
        {
            RenderSettings.defaultReflectionResolution = value;
            return RenderSettings.defaultReflectionResolution.ToString(CultureInfo.InvariantCulture);
        }

        public static string Bounces(int value)
        {
            RenderSettings.reflectionBounces = value;
            return RenderSettings.reflectionBounces.ToString(CultureInfo.InvariantCulture);
        }

        public static string FogEnd(float start, float end)
        {
            RenderSettings.fogStartDistance = start;
            RenderSettings.fogEndDistance = end;
            string stored = F(RenderSettings.fogEndDistance);
            RenderSettings.defaultReflectionResolution = RenderSettings.defaultReflectionResolution;
            return stored + "|" + F(RenderSettings.fogEndDistance);
        }

        // The stored probe with every coefficient moved by the offset, written back; answers the 27
        // values read afterwards as raw bits.
        public static string NudgeProbe(float offset)
        {
            object boxed = RenderSettings.ambientProbe;
            foreach (FieldInfo field in ProbeFields())
                field.SetValue(boxed, (float)field.GetValue(boxed) + offset);
            RenderSettings.ambientProbe = (SphericalHarmonicsL2)boxed;
            object read = RenderSettings.ambientProbe;
            List<string> bits = new List<string>();
            foreach (FieldInfo field in ProbeFields())
                bits.Add(BitConverter.ToInt32(BitConverter.GetBytes((float)field.GetValue(read)), 0).ToString(CultureInfo.InvariantCulture));
            return string.Join(",", bits.ToArray());
        }

        public static string ProbeFieldCount() { return ProbeFields().Length.ToString(CultureInfo.InvariantCulture); }

        public static void Reset()
        {
            typeof(RenderSettings).GetMethod("Reset", BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static).Invoke(null, null);
        }

        public static object TheSettings()
        {
            return typeof(RenderSettings).GetMethod("GetRenderSettings", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }

        // What scripts read of every plain setting, in one line.
        public static string ReadAll()
        {
            return string.Join("|", new string[] {
                RenderSettings.fog.ToString(), ((int)RenderSettings.fogMode).ToString(CultureInfo.InvariantCulture),
                F(RenderSettings.fogDensity), F(RenderSettings.fogStartDistance), F(RenderSettings.fogEndDistance),
                C(RenderSettings.fogColor), F(RenderSettings.haloStrength), F(RenderSettings.flareStrength),
                F(RenderSettings.flareFadeSpeed), RenderSettings.defaultReflectionResolution.ToString(CultureInfo.InvariantCulture),
                RenderSettings.reflectionBounces.ToString(CultureInfo.InvariantCulture), F(RenderSettings.reflectionIntensity),
                ((int)RenderSettings.defaultReflectionMode).ToString(CultureInfo.InvariantCulture),
                ((int)RenderSettings.ambientMode).ToString(CultureInfo.InvariantCulture), F(RenderSettings.ambientIntensity),
                C(RenderSettings.ambientSkyColor), C(RenderSettings.ambientEquatorColor), C(RenderSettings.ambientGroundColor),
                (object)RenderSettings.customReflection == null ? "null" : "reflection",
                (object)RenderSettings.skybox == null ? "null" : "skybox",
                (object)RenderSettings.sun == null ? "null" : "sun",
            });
        }

        // Sets every plain setting away from its reset value.
        public static void ScrambleAll()
        {
            RenderSettings.fog = true;
            RenderSettings.fogMode = FogMode.Linear;
            RenderSettings.fogDensity = 0.5f;
            RenderSettings.fogStartDistance = 7.0f;
            RenderSettings.fogEndDistance = 70.0f;
            RenderSettings.fogColor = Col(0.0f, 1.0f, 0.0f, 1.0f);
            RenderSettings.haloStrength = 0.75f;
            RenderSettings.flareStrength = 4.0f;
            RenderSettings.flareFadeSpeed = 9.0f;
            RenderSettings.defaultReflectionResolution = 256;
            RenderSettings.reflectionBounces = 3;
            RenderSettings.reflectionIntensity = 0.5f;
            RenderSettings.ambientMode = AmbientMode.Flat;
            RenderSettings.ambientIntensity = 2.0f;
            RenderSettings.ambientSkyColor = Col(1.0f, 1.0f, 1.0f, 1.0f);
            RenderSettings.ambientEquatorColor = Col(1.0f, 0.0f, 0.0f, 1.0f);
            RenderSettings.ambientGroundColor = Col(0.0f, 0.0f, 1.0f, 1.0f);
        }

        public static void SetObjects(Material skybox, ZanthEngine.Light sun, Cubemap reflection)
        {
            RenderSettings.skybox = skybox;
            RenderSettings.sun = sun;
            RenderSettings.customReflection = reflection;
        }

        // Every extern of RenderSettings called with default arguments; the exceptions they raised.
        public static string EveryInternalCall()
        {
            List<string> outcomes = new List<string>();
            int calls = 0;
            foreach (MethodInfo method in typeof(RenderSettings).GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                                           BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    Type element = parameter.IsByRef ? parameter.GetElementType() : parameter;
                    arguments[i] = element.IsClass ? null : Activator.CreateInstance(element);
                }
                ++calls;
                try
                {
                    method.Invoke(null, arguments);
                }
                catch (TargetInvocationException wrapped)
                {
                    outcomes.Add(method.Name + "=" + wrapped.InnerException.GetType().Name);
                }
            }
            return calls + " " + string.Join(" ", outcomes.ToArray());
        }

        public static string SkyboxMaterial(Skybox skybox)
        {
            try
            {
                Material material = skybox.material;
                return (object)material == null ? "null" : "material";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        public static string SetSkyboxMaterial(Skybox skybox, Material material)
        {
            try
            {
                skybox.material = material;
                return "set";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }
    }
}

namespace ZanthTests
{
    // The ambient probe read and written back from script, and the same shapes of call with empty
    // natives, for the benchmark.
    public static class EnvironmentBench
    {
        public static int ProbeLoop(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                SphericalHarmonicsL2 probe = RenderSettings.ambientProbe;
                RenderSettings.ambientProbe = probe;
            }
            return count;
        }
    }

    public static class EnvironmentBenchAnchor
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void GetProbe(out SphericalHarmonicsL2 value);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void SetProbe(ref SphericalHarmonicsL2 value);

        public static int ProbeLoop(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                SphericalHarmonicsL2 probe;
                GetProbe(out probe);
                SetProbe(ref probe);
            }
            return count;
        }
    }
}
