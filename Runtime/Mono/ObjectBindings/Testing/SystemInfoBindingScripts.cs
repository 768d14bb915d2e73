// Scripts that read SystemInfo: each joins what the members answer into one text the native test
// compares with the record and the services it arranged.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class SystemInfoBindingChecks
    {
        static string B(bool value) { return value ? "1" : "0"; }

        public static string DeviceRecord()
        {
            return SystemInfo.graphicsMemorySize + "|" + SystemInfo.graphicsDeviceName + "|" +
                   SystemInfo.graphicsDeviceVendor + "|" + SystemInfo.graphicsDeviceVersion + "|" +
                   SystemInfo.graphicsDeviceID + "|" + SystemInfo.graphicsDeviceVendorID + "|" +
                   SystemInfo.graphicsShaderLevel + "|" + B(SystemInfo.usesOpenGLTextureCoords) +
                   B(SystemInfo.usesReversedZBuffer) + "|" + SystemInfo.maxTextureSize + "|" +
                   SystemInfo.maxRenderTextureSize + "|" + SystemInfo.supportedRenderTargetCount + "|" +
                   SystemInfo.npotSupport + "|" + SystemInfo.copyTextureSupport + "|" +
                   B(SystemInfo.supports3DTextures) + B(SystemInfo.supports2DArrayTextures) +
                   B(SystemInfo.supportsCubemapArrayTextures) + B(SystemInfo.supportsComputeShaders) +
                   B(SystemInfo.supportsInstancing) + B(SystemInfo.supportsRenderToCubemap) +
                   B(SystemInfo.supportsSparseTextures);
        }

        public static string Machine()
        {
            return SystemInfo.operatingSystem + "|" + SystemInfo.operatingSystemFamily + "|" +
                   SystemInfo.processorType + "|" + SystemInfo.processorFrequency + "|" +
                   SystemInfo.processorCount + "|" + SystemInfo.systemMemorySize + "|" +
                   SystemInfo.deviceType + "|" + SystemInfo.deviceModel + "|" +
                   SystemInfo.deviceName + "|" + SystemInfo.deviceUniqueIdentifier + "|" +
                   B(SystemInfo.supportsRenderTextures) + B(SystemInfo.supportsStencil) + "|" +
                   B(SystemInfo.supportsAccelerometer) + B(SystemInfo.supportsGyroscope) +
                   B(SystemInfo.supportsLocationService) + B(SystemInfo.supportsVibration);
        }

        public static string Device()
        {
            return SystemInfo.graphicsDeviceType + "|" + B(SystemInfo.graphicsMultiThreaded);
        }

        // "1" or "0" for the answer, else the exception's type and message.
        // shadows|raw shadow depth sampling|audio, as 1 or 0.
        public static string ShadowsAndAudio()
        {
            return (SystemInfo.supportsShadows ? "1" : "0") + "|" +
                   (SystemInfo.supportsRawShadowDepthSampling ? "1" : "0") + "|" +
                   (SystemInfo.supportsAudio ? "1" : "0");
        }

        // image effects|motion vectors, as 1 or 0.
        public static string ImageEffectsAndMotionVectors()
        {
            return B(SystemInfo.supportsImageEffects) + "|" + B(SystemInfo.supportsMotionVectors);
        }

        public static string TextureFormat(int format, bool render)
        {
            try
            {
                return B(render ? SystemInfo.SupportsRenderTextureFormat(format) : SystemInfo.SupportsTextureFormat(format));
            }
            catch (ArgumentException exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }
    }
}
