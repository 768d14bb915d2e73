namespace ZanthEngine
{
    // The base of the playable animation assets; its members come with the animation bindings.
    public partial class Motion : Object
    {
        public Vector3 averageSpeed
        {
            get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; }
        }
    }
}
