namespace ZanthEngine
{
    // A particle system component. Its modules are handed out as structs that hold only the
    // system: every property of a module reads or writes the live module of that system. The
    // structs, the accessors that hand them out and their properties over the natives are written
    // from the view and property rows of ParticleSystem.bindings; the properties that take an enum
    // are here, over the same natives, which keep their numbers.
    public sealed partial class ParticleSystem : Component
    {
        public partial struct MainModule
        {
            public ParticleSystemSimulationSpace simulationSpace
            {
                set { SetSimulationSpace(m_ParticleSystem, (int)value); }
                get { return (ParticleSystemSimulationSpace)GetSimulationSpace(m_ParticleSystem); }
            }

            public ParticleSystemScalingMode scalingMode
            {
                set { SetScalingMode(m_ParticleSystem, (int)value); }
                get { return (ParticleSystemScalingMode)GetScalingMode(m_ParticleSystem); }
            }
        }

        public partial struct ShapeModule
        {
            public ParticleSystemShapeType shapeType
            {
                set { SetShapeType(m_ParticleSystem, (int)value); }
                get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); }
            }
        }
    }
}
