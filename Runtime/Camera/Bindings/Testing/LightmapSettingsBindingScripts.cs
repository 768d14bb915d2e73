// Scripts that drive LightmapSettings and LightProbes and answer in text; the native test arranges
// the scene's settings and the probe asset and checks the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.InteropServices;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class LightmapSettingsCalls
    {
        static string Name(ZanthEngine.Object o) { return (object)o == null ? "null" : o.name; }

        static string Describe(LightmapData[] lightmaps)
        {
            List<string> entries = new List<string>();
            foreach (LightmapData data in lightmaps)
                entries.Add(Name(data.lightmap) + "/" + Name(data.indirectLightmap));
            return lightmaps.Length + ":" + string.Join(",", entries.ToArray());
        }

        public static string Read() { return Describe(LightmapSettings.lightmaps); }

        // Three pairs of the textures given (the third element left null when asked), then the list
        // read back, or the exception raised.
        public static string Write(Texture2D a, Texture2D b, bool thirdNull)
        {
            LightmapData[] list = new LightmapData[3];
            for (int i = 0; i < 3; ++i)
            {
                if (i == 2 && thirdNull)
                    continue;
                list[i] = new LightmapData();
                list[i].lightmap = i == 1 ? null : a;
                list[i].indirectLightmap = i == 1 ? null : b;
            }
            try
            {
                LightmapSettings.lightmaps = list;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
            return Read();
        }

        public static string WriteNull()
        {
            LightmapSettings.lightmaps = null;
            return Read();
        }

        // Two reads give distinct objects over the same textures.
        public static string TwoReads()
        {
            LightmapData[] first = LightmapSettings.lightmaps;
            LightmapData[] second = LightmapSettings.lightmaps;
            return (object.ReferenceEquals(first[0], second[0]) ? "same" : "distinct") + "," +
                   (object.ReferenceEquals(first[0].lightmap, second[0].lightmap) ? "same" : "distinct");
        }

        public static string Mode(int value)
        {
            try
            {
                LightmapSettings.lightmapsMode = (LightmapsMode)value;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message + "|" + (int)LightmapSettings.lightmapsMode;
            }
            LightmapSettings.lightmapsModeLegacy = LightmapsModeLegacy.Directional;
            return ((int)LightmapSettings.lightmapsMode).ToString(CultureInfo.InvariantCulture) + "|" +
                   (int)LightmapSettings.lightmapsModeLegacy;
        }

        public static string SetProbes(LightProbes probes)
        {
            LightmapSettings.lightProbes = probes;
            LightProbes read = LightmapSettings.lightProbes;
            return (object)read == null ? "null" : ((object)read == (object)probes ? "same" : "other");
        }

        public static void Reset()
        {
            typeof(LightmapSettings).GetMethod("Reset", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
        }

        static string Bits(SphericalHarmonicsL2 probe)
        {
            object boxed = probe;
            List<string> bits = new List<string>();
            FieldInfo[] fields = typeof(SphericalHarmonicsL2).GetFields(BindingFlags.NonPublic | BindingFlags.Instance);
            Array.Sort(fields, (a, b) => Marshal.OffsetOf(typeof(SphericalHarmonicsL2), a.Name).ToInt64().CompareTo(
                                             Marshal.OffsetOf(typeof(SphericalHarmonicsL2), b.Name).ToInt64()));
            foreach (FieldInfo field in fields)
                bits.Add(BitConverter.ToInt32(BitConverter.GetBytes((float)field.GetValue(boxed)), 0).ToString(CultureInfo.InvariantCulture));
            return string.Join(",", bits.ToArray());
        }

        public static string Query(float x, float y, float z, Renderer renderer)
        {
            Vector3 position; position.x = x; position.y = y; position.z = z;
            SphericalHarmonicsL2 probe;
            LightProbes.GetInterpolatedProbe(position, renderer, out probe);
            return Bits(probe);
        }

        public static string Counts(LightProbes probes)
        {
            return probes.count + "|" + probes.cellCount + "|" + probes.positions.Length + "|" + probes.bakedProbes.Length;
        }

        // Baked probes of the length given, each filled from its index, written and read back.
        public static string WriteBaked(LightProbes probes, int length)
        {
            SphericalHarmonicsL2[] values = new SphericalHarmonicsL2[length];
            FieldInfo first = typeof(SphericalHarmonicsL2).GetField("shr0", BindingFlags.NonPublic | BindingFlags.Instance);
            for (int i = 0; i < length; ++i)
            {
                object boxed = values[i];
                first.SetValue(boxed, 0.5f + i);
                values[i] = (SphericalHarmonicsL2)boxed;
            }
            try
            {
                probes.bakedProbes = values;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
            SphericalHarmonicsL2[] read = probes.bakedProbes;
            List<string> firsts = new List<string>();
            foreach (SphericalHarmonicsL2 value in read)
                firsts.Add(((float)first.GetValue(value)).ToString("R", CultureInfo.InvariantCulture));
            return read.Length + ":" + string.Join(",", firsts.ToArray());
        }

        public static string OnDestroyed(LightProbes probes)
        {
            try
            {
                return probes.count.ToString(CultureInfo.InvariantCulture);
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }
    }
}
