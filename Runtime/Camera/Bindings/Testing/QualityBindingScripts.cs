// Scripts that drive the QualitySettings bindings and answer in text; the native tests arrange the
// quality levels, the screen, the device and the preferences and check the engine's side.
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class QualityCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        // Each value is set and read back at once, so every answer is the clamp of that value alone.
        public static string Clamps()
        {
            List<string> parts = new List<string>();
            List<string> read = new List<string>();
            foreach (int v in new int[] { 0, 3, 8 }) { QualitySettings.shadowCascades = v; read.Add(QualitySettings.shadowCascades.ToString()); }
            parts.Add("cascades=" + string.Join(",", read.ToArray())); read.Clear();
            foreach (int v in new int[] { 1, 3, 5, 16 }) { QualitySettings.antiAliasing = v; read.Add(QualitySettings.antiAliasing.ToString()); }
            parts.Add("aa=" + string.Join(",", read.ToArray())); read.Clear();
            foreach (int v in new int[] { 25, -7, 0 }) { QualitySettings.maxQueuedFrames = v; read.Add(QualitySettings.maxQueuedFrames.ToString()); }
            parts.Add("frames=" + string.Join(",", read.ToArray())); read.Clear();
            foreach (int v in new int[] { 0, 3, 8 }) { QualitySettings.blendWeights = (BlendWeights)v; read.Add(((int)QualitySettings.blendWeights).ToString()); }
            parts.Add("blend=" + string.Join(",", read.ToArray())); read.Clear();
            foreach (int v in new int[] { 0, 100 }) { QualitySettings.asyncUploadTimeSlice = v; read.Add(QualitySettings.asyncUploadTimeSlice.ToString()); }
            foreach (int v in new int[] { 1, 1024 }) { QualitySettings.asyncUploadBufferSize = v; read.Add(QualitySettings.asyncUploadBufferSize.ToString()); }
            parts.Add("upload=" + string.Join(",", read.ToArray())); read.Clear();
            QualitySettings.shadows = (ShadowQuality)5;
            QualitySettings.shadowResolution = (ShadowResolution)(-1);
            QualitySettings.vSyncCount = 5;
            QualitySettings.masterTextureLimit = 20;
            QualitySettings.anisotropicFiltering = (AnisotropicFiltering)7;
            QualitySettings.lodBias = 0;
            QualitySettings.maximumLODLevel = 9;
            QualitySettings.particleRaycastBudget = -3;
            QualitySettings.shadowDistance = -1;
            QualitySettings.shadowCascade2Split = 2;
            parts.Add("shadows=" + (int)QualitySettings.shadows + " resolution=" + (int)QualitySettings.shadowResolution +
                      " vsync=" + QualitySettings.vSyncCount + " textures=" + QualitySettings.masterTextureLimit +
                      " aniso=" + (int)QualitySettings.anisotropicFiltering + " bias=" + F(QualitySettings.lodBias) +
                      " maxlod=" + QualitySettings.maximumLODLevel + " budget=" + QualitySettings.particleRaycastBudget +
                      " distance=" + F(QualitySettings.shadowDistance) + " split2=" + F(QualitySettings.shadowCascade2Split));
            return string.Join(" ", parts.ToArray());
        }

        public static string Split4(float x, float y, float z)
        {
            Vector3 given; given.x = x; given.y = y; given.z = z;
            QualitySettings.shadowCascade4Split = given;
            Vector3 stored = QualitySettings.shadowCascade4Split;
            return F(stored.x) + "," + F(stored.y) + "," + F(stored.z) + "|" + F(given.x) + "," + F(given.y) + "," + F(given.z);
        }

        // -4 is kept until a texture setter runs the consistency check.
        public static string PixelLightsUntilAConsistencyCheck()
        {
            QualitySettings.pixelLightCount = -4;
            string before = QualitySettings.pixelLightCount.ToString();
            QualitySettings.masterTextureLimit = QualitySettings.masterTextureLimit + 1;
            return before + " " + QualitySettings.pixelLightCount;
        }

        public static string Bools(int raw)
        {
            QualitySettings.softParticles = raw != 0;
            QualitySettings.softVegetation = raw != 0;
            QualitySettings.realtimeReflectionProbes = raw != 0;
            QualitySettings.billboardsFaceCameraPosition = raw != 0;
            return (QualitySettings.softParticles ? "1" : "0") + (QualitySettings.softVegetation ? "1" : "0") +
                   (QualitySettings.realtimeReflectionProbes ? "1" : "0") + (QualitySettings.billboardsFaceCameraPosition ? "1" : "0");
        }

        public static int SetCurrentLevel(int level) { QualitySettings.currentLevel = level; return QualitySettings.currentLevel; }
        public static int SetQualityLevel(int level, bool expensive) { QualitySettings.SetQualityLevel(level, expensive); return QualitySettings.GetQualityLevel(); }
        public static int Increase() { QualitySettings.IncreaseLevel(false); return QualitySettings.GetQualityLevel(); }
        public static int Decrease() { QualitySettings.DecreaseLevel(false); return QualitySettings.GetQualityLevel(); }

        public static string Names()
        {
            string[] names = QualitySettings.names;
            List<string> lengths = new List<string>();
            foreach (string name in names)
                lengths.Add(name.Replace("\0", "\\0") + ":" + name.Length);
            return string.Join(";", lengths.ToArray());
        }

        public static string ColorSpaces()
        {
            return (int)QualitySettings.desiredColorSpace + "," + (int)QualitySettings.activeColorSpace;
        }

        public static string Describe()
        {
            return QualitySettings.currentLevel + " lights=" + QualitySettings.pixelLightCount + " distance=" +
                   F(QualitySettings.shadowDistance) + " aa=" + QualitySettings.antiAliasing + " frames=" + QualitySettings.maxQueuedFrames;
        }

        public static float ShadowDistanceLoop(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                QualitySettings.shadowDistance = i;
                sum += QualitySettings.shadowDistance;
            }
            return sum;
        }
    }
}

namespace ZanthTests
{
    // The anchor of the shadow-distance loop: internal calls of the same shape that do nothing.
    public static class QualityBenchAnchor
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void SetFloat(float value);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern float GetFloat();

        public static float ShadowDistanceLoop(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                SetFloat(i);
                sum += GetFloat();
            }
            return sum;
        }
    }
}
