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

    // Where the shape module gives birth to particles.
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
        BoxEdges = 16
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
}
