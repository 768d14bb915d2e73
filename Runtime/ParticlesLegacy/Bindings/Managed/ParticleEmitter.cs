namespace ZanthEngine
{
    // The legacy particle emitter: settings, the particles as records, script emission and
    // simulation (the bound members of area 85).
    public partial class ParticleEmitter : Component
    {
        private struct InternalEmitParticleArguments
        {
            public Vector3 pos;
            public Vector3 velocity;
            public float size;
            public float energy;
            public Color color;
            public float rotation;
            public float angularVelocity;
        }

        public Vector3 worldVelocity
        {
            get { Vector3 value; INTERNAL_get_worldVelocity(out value); return value; }
            set { INTERNAL_set_worldVelocity(ref value); }
        }
        public Vector3 localVelocity
        {
            get { Vector3 value; INTERNAL_get_localVelocity(out value); return value; }
            set { INTERNAL_set_localVelocity(ref value); }
        }
        public Vector3 rndVelocity
        {
            get { Vector3 value; INTERNAL_get_rndVelocity(out value); return value; }
            set { INTERNAL_set_rndVelocity(ref value); }
        }

        public void ClearParticles() { INTERNAL_CALL_ClearParticles(this); }
        public void Emit() { Emit2((int)Random.Range(minEmission, maxEmission)); }
        public void Emit(int count) { Emit2(count); }
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color)
        {
            Emit(pos, velocity, size, energy, color, 0, 0);
        }
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color, float rotation, float angularVelocity)
        {
            InternalEmitParticleArguments args = new InternalEmitParticleArguments();
            args.pos = pos;
            args.velocity = velocity;
            args.size = size;
            args.energy = energy;
            args.color = color;
            args.rotation = rotation;
            args.angularVelocity = angularVelocity;
            Emit3(ref args);
        }
    }

    // The legacy particle animator's settings.
    public partial class ParticleAnimator : Component
    {
        public Vector3 worldRotationAxis
        {
            get { Vector3 value; INTERNAL_get_worldRotationAxis(out value); return value; }
            set { INTERNAL_set_worldRotationAxis(ref value); }
        }
        public Vector3 localRotationAxis
        {
            get { Vector3 value; INTERNAL_get_localRotationAxis(out value); return value; }
            set { INTERNAL_set_localRotationAxis(ref value); }
        }
        public Vector3 rndForce
        {
            get { Vector3 value; INTERNAL_get_rndForce(out value); return value; }
            set { INTERNAL_set_rndForce(ref value); }
        }
        public Vector3 force
        {
            get { Vector3 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }
    }

    // The legacy particle renderer's settings and frame rectangles.
    public partial class ParticleRenderer : Renderer
    {
    }
}
