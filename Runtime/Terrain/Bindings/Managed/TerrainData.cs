namespace ZanthEngine
{
    // The terrain asset: heightmap, splat layers, detail layers and trees, and the game objects
    // that use it (the bound members of area 74).
    public sealed partial class TerrainData : Object
    {
        public TerrainData() { Internal_Create(this); }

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
