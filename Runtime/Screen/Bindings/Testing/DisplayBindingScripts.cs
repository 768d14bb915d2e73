// Scripts that drive the Display bindings (internal to the engine assembly, so reached by
// reflection) and answer in text.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class DisplayCalls
    {
        static object Invoke(string name, object[] arguments)
        {
            MethodInfo method = typeof(Display).GetMethod(name, BindingFlags.Static | BindingFlags.NonPublic);
            return method.Invoke(null, arguments);
        }

        // The sizes of a display, starting from 7 x 9 so that an untouched pair shows.
        public static string Sizes(int display)
        {
            object[] system = new object[] { display, 7, 9 };
            object[] rendering = new object[] { display, 7, 9 };
            Invoke("GetSystemExtImpl", system);
            Invoke("GetRenderingExtImpl", rendering);
            return system[1] + "x" + system[2] + " " + rendering[1] + "x" + rendering[2];
        }

        // The surface word each buffer came back with, as the manager wrote it.
        static long SurfaceWord(object buffer)
        {
            FieldInfo word = typeof(RenderBuffer).GetField("m_BufferPtr", BindingFlags.Instance | BindingFlags.NonPublic);
            return ((IntPtr)word.GetValue(buffer)).ToInt64();
        }

        public static string Buffers(int display)
        {
            object[] arguments = new object[] { display, new RenderBuffer(), new RenderBuffer() };
            Invoke("GetRenderingBuffersImpl", arguments);
            return SurfaceWord(arguments[1]) + " " + SurfaceWord(arguments[2]);
        }

        public static string Requests(int display)
        {
            Invoke("SetRenderingResolutionImpl", new object[] { display, 640, 480 });
            Invoke("ActivateDisplayImpl", new object[] { display, 1, 2, 3 });
            Invoke("SetParamsImpl", new object[] { display, 1, 2, 3, 4 });
            object[] mouse = new object[] { 100, 200, 5, 6 };
            object answer = Invoke("RelativeMouseAtImpl", mouse);
            return answer + " " + mouse[2] + "," + mouse[3];
        }
    }
}
