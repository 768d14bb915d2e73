// Scripts that drive the Projector and LensFlare bindings and answer in text; the native test makes
// the components and checks the stored values.
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class EffectCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Planes(Projector p) { return F(p.nearClipPlane) + "," + F(p.farClipPlane); }

        // The projection's limits as scripts reach them: planes closer than the minimum gap, a near
        // plane at or below zero for a perspective projector, a field of view and sizes below their
        // floors; each step answered as near,far or the value read back.
        public static string ProjectionCases(Projector p)
        {
            string answer = "";
            p.orthographic = false;
            p.nearClipPlane = 0.0f;
            answer += Planes(p);
            p.farClipPlane = 5.005f;
            p.nearClipPlane = 5.0f;
            answer += "|" + Planes(p);
            p.orthographic = true;
            p.nearClipPlane = 0.0f;
            p.farClipPlane = -0.005f;
            answer += "|" + Planes(p);
            p.nearClipPlane = -5.0f;
            p.farClipPlane = 10.0f;
            p.orthographic = false;
            answer += "|" + Planes(p);
            p.fieldOfView = -1e-9f;
            answer += "|" + F(p.fieldOfView);
            p.aspectRatio = 0.0f;
            p.orthographicSize = 1e-8f;
            answer += "|" + F(p.aspectRatio) + "," + F(p.orthographicSize);
            return answer;
        }

        // Neither the mask nor the material repairs the projection.
        public static string StoreOnly(Projector p, Material material)
        {
            p.ignoreLayers = -16;
            p.material = material;
            string first = p.ignoreLayers + "," + ((object)p.material == null ? "null" : "material");
            p.material = null;
            return first + "," + ((object)p.material == null ? "null" : "material");
        }

        public static string FlareSettings(LensFlare lensFlare, Flare flare)
        {
            Color c; c.r = 2.0f; c.g = -1.0f; c.b = 0.5f; c.a = 7.0f;
            lensFlare.color = c;
            lensFlare.brightness = -3.0f;
            lensFlare.fadeSpeed = 0.5f;
            lensFlare.flare = flare;
            Color read = lensFlare.color;
            string answer = F(read.r) + "," + F(read.g) + "," + F(read.b) + "," + F(read.a) + "|" + F(lensFlare.brightness) +
                            "|" + F(lensFlare.fadeSpeed) + "|" + ((object)lensFlare.flare == null ? "null" : "flare");
            lensFlare.flare = null;
            return answer + "|" + ((object)lensFlare.flare == null ? "null" : "flare");
        }

        public static string NearOnDestroyed(Projector p)
        {
            try
            {
                return F(p.nearClipPlane);
            }
            catch (System.NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }
    }
}
