namespace ZanthEngine
{
    // The numbers the particle system stores, named for scripts. The natives keep taking and
    // answering the plain numbers: the properties cast at the boundary, so a stored value no name
    // stands for still reads back as itself.

    // What Stop does with the particles already alive.
    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1
    }

    // The space the particles move in: the system's own (they follow its transform), the world's,
    // or that of the custom simulation space transform.
    public enum ParticleSystemSimulationSpace
    {
        Local = 0,
        World = 1,
        Custom = 2
    }

    // How the transform's scale applies: the whole hierarchy's scale to the emitter and the
    // particles, the transform's local scale alone, or the hierarchy's scale to the shape alone.
    public enum ParticleSystemScalingMode
    {
        Hierarchy = 0,
        Local = 1,
        Shape = 2
    }

    // Where the shape module gives birth to particles. After the first names come those games write
    // for eleven of the same shapes (Sphere for SphereVolume, Cone for ConeBase, ...). ToString() of
    // a value of two names gives the first name, but for 10 and 12, which read as Circle and
    // SingleSidedEdge: the runtime's name lookup meets either name of a doubled value, as its
    // search falls.
    public enum ParticleSystemShapeType
    {
        SphereVolume = 0,
        SphereSurface = 1,
        HemisphereVolume = 2,
        HemisphereSurface = 3,
        ConeBase = 4,
        BoxVolume = 5,
        Mesh = 6,
        ConeBaseRim = 7,
        ConeVolume = 8,
        ConeVolumeSurface = 9,
        CircleSector = 10,
        CircleArc = 11,
        LineSegment = 12,
        MeshRenderer = 13,
        SkinnedMeshRenderer = 14,
        BoxSurface = 15,
        BoxEdges = 16,
        Sphere = 0,
        SphereShell = 1,
        Hemisphere = 2,
        HemisphereShell = 3,
        Cone = 4,
        Box = 5,
        ConeShell = 7,
        ConeVolumeShell = 9,
        Circle = 10,
        CircleEdge = 11,
        SingleSidedEdge = 12
    }

    // What a MinMaxCurve's value is made of.
    public enum ParticleSystemCurveMode
    {
        Constant = 0,
        Curve = 1,
        TwoCurves = 2,
        TwoConstants = 3
    }

    // What a MinMaxGradient's colour is made of; every number above the last is a random colour of
    // the upper gradient too.
    public enum ParticleSystemGradientMode
    {
        Color = 0,
        Gradient = 1,
        TwoColors = 2,
        TwoGradients = 3,
        RandomColor = 4
    }

    // What the collision module collides with: its six planes, or the physics world.
    public enum ParticleSystemCollisionType
    {
        Planes = 0,
        World = 1
    }

    // Which physics world a world collision queries.
    public enum ParticleSystemCollisionMode
    {
        Collision3D = 0,
        Collision2D = 1
    }

    // How a world collision asks the physics world: each time, or through a cache of voxels.
    public enum ParticleSystemCollisionQuality
    {
        High = 0,
        Medium = 1,
        Low = 2
    }

    // When a sub-emitter emits: at its parent particle's birth, collision or death.
    public enum ParticleSystemSubEmitterType
    {
        Birth = 0,
        Collision = 1,
        Death = 2
    }

    // What a sub-emitter's particles take from their parent particle, bit by bit.
    [System.Flags]
    public enum ParticleSystemSubEmitterProperties
    {
        InheritNothing = 0,
        InheritEverything = 7,
        InheritColor = 1,
        InheritSize = 2,
        InheritRotation = 4
    }

    // What the trigger module does with a particle inside, outside, entering or leaving its
    // colliders: nothing, kill it, or list it for the script's OnParticleTrigger.
    public enum ParticleSystemOverlapAction
    {
        Ignore = 0,
        Kill = 1,
        Callback = 2
    }

    // Whether the texture sheet's frames run over the whole sheet or along one row.
    public enum ParticleSystemAnimationType
    {
        WholeSheet = 0,
        SingleRow = 1
    }

    // How a trail's texture runs along it: stretched once over the trail, or repeated every unit.
    public enum ParticleSystemTrailTextureMode
    {
        Stretch = 0,
        Tile = 1
    }

    // Which velocity of the emitter a particle inherits: the one at its birth, or the current one.
    public enum ParticleSystemInheritVelocityMode
    {
        Initial = 0,
        Current = 1
    }

    // The noise field's dimensions: one, two or three.
    public enum ParticleSystemNoiseQuality
    {
        Low = 0,
        Medium = 1,
        High = 2
    }

    // How the renderer draws each particle: a quad facing the camera, stretched along its motion,
    // lying flat, standing upright, a mesh, or nothing (the trails alone).
    public enum ParticleSystemRenderMode
    {
        Billboard = 0,
        Stretch = 1,
        HorizontalBillboard = 2,
        VerticalBillboard = 3,
        Mesh = 4,
        None = 5
    }

    // The order the renderer draws the particles in: as stored, far to near, youngest first (the
    // oldest in front), or oldest first (the youngest in front).
    public enum ParticleSystemSortMode
    {
        None = 0,
        Distance = 1,
        OldestInFront = 2,
        YoungestInFront = 3
    }
}
