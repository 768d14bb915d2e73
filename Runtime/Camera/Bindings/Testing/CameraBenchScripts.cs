// The loops of the Camera binding benchmarks: field-of-view reads and writes and world-to-screen
// conversions, each beside an anchor of internal calls of the same shape.
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class CameraBenchCalls
    {
        public static float FieldOfViews(Camera camera, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                camera.fieldOfView = 60.0f;
                sum += camera.fieldOfView;
            }
            return sum;
        }

        public static float WorldToScreenPoints(Camera camera, int count)
        {
            float sum = 0.0f;
            Vector3 point;
            point.x = 0.5f;
            point.y = 0.25f;
            point.z = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += camera.WorldToScreenPoint(point).x;
            return sum;
        }
    }

    public static class CameraBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyGetFloat(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetFloat(Camera self, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ProjectPoint(Camera self, ref Vector3 position, out Vector3 value);

        public static float FieldOfViews(Camera camera, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                EmptySetFloat(camera, 60.0f);
                sum += EmptyGetFloat(camera);
            }
            return sum;
        }

        public static float WorldToScreenPoints(Camera camera, int count)
        {
            float sum = 0.0f;
            Vector3 point;
            point.x = 0.5f;
            point.y = 0.25f;
            point.z = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                Vector3 value;
                ProjectPoint(camera, ref point, out value);
                sum += value.x;
            }
            return sum;
        }
    }
}
