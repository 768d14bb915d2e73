// The loop of the GL vertex benchmark: 10^5 GL.Vertex3 in one open primitive, beside an anchor whose
// internal call makes the same device call from C++.
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class GLBenchCalls
    {
        public static int Vertices(int count)
        {
            GL.Begin(GL.TRIANGLES);
            for (int i = 0; i < count; ++i)
                GL.Vertex3(i, 1.0f, 2.0f);
            GL.End();
            return count;
        }
    }

    public static class GLBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ImmediateVertexFromNative(float x, float y, float z);

        public static int Vertices(int count)
        {
            GL.Begin(GL.TRIANGLES);
            for (int i = 0; i < count; ++i)
                ImmediateVertexFromNative(i, 1.0f, 2.0f);
            GL.End();
            return count;
        }
    }
}

namespace ZanthTests
{
    // 10^4 queued mesh draws a frame, beside an internal call that queues the same renderer from C++.
    public static class DrawMeshBenchCalls
    {
        public static int Draws(int count)
        {
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = 1; matrix.m11 = 1; matrix.m22 = 1; matrix.m33 = 1;
            for (int i = 0; i < count; ++i)
                Graphics.DrawMesh(null, matrix, null, 0);
            return count;
        }
    }

    public static class DrawMeshBenchAnchor
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void QueueFromNative(ref Matrix4x4 matrix, int layer);

        public static int Draws(int count)
        {
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = 1; matrix.m11 = 1; matrix.m22 = 1; matrix.m33 = 1;
            for (int i = 0; i < count; ++i)
                QueueFromNative(ref matrix, 0);
            return count;
        }
    }
}
