// The loops of the mesh binding benchmarks and their anchor: reads of a mesh's positions into new
// arrays beside copies of as many Vector3 elements into new arrays.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class MeshBenchCalls
    {
        public static int Positions(Mesh mesh, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += mesh.vertices.Length;
            return sum;
        }
    }

    public static class MeshBenchAnchor
    {
        public static Vector3[] MakeSource(int length)
        {
            return new Vector3[length];
        }

        public static int Copies(Vector3[] source, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
            {
                Vector3[] copy = new Vector3[source.Length];
                Array.Copy(source, copy, source.Length);
                sum += copy.Length;
            }
            return sum;
        }
    }
}
