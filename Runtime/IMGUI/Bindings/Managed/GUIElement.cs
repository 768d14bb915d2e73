namespace ZanthEngine
{
    // The screen overlays that a camera's GUILayer draws above the scene: screen text and screen
    // textures derive from it.
    public partial class GUIElement : Behaviour {}
}
