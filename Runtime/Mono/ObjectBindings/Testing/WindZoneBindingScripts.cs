// Scripts that drive the WindZone bindings and answer in text; the native test makes the zone and
// checks the stored bits.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class WindZoneCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        public static string ReadAll(WindZone zone)
        {
            return (int)zone.mode + "|" + F(zone.radius) + "|" + F(zone.windMain) + "|" + F(zone.windTurbulence) + "|" +
                   F(zone.windPulseMagnitude) + "|" + F(zone.windPulseFrequency);
        }

        public static string StoreAsGiven(WindZone zone)
        {
            zone.radius = -5.0f;
            zone.mode = (WindZoneMode)7;
            zone.windMain = float.NaN;
            zone.windTurbulence = 0.0f;
            return ReadAll(zone);
        }

        public static void SetTurbulence(WindZone zone, float value) { zone.windTurbulence = value; }

        // Every extern on the zone; the outcomes of the ones that raised.
        public static string EveryInternalCall(WindZone zone)
        {
            List<string> outcomes = new List<string>();
            foreach (MethodInfo method in typeof(WindZone).GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                                     BindingFlags.Instance | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                for (int i = 0; i < parameters.Length; ++i)
                    arguments[i] = Activator.CreateInstance(parameters[i].ParameterType);
                try
                {
                    method.Invoke(zone, arguments);
                }
                catch (TargetInvocationException wrapped)
                {
                    outcomes.Add(wrapped.InnerException.GetType().Name + ":" + wrapped.InnerException.Message);
                }
            }
            return outcomes.Count + " " + string.Join(" ", outcomes.ToArray());
        }
    }
}
