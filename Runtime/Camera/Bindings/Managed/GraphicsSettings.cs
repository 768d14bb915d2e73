// The project's graphics settings as scripts see them beside their generated externs: the mode
// and the custom shader of each built-in shader type, selected by its index (any index outside
// 0..7 selects the deferred shading setting). Nothing is kept here: every call reaches the manager.
namespace ZanthEngine.Rendering
{
    public sealed partial class GraphicsSettings : Object
    {
        GraphicsSettings() {}
    }
}
