using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts see of the particle classes; each call answers a line of text, an exception as
    // its class and message ("empty" for none).
    public static class ParticleBindingCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return F(v.x) + " " + F(v.y) + " " + F(v.z);
        }

        static string V(Vector2 v)
        {
            return F(v.x) + " " + F(v.y);
        }

        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        // A shape module of the given system (null: one the script made itself): its enabled
        // setter, then what its getters read.
        public static string Shape(ParticleSystem system)
        {
            ParticleSystem.ShapeModule shape = system != null ? system.shape : new ParticleSystem.ShapeModule();
            ParticleSystem.ColorBySpeedModule colorBySpeed =
                system != null ? system.colorBySpeed : new ParticleSystem.ColorBySpeedModule();
            string set = Try(() => { shape.enabled = true; return "stored"; });
            return set + "|" + shape.enabled + " " + F(shape.radius) + " " + V(shape.box) + " " + V(colorBySpeed.range);
        }

        public static string WriteShape(ParticleSystem system, float radius, float boxX)
        {
            ParticleSystem.ShapeModule shape = system.shape;
            shape.radius = radius;
            shape.box = new Vector3 { x = boxX, y = boxX + 1.0f, z = boxX + 2.0f };
            shape.shapeType = ParticleSystemShapeType.BoxVolume;
            return F(shape.radius) + " " + V(shape.box) + " " + (int)shape.shapeType;
        }

        // Sets one source reference of the shape (kind 0 the mesh, 1 the mesh renderer, 2 the skinned
        // mesh renderer) to source, passed as that kind, and reads it back.
        public static string SetShapeSource(ParticleSystem system, ZanthEngine.Object source, float kind)
        {
            ParticleSystem.ShapeModule shape = system.shape;
            ZanthEngine.Object back;
            if (kind == 0.0f)
            {
                shape.mesh = (Mesh)source;
                back = shape.mesh;
            }
            else if (kind == 1.0f)
            {
                shape.meshRenderer = (MeshRenderer)source;
                back = shape.meshRenderer;
            }
            else
            {
                shape.skinnedMeshRenderer = (SkinnedMeshRenderer)source;
                back = shape.skinnedMeshRenderer;
            }
            return back == source ? "stored" : "read back another";
        }

        public static string WriteMain(ParticleSystem system, float maxParticles, float duration)
        {
            ParticleSystem.MainModule main = system.main;
            main.maxParticles = (int)maxParticles;
            main.duration = duration;
            main.loop = false;
            main.playOnAwake = false;
            return main.maxParticles + " " + F(main.duration) + " " + main.loop + " " + main.playOnAwake;
        }

        public static string Sheet(ParticleSystem system, float cycles, float textureMode)
        {
            ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
            ParticleSystem.TrailModule trails = system.trails;
            sheet.cycleCount = (int)cycles;
            trails.textureMode = (ParticleSystemTrailTextureMode)(int)textureMode;
            return sheet.cycleCount + " " + (int)trails.textureMode;
        }

        public static string Multipliers(ParticleSystem system)
        {
            return F(system.main.startSizeXMultiplier) + " " + F(system.main.startRotationZMultiplier) + " " +
                   F(system.sizeOverLifetime.xMultiplier) + " " + F(system.sizeBySpeed.xMultiplier) + " " +
                   F(system.rotationOverLifetime.zMultiplier) + " " + F(system.rotationBySpeed.zMultiplier) + " " +
                   F(system.emission.rateOverTimeMultiplier) + " " + F(system.noise.strengthXMultiplier);
        }

        // The values a script writes as plainly as it can: numbers and a colour for curves and
        // colours, the size without an axis, the spaces, modes and shape by name; read back.
        public static string WritePlainly(ParticleSystem system)
        {
            ParticleSystem.MainModule main = system.main;
            main.startSpeed = 5f;
            main.startColor = Color.red;
            main.startSize = 2.5f;
            main.simulationSpace = ParticleSystemSimulationSpace.World;
            main.scalingMode = ParticleSystemScalingMode.Shape;
            ParticleSystem.EmissionModule emission = system.emission;
            emission.rateOverTime = 40f;
            ParticleSystem.ShapeModule shape = system.shape;
            shape.shapeType = ParticleSystemShapeType.ConeVolume;
            Color colour = main.startColor.colorMax;
            return main.startSpeed.mode + " " + F(main.startSpeed.constantMax) + " " + main.startColor.mode + " " + F(colour.r) +
                   " " + F(colour.g) + " " + F(colour.a) + " " + F(main.startSize.constantMax) + " " + main.simulationSpace + " " +
                   main.scalingMode + " " + F(emission.rateOverTime.constantMax) + " " + shape.shapeType;
        }

        // The spaces, modes and shape as a script reads them, by name (a number without one as itself).
        public static string ReadNamed(ParticleSystem system)
        {
            return system.main.simulationSpace + " " + system.main.scalingMode + " " + system.shape.shapeType + " " +
                   F(system.main.startSize.constantMax);
        }

        // The other modules' modes written by their enums: the world of the 2D physics at low
        // quality with collision messages, callbacks inside and entering, kills outside and
        // leaving, one row of the sheet, tiled trails, the current velocity and noise of medium
        // quality; then every one read back by name.
        public static string WriteModes(ParticleSystem system)
        {
            ParticleSystem.CollisionModule collision = system.collision;
            collision.type = ParticleSystemCollisionType.World;
            collision.mode = ParticleSystemCollisionMode.Collision2D;
            collision.quality = ParticleSystemCollisionQuality.Low;
            collision.sendCollisionMessages = true;
            ParticleSystem.TriggerModule trigger = system.trigger;
            trigger.inside = ParticleSystemOverlapAction.Callback;
            trigger.outside = ParticleSystemOverlapAction.Kill;
            trigger.enter = ParticleSystemOverlapAction.Callback;
            trigger.exit = ParticleSystemOverlapAction.Kill;
            ParticleSystem.TextureSheetAnimationModule sheet = system.textureSheetAnimation;
            sheet.animationType = ParticleSystemAnimationType.SingleRow;
            ParticleSystem.TrailModule trails = system.trails;
            trails.textureMode = ParticleSystemTrailTextureMode.Tile;
            ParticleSystem.InheritVelocityModule inherit = system.inheritVelocity;
            inherit.mode = ParticleSystemInheritVelocityMode.Current;
            ParticleSystem.NoiseModule noise = system.noise;
            noise.quality = ParticleSystemNoiseQuality.Medium;
            return ReadModes(system);
        }

        public static string ReadModes(ParticleSystem system)
        {
            ParticleSystem.CollisionModule collision = system.collision;
            ParticleSystem.TriggerModule trigger = system.trigger;
            return collision.type + " " + collision.mode + " " + collision.quality + " " + collision.sendCollisionMessages + " " +
                   trigger.inside + " " + trigger.outside + " " + trigger.enter + " " + trigger.exit + " " +
                   system.textureSheetAnimation.animationType + " " + system.trails.textureMode + " " +
                   system.inheritVelocity.mode + " " + system.noise.quality;
        }

        // collision.sendCollisionMessages off, read back through its other name.
        public static string SendNoCollisionMessages(ParticleSystem system)
        {
            ParticleSystem.CollisionModule collision = system.collision;
            collision.sendCollisionMessages = false;
            return collision.usesCollisionMessages + " " + collision.sendCollisionMessages;
        }

        // One particle emitted with one start size on every axis, one without a size of its own;
        // then the size the record reads after a 3D size was written.
        public static string EmitSized(ParticleSystem system, float size)
        {
            ParticleSystem.EmitParams sized = new ParticleSystem.EmitParams();
            sized.startSize = size;
            sized.startLifetime = 5f;
            system.Emit(sized, 1);
            ParticleSystem.EmitParams plain = new ParticleSystem.EmitParams();
            plain.startLifetime = 5f;
            system.Emit(plain, 1);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[2];
            system.GetParticles(particles);
            ParticleSystem.EmitParams read = new ParticleSystem.EmitParams();
            read.startSize3D = new Vector3 { x = 3f, y = 4f, z = 5f };
            return V(particles[0].startSize3D) + " " + V(particles[1].startSize3D) + " " + F(read.startSize) + " " + F(sized.startSize);
        }

        // ---- The system's own members

        public static string Properties(ParticleSystem system)
        {
            system.startSize = 2.0f;
            system.startDelay = 0.5f;
            system.loop = false;
            system.time = -3.0f;
            system.playbackSpeed = 250.0f;
            system.maxParticles = -7;
            system.randomSeed = 4000000000u;
            system.startColor = new Color { r = 1.2f, g = -0.5f, b = 0.5f, a = 1.0f };
            system.startRotation3D = new Vector3 { x = 1.0f, y = 2.0f, z = 3.0f };
            Color c = system.startColor;
            return F(system.startSize) + " " + F(system.startDelay) + " " + system.loop + " " + F(system.time) + " " +
                   F(system.playbackSpeed) + " " + system.maxParticles + " " + system.randomSeed + " " +
                   system.useAutoRandomSeed + " " + F(c.r) + " " + F(c.g) + " " + F(c.a) + " " + V(system.startRotation3D) +
                   " " + F(system.startRotation);
        }

        public static string SetStartSpeed(ParticleSystem system, float value)
        {
            system.startSpeed = value;
            return F(system.startSpeed);
        }

        public static string EmitAndRead(ParticleSystem system, float count, float capacity)
        {
            system.Emit((int)count);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[(int)capacity];
            int read = system.GetParticles(particles);
            return system.particleCount + " " + read + (read > 0 ? " " + V(particles[0].position) : "");
        }

        public static string ReplaceParticles(ParticleSystem system, float records, float size)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[(int)records];
            for (int i = 0; i < particles.Length; ++i)
            {
                particles[i].position = new Vector3 { x = i, y = 0.0f, z = 0.0f };
                particles[i].remainingLifetime = 5.0f;
                particles[i].startLifetime = 5.0f;
                particles[i].startSize3D = new Vector3 { x = 1.0f, y = 1.0f, z = 1.0f };
            }
            system.SetParticles(particles, (int)size);
            return system.particleCount.ToString();
        }

        public static string Stop(ParticleSystem system, float behavior)
        {
            system.Stop((int)behavior);
            return system.particleCount + " " + system.isPlaying + " " + system.isEmitting;
        }

        static string PlayState(ParticleSystem system)
        {
            return system.particleCount + " " + system.isPlaying + " " + system.isPaused + " " + system.isEmitting + " " +
                   system.IsAlive(false);
        }

        // Play, pause, stop (letting the particles live by default), clear, then play and stop
        // clearing the particles, each asked for this system alone; the state after each.
        public static string PlaybackWithoutChildren(ParticleSystem system)
        {
            system.Play(false);
            string text = PlayState(system);
            system.Pause(false);
            text += "|" + PlayState(system);
            system.Play(false);
            ReplaceParticles(system, 3.0f, -1.0f);
            system.Stop(false);
            text += "|" + PlayState(system);
            system.Clear(false);
            text += "|" + PlayState(system);
            system.Play(false);
            ReplaceParticles(system, 3.0f, -1.0f);
            system.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            return text + "|" + PlayState(system);
        }

        public static string CustomData(ParticleSystem system, float streamIndex, float capacity)
        {
            return Try(() => {
                System.Collections.Generic.List<Vector4> data = capacity < 0.0f ? null :
                    new System.Collections.Generic.List<Vector4>((int)capacity);
                if (data != null)
                    data.Add(new Vector4 { x = 1.0f, y = 2.0f, z = 3.0f, w = 4.0f });
                if (data != null)
                    system.SetCustomParticleData(data, (int)streamIndex);
                int count = system.GetCustomParticleData(data, (int)streamIndex);
                return count + " " + data.Count + " " + data.Capacity + " " + F(data[0].w);
            });
        }

        public static string Missing(ParticleSystem system)
        {
            return Try(() => { system.Emit(1); return "emitted"; }) + " " + Try(() => F(system.playbackSpeed));
        }

        // ---- Module lists and references

        public static string Bursts(ParticleSystem system, float records, float size)
        {
            ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[(int)records];
            for (int i = 0; i < bursts.Length; ++i)
                bursts[i] = new ParticleSystem.Burst(i, (ushort)(10 + i), i == 0 ? (ushort)65535 : (ushort)(20 + i));
            ParticleSystem.EmissionModule emission = system.emission;
            emission.SetBursts(bursts, (int)size);
            ParticleSystem.Burst[] back = new ParticleSystem.Burst[6];
            int read = emission.GetBursts(back);
            string text = emission.burstCount + " " + read;
            for (int i = 0; i < read; ++i)
                text += " " + F(back[i].time) + "/" + back[i].minCount + "/" + back[i].maxCount;
            return text;
        }

        // Bursts of one count each, the last at the record's largest.
        public static string BurstsOfOneCount(ParticleSystem system)
        {
            ParticleSystem.EmissionModule emission = system.emission;
            emission.SetBursts(new[] { new ParticleSystem.Burst(0.25f, 30), new ParticleSystem.Burst(1.0f, 65535) });
            ParticleSystem.Burst[] back = new ParticleSystem.Burst[2];
            int read = emission.GetBursts(back);
            string text = read.ToString();
            for (int i = 0; i < read; ++i)
                text += " " + F(back[i].time) + "/" + back[i].minCount + "/" + back[i].maxCount;
            return text;
        }

        public static string SubEmitters(ParticleSystem system, ParticleSystem other)
        {
            ParticleSystem.SubEmittersModule subs = system != null ? system.subEmitters : new ParticleSystem.SubEmittersModule();
            string text = Try(() => { subs.RemoveSubEmitter(0); return "removed"; });
            text += "|" + Try(() => { subs.AddSubEmitter(null, 0, 0); return "added"; });
            if (other == null)
                return text;
            subs.AddSubEmitter(other, ParticleSystemSubEmitterType.Collision,
                               ParticleSystemSubEmitterProperties.InheritColor | ParticleSystemSubEmitterProperties.InheritSize);
            text += "|" + subs.subEmittersCount + " " + (int)subs.GetSubEmitterType(0) + " " + (int)subs.GetSubEmitterProperties(0) + " " +
                    (subs.GetSubEmitterSystem(0) == other) + " " + (subs.collision0 == other) + " " + (subs.death0 == null);
            subs.death0 = other;
            text += " " + subs.subEmittersCount + " " + (subs.death0 == other);
            text += "|" + Try(() => subs.GetSubEmitterType(2).ToString());
            subs.RemoveSubEmitter(0);
            return text + "|" + subs.subEmittersCount + " " + (int)subs.GetSubEmitterType(0);
        }

        // A sub-emitter added by its enums, then its type and properties set by them; each time
        // both read back by name.
        public static string TypedSubEmitter(ParticleSystem system, ParticleSystem other)
        {
            ParticleSystem.SubEmittersModule subs = system.subEmitters;
            subs.AddSubEmitter(other, ParticleSystemSubEmitterType.Collision,
                               ParticleSystemSubEmitterProperties.InheritColor | ParticleSystemSubEmitterProperties.InheritRotation);
            string text = ReadSubEmitter(system);
            subs.SetSubEmitterType(0, ParticleSystemSubEmitterType.Death);
            subs.SetSubEmitterProperties(0, ParticleSystemSubEmitterProperties.InheritEverything);
            return text + "|" + ReadSubEmitter(system);
        }

        public static string ReadSubEmitter(ParticleSystem system)
        {
            return system.subEmitters.GetSubEmitterType(0) + " " + system.subEmitters.GetSubEmitterProperties(0);
        }

        public static string Planes(ParticleSystem system, Transform transform)
        {
            ParticleSystem.CollisionModule collision = system.collision;
            collision.SetPlane(7, transform);
            collision.SetPlane(-3, transform);
            ParticleSystem.ShapeModule made = new ParticleSystem.ShapeModule();
            return collision.maxPlaneCount + " " + (collision.GetPlane(9) == transform) + " " + (collision.GetPlane(0) == transform) + " " +
                   (collision.GetPlane(2) == null) + " " + (made.mesh == null) + " " +
                   Try(() => new ParticleSystem.CollisionModule().GetPlane(0) == null ? "null" : "set");
        }

        public static string Colliders(Component transform, float instanceID)
        {
            Component any = ParticleCollisionLookups.Component((int)instanceID);
            Collider collider = ParticleCollisionLookups.Collider((int)instanceID);
            return (any == transform) + " " + (collider == null);
        }

        public static string CollisionEvents(ParticleSystem system, GameObject go, float capacity)
        {
            return Try(() => {
                System.Collections.Generic.List<ParticleCollisionEvent> events = capacity < 0.0f ? null :
                    new System.Collections.Generic.List<ParticleCollisionEvent>((int)capacity);
                int before = events != null ? events.Capacity : 0;
                int written = system.GetCollisionEvents(go, events);
                return system.GetSafeCollisionEventSize() + " " + written + " " + events.Count + " " + before + " " + events.Capacity;
            });
        }

        public static string TriggerParticles(ParticleSystem system, float type)
        {
            return Try(() => {
                int count = system.GetTriggerParticles((int)type, null);
                return count.ToString();
            });
        }

        // A list of size particles at y = 50 written over the enter list's first count entries.
        public static string SetTriggerFromList(ParticleSystem system, float size, float count)
        {
            return Try(() => {
                System.Collections.Generic.List<ParticleSystem.Particle> list =
                    new System.Collections.Generic.List<ParticleSystem.Particle>();
                for (int i = 0; i < (int)size; ++i)
                {
                    ParticleSystem.Particle particle = new ParticleSystem.Particle();
                    particle.position = new Vector3 { x = i, y = 50.0f, z = 0.0f };
                    particle.remainingLifetime = 5.0f;
                    particle.startLifetime = 5.0f;
                    list.Add(particle);
                }
                system.SetTriggerParticles(2, list, 0, (int)count);
                return "set";
            });
        }

        // ---- A particle's current size and colour

        public static string CurrentValues(ParticleSystem system)
        {
            ParticleSystem.Particle particle = new ParticleSystem.Particle();
            particle.startSize3D = new Vector3 { x = 1.5f, y = 7.0f, z = 9.0f };
            particle.startColor = new Color32 { r = 10, g = 20, b = 30, a = 40 };
            particle.startLifetime = 2.0f;
            particle.remainingLifetime = 1.0f;
            Vector3 size = particle.GetCurrentSize3D(system);
            Color32 color = particle.GetCurrentColor(system);
            return F(particle.GetCurrentSize(system)) + " " + V(size) + " " + color.r + " " + color.g + " " + color.b + " " +
                   color.a;
        }

        // ---- Curves and colours

        static string Constants(ParticleSystem.MinMaxCurve c)
        {
            return (int)c.mode + " " + F(c.constantMin) + " " + F(c.constantMax);
        }

        public static string TwoConstants(ParticleSystem system, float min, float max)
        {
            ParticleSystem.NoiseModule noise = system.noise;
            noise.remapX = new ParticleSystem.MinMaxCurve(min, max);
            return Constants(noise.remapX);
        }

        public static string ScaleTwoConstants(ParticleSystem system, float multiplier)
        {
            ParticleSystem.NoiseModule noise = system.noise;
            noise.remapXMultiplier = multiplier;
            return Constants(noise.remapX);
        }

        public static string ReadRemap(ParticleSystem system)
        {
            return Constants(system.noise.remapX);
        }

        public static string CurveModes(ParticleSystem system, float step)
        {
            ParticleSystem.VelocityOverLifetimeModule velocity = system.velocityOverLifetime;
            if (step == 2.0f)
            {
                velocity.y = new ParticleSystem.MinMaxCurve(3.0f);
                return Constants(velocity.y);
            }
            AnimationCurve curve = null;
            if (step == 1.0f)
                curve = new AnimationCurve(new Keyframe(0.0f, 0.5f), new Keyframe(1.0f, 2.0f));
            velocity.x = new ParticleSystem.MinMaxCurve(2.5f, curve);
            ParticleSystem.MinMaxCurve back = velocity.x;
            return (int)back.mode + " " + F(back.curveMultiplier) + " " + back.curveMax.keys.Length + " " +
                   (curve == null ? "1" : (back.curveMax == curve).ToString());
        }

        public static string SetTrailColour(ParticleSystem system)
        {
            ParticleSystem.TrailModule trails = system.trails;
            trails.colorOverTrail = new ParticleSystem.MinMaxGradient(new Color { r = 1.2f, g = -0.5f, b = 0.5f, a = 1.0f });
            return "set";
        }

        public static string ReadColourGradients(ParticleSystem system)
        {
            ParticleSystem.MinMaxGradient g = system.colorOverLifetime.color;
            return (int)g.mode + " " + (g.gradientMin != null) + " " + (g.gradientMax != null);
        }

        public static string ScriptMadeNoise()
        {
            ParticleSystem.NoiseModule noise = new ParticleSystem.NoiseModule();
            return Try(() => ((int)noise.remapX.mode).ToString()) + "|" + F(noise.frequency);
        }

        // ---- The renderer

        public static string RendererFields(ParticleSystemRenderer renderer, float mode, float streams)
        {
            renderer.renderMode = (ParticleSystemRenderMode)(int)mode;
            renderer.minParticleSize = -1.0f;
            renderer.pivot = new Vector3 { x = 1.0f, y = 2.0f, z = 3.0f };
            renderer.DisableVertexStreams((int)streams);
            return (int)renderer.renderMode + " " + F(renderer.minParticleSize) + " " + V(renderer.pivot) + " " +
                   renderer.AreVertexStreamsEnabled(-1);
        }

        // The render and sort modes written by their enums, then read back by name.
        public static string RendererModes(ParticleSystemRenderer renderer)
        {
            renderer.renderMode = ParticleSystemRenderMode.Mesh;
            renderer.sortMode = ParticleSystemSortMode.OldestInFront;
            return ReadRendererModes(renderer);
        }

        public static string ReadRendererModes(ParticleSystemRenderer renderer)
        {
            return renderer.renderMode + " " + renderer.sortMode;
        }

        public static string SetMeshes(ParticleSystemRenderer renderer, Mesh mesh, Mesh other, float size)
        {
            Mesh[] meshes = new Mesh[] { mesh, other, mesh, other, mesh, other };
            renderer.SetMeshes(meshes, (int)size);
            Mesh[] back = new Mesh[6];
            int read = renderer.GetMeshes(back);
            string text = renderer.meshCount + " " + read;
            for (int i = 0; i < read; ++i)
                text += " " + (back[i] == null ? "null" : back[i] == mesh ? "a" : "b");
            return text + " " + (renderer.mesh == mesh);
        }

        public static string TrailMaterial(ParticleSystemRenderer renderer, Material material)
        {
            string before = renderer.trailMaterial == null ? "null" : "set";
            renderer.trailMaterial = material;
            return before + " " + (renderer.trailMaterial == material);
        }

        // One binding of a module struct called as its struct does, with zero arguments after the
        // system; the answer is the result, "void", or the exception.
        public static string Invoke(ParticleSystem system, string structName, string method)
        {
            Type type = typeof(ParticleSystem).GetNestedType(structName, BindingFlags.Public);
            if (type == null)
                return "no struct " + structName;
            MethodInfo info = type.GetMethod(method, BindingFlags.NonPublic | BindingFlags.Static);
            if (info == null)
                return "no method " + method;
            ParameterInfo[] parameters = info.GetParameters();
            object[] arguments = new object[parameters.Length];
            arguments[0] = system;
            for (int i = 1; i < parameters.Length; ++i)
            {
                Type p = parameters[i].ParameterType;
                if (p.IsByRef)
                    p = p.GetElementType();
                arguments[i] = Activator.CreateInstance(p);
            }
            try
            {
                object result = info.Invoke(null, arguments);
                return result == null ? "void" : Convert.ToString(result, CultureInfo.InvariantCulture);
            }
            catch (TargetInvocationException e)
            {
                Exception inner = e.InnerException;
                return inner.GetType().Name + ":" + (inner.Message == "" ? "empty" : inner.Message);
            }
        }
    }

    // Every plain property of every module struct as a script writes and reads it: a number, a bool or
    // a mode, written as a value other than the one it reads and read back through a fresh view of
    // its module. Answers "checked N" and a line for each property that did not read back what it was
    // written, then "|" and the names it checked, "Module.property" each, space-separated.
    public static class ParticleModuleProperties
    {
        static object Other(object value, Type type)
        {
            if (type == typeof(bool))
                return !(bool)value;
            if (type == typeof(float))
                return (float)value == -1.25f ? 2.5f : -1.25f;
            if (type == typeof(int))
                return (int)value == 3 ? 5 : 3;
            if (type == typeof(uint))
                return (uint)value == 3u ? 5u : 3u;
            if (type.IsEnum)
                return Enum.ToObject(type, Convert.ToInt32(value) == 1 ? 2 : 1);
            return null;
        }

        public static string WriteAndReadEach(ParticleSystem system)
        {
            string failures = "";
            string names = "";
            int checkedCount = 0;
            foreach (PropertyInfo module in typeof(ParticleSystem).GetProperties(BindingFlags.Public | BindingFlags.Instance))
            {
                Type type = module.PropertyType;
                if (!type.IsValueType || type.DeclaringType != typeof(ParticleSystem) || !type.Name.EndsWith("Module"))
                    continue;
                foreach (PropertyInfo property in type.GetProperties(BindingFlags.Public | BindingFlags.Instance))
                {
                    if (!property.CanRead || !property.CanWrite || property.GetIndexParameters().Length != 0)
                        continue;
                    object before = property.GetValue(module.GetValue(system, null), null);
                    object written = Other(before, property.PropertyType);
                    if (written == null)
                        continue;
                    property.SetValue(module.GetValue(system, null), written, null);
                    object read = property.GetValue(module.GetValue(system, null), null);
                    string name = type.Name + "." + property.Name;
                    if (!written.Equals(read))
                        failures += " " + name + " wrote " + written + " read " + read;
                    names += " " + name;
                    ++checkedCount;
                }
            }
            return "checked " + checkedCount + failures + " |" + names;
        }
    }

    // The collision event's look-ups, reached as a script reaches them through an event.
    public static class ParticleCollisionLookups
    {
        public static Component Component(int instanceID)
        {
            return (Component)typeof(ParticleCollisionEvent).GetMethod("InstanceIDToColliderComponent",
                BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { instanceID });
        }

        public static Collider Collider(int instanceID)
        {
            return (Collider)typeof(ParticleCollisionEvent).GetMethod("InstanceIDToCollider",
                BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { instanceID });
        }
    }

    // The benchmark's loops: the shape's radius through the module struct, and an internal call of
    // the same signature that does nothing.
    public static class ParticleBenchCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetRadius(ParticleSystem system, float value);

        public static bool Radii(ParticleSystem system, int count)
        {
            ParticleSystem.ShapeModule shape = system.shape;
            for (int i = 0; i < count; ++i)
                shape.radius = 0.5f;
            return true;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AnchorReadParticles(ParticleSystem system, ParticleSystem.Particle[] particles);

        public static bool ReadParticles(ParticleSystem system, ParticleSystem.Particle[] particles)
        {
            return system.GetParticles(particles) == particles.Length;
        }

        public static bool AnchorRead(ParticleSystem system, ParticleSystem.Particle[] particles)
        {
            return AnchorReadParticles(system, particles) == particles.Length;
        }

        public static bool EmptyCalls(ParticleSystem system, int count)
        {
            for (int i = 0; i < count; ++i)
                EmptySetRadius(system, 0.5f);
            return true;
        }
    }
}
