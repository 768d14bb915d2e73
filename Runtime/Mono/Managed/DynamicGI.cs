// Scripts steer real-time GI: the indirect scale and update threshold of the scene's GI settings, a
// renderer's emissive colour, material refreshes, the environment and synchronous updating (the
// bound members of area 37).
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
    }
}
