// Scripts that drive the Camera bindings: each sets or reads what it is told on the camera it is
// given and answers in text; the native test arranges the camera and checks the engine's side.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Reflection.Emit;
using ZanthEngine;

namespace ZanthTests
{
    public static class CameraCalls
    {
        static Vector3 Vec(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static Color Col(float r, float g, float b, float a) { Color c; c.r = r; c.g = g; c.b = b; c.a = a; return c; }
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }
        static string M(Matrix4x4 m)
        {
            return F(m.m00) + "," + F(m.m11) + "," + F(m.m22) + "," + F(m.m23) + "," + F(m.m32) + "," + F(m.m03) + "," + F(m.m13) + "," + F(m.m33);
        }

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

        // Writes one property through its setter and reads it back through its getter.
        public static string SetAndGet(Camera camera, string property, float value)
        {
            PropertyInfo info = typeof(Camera).GetProperty(property);
            Type type = info.PropertyType;
            object boxed;
            if (type == typeof(float))
                boxed = value;
            else if (type == typeof(int))
                boxed = (int)value;
            else
                boxed = Enum.ToObject(type, (int)value);
            info.SetValue(camera, boxed, null);
            object back = info.GetValue(camera, null);
            return type == typeof(float) ? F((float)back) : Convert.ToInt32(back).ToString(CultureInfo.InvariantCulture);
        }

        public static string Get(Camera camera, string property)
        {
            object back = typeof(Camera).GetProperty(property).GetValue(camera, null);
            if (back is float)
                return F((float)back);
            if (back is bool)
                return (bool)back ? "1" : "0";
            return Convert.ToInt32(back).ToString(CultureInfo.InvariantCulture);
        }

        // The setter called from IL with the raw byte, as a caller that does not normalise its bools.
        public static string SetBoolByte(Camera camera, string property, int raw)
        {
            MethodInfo setter = typeof(Camera).GetProperty(property).GetSetMethod();
            DynamicMethod caller = new DynamicMethod("Set" + property, typeof(void), new Type[] { typeof(Camera) }, typeof(CameraCalls), true);
            ILGenerator il = caller.GetILGenerator();
            il.Emit(OpCodes.Ldarg_0);
            il.Emit(OpCodes.Ldc_I4, raw);
            il.Emit(OpCodes.Call, setter);
            il.Emit(OpCodes.Ret);
            caller.Invoke(null, new object[] { camera });
            return Get(camera, property);
        }

        public static string Background(Camera camera, float r, float g, float b, float a)
        {
            camera.backgroundColor = Col(r, g, b, a);
            Color c = camera.backgroundColor;
            return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a);
        }

        public static string Projection(Camera camera) { return M(camera.projectionMatrix); }
        public static string NonJittered(Camera camera) { return M(camera.nonJitteredProjectionMatrix); }
        public static string WorldToCamera(Camera camera) { return M(camera.worldToCameraMatrix); }
        public static string CameraToWorld(Camera camera) { return M(camera.cameraToWorldMatrix); }

