namespace ZanthEngine
{
    // A particle system component. Its modules are handed out as structs that hold only the
    // system: every property of a module reads or writes the live module of that system.
    public sealed partial class ParticleSystem : Component
    {
        public MainModule main
        {
            get { return new MainModule(this); }
        }

        public EmissionModule emission
        {
            get { return new EmissionModule(this); }
        }

        public ShapeModule shape
        {
            get { return new ShapeModule(this); }
        }

        public VelocityOverLifetimeModule velocityOverLifetime
        {
            get { return new VelocityOverLifetimeModule(this); }
        }

        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime
        {
            get { return new LimitVelocityOverLifetimeModule(this); }
        }

        public InheritVelocityModule inheritVelocity
        {
            get { return new InheritVelocityModule(this); }
        }

        public ForceOverLifetimeModule forceOverLifetime
        {
            get { return new ForceOverLifetimeModule(this); }
        }

        public ColorOverLifetimeModule colorOverLifetime
        {
            get { return new ColorOverLifetimeModule(this); }
        }

        public ColorBySpeedModule colorBySpeed
        {
            get { return new ColorBySpeedModule(this); }
        }

        public SizeOverLifetimeModule sizeOverLifetime
        {
            get { return new SizeOverLifetimeModule(this); }
        }

        public SizeBySpeedModule sizeBySpeed
        {
            get { return new SizeBySpeedModule(this); }
        }

        public RotationOverLifetimeModule rotationOverLifetime
        {
            get { return new RotationOverLifetimeModule(this); }
        }

        public RotationBySpeedModule rotationBySpeed
        {
            get { return new RotationBySpeedModule(this); }
        }

        public ExternalForcesModule externalForces
        {
            get { return new ExternalForcesModule(this); }
        }

        public NoiseModule noise
        {
            get { return new NoiseModule(this); }
        }

        public CollisionModule collision
        {
            get { return new CollisionModule(this); }
        }

        public TriggerModule trigger
        {
            get { return new TriggerModule(this); }
        }

        public SubEmittersModule subEmitters
        {
            get { return new SubEmittersModule(this); }
        }

        public TextureSheetAnimationModule textureSheetAnimation
        {
            get { return new TextureSheetAnimationModule(this); }
        }

        public LightsModule lights
        {
            get { return new LightsModule(this); }
        }

        public TrailModule trails
        {
            get { return new TrailModule(this); }
        }

        public partial struct MainModule
        {
            private ParticleSystem m_ParticleSystem;

            internal MainModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float duration
            {
                set { SetDuration(m_ParticleSystem, value); }
                get { return GetDuration(m_ParticleSystem); }
            }

            public bool loop
            {
                set { SetLoop(m_ParticleSystem, value); }
                get { return GetLoop(m_ParticleSystem); }
            }

            public bool prewarm
            {
                set { SetPrewarm(m_ParticleSystem, value); }
                get { return GetPrewarm(m_ParticleSystem); }
            }

