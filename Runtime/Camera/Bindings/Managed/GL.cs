// Immediate drawing and the device's matrices as scripts see them beside the generated externs: the
// mode constants, and the overloads that pass value structs by address.
using System;

namespace ZanthEngine
{
    public sealed partial class GL
    {
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;
        public const int LINES = 1;

        public static void Begin(int mode) { BeginInternal(mode); }
        public static void Vertex(Vector3 v) { INTERNAL_CALL_Vertex(ref v); }
        public static void Color(ZanthEngine.Color c) { INTERNAL_CALL_Color(ref c); }
        public static void TexCoord(Vector3 v) { INTERNAL_CALL_TexCoord(ref v); }
        public static void MultiTexCoord(int unit, Vector3 v) { INTERNAL_CALL_MultiTexCoord(unit, ref v); }
        public static void LoadPixelMatrix(float left, float right, float bottom, float top) { LoadPixelMatrixArgs(left, right, bottom, top); }
        public static void Viewport(Rect pixelRect) { INTERNAL_CALL_Viewport(ref pixelRect); }
        public static void LoadProjectionMatrix(Matrix4x4 mat) { INTERNAL_CALL_LoadProjectionMatrix(ref mat); }
        public static void MultMatrix(Matrix4x4 mat) { INTERNAL_CALL_MultMatrix(ref mat); }

        public static Matrix4x4 modelview
        {
            get { Matrix4x4 value; INTERNAL_get_modelview(out value); return value; }
            set { INTERNAL_set_modelview(ref value); }
        }

        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetGPUProjectionMatrix(ref proj, renderIntoTexture, out value);
            return value;
        }

        public static void Clear(bool clearDepth, bool clearColor, ZanthEngine.Color backgroundColor, float depth)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        public static void Clear(bool clearDepth, bool clearColor, ZanthEngine.Color backgroundColor)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, 1.0f);
        }

        public static void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
    }
}
