using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class ParticleSystem : Component
    {
        // A particle as scripts read and write it: the system's 120-byte record.
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_InitialVelocity;
            private Vector3 m_AxisOfRotation;
            private Vector3 m_Rotation;
            private Vector3 m_AngularVelocity;
            private Vector3 m_StartSize;
            private Color32 m_StartColor;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public Vector3 rotation3D { get { return m_Rotation; } set { m_Rotation = value; } }
            public Vector3 angularVelocity3D { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }

            // The size and colour the system's size and colour modules give the particle now.
            public float GetCurrentSize(ParticleSystem system)
            {
                return GetCurrentSize(system, ref this);
            }

            public Vector3 GetCurrentSize3D(ParticleSystem system)
            {
                Vector3 size;
                INTERNAL_CALL_GetCurrentSize3D(system, ref this, out size);
                return size;
            }

            public Color32 GetCurrentColor(ParticleSystem system)
            {
                Color32 color;
                INTERNAL_CALL_GetCurrentColor(system, ref this, out color);
                return color;
            }
        }

        // What an emit overrides: the particle's values, each used only where its flag is set.
        [StructLayout(LayoutKind.Sequential)]
        public partial struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public Vector3 startSize3D { get { return m_Particle.startSize3D; } set { m_Particle.startSize3D = value; m_StartSizeSet = true; } }
            // One size on every axis; reads the X axis's.
            public float startSize
            {
                get { return m_Particle.startSize3D.x; }
                set { m_Particle.startSize3D = new Vector3(value, value, value); m_StartSizeSet = true; }
            }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public float startLifetime { get { return m_Particle.startLifetime; } set { m_Particle.startLifetime = value; m_StartLifetimeSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
        }

        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }

        public void Simulate(float t, bool restart = true, bool fixedTimeStep = true)
        {
            Internal_Simulate(this, t, restart, fixedTimeStep);
        }

        // The forms without withChildren act on the whole effect, as withChildren true: a game plays
        // and asks an effect's root and means every layer of it. With withChildren true a call acts
        // on this system and then on every system below it in the transform hierarchy, depth first
        // in child order, walking through children that carry no system and through those that do;
        // with it false, on this system alone, as its native does.
        public void Play()
        {
            Play(true);
        }

        public void Play(bool withChildren)
        {
            Internal_Play(this);
            if (withChildren)
                ForSystemsBelow(transform, HierarchyCall.Play);
        }

        // Stops emitting and lets the living particles finish, the whole effect.
        public void Stop()
        {
            Stop(true);
        }

        // This system alone: stops emitting and lets the living particles finish (1), or clears
        // them too (0).
        public void Stop(int stopBehavior)
        {
            Internal_Stop(this, stopBehavior);
        }

        public void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior = ParticleSystemStopBehavior.StopEmitting)
        {
            Internal_Stop(this, (int)stopBehavior);
            if (withChildren)
                ForSystemsBelow(transform, stopBehavior == ParticleSystemStopBehavior.StopEmittingAndClear
                                               ? HierarchyCall.StopAndClear : HierarchyCall.Stop);
        }

        public void Pause()
        {
            Pause(true);
        }

        public void Pause(bool withChildren)
        {
            Internal_Pause(this);
            if (withChildren)
                ForSystemsBelow(transform, HierarchyCall.Pause);
        }

        public void Clear()
        {
            Clear(true);
        }

        public void Clear(bool withChildren)
        {
            Internal_Clear(this);
            if (withChildren)
                ForSystemsBelow(transform, HierarchyCall.Clear);
        }

        // Whether any system of the effect is alive.
        public bool IsAlive()
        {
            return IsAlive(true);
        }

        // Whether this system, or with withChildren any system below it, is alive.
        public bool IsAlive(bool withChildren)
        {
            if (Internal_IsAlive(this))
                return true;
            return withChildren && ForSystemsBelow(transform, HierarchyCall.IsAlive);
        }

        enum HierarchyCall
        {
            Play,
            Stop,
            StopAndClear,
            Pause,
            Clear,
            IsAlive
        }

        // Makes the call on every system below parent; true once an IsAlive call answered true,
        // which ends the walk.
        static bool ForSystemsBelow(Transform parent, HierarchyCall call)
        {
            int count = parent.childCount;
            for (int i = 0; i < count; ++i)
            {
                Transform child = parent.GetChild(i);
                ParticleSystem system = child.GetComponent<ParticleSystem>();
                if (system != null && system.Call(call))
                    return true;
                if (ForSystemsBelow(child, call))
                    return true;
            }
            return false;
        }

        bool Call(HierarchyCall call)
        {
            switch (call)
            {
                case HierarchyCall.Play: Internal_Play(this); return false;
                case HierarchyCall.Stop: Internal_Stop(this, 1); return false;
                case HierarchyCall.StopAndClear: Internal_Stop(this, 0); return false;
                case HierarchyCall.Pause: Internal_Pause(this); return false;
                case HierarchyCall.Clear: Internal_Clear(this); return false;
                default: return Internal_IsAlive(this);
            }
        }

        public void Emit(int count)
        {
            INTERNAL_CALL_Emit(this, count);
        }

        public void Emit(Particle particle)
        {
            Internal_EmitOld(ref particle);
        }

        public void Emit(EmitParams emitParams, int count)
        {
            Internal_Emit(ref emitParams, count);
        }

        public void SetParticles(Particle[] particles)
        {
            SetParticles(particles, -1);
        }

        public void SetCustomParticleData(List<Vector4> customData, int streamIndex)
        {
            SetCustomParticleDataInternal(customData, streamIndex);
        }

        public int GetCustomParticleData(List<Vector4> customData, int streamIndex)
        {
            return GetCustomParticleDataInternal(customData, streamIndex);
        }
    }
}
