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
        static readonly Type[] TextureClasses = { typeof(Texture), typeof(Graphics) };

        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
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
