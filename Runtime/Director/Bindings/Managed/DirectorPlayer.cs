namespace ZanthEngine.Experimental.Director
{
    // The component that plays a playable tree; the Animator is one.
    public partial class DirectorPlayer : Behaviour
    {
        // Plays the tree whose output is the playable, in place of what the player played before.
        public void Play(Playable playable) { INTERNAL_CALL_PlayStructInternal(this, ref playable); }
    }
}
