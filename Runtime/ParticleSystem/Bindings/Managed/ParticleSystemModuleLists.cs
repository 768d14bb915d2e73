using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class ParticleSystem : Component
    {
        // One burst of the emission module: when, and between how many particles (the stored
        // record's 16-bit counts).
        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            private float m_Time;
            private ushort m_MinCount;
            private ushort m_MaxCount;

            // Exactly count particles.
            public Burst(float time, ushort count)
            {
                m_Time = time;
                m_MinCount = count;
                m_MaxCount = count;
            }

            public Burst(float time, ushort minCount, ushort maxCount)
            {
                m_Time = time;
                m_MinCount = minCount;
                m_MaxCount = maxCount;
            }

            // The counts games cast to short: a negative count is no particle, never the 65535 and
            // below that its bits would make of the record's unsigned count.
            public Burst(float time, short count)
            {
                m_Time = time;
                m_MinCount = Unsigned(count);
                m_MaxCount = m_MinCount;
            }

            public Burst(float time, short minCount, short maxCount)
            {
                m_Time = time;
                m_MinCount = Unsigned(minCount);
                m_MaxCount = Unsigned(maxCount);
            }

            static ushort Unsigned(short count)
            {
                return count < 0 ? (ushort)0 : (ushort)count;
            }

            public float time { get { return m_Time; } set { m_Time = value; } }
            public ushort minCount { get { return m_MinCount; } set { m_MinCount = value; } }
            public ushort maxCount { get { return m_MaxCount; } set { m_MaxCount = value; } }
        }

        public partial struct EmissionModule
        {
            public int burstCount
            {
                get { return GetBurstCount(m_ParticleSystem); }
            }

            public void SetBursts(Burst[] bursts)
            {
                SetBursts(m_ParticleSystem, bursts, -1);
            }

            public void SetBursts(Burst[] bursts, int size)
            {
                SetBursts(m_ParticleSystem, bursts, size);
            }

            public int GetBursts(Burst[] bursts)
            {
                return GetBursts(m_ParticleSystem, bursts);
            }
        }

        public partial struct CollisionModule
        {
            public int maxPlaneCount
            {
                get { return GetMaxPlaneCount(); }
            }

            public void SetPlane(int index, Transform transform)
            {
                SetPlane(m_ParticleSystem, index, transform);
            }

            public Transform GetPlane(int index)
            {
                return GetPlane(m_ParticleSystem, index);
            }
        }

        public partial struct TriggerModule
        {
            public int maxColliderCount
            {
                get { return GetMaxColliderCount(); }
            }

            public void SetCollider(int index, Component collider)
            {
                SetCollider(m_ParticleSystem, index, collider);
            }

            public Component GetCollider(int index)
            {
                return GetCollider(m_ParticleSystem, index);
            }
        }

        public partial struct SubEmittersModule
        {
            public int subEmittersCount
            {
                get { return GetSubEmittersCount(m_ParticleSystem); }
            }

            public void AddSubEmitter(ParticleSystem subEmitter, ParticleSystemSubEmitterType type,
                                      ParticleSystemSubEmitterProperties properties)
            {
                AddSubEmitter(m_ParticleSystem, subEmitter, (int)type, (int)properties);
            }

            public void RemoveSubEmitter(int index)
            {
                RemoveSubEmitter(m_ParticleSystem, index);
            }

            public void SetSubEmitterSystem(int index, ParticleSystem subEmitter)
            {
                SetSubEmitterSystem(m_ParticleSystem, index, subEmitter);
            }

            public void SetSubEmitterType(int index, ParticleSystemSubEmitterType type)
            {
                SetSubEmitterType(m_ParticleSystem, index, (int)type);
            }

            public void SetSubEmitterProperties(int index, ParticleSystemSubEmitterProperties properties)
            {
                SetSubEmitterProperties(m_ParticleSystem, index, (int)properties);
            }

            public ParticleSystem GetSubEmitterSystem(int index)
            {
                return GetSubEmitterSystem(m_ParticleSystem, index);
            }

            public ParticleSystemSubEmitterType GetSubEmitterType(int index)
            {
                return (ParticleSystemSubEmitterType)GetSubEmitterType(m_ParticleSystem, index);
            }

            public ParticleSystemSubEmitterProperties GetSubEmitterProperties(int index)
            {
                return (ParticleSystemSubEmitterProperties)GetSubEmitterProperties(m_ParticleSystem, index);
            }

            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
        }
    }

    // A particle's collision as scripts read it: the system's 40-byte record.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct ParticleCollisionEvent
    {
        private Vector3 m_Intersection;
        private Vector3 m_Normal;
        private Vector3 m_Velocity;
        private int m_ColliderInstanceID;

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        public Collider collider { get { return InstanceIDToCollider(m_ColliderInstanceID); } }
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID); } }
    }

    // The collision events and trigger particles of a system, called on the system.
    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps)
        {
            return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps);
        }

        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }

        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, collisionEvents);
        }

        public static int GetSafeTriggerParticlesSize(this ParticleSystem ps, int type)
        {
            return ParticleSystemExtensionsImpl.GetSafeTriggerParticlesSize(ps, type);
        }

        public static int GetTriggerParticles(this ParticleSystem ps, int type, List<ParticleSystem.Particle> particles)
        {
            return ParticleSystemExtensionsImpl.GetTriggerParticles(ps, type, particles);
        }

        public static void SetTriggerParticles(this ParticleSystem ps, int type, List<ParticleSystem.Particle> particles,
                                               int offset, int count)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, type, particles, offset, count);
        }

        public static void SetTriggerParticles(this ParticleSystem ps, int type, List<ParticleSystem.Particle> particles)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, type, particles, 0, particles.Count);
        }
    }
}
