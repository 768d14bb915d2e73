// The engine's small classes whose members are bound one to one (binding manifests of areas 57
// TextAsset, 2 LayerMask, 4 CrashReport, 65 profiling, 18 Gizmos and 53 RuntimeUndo; LayerMask's
// two are static members of its struct). The player keeps no crash reports, has no profiler, draws
// no gizmos and records no undo: those members answer fixed values. What is here are the
// script-facing forms of the members whose values cross by address.
using System;

namespace ZanthEngine
{
    public partial class TextAsset : Object {}

    public sealed partial class CrashReport
    {
        CrashReport() {}
    }

    public sealed partial class Gizmos
    {
        Gizmos() {}

        // The player keeps no gizmo state: the colour reads white and the matrix the identity.
        public static Color color
        {
            get { Color result; INTERNAL_get_color(out result); return result; }
            set { INTERNAL_set_color(ref value); }
        }

        public static Matrix4x4 matrix
        {
            get { Matrix4x4 result; INTERNAL_get_matrix(out result); return result; }
            set { INTERNAL_set_matrix(ref value); }
        }

        public static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(ref from, ref to); }
        // The line from `from` to `from + direction`: the direction's length is the ray's.
        public static void DrawRay(Vector3 from, Vector3 direction) { DrawLine(from, from + direction); }
        public static void DrawRay(Ray r) { DrawLine(r.origin, r.origin + r.direction); }
        public static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(ref center, radius); }
        public static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(ref center, radius); }
        public static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(ref center, ref size); }
        public static void DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(ref center, ref size); }
        public static void DrawIcon(Vector3 center, string name, bool allowScaling) { INTERNAL_CALL_DrawIcon(ref center, name, allowScaling); }
        public static void DrawFrustum(Vector3 center, float fov, float maxRange, float minRange, float aspect)
        {
            INTERNAL_CALL_DrawFrustum(ref center, fov, maxRange, minRange, aspect);
        }
    }

    public sealed partial class RuntimeUndo
    {
        RuntimeUndo() {}
    }
}

namespace ZanthEngine.Profiling
{
    public sealed partial class Profiler
    {
        Profiler() {}
    }

    // The player hands out no samplers; the class exists for scripts that ask.
    public partial class Sampler
    {
        internal Sampler() {}
    }
}
