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
            return SystemInfo.get_graphicsMemorySize() + "|" + SystemInfo.get_graphicsDeviceName() + "|" +
                   SystemInfo.get_graphicsDeviceVendor() + "|" + SystemInfo.get_graphicsDeviceVersion() + "|" +
                   SystemInfo.get_graphicsDeviceID() + "|" + SystemInfo.get_graphicsDeviceVendorID() + "|" +
                   SystemInfo.get_graphicsShaderLevel() + "|" + B(SystemInfo.get_usesOpenGLTextureCoords()) +
                   B(SystemInfo.get_usesReversedZBuffer()) + "|" + SystemInfo.get_maxTextureSize() + "|" +
                   SystemInfo.get_maxRenderTextureSize() + "|" + SystemInfo.get_supportedRenderTargetCount() + "|" +
                   SystemInfo.get_npotSupport() + "|" + SystemInfo.get_copyTextureSupport() + "|" +
                   B(SystemInfo.get_supports3DTextures()) + B(SystemInfo.get_supports2DArrayTextures()) +
                   B(SystemInfo.get_supportsCubemapArrayTextures()) + B(SystemInfo.get_supportsComputeShaders()) +
                   B(SystemInfo.get_supportsInstancing()) + B(SystemInfo.get_supportsRenderToCubemap()) +
                   B(SystemInfo.get_supportsSparseTextures());
        }

        public static string Machine()
        {
            return SystemInfo.get_operatingSystem() + "|" + SystemInfo.get_operatingSystemFamily() + "|" +
                   SystemInfo.get_processorType() + "|" + SystemInfo.get_processorFrequency() + "|" +
                   SystemInfo.get_processorCount() + "|" + SystemInfo.get_systemMemorySize() + "|" +
                   SystemInfo.get_deviceType() + "|" + SystemInfo.get_deviceModel() + "|" +
                   SystemInfo.get_deviceName() + "|" + SystemInfo.get_deviceUniqueIdentifier() + "|" +
                   B(SystemInfo.get_supportsRenderTextures()) + B(SystemInfo.get_supportsStencil()) + "|" +
                   B(SystemInfo.get_supportsAccelerometer()) + B(SystemInfo.get_supportsGyroscope()) +
                   B(SystemInfo.get_supportsLocationService()) + B(SystemInfo.get_supportsVibration());
        }

        public static string Device()
        {
            return SystemInfo.get_graphicsDeviceType() + "|" + B(SystemInfo.get_graphicsMultiThreaded());
        }

        // "1" or "0" for the answer, else the exception's type and message.
        // shadows|raw shadow depth sampling|audio, as 1 or 0.
        public static string ShadowsAndAudio()
        {
            return (SystemInfo.get_supportsShadows() ? "1" : "0") + "|" +
                   (SystemInfo.get_supportsRawShadowDepthSampling() ? "1" : "0") + "|" +
                   (SystemInfo.get_supportsAudio() ? "1" : "0");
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