            public float startDelayMultiplier
            {
                set { SetStartDelayMultiplier(m_ParticleSystem, value); }
                get { return GetStartDelayMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startDelay
            {
                set { SetStartDelay(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartDelay(m_ParticleSystem, out value); return value; }
            }

            public float startLifetimeMultiplier
            {
                set { SetStartLifetimeMultiplier(m_ParticleSystem, value); }
                get { return GetStartLifetimeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startLifetime
            {
                set { SetStartLifetime(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartLifetime(m_ParticleSystem, out value); return value; }
            }

            public float startSpeedMultiplier
            {
                set { SetStartSpeedMultiplier(m_ParticleSystem, value); }
                get { return GetStartSpeedMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startSpeed
            {
                set { SetStartSpeed(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartSpeed(m_ParticleSystem, out value); return value; }
            }

            public bool startSize3D
            {
                set { SetStartSize3D(m_ParticleSystem, value); }
                get { return GetStartSize3D(m_ParticleSystem); }
            }

            public float startSizeXMultiplier
            {
                set { SetStartSizeXMultiplier(m_ParticleSystem, value); }
                get { return GetStartSizeXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startSizeX
            {
                set { SetStartSizeX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartSizeX(m_ParticleSystem, out value); return value; }
            }

            public float startSizeYMultiplier
            {
                set { SetStartSizeYMultiplier(m_ParticleSystem, value); }
                get { return GetStartSizeYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startSizeY
            {
                set { SetStartSizeY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartSizeY(m_ParticleSystem, out value); return value; }
            }

            public float startSizeZMultiplier
            {
                set { SetStartSizeZMultiplier(m_ParticleSystem, value); }
                get { return GetStartSizeZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startSizeZ
            {
                set { SetStartSizeZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartSizeZ(m_ParticleSystem, out value); return value; }
            }

            public bool startRotation3D
            {
                set { SetStartRotation3D(m_ParticleSystem, value); }
                get { return GetStartRotation3D(m_ParticleSystem); }
            }

            public float startRotationXMultiplier
            {
                set { SetStartRotationXMultiplier(m_ParticleSystem, value); }
                get { return GetStartRotationXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startRotationX
            {
                set { SetStartRotationX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartRotationX(m_ParticleSystem, out value); return value; }
            }

            public float startRotationYMultiplier
            {
                set { SetStartRotationYMultiplier(m_ParticleSystem, value); }
                get { return GetStartRotationYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startRotationY
            {
                set { SetStartRotationY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartRotationY(m_ParticleSystem, out value); return value; }
            }

            public float startRotationZMultiplier
            {
                set { SetStartRotationZMultiplier(m_ParticleSystem, value); }
                get { return GetStartRotationZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startRotationZ
            {
                set { SetStartRotationZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartRotationZ(m_ParticleSystem, out value); return value; }
            }

            public float randomizeRotationDirection
            {
                set { SetRandomizeRotationDirection(m_ParticleSystem, value); }
                get { return GetRandomizeRotationDirection(m_ParticleSystem); }
            }

            public float gravityModifierMultiplier
            {
                set { SetGravityModifierMultiplier(m_ParticleSystem, value); }
                get { return GetGravityModifierMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve gravityModifier
            {
                set { SetGravityModifier(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetGravityModifier(m_ParticleSystem, out value); return value; }
            }

            public int simulationSpace
            {
                set { SetSimulationSpace(m_ParticleSystem, value); }
                get { return GetSimulationSpace(m_ParticleSystem); }
            }

            public float simulationSpeed
            {
                set { SetSimulationSpeed(m_ParticleSystem, value); }
                get { return GetSimulationSpeed(m_ParticleSystem); }
            }

            public int scalingMode
            {
                set { SetScalingMode(m_ParticleSystem, value); }
                get { return GetScalingMode(m_ParticleSystem); }
            }

            public bool playOnAwake
            {
                set { SetPlayOnAwake(m_ParticleSystem, value); }
                get { return GetPlayOnAwake(m_ParticleSystem); }
            }

            public int maxParticles
            {
                set { SetMaxParticles(m_ParticleSystem, value); }
                get { return GetMaxParticles(m_ParticleSystem); }
            }
        }

        public partial struct EmissionModule
        {
            private ParticleSystem m_ParticleSystem;

            internal EmissionModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float rateOverTimeMultiplier
            {
                set { SetRateOverTimeMultiplier(m_ParticleSystem, value); }
                get { return GetRateOverTimeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve rateOverTime
            {
                set { SetRateOverTime(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRateOverTime(m_ParticleSystem, out value); return value; }
            }

            public float rateOverDistanceMultiplier
            {
                set { SetRateOverDistanceMultiplier(m_ParticleSystem, value); }
                get { return GetRateOverDistanceMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve rateOverDistance
            {
                set { SetRateOverDistance(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRateOverDistance(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct ShapeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal ShapeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public int shapeType
            {
                set { SetShapeType(m_ParticleSystem, value); }
                get { return GetShapeType(m_ParticleSystem); }
            }

            public float randomDirectionAmount
            {
                set { SetRandomDirectionAmount(m_ParticleSystem, value); }
                get { return GetRandomDirectionAmount(m_ParticleSystem); }
            }

            public float sphericalDirectionAmount
            {
                set { SetSphericalDirectionAmount(m_ParticleSystem, value); }
                get { return GetSphericalDirectionAmount(m_ParticleSystem); }
            }

            public bool alignToDirection
            {
                set { SetAlignToDirection(m_ParticleSystem, value); }
                get { return GetAlignToDirection(m_ParticleSystem); }
            }

            public float radius
            {
                set { SetRadius(m_ParticleSystem, value); }
                get { return GetRadius(m_ParticleSystem); }
            }

            public float angle
            {
                set { SetAngle(m_ParticleSystem, value); }
                get { return GetAngle(m_ParticleSystem); }
            }

            public float length
            {
                set { SetLength(m_ParticleSystem, value); }
                get { return GetLength(m_ParticleSystem); }
            }

            public Vector3 box
            {
                set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); }
                get { Vector3 value; INTERNAL_CALL_GetBox(m_ParticleSystem, out value); return value; }
            }

            public int meshShapeType
            {
                set { SetMeshShapeType(m_ParticleSystem, value); }
                get { return GetMeshShapeType(m_ParticleSystem); }
            }

            public bool useMeshMaterialIndex
            {
                set { SetUseMeshMaterialIndex(m_ParticleSystem, value); }
                get { return GetUseMeshMaterialIndex(m_ParticleSystem); }
            }

            public int meshMaterialIndex
            {
                set { SetMeshMaterialIndex(m_ParticleSystem, value); }
                get { return GetMeshMaterialIndex(m_ParticleSystem); }
            }

            public bool useMeshColors
            {
                set { SetUseMeshColors(m_ParticleSystem, value); }
                get { return GetUseMeshColors(m_ParticleSystem); }
            }

            public float normalOffset
            {
                set { SetNormalOffset(m_ParticleSystem, value); }
                get { return GetNormalOffset(m_ParticleSystem); }
            }

            public float meshScale
            {
                set { SetMeshScale(m_ParticleSystem, value); }
                get { return GetMeshScale(m_ParticleSystem); }
            }

            public float arc
            {
                set { SetArc(m_ParticleSystem, value); }
                get { return GetArc(m_ParticleSystem); }
            }
        }

        public partial struct VelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal VelocityOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool worldSpace
            {
                set { SetWorldSpace(m_ParticleSystem, value); }
                get { return GetWorldSpace(m_ParticleSystem); }
            }
        }

        public partial struct LimitVelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public float magnitudeMultiplier
            {
                set { SetMagnitudeMultiplier(m_ParticleSystem, value); }
                get { return GetMagnitudeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve magnitude
            {
                set { SetMagnitude(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetMagnitude(m_ParticleSystem, out value); return value; }
            }

            public float dampen
            {
                set { SetDampen(m_ParticleSystem, value); }
                get { return GetDampen(m_ParticleSystem); }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }

            public bool worldSpace
            {
                set { SetWorldSpace(m_ParticleSystem, value); }
                get { return GetWorldSpace(m_ParticleSystem); }
            }
        }

        public partial struct InheritVelocityModule
        {
            private ParticleSystem m_ParticleSystem;

            internal InheritVelocityModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public int mode
            {
                set { SetMode(m_ParticleSystem, value); }
                get { return GetMode(m_ParticleSystem); }
            }

            public float curveMultiplier
            {
                set { SetCurveMultiplier(m_ParticleSystem, value); }
                get { return GetCurveMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve curve
            {
                set { SetCurve(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetCurve(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct ForceOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal ForceOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool worldSpace
            {
                set { SetWorldSpace(m_ParticleSystem, value); }
                get { return GetWorldSpace(m_ParticleSystem); }
            }

            public bool randomized
            {
                set { SetRandomized(m_ParticleSystem, value); }
                get { return GetRandomized(m_ParticleSystem); }
            }
        }

        public partial struct ColorOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal ColorOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }
        }

        public partial struct ColorBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;

            internal ColorBySpeedModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public Vector2 range
            {
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
                get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct SizeOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal SizeOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }
        }

        public partial struct SizeBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;

            internal SizeBySpeedModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }

            public Vector2 range
            {
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
                get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct RotationOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;

            internal RotationOverLifetimeModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }
        }

        public partial struct RotationBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;

            internal RotationBySpeedModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float xMultiplier
            {
                set { SetXMultiplier(m_ParticleSystem, value); }
                get { return GetXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve x
            {
                set { SetX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; }
            }

            public float yMultiplier
            {
                set { SetYMultiplier(m_ParticleSystem, value); }
                get { return GetYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve y
            {
                set { SetY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; }
            }

            public float zMultiplier
            {
                set { SetZMultiplier(m_ParticleSystem, value); }
                get { return GetZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve z
            {
                set { SetZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }

            public Vector2 range
            {
                set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); }
                get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct ExternalForcesModule
        {
            private ParticleSystem m_ParticleSystem;

            internal ExternalForcesModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float multiplier
            {
                set { SetMultiplier(m_ParticleSystem, value); }
                get { return GetMultiplier(m_ParticleSystem); }
            }
        }

        public partial struct NoiseModule
        {
            private ParticleSystem m_ParticleSystem;

            internal NoiseModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public bool separateAxes
            {
                set { SetSeparateAxes(m_ParticleSystem, value); }
                get { return GetSeparateAxes(m_ParticleSystem); }
            }

            public float strengthXMultiplier
            {
                set { SetStrengthXMultiplier(m_ParticleSystem, value); }
                get { return GetStrengthXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve strengthX
            {
                set { SetStrengthX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStrengthX(m_ParticleSystem, out value); return value; }
            }

            public float strengthYMultiplier
            {
                set { SetStrengthYMultiplier(m_ParticleSystem, value); }
                get { return GetStrengthYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve strengthY
            {
                set { SetStrengthY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStrengthY(m_ParticleSystem, out value); return value; }
            }

            public float strengthZMultiplier
            {
                set { SetStrengthZMultiplier(m_ParticleSystem, value); }
                get { return GetStrengthZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve strengthZ
            {
                set { SetStrengthZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStrengthZ(m_ParticleSystem, out value); return value; }
            }

            public float frequency
            {
                set { SetFrequency(m_ParticleSystem, value); }
                get { return GetFrequency(m_ParticleSystem); }
            }

            public bool damping
            {
                set { SetDamping(m_ParticleSystem, value); }
                get { return GetDamping(m_ParticleSystem); }
            }

            public int octaveCount
            {
                set { SetOctaveCount(m_ParticleSystem, value); }
                get { return GetOctaveCount(m_ParticleSystem); }
            }

            public float octaveMultiplier
            {
                set { SetOctaveMultiplier(m_ParticleSystem, value); }
                get { return GetOctaveMultiplier(m_ParticleSystem); }
            }

            public float octaveScale
            {
                set { SetOctaveScale(m_ParticleSystem, value); }
                get { return GetOctaveScale(m_ParticleSystem); }
            }

            public int quality
            {
                set { SetQuality(m_ParticleSystem, value); }
                get { return GetQuality(m_ParticleSystem); }
            }

            public float scrollSpeedMultiplier
            {
                set { SetScrollSpeedMultiplier(m_ParticleSystem, value); }
                get { return GetScrollSpeedMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve scrollSpeed
            {
                set { SetScrollSpeed(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetScrollSpeed(m_ParticleSystem, out value); return value; }
            }

            public bool remapEnabled
            {
                set { SetRemapEnabled(m_ParticleSystem, value); }
                get { return GetRemapEnabled(m_ParticleSystem); }
            }

            public float remapXMultiplier
            {
                set { SetRemapXMultiplier(m_ParticleSystem, value); }
                get { return GetRemapXMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve remapX
            {
                set { SetRemapX(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRemapX(m_ParticleSystem, out value); return value; }
            }

            public float remapYMultiplier
            {
                set { SetRemapYMultiplier(m_ParticleSystem, value); }
                get { return GetRemapYMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve remapY
            {
                set { SetRemapY(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRemapY(m_ParticleSystem, out value); return value; }
            }

            public float remapZMultiplier
            {
                set { SetRemapZMultiplier(m_ParticleSystem, value); }
                get { return GetRemapZMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve remapZ
            {
                set { SetRemapZ(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRemapZ(m_ParticleSystem, out value); return value; }
            }
        }

        public partial struct CollisionModule
        {
            private ParticleSystem m_ParticleSystem;

            internal CollisionModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public int type
            {
                set { SetType(m_ParticleSystem, value); }
                get { return GetType(m_ParticleSystem); }
            }

            public int mode
            {
                set { SetMode(m_ParticleSystem, value); }
                get { return GetMode(m_ParticleSystem); }
            }

            public float dampenMultiplier
            {
                set { SetDampenMultiplier(m_ParticleSystem, value); }
                get { return GetDampenMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve dampen
            {
                set { SetDampen(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetDampen(m_ParticleSystem, out value); return value; }
            }

            public float bounceMultiplier
            {
                set { SetBounceMultiplier(m_ParticleSystem, value); }
                get { return GetBounceMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve bounce
            {
                set { SetBounce(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetBounce(m_ParticleSystem, out value); return value; }
            }

            public float lifetimeLossMultiplier
            {
                set { SetLifetimeLossMultiplier(m_ParticleSystem, value); }
                get { return GetLifetimeLossMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve lifetimeLoss
            {
                set { SetLifetimeLoss(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetLifetimeLoss(m_ParticleSystem, out value); return value; }
            }

            public float minKillSpeed
            {
                set { SetMinKillSpeed(m_ParticleSystem, value); }
                get { return GetMinKillSpeed(m_ParticleSystem); }
            }

            public float maxKillSpeed
            {
                set { SetMaxKillSpeed(m_ParticleSystem, value); }
                get { return GetMaxKillSpeed(m_ParticleSystem); }
            }

            public int collidesWith
            {
                set { SetCollidesWith(m_ParticleSystem, value); }
                get { return GetCollidesWith(m_ParticleSystem); }
            }

            public bool enableDynamicColliders
            {
                set { SetEnableDynamicColliders(m_ParticleSystem, value); }
                get { return GetEnableDynamicColliders(m_ParticleSystem); }
            }

            public bool enableInteriorCollisions
            {
                set { SetEnableInteriorCollisions(m_ParticleSystem, value); }
                get { return GetEnableInteriorCollisions(m_ParticleSystem); }
            }

            public int maxCollisionShapes
            {
                set { SetMaxCollisionShapes(m_ParticleSystem, value); }
                get { return GetMaxCollisionShapes(m_ParticleSystem); }
            }

            public int quality
            {
                set { SetQuality(m_ParticleSystem, value); }
                get { return GetQuality(m_ParticleSystem); }
            }

            public float voxelSize
            {
                set { SetVoxelSize(m_ParticleSystem, value); }
                get { return GetVoxelSize(m_ParticleSystem); }
            }

            public float radiusScale
            {
                set { SetRadiusScale(m_ParticleSystem, value); }
                get { return GetRadiusScale(m_ParticleSystem); }
            }

            public bool usesCollisionMessages
            {
                set { SetUsesCollisionMessages(m_ParticleSystem, value); }
                get { return GetUsesCollisionMessages(m_ParticleSystem); }
            }
        }

        public partial struct TriggerModule
        {
            private ParticleSystem m_ParticleSystem;

            internal TriggerModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public int inside
            {
                set { SetInside(m_ParticleSystem, value); }
                get { return GetInside(m_ParticleSystem); }
            }

            public int outside
            {
                set { SetOutside(m_ParticleSystem, value); }
                get { return GetOutside(m_ParticleSystem); }
            }

            public int enter
            {
                set { SetEnter(m_ParticleSystem, value); }
                get { return GetEnter(m_ParticleSystem); }
            }

            public int exit
            {
                set { SetExit(m_ParticleSystem, value); }
                get { return GetExit(m_ParticleSystem); }
            }

            public float radiusScale
            {
                set { SetRadiusScale(m_ParticleSystem, value); }
                get { return GetRadiusScale(m_ParticleSystem); }
            }
        }

        public partial struct SubEmittersModule
        {
            private ParticleSystem m_ParticleSystem;

            internal SubEmittersModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }
        }

        public partial struct TextureSheetAnimationModule
        {
            private ParticleSystem m_ParticleSystem;

            internal TextureSheetAnimationModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public int numTilesX
            {
                set { SetNumTilesX(m_ParticleSystem, value); }
                get { return GetNumTilesX(m_ParticleSystem); }
            }

            public int numTilesY
            {
                set { SetNumTilesY(m_ParticleSystem, value); }
                get { return GetNumTilesY(m_ParticleSystem); }
            }

            public int animationType
            {
                set { SetAnimationType(m_ParticleSystem, value); }
                get { return GetAnimationType(m_ParticleSystem); }
            }

            public bool useRandomRow
            {
                set { SetUseRandomRow(m_ParticleSystem, value); }
                get { return GetUseRandomRow(m_ParticleSystem); }
            }

            public float frameOverTimeMultiplier
            {
                set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); }
                get { return GetFrameOverTimeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve frameOverTime
            {
                set { SetFrameOverTime(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetFrameOverTime(m_ParticleSystem, out value); return value; }
            }

            public float startFrameMultiplier
            {
                set { SetStartFrameMultiplier(m_ParticleSystem, value); }
                get { return GetStartFrameMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve startFrame
            {
                set { SetStartFrame(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetStartFrame(m_ParticleSystem, out value); return value; }
            }

            public int cycleCount
            {
                set { SetCycleCount(m_ParticleSystem, value); }
                get { return GetCycleCount(m_ParticleSystem); }
            }

            public int rowIndex
            {
                set { SetRowIndex(m_ParticleSystem, value); }
                get { return GetRowIndex(m_ParticleSystem); }
            }

            public int uvChannelMask
            {
                set { SetUVChannelMask(m_ParticleSystem, value); }
                get { return GetUVChannelMask(m_ParticleSystem); }
            }

            public float flipU
            {
                set { SetFlipU(m_ParticleSystem, value); }
                get { return GetFlipU(m_ParticleSystem); }
            }

            public float flipV
            {
                set { SetFlipV(m_ParticleSystem, value); }
                get { return GetFlipV(m_ParticleSystem); }
            }
        }

        public partial struct LightsModule
        {
            private ParticleSystem m_ParticleSystem;

            internal LightsModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float ratio
            {
                set { SetRatio(m_ParticleSystem, value); }
                get { return GetRatio(m_ParticleSystem); }
            }

            public bool useRandomDistribution
            {
                set { SetUseRandomDistribution(m_ParticleSystem, value); }
                get { return GetUseRandomDistribution(m_ParticleSystem); }
            }

            public bool useParticleColor
            {
                set { SetUseParticleColor(m_ParticleSystem, value); }
                get { return GetUseParticleColor(m_ParticleSystem); }
            }

            public bool sizeAffectsRange
            {
                set { SetSizeAffectsRange(m_ParticleSystem, value); }
                get { return GetSizeAffectsRange(m_ParticleSystem); }
            }

            public bool alphaAffectsIntensity
            {
                set { SetAlphaAffectsIntensity(m_ParticleSystem, value); }
                get { return GetAlphaAffectsIntensity(m_ParticleSystem); }
            }

            public float rangeMultiplier
            {
                set { SetRangeMultiplier(m_ParticleSystem, value); }
                get { return GetRangeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve range
            {
                set { SetRange(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetRange(m_ParticleSystem, out value); return value; }
            }

            public float intensityMultiplier
            {
                set { SetIntensityMultiplier(m_ParticleSystem, value); }
                get { return GetIntensityMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve intensity
            {
                set { SetIntensity(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetIntensity(m_ParticleSystem, out value); return value; }
            }

            public int maxLights
            {
                set { SetMaxLights(m_ParticleSystem, value); }
                get { return GetMaxLights(m_ParticleSystem); }
            }
        }

        public partial struct TrailModule
        {
            private ParticleSystem m_ParticleSystem;

            internal TrailModule(ParticleSystem particleSystem)
            {
                m_ParticleSystem = particleSystem;
            }

            public bool enabled
            {
                set { SetEnabled(m_ParticleSystem, value); }
                get { return GetEnabled(m_ParticleSystem); }
            }

            public float ratio
            {
                set { SetRatio(m_ParticleSystem, value); }
                get { return GetRatio(m_ParticleSystem); }
            }

            public float lifetimeMultiplier
            {
                set { SetLifetimeMultiplier(m_ParticleSystem, value); }
                get { return GetLifetimeMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve lifetime
            {
                set { SetLifetime(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetLifetime(m_ParticleSystem, out value); return value; }
            }

            public float minVertexDistance
            {
                set { SetMinVertexDistance(m_ParticleSystem, value); }
                get { return GetMinVertexDistance(m_ParticleSystem); }
            }

            public int textureMode
            {
                set { SetTextureMode(m_ParticleSystem, (float)value); }
                get { return GetTextureMode(m_ParticleSystem); }
            }

            public bool worldSpace
            {
                set { SetWorldSpace(m_ParticleSystem, value); }
                get { return GetWorldSpace(m_ParticleSystem); }
            }

            public bool dieWithParticles
            {
                set { SetDieWithParticles(m_ParticleSystem, value); }
                get { return GetDieWithParticles(m_ParticleSystem); }
            }

            public bool sizeAffectsWidth
            {
                set { SetSizeAffectsWidth(m_ParticleSystem, value); }
                get { return GetSizeAffectsWidth(m_ParticleSystem); }
            }

            public bool sizeAffectsLifetime
            {
                set { SetSizeAffectsLifetime(m_ParticleSystem, value); }
                get { return GetSizeAffectsLifetime(m_ParticleSystem); }
            }

            public bool inheritParticleColor
            {
                set { SetInheritParticleColor(m_ParticleSystem, value); }
                get { return GetInheritParticleColor(m_ParticleSystem); }
            }

            public float widthOverTrailMultiplier
            {
                set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); }
                get { return GetWidthOverTrailMultiplier(m_ParticleSystem); }
            }

            public MinMaxCurve widthOverTrail
            {
                set { SetWidthOverTrail(m_ParticleSystem, ref value); }
                get { MinMaxCurve value; GetWidthOverTrail(m_ParticleSystem, out value); return value; }
            }
        }
    }
}
