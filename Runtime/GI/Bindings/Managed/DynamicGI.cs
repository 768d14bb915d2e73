// Scripts steer real-time GI: the indirect scale and update threshold of the scene's GI settings, a
// renderer's emissive colour, material refreshes of a renderer or a terrain, the environment and
// synchronous updating (the bound members of area 37).
namespace ZanthEngine
{
    public sealed partial class DynamicGI
    {
        // Sent to the GI at its next update; nothing happens without real-time GI.
        public static void SetEmissive(Renderer renderer, Color color)
        {
            INTERNAL_CALL_SetEmissive(renderer, ref color);
        }

        // Draws the renderer's GI system's albedo and emission again at the next GI update.
        public static void UpdateMaterials(Renderer renderer)
        {
            UpdateMaterialsForRenderer(renderer);
        }

        // The whole terrain's GI systems.
        public static void UpdateMaterials(Terrain terrain)
        {
            Vector4 uvBounds;
            uvBounds.x = 0.0f;
            uvBounds.y = 0.0f;
            uvBounds.z = 1.0f;
            uvBounds.w = 1.0f;
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds);
        }

        // The systems under a rectangle of the terrain's alphamap, in alphamap texels; without a
        // terrain or its data the rectangle is empty.
        public static void UpdateMaterials(Terrain terrain, int x, int y, int width, int height)
        {
            TerrainData data = terrain != null ? terrain.terrainData : null;
            Vector4 uvBounds = new Vector4();
            if (data != null)
            {
                float alphamapWidth = (float)data.alphamapWidth;
                float alphamapHeight = (float)data.alphamapHeight;
                uvBounds.x = x / alphamapWidth;
                uvBounds.y = y / alphamapHeight;
                uvBounds.z = width / alphamapWidth;
                uvBounds.w = height / alphamapHeight;
            }
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds);
        }
    }
}
