// The particle system's managed values held without the player: what a number, a colour or a
// burst written where a script gives a module's value becomes, the modes named by their enums, and
// the enums' numbers, which the natives store as they are.
using System;
using ZanthEngine;

public static class ParticleSystemTables
{
    public static void ANumberWrittenForACurveIsThatConstant()
    {
        foreach (float value in new[] { 5f, -2.5f, 0f, float.MaxValue })
        {
            ParticleSystem.MinMaxCurve curve = value;
            Check.Same((int)ParticleSystemCurveMode.Constant, (int)curve.mode, "the mode of " + value);
            Check.Exact(value, curve.constantMax, "the constant of " + value);
            Check.Exact(0f, curve.constantMin, "the lower constant of " + value);
            Check.True(curve.curveMax == null && curve.curveMin == null, "no curves for " + value);
        }
        // An int converts through the float, as it does for the constructor.
        ParticleSystem.MinMaxCurve fromInt = 40;
        Check.Exact(40f, fromInt.constantMax, "an int");
    }

    public static void AColourWrittenForAModulesColourIsThatColour()
    {
        Color colour = new Color(1f, 0.25f, 0f, 0.5f);
        ParticleSystem.MinMaxGradient gradient = colour;
        Check.Same((int)ParticleSystemGradientMode.Color, (int)gradient.mode, "the mode");
        Check.Near(colour, gradient.colorMax, 0f, "the colour");
        Check.Near(new Color(0f, 0f, 0f, 0f), gradient.colorMin, 0f, "the lower colour");
        Check.True(gradient.gradientMax == null && gradient.gradientMin == null, "no gradients");
        ParticleSystem.MinMaxGradient red = Color.red;
        Check.Near(new Color(1f, 0f, 0f, 1f), red.colorMax, 0f, "Color.red");
    }

    // Each constructor's mode read through the enum, and a mode written through it read back, the
    // numbers no name stands for as themselves.
    public static void ModesReadAndWriteThroughTheirEnums()
    {
        Check.Same("Constant Curve TwoCurves TwoConstants",
                   new ParticleSystem.MinMaxCurve(1f).mode + " " + new ParticleSystem.MinMaxCurve(1f, (AnimationCurve)null).mode + " " +
                   new ParticleSystem.MinMaxCurve(1f, null, null).mode + " " + new ParticleSystem.MinMaxCurve(1f, 2f).mode,
                   "the curves' constructors");
        Check.Same("Color Gradient TwoColors TwoGradients",
                   new ParticleSystem.MinMaxGradient(Color.red).mode + " " + new ParticleSystem.MinMaxGradient((Gradient)null).mode + " " +
                   new ParticleSystem.MinMaxGradient(Color.red, Color.red).mode + " " +
                   new ParticleSystem.MinMaxGradient((Gradient)null, (Gradient)null).mode,
                   "the colours' constructors");
        ParticleSystem.MinMaxCurve curve = 1f;
        foreach (int mode in new[] { 3, 1, 2, 0, 7 })
        {
            curve.mode = (ParticleSystemCurveMode)mode;
            Check.Same(mode, (int)curve.mode, "curve mode " + mode);
        }
        ParticleSystem.MinMaxGradient gradient = Color.red;
        foreach (int mode in new[] { 4, 1, 3, 2, 0, 9 })
        {
            gradient.mode = (ParticleSystemGradientMode)mode;
            Check.Same(mode, (int)gradient.mode, "gradient mode " + mode);
        }
    }

    public static void ABurstOfOneCountIsThatCountAtBothEnds()
    {
        foreach (ushort count in new ushort[] { 30, 0, 65535 })
        {
            ParticleSystem.Burst burst = new ParticleSystem.Burst(0.5f, count);
            Check.Exact(0.5f, burst.time, "the time of " + count);
            Check.Same(count, burst.minCount, "the lower count of " + count);
            Check.Same(count, burst.maxCount, "the upper count of " + count);
        }
        ParticleSystem.Burst range = new ParticleSystem.Burst(2f, 10, 20);
        Check.Same("2 10 20", range.time + " " + range.minCount + " " + range.maxCount, "a range");
    }

    // Every name with its number, in order: the numbers the particle system stores.
    public static void TheEnumsNumbersAreTheStoredOnes()
    {
        string[][] expected =
        {
            new[] { "ParticleSystemStopBehavior", "StopEmittingAndClear=0 StopEmitting=1" },
            new[] { "ParticleSystemSimulationSpace", "Local=0 World=1 Custom=2" },
            new[] { "ParticleSystemScalingMode", "Hierarchy=0 Local=1 Shape=2" },
            new[] { "ParticleSystemShapeType",
                    "SphereVolume=0 SphereSurface=1 HemisphereVolume=2 HemisphereSurface=3 ConeBase=4 BoxVolume=5 Mesh=6 " +
                    "ConeBaseRim=7 ConeVolume=8 ConeVolumeSurface=9 CircleSector=10 CircleArc=11 LineSegment=12 " +
                    "MeshRenderer=13 SkinnedMeshRenderer=14 BoxSurface=15 BoxEdges=16" },
            new[] { "ParticleSystemCurveMode", "Constant=0 Curve=1 TwoCurves=2 TwoConstants=3" },
            new[] { "ParticleSystemGradientMode", "Color=0 Gradient=1 TwoColors=2 TwoGradients=3 RandomColor=4" },
        };
        foreach (string[] row in expected)
        {
            Type type = typeof(ParticleSystem).Assembly.GetType("ZanthEngine." + row[0]);
            if (type == null)
            {
                Check.True(false, row[0] + " is missing");
                continue;
            }
            string names = "";
            foreach (object value in Enum.GetValues(type))
                names += (names.Length == 0 ? "" : " ") + value + "=" + Convert.ToInt32(value);
            Check.Same(row[1], names, row[0]);
        }
    }
}
