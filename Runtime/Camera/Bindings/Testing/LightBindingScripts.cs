// Scripts that drive the Light bindings: a reflection sweep over the class's externs (each called
// once on a live light, each refusing a destroyed one), the checks that come before the light, the
// command buffers and the lights of one type on a layer.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;
// The tests' own Light class lives in this namespace too.
using EngineLight = ZanthEngine.Light;

namespace ZanthTests
{
    public static class LightCalls
    {
        const BindingFlags Everything = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                        BindingFlags.Instance | BindingFlags.DeclaredOnly;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Outcome(Action action)
        {
            try
            {
                action();
            }
            catch (TargetInvocationException exception)
            {
                return exception.InnerException.GetType().Name + ":" + exception.InnerException.Message;
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "";
        }

        static List<MethodInfo> Externs()
        {
            List<MethodInfo> externs = new List<MethodInfo>();
            foreach (MethodInfo method in typeof(EngineLight).GetMethods(Everything))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    externs.Add(method);
            return externs;
        }

        static object[] Defaults(MethodInfo method)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        // Every extern called once on the light: those that found no native, then after a colon how
        // many were called.
        public static string EveryExternOnALiveLight(EngineLight light)
        {
            string missing = "";
            int called = 0;
            foreach (MethodInfo method in Externs())
            {
                ++called;
                string outcome = Outcome(() => method.Invoke(method.IsStatic ? null : light, Defaults(method)));
                if (outcome.StartsWith("MissingMethodException") || outcome.StartsWith("SecurityException"))
                    missing += method.Name + "\n";
            }
            return missing + ":" + called;
        }

        // The instance externs on a destroyed light that do not raise the empty NullReferenceException,
        // with their outcome, in name order; after a colon how many did.
        public static string EveryExternOnADestroyedLight(EngineLight light)
        {
            List<string> accepting = new List<string>();
            int refused = 0;
            foreach (MethodInfo method in Externs())
            {
                if (method.IsStatic)
                    continue;
                string outcome = Outcome(() => method.Invoke(light, Defaults(method)));
                if (outcome == "NullReferenceException:")
                    ++refused;
                else
                    accepting.Add(method.Name + " " + outcome);
            }
            accepting.Sort(string.CompareOrdinal);
            return string.Join("\n", accepting.ToArray()) + "\n:" + refused;
        }

        public static string SetShadowResolution(EngineLight light, int value)
        {
            string outcome = Outcome(() => light.shadowResolution = (LightShadowResolution)value);
            return outcome + " " + (light.GetInstanceID() != 0 && outcome == "" ? ((int)light.shadowResolution).ToString() : "-");
        }

        public static string SetRenderModeAndShadows(EngineLight light, int mode, int shadows)
        {
            return Outcome(() => light.renderMode = (LightRenderMode)mode) + "|" +
                   Outcome(() => light.shadows = (LightShadows)shadows);
        }

        public static string SetShadowStrength(EngineLight light, float value)
        {
            string outcome = Outcome(() => light.shadowStrength = value);
            return outcome + F(light != null && light.GetInstanceID() != 0 ? light.shadowStrength : -1.0f);
        }

        public static string Setters(EngineLight light)
        {
            light.range = -3.0f;
            string range = F(light.range);
            light.spotAngle = 200.0f;
            light.intensity = 100.0f;
            light.bounceIntensity = -1.0f;
            light.shadowBias = 20.0f;
            light.alreadyLightmapped = true;
            light.shadowSoftness = 9.0f;
            return range + " " + F(light.spotAngle) + " " + F(light.intensity) + " " + F(light.bounceIntensity) + " " +
                   F(light.shadowBias) + " " + light.bakedIndex + " " + light.alreadyLightmapped + " " + light.isBaked + " " +
                   F(light.shadowSoftness) + " " + F(light.shadowSoftnessFade);
        }

        public static string Colour(EngineLight light, float r, float g, float b, float a)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            light.color = c;
            Color read = light.color;
            return F(read.r) + "," + F(read.g) + "," + F(read.b) + "," + F(read.a);
        }

