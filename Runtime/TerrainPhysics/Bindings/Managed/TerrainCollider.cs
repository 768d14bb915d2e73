namespace ZanthEngine
{
    // The collider of a terrain: a height field over its terrain data's heightmap, and the trees'
    // colliders (the bound members of area 75).
    public sealed partial class TerrainCollider : Collider
    {
    }
}
