namespace ZanthEngine.Experimental.Director
{
    // The component that plays a playable tree; the Animator is one.
    public partial class DirectorPlayer : Behaviour
    {
    }
}