        public static string Range(EngineLight light) { return F(light.range); }

        // Adds the buffer twice at the event, then reads the count, removes it once and reads again;
        // an event outside the lists changes nothing and lists nothing.
        public static string Buffers(EngineLight light, CommandBuffer buffer, int evt)
        {
            light.AddCommandBuffer((LightEvent)evt, buffer);
            light.AddCommandBuffer((LightEvent)evt, buffer);
            int added = light.commandBufferCount;
            CommandBuffer[] first = light.GetCommandBuffers((LightEvent)evt);
            CommandBuffer[] second = light.GetCommandBuffers((LightEvent)evt);
            string fresh = first.Length == 2 && !ReferenceEquals(first[0], second[0]) && !ReferenceEquals(first[0], buffer)
                               ? "fresh"
                               : "same";
            light.RemoveCommandBuffer((LightEvent)evt, buffer);
            s_Listed = new CommandBuffer[][] { first, second };
            return added + " " + first.Length + " " + fresh + " " + light.commandBufferCount;
        }

        // The wrappers Buffers was handed, kept until DisposeListed gives their references back, so
        // that no finalizer releases them at a moment of its own.
        static CommandBuffer[][] s_Listed;

        public static string DisposeListed()
        {
            if (s_Listed != null)
                foreach (CommandBuffer[] list in s_Listed)
                    foreach (CommandBuffer listed in list)
                        listed.Dispose();
            s_Listed = null;
            return "";
        }

        // The test's own wrapper gives its reference back now rather than whenever its finalizer runs.
        public static string Dispose(CommandBuffer buffer)
        {
            buffer.Dispose();
            return "";
        }

        public static string NullBuffer(EngineLight light)
        {
            return Outcome(() => light.AddCommandBuffer(LightEvent.BeforeShadowMap, null)) + "|" +
                   Outcome(() => light.RemoveCommandBuffer(LightEvent.BeforeShadowMap, null));
        }

        public static string OutsideEvent(EngineLight light, CommandBuffer buffer)
        {
            light.AddCommandBuffer((LightEvent)7, buffer);
            light.AddCommandBuffer((LightEvent)(-1), buffer);
            light.RemoveCommandBuffers((LightEvent)9);
            string outside = light.commandBufferCount + " " + light.GetCommandBuffers((LightEvent)4).Length;
            // A buffer at an event inside stays when removals name events outside, on either side.
            light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
            light.RemoveCommandBuffer((LightEvent)7, buffer);
            light.RemoveCommandBuffer((LightEvent)(-1), buffer);
            light.RemoveCommandBuffers((LightEvent)(-1));
            string kept = " " + light.commandBufferCount;
            light.RemoveCommandBuffer(LightEvent.AfterShadowMap, buffer);
            return outside + kept + " " + light.commandBufferCount;
        }

        public static string ClearBuffers(EngineLight light, CommandBuffer buffer)
        {
            light.AddCommandBuffer(LightEvent.AfterShadowMap, buffer);
            light.AddCommandBuffer(LightEvent.BeforeScreenspaceMask, buffer);
            light.RemoveCommandBuffers(LightEvent.AfterShadowMap);
            int afterOne = light.commandBufferCount;
            light.RemoveAllCommandBuffers();
            return afterOne + " " + light.commandBufferCount;
        }

        public static string Lights(int type, int layer)
        {
            EngineLight[] lights = EngineLight.GetLights((LightType)type, layer);
            string names = "";
            foreach (EngineLight light in lights)
                names += light.name + ";";
            return names;
        }

        public static string PixelLightCount(int value)
        {
            int before = EngineLight.pixelLightCount;
            EngineLight.pixelLightCount = value;
            return before + " " + EngineLight.pixelLightCount;
        }
    }
}
