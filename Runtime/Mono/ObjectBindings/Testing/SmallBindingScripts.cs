// Scripts that drive the small classes' bindings: TextAsset, LayerMask, CrashReport, the profiling
// classes, Gizmos and RuntimeUndo. The checks throw on the first difference; the native test looks
// at the log and at the engine objects around the call.
using System;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Profiling;

namespace ZanthTests
{
    public static class SmallBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        // The text, or the exception with its message.
        public static string TextOf(TextAsset asset)
        {
            try
            {
                string text = asset.text;
                return text == null ? "null" : "\"" + text + "\"";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        // The bytes as decimal numbers joined by commas, "[]" for none, or the exception.
        public static string BytesOf(TextAsset asset)
        {
            try
            {
                byte[] bytes = asset.bytes;
                if (bytes == null)
                    return "null";
                string[] parts = new string[bytes.Length];
                for (int i = 0; i < bytes.Length; ++i)
                    parts[i] = bytes[i].ToString();
                return "[" + string.Join(",", parts) + "]";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        public static string LayerNames()
        {
            int[] layers = { 0, 4, 30, 31, 32, -1, int.MinValue };
            string[] names = new string[layers.Length];
            for (int i = 0; i < layers.Length; ++i)
            {
                string name = LayerMask.LayerToName(layers[i]);
                names[i] = name == null ? "null" : name;
            }
            return string.Join("|", names);
        }

        public static string LayerIndices()
        {
            string[] names = { "Top", "Default", "Water", "Nope", "top" };
            string[] indices = new string[names.Length];
            for (int i = 0; i < names.Length; ++i)
                indices[i] = LayerMask.NameToLayer(names[i]).ToString();
            return string.Join(",", indices);
        }

        // The masks of a few name lists, as numbers joined by commas.
        public static string LayerMasksOfNames()
        {
            int[] masks = { LayerMask.GetMask("Default", "Water"), LayerMask.GetMask("Top", "Nope"), LayerMask.GetMask(),
                            LayerMask.GetMask(null), LayerMask.GetMask("Water", "Water") };
            string[] parts = new string[masks.Length];
            for (int i = 0; i < masks.Length; ++i)
                parts[i] = masks[i].ToString();
            return string.Join(",", parts);
        }

        public static void ANullLayerNameCountsAsTheEmptyName()
        {
            Expect(LayerMask.NameToLayer(null) == LayerMask.NameToLayer(""), "null and \"\" name the same layer");
        }

        public static void ThePlayerKeepsNoCrashReports()
        {
            string[] reports = CrashReport.GetReports();
            Expect(reports != null && reports.Length == 0, "an empty report list");
            double time = 5.5;
            string data = CrashReport.GetReportData("report", out time);
            Expect(data == null, "no report data");
            Expect(time == 0.0, "the time is 0, got " + time);
            Expect(!CrashReport.RemoveReport("report"), "nothing to remove");
            Expect(!CrashReport.RemoveReport(null), "nothing to remove for null");
        }

        // Three setters log the refusal; the native test counts them.
        public static void TheProfilerAnswersFixedValuesAndRefusesItsSwitches()
        {
            Expect(Profiler.supported, "supported");
            Expect(Profiler.logFile == null, "no log file");
            Profiler.logFile = "profile.log";
            Expect(Profiler.logFile == null, "still no log file");
            Profiler.enableBinaryLog = true;
            Expect(!Profiler.enableBinaryLog, "binary log stays off");
            Profiler.enabled = true;
            Expect(!Profiler.enabled, "the profiler stays off");
            Profiler.AddFramesFromFile("frames.data");
            Profiler.BeginSample("sample");
            Profiler.BeginSampleOnly("sample");
            Profiler.EndSample();
            Profiler.maxNumberOfSamplesPerFrame = 64;
            Expect(Profiler.maxNumberOfSamplesPerFrame == 0, "no samples per frame");
            Expect(Profiler.usedHeapSize == 0, "used heap 0");
            Expect(Profiler.GetRuntimeMemorySize(null) == 0, "runtime memory 0");
            Expect(Profiler.GetMonoHeapSize() == 0, "managed heap 0");
            Expect(Profiler.GetMonoUsedSize() == 0, "managed used 0");
            Expect(Profiler.GetSampler("sampler") == null, "no sampler");
            Expect(Profiler.GetSamplerNames() == 0, "no sampler names");
            Profiler.SetSamplersEnabled(true);

            Sampler sampler = (Sampler)Activator.CreateInstance(typeof(Sampler), true);
            Expect(sampler.name == null, "a sampler has no name");
            sampler.enabled = true;
            Expect(!sampler.enabled, "a sampler stays off");
        }

        // "first,second,size": the refusal below 1 MiB, the request of exactly 1 MiB, and the size
        // the calling thread's temporary allocator reports afterwards.
        public static string TempAllocatorRequests()
        {
            bool below = Profiler.SetTempAllocatorRequestedSize(1048575u);
            bool exact = Profiler.SetTempAllocatorRequestedSize(1048576u);
            return below.ToString() + "," + exact.ToString() + "," + Profiler.GetTempAllocatorSize();
        }

        // "allocated,unused,reserved" as the profiler reports them.
        public static string MemoryTotals()
        {
            return Profiler.GetTotalAllocatedMemory() + "," + Profiler.GetTotalUnusedReservedMemory() + "," +
                   Profiler.GetTotalReservedMemory();
        }

        public static void GizmosDrawNothingAndReadFixedValues()
        {
            Color red;
            red.r = 1; red.g = 0; red.b = 0; red.a = 0.5f;
            Gizmos.color = red;
            Color color = Gizmos.color;
            Expect(color.r == 1 && color.g == 1 && color.b == 1 && color.a == 1, "the gizmo colour reads white");

            Matrix4x4 scaled = new Matrix4x4();
            scaled.m00 = 2; scaled.m11 = 3; scaled.m22 = 4; scaled.m33 = 1; scaled.m03 = 7;
            Gizmos.matrix = scaled;
            Matrix4x4 m = Gizmos.matrix;
            float[] expected = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
            float[] actual = { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                               m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
            for (int i = 0; i < 16; ++i)
                Expect(actual[i] == expected[i], "matrix slot " + i + " is " + actual[i]);

            Vector3 a = new Vector3();
            Vector3 b = new Vector3();
            b.x = 1;
            Gizmos.DrawLine(a, b);
            Gizmos.DrawWireSphere(a, 2);
            Gizmos.DrawSphere(a, 2);
            Gizmos.DrawWireCube(a, b);
            Gizmos.DrawCube(a, b);
            Gizmos.DrawIcon(a, "icon.png", true);
            Gizmos.DrawFrustum(a, 60, 100, 0.3f, 1.5f);
        }

        // A ray of length 5 along +z from (1, 2, 3), then one along (4, 0.5, 0), neither of unit length.
        public static void GizmoRaysDrawTheirLines()
        {
            Vector3 origin = new Vector3(1, 2, 3);
            Gizmos.DrawRay(origin, new Vector3(0, 0, 5));
            Gizmos.DrawRay(new Ray(origin, new Vector3(4, 0.5f, 0)));
        }

        public static void UndoRecordsNothing(Transform child, Transform parent, GameObject named)
        {
            RuntimeUndo.SetTransformParent(child, parent, "Move");
            RuntimeUndo.SetTransformParent(null, null, null);
            RuntimeUndo.RecordObject(named, "Rename");
            RuntimeUndo.RecordObject(null, null);
            RuntimeUndo.RecordObjects(new ZanthEngine.Object[] { named, child }, "Both");
            RuntimeUndo.RecordObjects(null, null);
        }
    }
}
