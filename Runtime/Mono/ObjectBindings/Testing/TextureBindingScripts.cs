// Scripts that drive the texture bindings: a reflection sweep over the engine's texture externs
// (every one registered, every instance one refusing a destroyed texture) and the reads and writes
// the native tests check on the engine's side.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class TextureBindingChecks
    {
        static readonly Type[] TextureClasses = { typeof(Texture), typeof(Texture2D), typeof(Graphics) };

        // The creation externs make a native object for the managed one they are given; the
        // constructors call them (Created below), so the sweeps leave them out.
        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 &&
                   !method.Name.StartsWith("Internal_Create");
        }

        static object[] Arguments(MethodInfo method, Texture texture)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (typeof(Texture).IsAssignableFrom(type))
                    values[i] = texture;
                else if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        // "Class::method" of each extern whose call finds no internal call, one a line; the statics
        // are called with defaults and the instance ones on the texture.
        public static string MissingNatives(Texture texture)
        {
            int savedMode = (int)Texture.anisotropicFiltering;
            int savedLimit = Texture.masterTextureLimit;
            string missing = "";
            foreach (Type type in TextureClasses)
            {
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                              BindingFlags.Static | BindingFlags.Instance |
                                                              BindingFlags.DeclaredOnly))
                {
                    if (!IsExtern(method))
                        continue;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : texture, Arguments(method, texture));
                    }
                    catch (TargetInvocationException exception)
                    {
                        if (exception.InnerException is MissingMethodException)
                            missing += type.Name + "::" + method.Name + "\n";
                    }
                }
            }
            Texture.SetGlobalAnisotropicFilteringLimits(-1, -1);
            Texture.anisotropicFiltering = (AnisotropicFiltering)savedMode;
            Texture.masterTextureLimit = savedLimit;
            return missing;
        }

        // "Class::method" of each extern that takes a texture and does not raise an empty
        // NullReferenceException for the (destroyed) texture given, one a line; the count of those
        // that did after a colon on the last line.
        public static string AcceptingDestroyed(Texture destroyed)
        {
            string accepting = "";
            int refused = 0;
            foreach (Type type in TextureClasses)
            {
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                              BindingFlags.Static | BindingFlags.Instance |
                                                              BindingFlags.DeclaredOnly))
                {
                    bool takesTexture = !method.IsStatic;
                    foreach (ParameterInfo parameter in method.GetParameters())
                        takesTexture |= typeof(Texture).IsAssignableFrom(parameter.ParameterType);
                    if (!IsExtern(method) || !takesTexture)
                        continue;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : destroyed, Arguments(method, destroyed));
                        accepting += type.Name + "::" + method.Name + "\n";
                    }
                    catch (TargetInvocationException exception)
                    {
                        NullReferenceException refusal = exception.InnerException as NullReferenceException;
                        if (refusal == null || refusal.Message != "")
                            accepting += type.Name + "::" + method.Name + " " + exception.InnerException + "\n";
                        else
                            ++refused;
                    }
                }
            }
            return accepting + ":" + refused;
        }

        // The exception's type and message, or "" when nothing was thrown.
        static string Outcome(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "";
        }

        // A texture made by the constructor ("width format mips" when it was made), or the exception.
        public static string Create(int width, int height, int format, bool mipmap)
        {
            Texture2D texture = null;
            string outcome = Outcome(() => texture = new Texture2D(width, height, (TextureFormat)format, mipmap));
            return outcome != "" ? outcome : texture.width + " " + (int)texture.format + " " + texture.mipmapCount;
        }

        // "name:outcome" of each binding that touches the pixel memory, one a line, then the format.
        public static string ReadableBindings(Texture2D texture)
        {
            Color32[] colors32 = new Color32[16];
            Color[] colors = new Color[16];
            string result = "";
            result += "SetPixel:" + Outcome(() => texture.SetPixel(0, 0, new Color())) + "\n";
            result += "GetPixel:" + Outcome(() => texture.GetPixel(0, 0)) + "\n";
            result += "GetPixelBilinear:" + Outcome(() => texture.GetPixelBilinear(0, 0)) + "\n";
            result += "SetPixels:" + Outcome(() => texture.SetPixels(0, 0, 1, 1, colors, 0)) + "\n";
            result += "SetAllPixels32:" + Outcome(() => texture.SetPixels32(colors32, 0)) + "\n";
            result += "SetBlockOfPixels32:" + Outcome(() => texture.SetPixels32(0, 0, 1, 1, colors32, 0)) + "\n";
            result += "LoadRawTextureData_ImplArray:" + Outcome(() => texture.LoadRawTextureData(new byte[4096])) + "\n";
            result += "LoadRawTextureData_ImplPointer:" + Outcome(() => texture.LoadRawTextureData(IntPtr.Zero, 0)) + "\n";
            result += "GetPixels:" + Outcome(() => texture.GetPixels(0, 0, 1, 1, 0)) + "\n";
            result += "GetPixels32:" + Outcome(() => texture.GetPixels32(0)) + "\n";
            result += "Apply:" + Outcome(() => texture.Apply(false, false)) + "\n";
            result += "Internal_ResizeWH:" + Outcome(() => texture.Resize(4, 4)) + "\n";
            result += "ReadPixels:" + Outcome(() => texture.ReadPixels(new Rect(0, 0, 1, 1), 0, 0, false)) + "\n";
            result += "EncodeToPNG:" + Outcome(() => texture.EncodeToPNG()) + "\n";
            result += "EncodeToJPG:" + Outcome(() => texture.EncodeToJPG(50)) + "\n";
            return result + (int)texture.format;
        }

        public static void MakeNonReadable(Texture2D texture)
        {
            texture.Apply(false, true);
        }

        // The array's length, or "null".
        public static string PixelsLength(Texture2D texture, int x, int y, int w, int h, int mip)
        {
            Color[] colors = texture.GetPixels(x, y, w, h, mip);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static string Pixels32Length(Texture2D texture, int mip)
        {
            Color32[] colors = texture.GetPixels32(mip);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static void SetBlock32(Texture2D texture, int count, int w, int h)
        {
            texture.SetPixels32(0, 0, w, h, new Color32[count], 0);
        }

        // "same" when the two qualities encode to the same bytes, else the lengths.
        public static string CompareJPG(Texture2D texture, int first, int second)
        {
            byte[] a = texture.EncodeToJPG(first);
            byte[] b = texture.EncodeToJPG(second);
            if (a == null || b == null)
                return "null";
            if (a.Length != b.Length)
                return a.Length + " " + b.Length;
            for (int i = 0; i < a.Length; ++i)
                if (a[i] != b[i])
                    return "byte " + i;
            return "same " + a.Length;
        }

        // The rectangles as "x,y,w,h" joined by spaces, or "null".
        public static string Pack(Texture2D atlas, Texture2D first, Texture2D second)
        {
            Rect[] rects = atlas.PackTextures(new Texture2D[] { first, second }, 0, 64, false);
            if (rects == null)
                return "null";
            string result = "";
            foreach (Rect rect in rects)
                result += rect.x + "," + rect.y + "," + rect.width + "," + rect.height + " ";
            return result.Trim();
        }

        public static void ReadAt(Texture2D texture, float x, float y, float w, float h)
        {
            texture.ReadPixels(new Rect(x, y, w, h), 1, 2, false);
        }

        public static string LoadRawPointer(Texture2D texture, int size)
        {
            return Outcome(() => texture.LoadRawTextureData(new IntPtr(16), size));
        }

        public static string RawLength(Texture2D texture)
        {
            byte[] bytes = texture.GetRawTextureData();
            return bytes == null ? "null" : bytes.Length + " " + (bytes.Length > 0 ? bytes[0] : -1);
        }

        // "width height dimension filter aniso wrap bias texelX texelY pointer id".
        public static string Describe(Texture texture)
        {
            Vector2 texel = texture.texelSize;
            return texture.width + " " + texture.height + " " + texture.dimension + " " + (int)texture.filterMode +
                   " " + texture.anisoLevel + " " + (int)texture.wrapMode + " " + texture.mipMapBias + " " + texel.x +
                   " " + texel.y + " " + texture.GetNativeTexturePtr().ToInt64() + " " + texture.GetNativeTextureID();
        }

        public static void SetSampler(Texture texture, int filter, int aniso, int wrap, float bias)
        {
            texture.filterMode = (FilterMode)filter;
            texture.anisoLevel = aniso;
            texture.wrapMode = (TextureWrapMode)wrap;
            texture.mipMapBias = bias;
        }

        public static void SetBias(Texture texture, float bias)
        {
            texture.mipMapBias = bias;
        }

        // Sets the limits and the mode, then reads the mode back.
        public static string SetFiltering(int forcedMin, int globalMax, int mode)
        {
            Texture.SetGlobalAnisotropicFilteringLimits(forcedMin, globalMax);
            Texture.anisotropicFiltering = (AnisotropicFiltering)mode;
            return ((int)Texture.anisotropicFiltering).ToString();
        }

        public static string SetMasterLimit(int limit)
        {
            Texture.masterTextureLimit = limit;
            return Texture.masterTextureLimit.ToString();
        }

        public static void CopyFull(Texture source, Texture destination)
        {
            Graphics.CopyTexture(source, destination);
        }

        public static void CopySlice(Texture source, Texture destination, int destinationMip)
        {
            Graphics.CopyTexture(source, 0, 0, destination, 0, destinationMip);
        }

        public static void CopyRegion(Texture source, Texture destination)
        {
            Graphics.CopyTexture(source, 0, 0, -1, 2, 3, 4, destination, 0, 0, 5, 6);
        }
    }
}
