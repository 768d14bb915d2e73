namespace ZanthEngine
{
    // Draws the particles of the particle system beside it.
    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        public int meshCount
        {
            get { return Internal_GetMeshCount(); }
        }

        // The vertex streams are bits of one mask; the position stream (bit 0) is always on.
        public void EnableVertexStreams(int streams)
        {
            Internal_SetVertexStreams(streams, true);
        }

        public void DisableVertexStreams(int streams)
        {
            Internal_SetVertexStreams(streams, false);
        }

        public int AreVertexStreamsEnabled(int streams)
        {
            return Internal_GetEnabledVertexStreams(streams);
        }

        public void SetMeshes(Mesh[] meshes)
        {
            SetMeshes(meshes, -1);
        }
    }
}
