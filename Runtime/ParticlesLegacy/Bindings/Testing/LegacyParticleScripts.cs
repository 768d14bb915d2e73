using System.Globalization;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    // Scripts that drive the legacy particle components through every bound member and report what
    // they read back as text, so that the tests compare one line per call.
    public static class LegacyParticleCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }
        static string C(Color c) { return "(" + F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) + ")"; }
        static string R(Rect r) { return "[" + F(r.x) + " " + F(r.y) + " " + F(r.width) + " " + F(r.height) + "]"; }
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Color Col(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }

        static string Failure(System.Exception e) { return e.GetType().Name + ":" + e.Message; }

        // The emitter's settings: each set, then read back; the clamped ones given negatives.
        public static string EmitterSettings(ParticleEmitter e)
        {
            StringBuilder s = new StringBuilder();
            e.emit = false; s.Append(e.emit).Append(' ');
            e.emit = true; s.Append(e.emit).Append(' ');
            e.minSize = -1; s.Append(F(e.minSize)).Append(' ');
            e.maxSize = 2.5f; s.Append(F(e.maxSize)).Append(' ');
            e.minEnergy = -3; s.Append(F(e.minEnergy)).Append(' ');
            e.maxEnergy = 4; s.Append(F(e.maxEnergy)).Append(' ');
            e.minEmission = -5; s.Append(F(e.minEmission)).Append(' ');
            e.maxEmission = 6; s.Append(F(e.maxEmission)).Append(' ');
            e.emitterVelocityScale = -0.5f; s.Append(F(e.emitterVelocityScale)).Append(" | ");
            e.worldVelocity = Vec(1, 2, 3); s.Append(V(e.worldVelocity)).Append(' ');
            e.localVelocity = Vec(-1, 0, 0.5f); s.Append(V(e.localVelocity)).Append(' ');
            e.rndVelocity = Vec(0, 7, 0); s.Append(V(e.rndVelocity)).Append(" | ");
            e.useWorldSpace = false; s.Append(e.useWorldSpace).Append(' ');
            e.rndRotation = true; s.Append(e.rndRotation).Append(' ');
            e.angularVelocity = -90; s.Append(F(e.angularVelocity)).Append(' ');
            e.rndAngularVelocity = -10; s.Append(F(e.rndAngularVelocity)).Append(' ');
            e.enabled = false; s.Append(e.enabled).Append(' ');
            e.enabled = true; s.Append(e.enabled);
            return s.ToString();
        }

        // Emission, the particles as records both ways, simulation and clearing.
        public static string EmitterParticles(ParticleEmitter e)
        {
            StringBuilder s = new StringBuilder();
            e.Emit(Vec(1, 2, 3), Vec(0, 1, 0), 0.5f, 2, Col(2, -1, 0.5f, 1), 90, 45);
            e.Emit(Vec(-1, 0, 0), Vec(0, 0, 0), 1, 3, Col(0, 0, 1, 1));
            s.Append(e.particleCount).Append(' ');
            Particle[] particles = e.particles;
            s.Append(particles.Length).Append(' ');
            Particle p = particles[0];
            s.Append(V(p.position)).Append(' ').Append(V(p.velocity)).Append(' ').Append(F(p.size)).Append(' ');
            s.Append(F(p.energy)).Append(' ').Append(F(p.startEnergy)).Append(' ').Append(F(p.rotation)).Append(' ');
            s.Append(F(p.angularVelocity)).Append(' ').Append(C(p.color)).Append(" | ");

            e.Simulate(0.5f);
            s.Append(F(e.particles[0].energy)).Append(' ').Append(V(e.particles[0].position)).Append(" | ");

            Particle changed = particles[1];
            changed.position = Vec(9, 8, 7);
            changed.energy = 5;
            changed.rotation = 180;
            e.particles = new Particle[] { changed };
            s.Append(e.particleCount).Append(' ').Append(V(e.particles[0].position)).Append(' ');
            s.Append(F(e.particles[0].rotation)).Append(" | ");

            e.Emit(-3);
            s.Append(e.particleCount).Append(' ');
            e.Emit(2);
            s.Append(e.particleCount).Append(' ');
            e.ClearParticles();
            s.Append(e.particleCount).Append(' ');
            e.Emit(1);
            e.particles = null;
            s.Append(e.particleCount).Append(' ').Append(e.particles.Length);
            return s.ToString();
        }

        public static string AnimatorSettings(ParticleAnimator a)
        {
            StringBuilder s = new StringBuilder();
            a.doesAnimateColor = false; s.Append(a.doesAnimateColor).Append(' ');
            a.worldRotationAxis = Vec(0, 1, 0); s.Append(V(a.worldRotationAxis)).Append(' ');
            a.localRotationAxis = Vec(1, 0, 0); s.Append(V(a.localRotationAxis)).Append(' ');
            a.sizeGrow = -0.25f; s.Append(F(a.sizeGrow)).Append(' ');
            a.rndForce = Vec(1, 1, 1); s.Append(V(a.rndForce)).Append(' ');
            a.force = Vec(0, -9.5f, 0); s.Append(V(a.force)).Append(' ');
            a.damping = 5; s.Append(F(a.damping)).Append(' ');
            a.autodestruct = true; s.Append(a.autodestruct).Append(" | ");
            Color[] colors = a.colorAnimation;
            s.Append(colors.Length).Append(' ');
            colors[0] = Col(1, 0, 0, 1);
            colors[4] = Col(0, 0.5f, 1, 0);
            a.colorAnimation = colors;
            Color[] back = a.colorAnimation;
            s.Append(C(back[0])).Append(' ').Append(C(back[4])).Append(" | ");
            try { a.colorAnimation = new Color[4]; s.Append("stored"); }
            catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { a.colorAnimation = null; s.Append("stored"); }
            catch (System.Exception ex) { s.Append(Failure(ex)); }
            return s.ToString();
        }

        public static string RendererSettings(ParticleRenderer r)
        {
            StringBuilder s = new StringBuilder();
            r.particleRenderMode = ParticleRenderMode.Stretch; s.Append(r.particleRenderMode).Append(' ');
            r.particleRenderMode = (ParticleRenderMode)7; s.Append((int)r.particleRenderMode).Append(' ');
            r.lengthScale = 2; s.Append(F(r.lengthScale)).Append(' ');
            r.velocityScale = -1; s.Append(F(r.velocityScale)).Append(' ');
            r.cameraVelocityScale = 0.5f; s.Append(F(r.cameraVelocityScale)).Append(' ');
            r.maxParticleSize = 0.75f; s.Append(F(r.maxParticleSize)).Append(" | ");
            r.uvAnimationXTile = 2; s.Append(r.uvAnimationXTile).Append(' ');
            r.uvAnimationYTile = 0; s.Append(r.uvAnimationYTile).Append(' ');
            r.uvAnimationYTile = 2; s.Append(r.uvAnimationYTile).Append(' ');
            r.uvAnimationCycles = 3; s.Append(F(r.uvAnimationCycles)).Append(' ');
            Rect[] tiles = r.uvTiles;
            s.Append(tiles.Length).Append(' ').Append(R(tiles[0])).Append(' ').Append(R(tiles[3])).Append(" | ");
            r.uvTiles = new Rect[] { new Rect(0.25f, 0.25f, 0.5f, 0.5f) };
            s.Append(r.uvTiles.Length).Append(' ').Append(R(r.uvTiles[0])).Append(' ');
            r.uvTiles = new Rect[0];
            s.Append(r.uvTiles.Length).Append(" | ");
            try { r.uvTiles = null; s.Append("stored"); }
            catch (System.Exception ex) { s.Append(Failure(ex)); }
            return s.ToString();
        }

        // Members of components whose native object is gone: each raises, and the array setters
        // look at their array first.
        public static string OnDestroyed(ParticleEmitter e, ParticleAnimator a, ParticleRenderer r)
        {
            StringBuilder s = new StringBuilder();
            try { s.Append(F(e.minSize)); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { e.Emit(1); s.Append("emitted"); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { e.ClearParticles(); s.Append("cleared"); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { a.colorAnimation = new Color[5]; s.Append("stored"); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { a.colorAnimation = new Color[3]; s.Append("stored"); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { r.uvTiles = new Rect[1]; s.Append("stored"); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            s.Append(" | ");
            try { s.Append(r.uvAnimationYTile); } catch (System.Exception ex) { s.Append(Failure(ex)); }
            return s.ToString();
        }
    }
}
