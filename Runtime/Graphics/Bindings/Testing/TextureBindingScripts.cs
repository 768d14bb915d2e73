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
        static readonly Type[] TextureClasses = {
            typeof(Texture),        typeof(Texture2D),    typeof(Cubemap),       typeof(Texture3D),
            typeof(Texture2DArray), typeof(CubemapArray), typeof(SparseTexture), typeof(RenderTexture),
            typeof(Graphics),
        };

        // The creation externs make a native object for the managed one they are given; the
        // constructors call them (Created below), so the sweeps leave them out.
        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 &&
                   !method.Name.StartsWith("Internal_Create");
        }

        // Defaults for the values, and of the textures given the first one each parameter takes.
        static object[] Arguments(MethodInfo method, Texture[] textures)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (typeof(Texture).IsAssignableFrom(type))
                    values[i] = Pick(type, textures);
                else if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        static Texture Pick(Type type, Texture[] textures)
        {
            foreach (Texture texture in textures)
                if (type.IsInstanceOfType(texture))
                    return texture;
            return null;
        }

        static MethodInfo[] Externs(Type type)
        {
            return type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                   BindingFlags.Instance | BindingFlags.DeclaredOnly);
        }

        // "Class::method" of each extern whose call finds no internal call, one a line; the statics
        // are called with defaults and the instance ones on the texture.
        public static string MissingNatives(Texture[] textures)
        {
            int savedMode = (int)Texture.anisotropicFiltering;
            int savedLimit = Texture.masterTextureLimit;
            string missing = "";
            foreach (Type type in TextureClasses)
            {
                foreach (MethodInfo method in Externs(type))
                {
                    if (!IsExtern(method))
                        continue;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : Pick(type, textures), Arguments(method, textures));
                    }
                    catch (TargetInvocationException exception)
                    {
                        if (exception.InnerException is MissingMethodException)
                            missing += type.Name + "::" + method.Name + "\n";
                    }
                }
            }
            RenderTexture.active = null;
            Texture.SetGlobalAnisotropicFilteringLimits(-1, -1);
            Texture.anisotropicFiltering = (AnisotropicFiltering)savedMode;
            Texture.masterTextureLimit = savedLimit;
            return missing;
        }

        // "Class::method" of each extern that takes a texture and does not raise an empty
        // NullReferenceException for the (destroyed) texture given, one a line; the count of those
        // that did after a colon on the last line.
        public static string AcceptingDestroyed(Texture[] textures)
        {
            System.Collections.Generic.List<string> accepting = new System.Collections.Generic.List<string>();
            int refused = 0;
            foreach (Type type in TextureClasses)
            {
                foreach (MethodInfo method in Externs(type))
                {
                    bool takesTexture = !method.IsStatic;
                    foreach (ParameterInfo parameter in method.GetParameters())
                        takesTexture |= typeof(Texture).IsAssignableFrom(parameter.ParameterType);
                    if (!IsExtern(method) || !takesTexture)
                        continue;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : Pick(type, textures), Arguments(method, textures));
                        accepting.Add(type.Name + "::" + method.Name);
                    }
                    catch (TargetInvocationException exception)
                    {
                        NullReferenceException refusal = exception.InnerException as NullReferenceException;
                        if (refusal == null || refusal.Message != "")
                            accepting.Add(type.Name + "::" + method.Name + " " + exception.InnerException.GetType().Name + ": " +
                                          exception.InnerException.Message);
                        else
                            ++refused;
                    }
                }
            }
            accepting.Sort(string.CompareOrdinal);
            string result = "";
            foreach (string line in accepting)
                result += line + "\n";
            return result + ":" + refused;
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

        public static void PackInto(Texture2D atlas, Texture2D texture, bool makeNoLongerReadable)
        {
            atlas.PackTextures(new Texture2D[] { texture }, 0, 64, makeNoLongerReadable);
        }

        public static void ReadInto(Texture2D texture, int width, int height, bool recalculateMipMaps)
        {
            texture.ReadPixels(new Rect(0, 0, width, height), 0, 0, recalculateMipMaps);
        }

        public static void ReadAt(Texture2D texture, float x, float y, float w, float h)
        {
            texture.ReadPixels(new Rect(x, y, w, h), 1, 2, false);
        }

        public static string LoadRawPointer(Texture2D texture, int size)
        {
            return Outcome(() => texture.LoadRawTextureData(new IntPtr(16), size));
        }

        public static string LoadRawBytes(Texture2D texture, int length, int value)
        {
            byte[] bytes = new byte[length];
            for (int i = 0; i < length; ++i)
                bytes[i] = (byte)value;
            return Outcome(() => texture.LoadRawTextureData(bytes));
        }

        public static string RawLength(Texture2D texture)
        {
            byte[] bytes = texture.GetRawTextureData();
            return bytes == null ? "null" : bytes.Length + " " + (bytes.Length > 0 ? bytes[0] : -1);
        }

        public static RenderTexture NewRenderTexture(int width, int height, int depth)
        {
            return new RenderTexture(width, height, depth);
        }

        // Sets the depth bits and reads them back.
        public static string Depth(RenderTexture texture, int bits)
        {
            texture.depth = bits;
            return texture.depth.ToString();
        }

        public static string DepthOf(RenderTexture texture)
        {
            return texture.depth.ToString();
        }

        // "dimension isCubemap isVolume" after the setter named sets the value.
        public static string Shape(RenderTexture texture, string setter, bool value)
        {
            if (setter == "isCubemap")
                texture.isCubemap = value;
            else if (setter == "isVolume")
                texture.isVolume = value;
            return texture.dimension + " " + texture.isCubemap + " " + texture.isVolume;
        }

        // Sets the width and reads it back.
        public static string Width(RenderTexture texture, int width)
        {
            texture.width = width;
            return texture.width.ToString();
        }

        public static string PowerOfTwo(RenderTexture texture)
        {
            texture.isPowerOfTwo = false;
            return texture.isPowerOfTwo.ToString();
        }

        // "instance-id has-surface" of the colour and the depth buffer, and enabled (set to false
        // first), for a live or destroyed texture.
        public static string Buffers(RenderTexture texture)
        {
            RenderBuffer color = texture.colorBuffer;
            RenderBuffer depth = texture.depthBuffer;
            texture.enabled = false;
            return OwnerOf(color) + " " + (color.GetNativeRenderBufferPtr() != IntPtr.Zero) + " " + OwnerOf(depth) + " " +
                   (depth.GetNativeRenderBufferPtr() != IntPtr.Zero) + " " + texture.enabled;
        }

        static int OwnerOf(RenderBuffer buffer)
        {
            FieldInfo field = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID",
                                                            BindingFlags.NonPublic | BindingFlags.Instance);
            return (int)field.GetValue(buffer);
        }

        public static string BufferSize()
        {
            return Marshal.SizeOf(typeof(RenderBuffer)).ToString();
        }

        // "depth created" of a temporary, then released; "null" when the pool gave none.
        public static string Temporary(int width, int height, int depth, int format, int readWrite, int antiAliasing)
        {
            RenderTexture texture = RenderTexture.GetTemporary(width, height, depth, (RenderTextureFormat)format,
                                                               (RenderTextureReadWrite)readWrite, antiAliasing);
            if (texture == null)
                return "null";
            string result = texture.depth + " " + texture.IsCreated();
            RenderTexture.ReleaseTemporary(texture);
            return result;
        }

        public static void ReleaseTemporary(RenderTexture texture)
        {
            RenderTexture.ReleaseTemporary(texture);
        }

        // Whether active gives back what was set: the texture, then the back buffer as null.
        public static string Active(RenderTexture texture)
        {
            RenderTexture.active = texture;
            bool same = RenderTexture.active == texture;
            RenderTexture.active = null;
            return same + " " + (RenderTexture.active == null) + " " + texture.IsCreated();
        }

        // One texture of each class, the order the sweeps take them in.
        public static Texture[] OneOfEach(Texture2D texture2D, RenderTexture renderTexture, Cubemap cubemap,
                                          Texture3D volume, Texture2DArray array, CubemapArray cubemapArray,
                                          SparseTexture sparse)
        {
            return new Texture[] { texture2D, renderTexture, cubemap, volume, array, cubemapArray, sparse };
        }

        // "kind:outcome" of a script's construction: the texture's format, or the exception.
        public static string CreateKind(string kind, int width, int height, int depth)
        {
            Texture texture = null;
            string outcome = Outcome(() => {
                if (kind == "Cubemap")
                    texture = new Cubemap(width, TextureFormat.RGBA32, false);
                else if (kind == "Texture3D")
                    texture = new Texture3D(width, height, depth, TextureFormat.RGBA32, false);
                else if (kind == "Texture2DArray")
                    texture = new Texture2DArray(width, height, depth, TextureFormat.RGBA32, false, depth > 2);
                else if (kind == "CubemapArray")
                    texture = new CubemapArray(width, depth, TextureFormat.RGBA32, false);
                else
                    texture = new SparseTexture(width, height, TextureFormat.RGBA32, 1);
            });
            return outcome != "" ? outcome : texture.width + "x" + texture.height;
        }

        // "<size> <mip count>" of a new cube map, or the exception.
        public static string CreateCubemap(int size, bool mipmap)
        {
            Cubemap texture = null;
            string outcome = Outcome(() => texture = new Cubemap(size, TextureFormat.RGBA32, mipmap));
            return outcome != "" ? outcome : texture.width + " " + texture.mipmapCount;
        }

        // The length of the level's pixel array, or the exception.
        public static string LevelLength(Texture texture, int mip)
        {
            string length = "";
            string outcome = Outcome(() => {
                if (texture is Cubemap)
                    length = ((Cubemap)texture).GetPixels(CubemapFace.PositiveX, mip).Length.ToString();
                else if (texture is Texture3D)
                    length = ((Texture3D)texture).GetPixels32(mip).Length.ToString();
                else if (texture is Texture2DArray)
                    length = ((Texture2DArray)texture).GetPixels(0, mip).Length.ToString();
                else if (texture is CubemapArray)
                    length = ((CubemapArray)texture).GetPixels32(CubemapFace.NegativeZ, 0, mip).Length.ToString();
            });
            return outcome != "" ? outcome : length;
        }

        // Apply that leaves the pixels to the device, then what still works and what raises.
        public static string ApplyNonReadable(Texture texture)
        {
            string result = "";
            if (texture is Cubemap)
            {
                Cubemap cubemap = (Cubemap)texture;
                cubemap.Apply(false, true);
                cubemap.SmoothEdges(1);
                result = (int)cubemap.format + " " + cubemap.mipmapCount;
                result += " " + Outcome(() => cubemap.Apply(false, false));
            }
            else if (texture is Texture3D)
            {
                Texture3D volume = (Texture3D)texture;
                volume.Apply(false, true);
                result = (int)volume.format + " " + volume.depth;
                result += " " + Outcome(() => volume.Apply(false, false));
            }
            else if (texture is Texture2DArray)
            {
                Texture2DArray array = (Texture2DArray)texture;
                array.Apply(false, true);
                result = (int)array.format + " " + array.depth;
                result += " " + Outcome(() => array.Apply(false, false));
            }
            else if (texture is CubemapArray)
            {
                CubemapArray array = (CubemapArray)texture;
                array.Apply(false, true);
                result = (int)array.format + " " + array.cubemapCount;
                result += " " + Outcome(() => array.Apply(false, false));
            }
            return result + " | " + LevelLength(texture, 0);
        }

        // The green byte of the first texel of a cube map level's +X face.
        public static string CubeTexelGreen(Cubemap cubemap, int mip)
        {
            return ((int)(cubemap.GetPixels(CubemapFace.PositiveX, mip)[0].g * 255.0f + 0.5f)).ToString();
        }

        public static SparseTexture NewSparse(bool linear)
        {
            return new SparseTexture(64, 64, TextureFormat.RGBA32, 1, linear);
        }

        public static string SparseState(SparseTexture texture)
        {
            texture.UpdateTileRaw(0, 0, 0, null);
            texture.UnloadTile(0, 0, 0);
            return texture.tileWidth + " " + texture.tileHeight + " " + texture.isCreated;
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

        static string Pair(Vector2 v) { return v.x + "," + v.y; }

        // The material's "_MainTex" through its own members and through the named ones, each way:
        // what a new material reads, then the named setters read back by the main members, then the
        // main members' values read back by the named getters.
        public static string MainTexture(Material material, Texture2D first, Texture2D second)
        {
            string text = (material.mainTexture == null) + " " + Pair(material.mainTextureOffset) + " " +
                          Pair(material.mainTextureScale);
            material.SetTexture("_MainTex", first);
            material.SetTextureOffset("_MainTex", new Vector2(0.25f, 0.5f));
            material.SetTextureScale("_MainTex", new Vector2(2f, 3f));
            text += " | " + (material.mainTexture == first) + " " + Pair(material.mainTextureOffset) + " " +
                    Pair(material.mainTextureScale);
            material.mainTexture = second;
            material.mainTextureOffset = new Vector2(-1f, 4f);
            material.mainTextureScale = new Vector2(5f, 0.75f);
            return text + " | " + (material.GetTexture("_MainTex") == second) + " " + Pair(material.GetTextureOffset("_MainTex")) +
                   " " + Pair(material.GetTextureScale("_MainTex"));
        }
    }
}
