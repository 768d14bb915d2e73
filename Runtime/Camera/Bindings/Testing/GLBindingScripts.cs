// Scripts that drive the GL bindings and answer in text; the native test's device records the
// immediate calls and keeps the matrices.
using System;
using System.Globalization;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class GLCalls
    {
        static string Outcome(Action action)
        {
            try
            {
                action();
                return "";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        // One primitive of the mode: a colour, three vertices by each of the two vertex calls.
        public static string Primitive(int mode)
        {
            return Outcome(() =>
            {
                ZanthEngine.Color red; red.r = 1; red.g = 0; red.b = 0; red.a = 1;
                GL.Begin(mode);
                GL.Color(red);
                GL.Vertex3(0, 0, 0);
                Vector3 v; v.x = 1; v.y = 0; v.z = 0;
                GL.Vertex(v);
                GL.TexCoord2(0.5f, 0.25f);
                GL.MultiTexCoord3(4, 9, 9, 9);
                GL.Vertex3(0, 1, 0);
                GL.End();
            });
        }

        public static string Push(int count)
        {
            for (int i = 0; i < count; ++i)
                GL.PushMatrix();
            return "";
        }

        public static string Pop(int count)
        {
            for (int i = 0; i < count; ++i)
                GL.PopMatrix();
            return "";
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            return m;
        }

        static Matrix4x4 Translation(float x)
        {
            Matrix4x4 m = Identity();
            m.m03 = x;
            return m;
        }

        // The world matrix's x translation after `times` MultMatrix calls, then after LoadIdentity.
        public static string MultTwiceThenIdentity(float x, int times)
        {
            for (int i = 0; i < times; ++i)
                GL.MultMatrix(Translation(x));
            string answer = F(GL.modelview.m03);
            GL.LoadIdentity();
            return answer + "|" + F(GL.modelview.m03);
        }

        public static string SetWorld(float x) { GL.MultMatrix(Translation(x)); return ""; }
        public static string InvalidateState() { GL.InvalidateState(); return ""; }
        public static string LoadPixelMatrix(float l, float r, float b, float t) { GL.LoadPixelMatrix(l, r, b, t); return ""; }

        public static string GPUProjection(bool intoTexture)
        {
            Matrix4x4 m = Identity();
            m.m11 = 2; m.m21 = 3; m.m22 = 4; m.m32 = -1;
            Matrix4x4 r = GL.GetGPUProjectionMatrix(m, intoTexture);
            return F(r.m11) + "," + F(r.m21) + "," + F(r.m22) + "," + F(r.m32);
        }

        public static string InvertCulling(bool value)
        {
            GL.invertCulling = value;
            bool first = GL.invertCulling;
            GL.SetRevertBackfacing(!value);
            return (first ? "1" : "0") + (GL.invertCulling ? "1" : "0");
        }

        // The callback's address in two halves.
        public static string PluginEvent(int low, int high, int id)
        {
            long address = ((long)high << 32) | (uint)low;
            return Outcome(() => GL.IssuePluginEvent(new IntPtr(address), id));
        }
    }
}