        static Matrix4x4 Diagonal(float d, float m20)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = d; m.m11 = d; m.m22 = d; m.m33 = 1.0f; m.m20 = m20;
            return m;
        }

        public static void SetProjection(Camera camera, float diagonal, float m20) { camera.projectionMatrix = Diagonal(diagonal, m20); }
        public static void SetNonJittered(Camera camera, float diagonal) { camera.nonJitteredProjectionMatrix = Diagonal(diagonal, 0.0f); }
        public static void SetWorldToCamera(Camera camera, float diagonal) { camera.worldToCameraMatrix = Diagonal(diagonal, 0.0f); }
        public static void ResetWorldToCamera(Camera camera) { camera.ResetWorldToCameraMatrix(); }
        public static void ResetProjection(Camera camera) { camera.ResetProjectionMatrix(); }
        public static void ResetFieldOfView(Camera camera) { camera.ResetFieldOfView(); }
        public static void ResetAspect(Camera camera) { camera.ResetAspect(); }
        public static string Velocity(Camera camera) { return V(camera.velocity); }

        public static string WorldToScreen(Camera camera, float x, float y, float z) { return V(camera.WorldToScreenPoint(Vec(x, y, z))); }
        public static string WorldToViewport(Camera camera, float x, float y, float z) { return V(camera.WorldToViewportPoint(Vec(x, y, z))); }
        public static string ViewportToWorld(Camera camera, float x, float y, float z) { return V(camera.ViewportToWorldPoint(Vec(x, y, z))); }

        // The four corners, or the exception; the array starts filled with 7s so a write shows.
        public static string Corners(Camera camera, int length, float z, int eye)
        {
            Vector3[] corners = length < 0 ? null : new Vector3[length];
            for (int i = 0; i < Math.Max(length, 0); ++i)
                corners[i] = Vec(7, 7, 7);
            // The extern itself, so that a null camera reaches the native.
            MethodInfo extern_ = typeof(Camera).GetMethod("INTERNAL_CALL_CalculateFrustumCornersInternal", BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = new object[] { camera, new Rect(0, 0, 1, 1), z, (Camera.MonoOrStereoscopicEye)eye, corners };
            string outcome = Outcome(() => extern_.Invoke(null, arguments));
            if (outcome != "")
            {
                for (int i = 0; i < Math.Max(length, 0); ++i)
                    if (corners[i].x != 7 || corners[i].y != 7 || corners[i].z != 7)
                        return outcome + " written " + i;
                return outcome;
            }
            List<string> parts = new List<string>();
            for (int i = 0; i < 4; ++i)
                parts.Add(V(corners[i]));
            return string.Join(";", parts.ToArray());
        }

        static Matrix4x4 Translation(float x)
        {
            Matrix4x4 m = Diagonal(1.0f, 0.0f);
            m.m03 = x;
            return m;
        }

        // Eye matrices by their translation x (m03) and diagonal (m00).
        static string E(Matrix4x4 m) { return F(m.m00) + "/" + F(m.m03); }

        public static string StereoViews(Camera camera)
        {
            Matrix4x4[] first = camera.GetStereoViewMatrices();
            Matrix4x4[] second = camera.GetStereoViewMatrices();
            return first.Length + ":" + E(first[0]) + "," + E(first[1]) + (object.ReferenceEquals(first, second) ? " same" : " new") +
                   " eye5:" + E(camera.GetStereoViewMatrix((Camera.StereoscopicEye)5));
        }

        public static string StereoProjections(Camera camera)
        {
            Matrix4x4[] first = camera.GetStereoProjectionMatrices();
            Matrix4x4[] second = camera.GetStereoProjectionMatrices();
            return first.Length + ":" + E(first[0]) + "," + E(first[1]) + (object.ReferenceEquals(first, second) ? " same" : " new") +
                   " eye5:" + E(camera.GetStereoProjectionMatrix((Camera.StereoscopicEye)5));
        }

        public static void SetStereoView(Camera camera, int eye, float x) { camera.SetStereoViewMatrix((Camera.StereoscopicEye)eye, Translation(x)); }
        public static void SetStereoViews(Camera camera, float left, float right) { camera.SetStereoViewMatrices(Translation(left), Translation(right)); }
        public static void SetStereoProjections(Camera camera, float left, float right) { camera.SetStereoProjectionMatrices(Translation(left), Translation(right)); }
        public static void SetStereoProjection(Camera camera, int eye, float x) { camera.SetStereoProjectionMatrix((Camera.StereoscopicEye)eye, Translation(x)); }
        public static void ResetStereoViews(Camera camera) { camera.ResetStereoViewMatrices(); }
        public static void ResetStereoProjections(Camera camera) { camera.ResetStereoProjectionMatrices(); }

        static string N(Camera camera) { return camera == null ? "null" : camera.name; }

        public static string MainAndCurrent() { return N(Camera.main) + "/" + N(Camera.current); }
        public static string AllCamerasCount() { return Camera.allCamerasCount.ToString(CultureInfo.InvariantCulture); }
        public static string StaticAnswers()
        {
            MethodInfo filtered = typeof(Camera).GetMethod("IsFiltered", BindingFlags.NonPublic | BindingFlags.Static);
            return Camera.PreviewCullingLayer + "," + filtered.Invoke(null, new object[] { null });
        }

        // The largest difference of the oblique matrix of the near plane from the projection, and of
        // the projection afterwards from before.
        public static string ObliqueNearPlane(Camera camera)
        {
            Matrix4x4 before = camera.projectionMatrix;
            Vector4 plane;
            plane.x = 0;
            plane.y = 0;
            plane.z = -1;
            plane.w = -camera.nearClipPlane;
            Matrix4x4 oblique = camera.CalculateObliqueMatrix(plane);
            Matrix4x4 after = camera.projectionMatrix;
            return F(Largest(before, oblique)) + "," + F(Largest(before, after));
        }

        static float Largest(Matrix4x4 a, Matrix4x4 b)
        {
            float[] x = { a.m00, a.m01, a.m02, a.m03, a.m10, a.m11, a.m12, a.m13, a.m20, a.m21, a.m22, a.m23, a.m30, a.m31, a.m32, a.m33 };
            float[] y = { b.m00, b.m01, b.m02, b.m03, b.m10, b.m11, b.m12, b.m13, b.m20, b.m21, b.m22, b.m23, b.m30, b.m31, b.m32, b.m33 };
            float largest = 0;
            for (int i = 0; i < 16; ++i)
                largest = Math.Max(largest, Math.Abs(x[i] - y[i]));
            return largest;
        }

        // Length, the first value, whether two calls share an array, and whether a write reached the camera.
        public static string LayerCullDistances(Camera camera)
        {
            float[] first = camera.layerCullDistances;
            float[] second = camera.layerCullDistances;
            first[3] = 99;
            float[] third = camera.layerCullDistances;
            return first.Length + "," + F(second[3]) + (object.ReferenceEquals(first, second) ? " same" : " new") + "," + F(third[3]);
        }

        public static string RemoveCommandBuffers(Camera camera, int evt)
        {
            camera.RemoveCommandBuffers((ZanthEngine.Rendering.CameraEvent)evt);
            return camera.commandBufferCount.ToString(CultureInfo.InvariantCulture);
        }

        public static string ScreenRay(Camera camera, float x, float y, float z)
        {
            Ray ray = camera.ScreenPointToRay(Vec(x, y, z));
            return V(ray.origin) + "|" + V(ray.direction);
        }

        // A destroyed camera's out storage keeps the caller's sentinel.
        public static string DestroyedOutStorage(Camera camera)
        {
            MethodInfo getter = typeof(Camera).GetMethod("INTERNAL_get_backgroundColor", BindingFlags.NonPublic | BindingFlags.Instance);
            object[] arguments = new object[] { Col(0.25f, 0.5f, 0.75f, 0.125f) };
            string outcome = Outcome(() => getter.Invoke(camera, arguments));
            Color after = (Color)arguments[0];
            return outcome + " " + F(after.r) + "," + F(after.g) + "," + F(after.b) + "," + F(after.a);
        }

        // Every internal call of Camera with a null self (corner arrays of four, so only self is
        // wrong); the members whose outcome is not the empty NullReferenceException, and the count.
        public static string EveryInternalCallWithANullSelf(int expected)
        {
            List<string> wrong = new List<string>();
            int count = 0;
            foreach (MethodInfo method in typeof(Camera).GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                                                    BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ++count;
                bool takesCamera = !method.IsStatic;
                foreach (ParameterInfo info in method.GetParameters())
                    takesCamera |= info.ParameterType == typeof(Camera);
                // The static members that touch no camera have no self to be wrong.
                if (!takesCamera)
                    continue;
                DynamicMethod caller = new DynamicMethod("Call" + method.Name, typeof(void), Type.EmptyTypes, typeof(CameraCalls), true);
                ILGenerator il = caller.GetILGenerator();
                if (!method.IsStatic)
                    il.Emit(OpCodes.Ldnull);
                foreach (ParameterInfo info in method.GetParameters())
                {
                    Type parameter = info.ParameterType;
                    if (parameter.IsByRef)
                        il.Emit(OpCodes.Ldloca, il.DeclareLocal(parameter.GetElementType()));
                    else if (parameter == typeof(Vector3[]))
                    {
                        il.Emit(OpCodes.Ldc_I4_4);
                        il.Emit(OpCodes.Newarr, typeof(Vector3));
                    }
                    else if (parameter == typeof(RenderBuffer[]))
                    {
                        il.Emit(OpCodes.Ldc_I4_1);
                        il.Emit(OpCodes.Newarr, typeof(RenderBuffer));
                    }
                    else if (parameter == typeof(float))
                        il.Emit(OpCodes.Ldc_R4, 0.0f);
                    else if (parameter.IsValueType)
                        il.Emit(OpCodes.Ldc_I4_0);
                    else
                        il.Emit(OpCodes.Ldnull);
                }
                il.Emit(OpCodes.Call, method);
                if (method.ReturnType != typeof(void))
                    il.Emit(OpCodes.Pop);
                il.Emit(OpCodes.Ret);
                string outcome = Outcome(() => caller.Invoke(null, null));
                // The runtime itself refuses a null receiver of an instance extern before the
                // native runs, with its own message; a destroyed camera reaches the native.
                if (!method.IsStatic && outcome.StartsWith("NullReferenceException:"))
                    continue;
                if (outcome != "NullReferenceException:")
                    wrong.Add(method.Name + "=" + outcome);
            }
            wrong.Sort(StringComparer.Ordinal);
            if (count != expected)
                wrong.Add("count=" + count);
            return string.Join(" ", wrong.ToArray());
        }

        // Every internal call once on a live camera: the ones that raise, by name.
        public static string EveryInternalCallOnALiveCamera(Camera camera)
        {
            List<string> wrong = new List<string>();
            foreach (MethodInfo method in typeof(Camera).GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                                                    BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    if (parameter.IsByRef)
                        parameter = parameter.GetElementType();
                    if (parameter == typeof(Camera))
                        arguments[i] = camera;
                    else if (parameter == typeof(Vector3[]))
                        arguments[i] = new Vector3[4];
                    else if (parameter.IsValueType)
                        arguments[i] = Activator.CreateInstance(parameter);
                }
                string outcome = Outcome(() => method.Invoke(method.IsStatic ? null : camera, arguments));
                if (outcome != "")
                    wrong.Add(method.Name + "=" + outcome);
            }
            wrong.Sort(StringComparer.Ordinal);
            return string.Join(" ", wrong.ToArray());
        }
    }
}
