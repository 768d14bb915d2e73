// The particle system's managed values held without the player: what a number, a colour or a
// burst written where a script gives a module's value becomes, the modes named by their enums, and
// the enums' numbers, which the natives store as they are.
using System;
using System.Reflection;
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

    // A negative count cast to short is no particle; a short's counts up to 32767 are themselves.
    public static void ABurstOfShortCountsKeepsThemAndMakesANegativeOneNone()
    {
        short[][] cases = { new short[] { 30, 30, 30 }, new short[] { 32767, 32767, 32767 }, new short[] { 0, 0, 0 },
                            new short[] { -1, 0, 0 }, new short[] { -32768, 0, 0 } };
        foreach (short[] c in cases)
        {
            ParticleSystem.Burst burst = new ParticleSystem.Burst(0.5f, c[0]);
            Check.Exact(0.5f, burst.time, "the time of " + c[0]);
            Check.Same(c[1] + " " + c[2], burst.minCount + " " + burst.maxCount, "a count of " + c[0]);
        }
        ParticleSystem.Burst range = new ParticleSystem.Burst(2f, (short)-5, (short)40);
        Check.Same("2 0 40", range.time + " " + range.minCount + " " + range.maxCount, "a range from -5");
        range = new ParticleSystem.Burst(1f, (short)12, (short)-3);
        Check.Same("1 12 0", range.time + " " + range.minCount + " " + range.maxCount, "a range to -3");
    }

    // constant is the upper constant and color the upper colour: read, written, and the lower ones
    // left as they were.
    public static void TheConstantAndTheColourAreTheUpperOnes()
    {
        ParticleSystem.MinMaxCurve curve = new ParticleSystem.MinMaxCurve(1f, 3f);
        Check.Exact(3f, curve.constant, "the constant read");
        curve.constant = 7.5f;
        Check.Exact(7.5f, curve.constantMax, "the constant written");
        Check.Exact(1f, curve.constantMin, "the lower constant kept");
        Check.Same((int)ParticleSystemCurveMode.TwoConstants, (int)curve.mode, "the mode kept");

        Color low = new Color(0f, 0f, 1f, 1f);
        ParticleSystem.MinMaxGradient gradient = new ParticleSystem.MinMaxGradient(low, Color.red);
        Check.Near(new Color(1f, 0f, 0f, 1f), gradient.color, 0f, "the colour read");
        Color green = new Color(0f, 1f, 0f, 0.5f);
        gradient.color = green;
        Check.Near(green, gradient.colorMax, 0f, "the colour written");
        Check.Near(low, gradient.colorMin, 0f, "the lower colour kept");
    }

    // The emitted size on every axis, read as the X axis's.
    public static void AnEmittedSizeIsOneOnEveryAxis()
    {
        ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
        emit.startSize = 0.25f;
        Check.Near(new Vector3(0.25f, 0.25f, 0.25f), emit.startSize3D, 0f, "the 3D size");
        emit.startSize3D = new Vector3(3f, 4f, 5f);
        Check.Exact(3f, emit.startSize, "the size of a 3D one");
    }

    // Each of the games' shape names is the number of the Part's name beside it. A doubled number's
    // ToString() is the Part's name, but for 10 and 12, which read as Circle and SingleSidedEdge:
    // the runtime's name lookup lands on either name of a doubled value by where its search falls.
    public static void TheGamesShapeNamesAreThePartsNumbers()
    {
        string[][] pairs =
        {
            new[] { "Sphere", "SphereVolume" }, new[] { "SphereShell", "SphereSurface" }, new[] { "Hemisphere", "HemisphereVolume" },
            new[] { "HemisphereShell", "HemisphereSurface" }, new[] { "Cone", "ConeBase" }, new[] { "Box", "BoxVolume" },
            new[] { "ConeShell", "ConeBaseRim" }, new[] { "ConeVolumeShell", "ConeVolumeSurface" }, new[] { "Circle", "CircleSector" },
            new[] { "CircleEdge", "CircleArc" }, new[] { "SingleSidedEdge", "LineSegment" },
        };
        foreach (string[] pair in pairs)
            Check.Same(Convert.ToInt32(Enum.Parse(typeof(ParticleSystemShapeType), pair[1])),
                       Convert.ToInt32(Enum.Parse(typeof(ParticleSystemShapeType), pair[0])), pair[0]);
        string read = "";
        for (int shape = 0; shape <= 16; ++shape)
            read += (shape == 0 ? "" : " ") + (ParticleSystemShapeType)shape;
        Check.Same("SphereVolume SphereSurface HemisphereVolume HemisphereSurface ConeBase BoxVolume Mesh ConeBaseRim " +
                   "ConeVolume ConeVolumeSurface Circle CircleArc SingleSidedEdge MeshRenderer SkinnedMeshRenderer " +
                   "BoxSurface BoxEdges", read, "ToString() of 0 to 16");
    }

    // Every name with its number, in the order declared: the numbers the particle system stores.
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
                    "MeshRenderer=13 SkinnedMeshRenderer=14 BoxSurface=15 BoxEdges=16 Sphere=0 SphereShell=1 Hemisphere=2 " +
                    "HemisphereShell=3 Cone=4 Box=5 ConeShell=7 ConeVolumeShell=9 Circle=10 CircleEdge=11 SingleSidedEdge=12" },
            new[] { "ParticleSystemCurveMode", "Constant=0 Curve=1 TwoCurves=2 TwoConstants=3" },
            new[] { "ParticleSystemGradientMode", "Color=0 Gradient=1 TwoColors=2 TwoGradients=3 RandomColor=4" },
            new[] { "ParticleSystemCollisionType", "Planes=0 World=1" },
            new[] { "ParticleSystemCollisionMode", "Collision3D=0 Collision2D=1" },
            new[] { "ParticleSystemCollisionQuality", "High=0 Medium=1 Low=2" },
            new[] { "ParticleSystemSubEmitterType", "Birth=0 Collision=1 Death=2" },
            new[] { "ParticleSystemSubEmitterProperties",
                    "InheritNothing=0 InheritEverything=7 InheritColor=1 InheritSize=2 InheritRotation=4" },
            new[] { "ParticleSystemOverlapAction", "Ignore=0 Kill=1 Callback=2" },
            new[] { "ParticleSystemAnimationType", "WholeSheet=0 SingleRow=1" },
            new[] { "ParticleSystemTrailTextureMode", "Stretch=0 Tile=1" },
            new[] { "ParticleSystemInheritVelocityMode", "Initial=0 Current=1" },
            new[] { "ParticleSystemNoiseQuality", "Low=0 Medium=1 High=2" },
            new[] { "ParticleSystemRenderMode",
                    "Billboard=0 Stretch=1 HorizontalBillboard=2 VerticalBillboard=3 Mesh=4 None=5" },
            new[] { "ParticleSystemSortMode", "None=0 Distance=1 OldestInFront=2 YoungestInFront=3" },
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
            foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Static))
                names += (names.Length == 0 ? "" : " ") + field.Name + "=" + Convert.ToInt32(field.GetValue(null));
            Check.Same(row[1], names, row[0]);
        }
    }
}
