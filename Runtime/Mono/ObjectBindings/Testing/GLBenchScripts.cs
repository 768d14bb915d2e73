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
