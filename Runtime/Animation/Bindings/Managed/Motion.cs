namespace ZanthEngine
{
    // The base of the playable animation assets; its members come with the animation bindings.
    public partial class Motion : Object {}
}
