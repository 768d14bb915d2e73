// Scripts that drive the Camera bindings of targets and rendering: each does what it is told on
// the camera it is given and answers in text; the native test arranges the scene and checks the
// engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class CameraRenderingCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string R(Rect r) { return F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height); }
        static Ray MakeRay(float ox, float oy, float oz, float dx, float dy, float dz)
        {
            Vector3 origin;
            origin.x = ox; origin.y = oy; origin.z = oz;
            Vector3 direction;
            direction.x = dx; direction.y = dy; direction.z = dz;
            return new Ray(origin, direction);
        }

        static string Name(ZanthEngine.Object o) { return o == null ? "null" : o.name; }

        static string Outcome(Action action)
        {
            try
            {
                action();
            }
            catch (TargetInvocationException wrapped)
            {
                Exception inner = wrapped.InnerException;
                return inner.GetType().Name + ":" + inner.Message;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "";
        }

        // Every internal call that takes a camera, with the destroyed camera for each camera and
        // null or zero for the rest: the members whose outcome is not the empty
        // NullReferenceException, sorted.
        public static string EveryInternalCallOnADestroyedCamera(Camera destroyed)
        {
            List<string> other = new List<string>();
            foreach (MethodInfo method in typeof(Camera).GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                                                    BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                bool takesCamera = !method.IsStatic;
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    if (parameter.IsByRef)
                        parameter = parameter.GetElementType();
                    if (parameter == typeof(Camera))
                    {
                        arguments[i] = destroyed;
                        takesCamera = true;
                    }
                    else if (parameter == typeof(Vector3[]))
                        arguments[i] = new Vector3[4];
                    else if (parameter == typeof(RenderBuffer[]))
                        arguments[i] = new RenderBuffer[1];
                    else if (parameter.IsValueType)
                        arguments[i] = Activator.CreateInstance(parameter);
                }
                if (!takesCamera)
                    continue;
                string outcome = Outcome(() => method.Invoke(method.IsStatic ? null : destroyed, arguments));
                if (outcome != "NullReferenceException:")
                    other.Add(method.Name + "=" + outcome);
            }
            other.Sort(StringComparer.Ordinal);
            return string.Join(" ", other.ToArray());
        }

        // Sets the normalized rectangle; answers it, the pixel rectangle and the pixel size.
        public static string Viewport(Camera camera, float x, float y, float w, float h)
        {
            camera.rect = new Rect(x, y, w, h);
            return R(camera.rect) + "|" + R(camera.pixelRect) + "|" + camera.pixelWidth + "x" + camera.pixelHeight;
        }

        public static string SetPixelRect(Camera camera, float x, float y, float w, float h)
        {
            camera.pixelRect = new Rect(x, y, w, h);
            return R(camera.rect);
        }

        public static string TargetDisplay(Camera camera, int display)
        {
            camera.targetDisplay = display;
            return camera.targetDisplay.ToString(CultureInfo.InvariantCulture);
        }

        // Whether the getter hands back the object set, then the pixel rectangle.
        public static string TargetTexture(Camera camera, RenderTexture texture)
        {
            camera.targetTexture = texture;
            RenderTexture back = camera.targetTexture;
            return (back == null ? "null" : (object.ReferenceEquals(back, texture) ? "same" : "other")) + "|" + R(camera.pixelRect);
        }

        public static string SetLayerCullDistances(Camera camera, int length, float first)
        {
            float[] distances = length < 0 ? null : new float[length];
            if (length > 0)
                distances[0] = first;
            string outcome = Outcome(() => camera.layerCullDistances = distances);
            return outcome != "" ? outcome : F(camera.layerCullDistances[0]);
        }

        public static string RenderToCubemaps(Camera camera)
        {
            return camera.RenderToCubemap((RenderTexture)null) + "," + camera.RenderToCubemap((Cubemap)null, 63);
        }

        public static string CopyFrom(Camera camera, Camera other)
        {
            return Outcome(() => camera.CopyFrom(other));
        }

        public static string HDRWarnings(Camera camera)
        {
            string[] warnings = camera.GetHDRWarnings();
            return warnings.Length + (warnings.Length > 0 ? ":" + string.Join("|", warnings) : "");
        }

        public static string AddCommandBuffer(Camera camera, int evt, CommandBuffer buffer)
        {
            return Outcome(() => camera.AddCommandBuffer((CameraEvent)evt, buffer));
        }

        public static string RemoveCommandBuffer(Camera camera, int evt, CommandBuffer buffer)
        {
            return Outcome(() => camera.RemoveCommandBuffer((CameraEvent)evt, buffer));
        }

        // The count, whether the elements are distinct objects and distinct from the one given; the
        // array itself stays with the caller.
        public static CommandBuffer[] GetCommandBuffers(Camera camera, int evt) { return Listed(camera.GetCommandBuffers((CameraEvent)evt)); }

        // Every array of wrappers handed out here, kept until DisposeListed gives their references
        // back, so that no finalizer releases them at a moment of its own.
        static readonly List<CommandBuffer[]> s_Listed = new List<CommandBuffer[]>();
        static CommandBuffer[] Listed(CommandBuffer[] buffers)
        {
            s_Listed.Add(buffers);
            return buffers;
        }
        public static string DisposeListed()
        {
            foreach (CommandBuffer[] list in s_Listed)
                foreach (CommandBuffer listed in list)
                    listed.Dispose();
            s_Listed.Clear();
            return "";
        }
        public static string Distinct(CommandBuffer[] buffers, CommandBuffer given)
        {
            for (int i = 0; i < buffers.Length; ++i)
            {
                if (object.ReferenceEquals(buffers[i], given))
                    return buffers.Length + ":given";
                for (int j = 0; j < i; ++j)
                    if (object.ReferenceEquals(buffers[i], buffers[j]))
                        return buffers.Length + ":shared";
            }
            return buffers.Length + ":distinct";
        }
        public static string BothCalls(Camera camera, int evt)
        {
            CommandBuffer[] first = Listed(camera.GetCommandBuffers((CameraEvent)evt));
            CommandBuffer[] second = Listed(camera.GetCommandBuffers((CameraEvent)evt));
            for (int i = 0; i < first.Length; ++i)
                if (object.ReferenceEquals(first[i], second[i]))
                    return "shared";
            return first.Length + "," + second.Length + " new";
        }

        static string Names(Camera[] cameras, int count)
        {
            List<string> names = new List<string>();
            for (int i = 0; i < count; ++i)
                names.Add(Name(cameras[i]));
            return string.Join(",", names.ToArray());
        }

        public static string AllCameras()
        {
            Camera[] first = Camera.allCameras;
            Camera[] second = Camera.allCameras;
            bool same = first.Length == second.Length;
            for (int i = 0; same && i < first.Length; ++i)
                same = object.ReferenceEquals(first[i], second[i]);
            return Names(first, first.Length) + (same ? " same" : " differ");
        }

        // The caller's array starts filled with the given camera, so that a write shows.
        public static string GetAllCameras(int length, Camera filler)
        {
            Camera[] cameras = length < 0 ? null : new Camera[length];
            for (int i = 0; i < Math.Max(length, 0); ++i)
                cameras[i] = filler;
            int count = -1;
            string outcome = Outcome(() => count = Camera.GetAllCameras(cameras));
            if (outcome != "")
                return outcome + (cameras != null ? " " + Names(cameras, cameras.Length) : "");
            return count + ":" + Names(cameras, cameras.Length);
        }

        // The raycast externs themselves, so that a null camera reaches the native.
        public static string Raycast(Camera camera, float ox, float oy, float oz, float dx, float dy, float dz, float distance, int trigger)
        {
            MethodInfo extern_ = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry", BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = new object[] { camera, MakeRay(ox, oy, oz, dx, dy, dz), distance, 0, trigger };
            GameObject hit = null;
            string outcome = Outcome(() => hit = (GameObject)extern_.Invoke(null, arguments));
            return outcome != "" ? outcome : Name(hit);
        }

        public static string Raycast2D(Camera camera, float ox, float oy, float oz, float dx, float dy, float dz, float distance)
        {
            MethodInfo extern_ = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry2D", BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = new object[] { camera, MakeRay(ox, oy, oz, dx, dy, dz), distance, 0 };
            GameObject hit = null;
            string outcome = Outcome(() => hit = (GameObject)extern_.Invoke(null, arguments));
            return outcome != "" ? outcome : Name(hit);
        }

        public static string RenderAndCurrent(Camera camera, bool dontRestore)
        {
            if (dontRestore)
                camera.RenderDontRestore();
            else
                camera.Render();
            return Name(Camera.current);
        }

        public static string RenderWithShader(Camera camera, Shader shader, string tag)
        {
            camera.RenderWithShader(shader, tag);
            return Name(Camera.current);
        }

        public static void SetReplacementShader(Camera camera, Shader shader, string tag) { camera.SetReplacementShader(shader, tag); }

        public static string SetupCurrent(Camera camera)
        {
            Camera.SetupCurrent(camera);
            return Name(Camera.current);
        }
    }
}
