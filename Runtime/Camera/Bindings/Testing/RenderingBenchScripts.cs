// The loops of the rendering binding benchmarks: shared-material reads and property-block float
// writes, each beside an anchor of internal calls of the same shape.
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class RenderingBenchCalls
    {
        public static int SharedMaterials(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if ((object)renderer.sharedMaterial != null)
                    ++found;
            return found;
        }

        public static float BlockFloats(MaterialPropertyBlock block, int name, int count)
        {
            for (int i = 0; i < count; ++i)
                block.SetFloat(name, i);
            return block.GetFloat(name);
        }
    }

    public static class RenderingBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Material EmptyObjectCall(Renderer self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SheetSetFloat(MaterialPropertyBlock self, int name, float value);

        public static int SharedMaterials(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if ((object)EmptyObjectCall(renderer) != null)
                    ++found;
            return found;
        }

        public static float BlockFloats(MaterialPropertyBlock block, int name, int count)
        {
            for (int i = 0; i < count; ++i)
                SheetSetFloat(block, name, i);
            return block.GetFloat(name);
        }
    }
}
