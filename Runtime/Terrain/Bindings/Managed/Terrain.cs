// The terrain component as scripts see it: its drawing, tree and lightmap settings, tree and height
// edits, neighbours and the scene's active terrains. The bound members come from the binding
// manifest of area 74.
using System.Collections.Generic;
using ZanthEngine.Rendering;

namespace ZanthEngine
{
    public sealed partial class Terrain : Behaviour
    {
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }

        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }

        public Color legacySpecular
        {
            get { Color value; INTERNAL_get_legacySpecular(out value); return value; }
            set { INTERNAL_set_legacySpecular(ref value); }
        }

        // The height of the ground under the position's x and z, from the terrain's position.
        public float SampleHeight(Vector3 worldPosition)
        {
            return INTERNAL_CALL_SampleHeight(this, ref worldPosition);
        }

        public void AddTreeInstance(TreeInstance instance)
        {
            INTERNAL_CALL_AddTreeInstance(this, ref instance);
        }

        public Vector3 GetPosition()
        {
            Vector3 value;
            INTERNAL_CALL_GetPosition(this, out value);
            return value;
        }

        // Trees within the radius of a position in the terrain's 0..1 square; -1 for any prototype.
        internal void RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }

        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }

        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest)
        {
            Internal_GetSplatMaterialPropertyBlock(dest);
        }
    }
}
