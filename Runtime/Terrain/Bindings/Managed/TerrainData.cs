namespace ZanthEngine
{
    // The terrain asset: heightmap, splat layers, detail layers and trees, and the game objects
    // that use it (the bound members of area 74).
    public sealed partial class TerrainData : Object
    {
        public TerrainData() { Internal_Create(this); }

        public int heightmapResolution
        {
            get { return get_Internal_heightmapResolution(); }
            set { set_Internal_heightmapResolution(value); }
        }
        public Vector3 heightmapScale { get { Vector3 value; INTERNAL_get_heightmapScale(out value); return value; } }
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }

        public Color wavingGrassTint
        {
            get { Color value; INTERNAL_get_wavingGrassTint(out value); return value; }
            set { INTERNAL_set_wavingGrassTint(ref value); }
        }
        // The grid gets about resolution samples per side, in patches of resolutionPerPatch.
        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            if (detailResolution < 0)
                detailResolution = 0;
            if (resolutionPerPatch < minimumDetailResolutionPerPatch)
                resolutionPerPatch = minimumDetailResolutionPerPatch;
            if (resolutionPerPatch > maximumDetailResolutionPerPatch)
                resolutionPerPatch = maximumDetailResolutionPerPatch;
            int patchCount = detailResolution / resolutionPerPatch;
            if (patchCount > maximumDetailPatchCount)
                patchCount = maximumDetailPatchCount;
            Internal_SetDetailResolution(patchCount, resolutionPerPatch);
        }

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            Internal_SetDetailLayer(xBase, yBase, details == null ? 0 : details.GetLength(1), details == null ? 0 : details.GetLength(0), layer, details);
        }

        public int alphamapResolution
        {
            get { return get_Internal_alphamapResolution(); }
            set { set_Internal_alphamapResolution(System.Math.Min(System.Math.Max(value, minimumAlphamapResolution), maximumAlphamapResolution)); }
        }
        public int baseMapResolution
        {
            get { return get_Internal_baseMapResolution(); }
            set { set_Internal_baseMapResolution(System.Math.Min(System.Math.Max(value, minimumBaseMapResolution), maximumBaseMapResolution)); }
        }
        public int alphamapWidth { get { return alphamapResolution; } }
        public int alphamapHeight { get { return alphamapResolution; } }
        public Texture2D[] alphamapTextures
        {
            get
            {
                Texture2D[] textures = new Texture2D[get_alphamapTextureCount()];
                for (int i = 0; i < textures.Length; ++i)
                    textures[i] = GetAlphamapTexture(i);
                return textures;
            }
        }
        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            Internal_SetAlphamaps(x, y, map == null ? 0 : map.GetLength(1), map == null ? 0 : map.GetLength(0), map);
        }

        public TreeInstance GetTreeInstance(int index)
        {
            TreeInstance value;
            INTERNAL_CALL_GetTreeInstance(this, index, out value);
            return value;
        }
        public void SetTreeInstance(int index, TreeInstance instance) { INTERNAL_CALL_SetTreeInstance(this, index, ref instance); }
        public int RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }

        public Vector3 GetInterpolatedNormal(float x, float y)
        {
            Vector3 value;
            INTERNAL_CALL_GetInterpolatedNormal(this, x, y, out value);
            return value;
        }
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            Internal_SetHeights(xBase, yBase, heights == null ? 0 : heights.GetLength(1), heights == null ? 0 : heights.GetLength(0), heights);
        }
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            Internal_SetHeightsDelayLOD(xBase, yBase, heights == null ? 0 : heights.GetLength(1), heights == null ? 0 : heights.GetLength(0), heights);
        }

        internal static int maximumResolution { get { return Internal_GetMaximumResolution(); } }
        internal static int minimumDetailResolutionPerPatch { get { return Internal_GetMinimumDetailResolutionPerPatch(); } }
        internal static int maximumDetailResolutionPerPatch { get { return Internal_GetMaximumDetailResolutionPerPatch(); } }
        internal static int maximumDetailPatchCount { get { return Internal_GetMaximumDetailPatchCount(); } }
        internal static int minimumAlphamapResolution { get { return Internal_GetMinimumAlphamapResolution(); } }
        internal static int maximumAlphamapResolution { get { return Internal_GetMaximumAlphamapResolution(); } }
        internal static int minimumBaseMapResolution { get { return Internal_GetMinimumBaseMapResolution(); } }
        internal static int maximumBaseMapResolution { get { return Internal_GetMaximumBaseMapResolution(); } }
    }
}
