// Rectangles, boxes, rays and matrices: their managed members on both sides of each rule.
using System;
using ZanthEngine;

public static class ShapeTables
{
    public static void RectSidesMoveAlone()
    {
        Rect r = new Rect(10f, 20f, 30f, 40f);
        Check.True(r.xMin == 10f && r.xMax == 40f && r.yMin == 20f && r.yMax == 60f, "sides of (10, 20, 30, 40)");
        Check.Near(new Vector2(25f, 40f), r.center, 0f, "centre");
        r.xMin = 15f;
        Check.True(r.x == 15f && r.width == 25f && r.xMax == 40f, "xMin keeps xMax");
        r.xMax = 50f;
        Check.True(r.x == 15f && r.width == 35f, "xMax keeps xMin");
        r.yMin = 30f;
        Check.True(r.y == 30f && r.height == 30f && r.yMax == 60f, "yMin keeps yMax");
        r.yMax = 35f;
        Check.True(r.y == 30f && r.height == 5f, "yMax keeps yMin");
        r.center = new Vector2(0f, 0f);
        Check.True(r.x == -17.5f && r.y == -2.5f && r.width == 35f && r.height == 5f, "centre keeps the size");
        r.position = new Vector2(1f, 2f);
        Check.True(r.x == 1f && r.y == 2f && r.width == 35f, "position keeps the size");
        r.size = new Vector2(3f, 4f);
        Check.True(r.x == 1f && r.width == 3f && r.height == 4f, "size keeps the corner");
        r.min = new Vector2(0f, 0f);
        Check.True(r.width == 4f && r.height == 6f, "min keeps max");
        r.max = new Vector2(10f, 10f);
        Check.True(r.x == 0f && r.width == 10f && r.height == 10f, "max keeps min");
        Check.True(Rect.MinMaxRect(1f, 2f, 4f, 8f) == new Rect(1f, 2f, 3f, 6f), "MinMaxRect");
        Check.True(new Rect(new Vector2(1f, 2f), new Vector2(3f, 4f)) == new Rect(1f, 2f, 3f, 4f), "from position and size");
        Check.True(Rect.zero == new Rect(0f, 0f, 0f, 0f), "zero");
    }

    // Half open: the minimum edges are inside, the maximum edges are not.
    public static void RectContainsItsMinimumEdgesOnly()
    {
        Rect r = new Rect(0f, 0f, 10f, 5f);
        Check.True(r.Contains(new Vector2(0f, 0f)), "the minimum corner");
        Check.True(r.Contains(new Vector2(9.999f, 4.999f)), "just inside the maximum corner");
        Check.True(!r.Contains(new Vector2(10f, 2f)), "the right edge");
        Check.True(!r.Contains(new Vector2(2f, 5f)), "the top edge");
        Check.True(!r.Contains(new Vector2(-0.001f, 2f)), "left of it");
        Check.True(r.Contains(new Vector3(5f, 2f, 99f)), "a 3D point ignores z");
        Rect inverse = new Rect(10f, 5f, -10f, -5f);
        Check.True(!inverse.Contains(new Vector3(5f, 2f, 0f)), "a negative size holds nothing");
        Check.True(inverse.Contains(new Vector3(5f, 2f, 0f), true), "unless taken the other way round");
        Check.True(!inverse.Contains(new Vector3(11f, 2f, 0f), true), "and then not past its sides");
    }

    public static void RectsThatOnlyTouchDoNotOverlap()
    {
        Rect r = new Rect(0f, 0f, 10f, 10f);
        Check.True(r.Overlaps(new Rect(5f, 5f, 10f, 10f)), "overlapping corners");
        Check.True(!r.Overlaps(new Rect(10f, 0f, 5f, 5f)), "touching the right edge");
        Check.True(!r.Overlaps(new Rect(0f, 10f, 5f, 5f)), "touching the top edge");
        Check.True(r.Overlaps(new Rect(2f, 2f, 1f, 1f)), "inside");
        Check.True(!r.Overlaps(new Rect(20f, 20f, 1f, 1f)), "apart");
        // From 15 back to 5 on both axes: taken as it is, its minimum sides lie past the other's.
        Rect inverse = new Rect(15f, 15f, -10f, -10f);
        Check.True(!r.Overlaps(inverse), "a negative size taken as it is");
        Check.True(r.Overlaps(inverse, true), "taken the other way round");
        Check.True(!new Rect(30f, 30f, -10f, -10f).Overlaps(r, true), "the other way round, and apart");
    }

    public static void RectEqualityIsExact()
    {
        Check.True(new Rect(1f, 2f, 3f, 4f) == new Rect(1f, 2f, 3f, 4f), "the same");
        Check.True(new Rect(1f, 2f, 3f, 4f) != new Rect(1f, 2f, 3f, 4.00001f), "a hundred thousandth off");
        Check.True(new Rect(1f, 2f, 3f, 4f).Equals(new Rect(1f, 2f, 3f, 4f)), "Equals");
        Check.True(!new Rect(1f, 2f, 3f, 4f).Equals(new Rect(1f, 2f, 3f, 5f)), "Equals with the height off");
        Check.True(!new Rect(1f, 2f, 3f, 4f).Equals(new Rect(0f, 2f, 3f, 4f)), "Equals with x off");
        Check.Same("(x:1.00, y:2.00, width:3.00, height:4.50)", new Rect(1f, 2f, 3f, 4.5f).ToString(), "text");
    }

    public static void BoundsAreTheirCentreAndHalfTheirSize()
    {
        Bounds b = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 2f, 6f));
        Check.Near(new Vector3(2f, 1f, 3f), b.extents, 0f, "extents are half the size");
        Check.Near(new Vector3(4f, 2f, 6f), b.size, 0f, "size");
        Check.Near(new Vector3(-1f, 1f, 0f), b.min, 0f, "min");
        Check.Near(new Vector3(3f, 3f, 6f), b.max, 0f, "max");
        b.min = new Vector3(-3f, 1f, 0f);
        Check.Near(new Vector3(3f, 3f, 6f), b.max, 0f, "min keeps max");
        b.max = new Vector3(5f, 3f, 6f);
        Check.Near(new Vector3(-3f, 1f, 0f), b.min, 0f, "max keeps min");
        b.size = new Vector3(2f, 2f, 2f);
        Check.Near(new Vector3(1f, 2f, 3f), b.center, 0f, "size keeps the centre");
        b.SetMinMax(new Vector3(0f, 0f, 0f), new Vector3(2f, 4f, 6f));
        Check.True(b.center == new Vector3(1f, 2f, 3f) && b.extents == new Vector3(1f, 2f, 3f), "SetMinMax");
    }

    public static void BoundsGrowToHoldWhatTheyEncapsulate()
    {
        Bounds b = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));
        b.Encapsulate(new Vector3(0.5f, 0f, 0f));
        Check.True(b.min == new Vector3(-1f, -1f, -1f) && b.max == new Vector3(1f, 1f, 1f), "a point inside changes nothing");
        b.Encapsulate(new Vector3(3f, 0f, -2f));
        Check.True(b.min == new Vector3(-1f, -1f, -2f) && b.max == new Vector3(3f, 1f, 1f), "a point outside grows it");
        b.Encapsulate(new Bounds(new Vector3(0f, 5f, 0f), new Vector3(2f, 2f, 2f)));
        Check.True(b.max == new Vector3(3f, 6f, 1f), "a box outside grows it: " + b);
        b = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));
        b.Expand(2f);
        Check.Near(new Vector3(4f, 4f, 4f), b.size, 0f, "Expand adds to the size");
        b.Expand(new Vector3(-2f, 0f, 2f));
        Check.Near(new Vector3(2f, 4f, 6f), b.size, 0f, "Expand per axis, shrinking too");
    }

    public static void BoundsThatTouchIntersect()
    {
        Bounds b = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));
        Check.True(b.Intersects(new Bounds(new Vector3(2f, 0f, 0f), new Vector3(2f, 2f, 2f))), "touching faces");
        Check.True(b.Intersects(new Bounds(new Vector3(0f, -2f, 0f), new Vector3(2f, 2f, 2f))), "touching from below");
        Check.True(b.Intersects(new Bounds(new Vector3(0f, 2f, 0f), new Vector3(2f, 2f, 2f))), "touching from above");
        Check.True(b.Intersects(new Bounds(new Vector3(0f, 0f, -2f), new Vector3(2f, 2f, 2f))), "touching from behind");
        Check.True(b.Intersects(new Bounds(new Vector3(0f, 0f, 2f), new Vector3(2f, 2f, 2f))), "touching in front");
        Check.True(b.Intersects(new Bounds(new Vector3(-2f, 0f, 0f), new Vector3(2f, 2f, 2f))), "touching from the left");
        Check.True(!b.Intersects(new Bounds(new Vector3(2.01f, 0f, 0f), new Vector3(2f, 2f, 2f))), "a hundredth apart");
        Check.True(b.Intersects(new Bounds(new Vector3(0f, 0.5f, 0f), new Vector3(0.1f, 0.1f, 0.1f))), "inside");
        Check.True(!b.Intersects(new Bounds(new Vector3(0f, 0f, -3f), new Vector3(1f, 1f, 1f))), "apart along z");
        Check.True(b == new Bounds(new Vector3(0f, 0f, 0.000001f), new Vector3(2f, 2f, 2f)), "equal within 0.00001");
        Check.True(b != new Bounds(Vector3.zero, new Vector3(2f, 2f, 2.001f)), "unequal past it");
    }

    // Distances along a ray are in multiples of its direction, as the natives measure them.
    public static void RayPointsAreMultiplesOfItsDirection()
    {
        Ray ray = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 2f));
        Check.Near(new Vector3(1f, 2f, 9f), ray.GetPoint(3f), 0f, "three directions along");
        Check.Near(new Vector3(1f, 2f, 1f), ray.GetPoint(-1f), 0f, "behind the origin");
        Check.Near(new Vector3(0f, 0f, 2f), ray.direction, 0f, "the direction is kept as given");
    }

    static Matrix4x4 Counting()
    {
        Matrix4x4 m = new Matrix4x4();
        for (int i = 0; i < 16; ++i)
            m[i] = i;
        return m;
    }

    // Index 4 * column + row, the layout the natives share.
    public static void MatrixElementsAreStoredColumnByColumn()
    {
        Matrix4x4 m = Counting();
        Check.True(m.m00 == 0f && m.m10 == 1f && m.m30 == 3f && m.m01 == 4f && m.m23 == 14f && m.m33 == 15f, "fields");
        Check.Exact(9f, m[1, 2], "m[1, 2]");
        Check.Near(new Vector4(8f, 9f, 10f, 11f), m.GetColumn(2), 0f, "column 2");
        Check.Near(new Vector4(1f, 5f, 9f, 13f), m.GetRow(1), 0f, "row 1");
        m.SetRow(0, new Vector4(-1f, -2f, -3f, -4f));
        Check.True(m.m00 == -1f && m.m03 == -4f && m.m10 == 1f, "SetRow");
        m.SetColumn(3, new Vector4(7f, 7f, 7f, 7f));
        Check.True(m.m03 == 7f && m.m33 == 7f && m.m02 == -3f, "SetColumn");
        Check.Raises<IndexOutOfRangeException>(() => { float f = m[16]; }, "m[16]");
        Check.Raises<IndexOutOfRangeException>(() => { float f = m[4, 0]; }, "m[4, 0]");
        Check.True(Matrix4x4.identity.m00 == 1f && Matrix4x4.identity.m01 == 0f && Matrix4x4.zero.m33 == 0f, "identity and zero");
    }

    // T * S applies the scale first: p -> t + s p; S * T translates first: p -> s (p + t).
    public static void MatrixProductsApplyTheRightFactorFirst()
    {
        Matrix4x4 t = Matrix4x4.Translate(new Vector3(1f, 2f, 3f));
        Matrix4x4 s = Matrix4x4.Scale(new Vector3(2f, 3f, 4f));
        Vector3 p = new Vector3(1f, 1f, 1f);
        Check.Near(new Vector3(3f, 5f, 7f), (t * s).MultiplyPoint3x4(p), 0f, "translate after scale");
        Check.Near(new Vector3(4f, 9f, 16f), (s * t).MultiplyPoint3x4(p), 0f, "scale after translate");
        Check.Near(new Vector3(2f, 3f, 4f), (t * s).MultiplyVector(p), 0f, "a direction leaves the translation out");
        Check.Near(new Vector4(3f, 5f, 7f, 1f), (t * s) * new Vector4(1f, 1f, 1f, 1f), 0f, "times a Vector4");
        Check.True(t * Matrix4x4.identity == t, "the identity");
        for (int column = 0; column < 4; ++column)
        {
            Matrix4x4 off = t;
            off[1, column] += 1f;
            Check.True(off != t && !off.Equals(t), "column " + column + " off");
        }
        Check.Same("1.00000\t0.00000\t0.00000\t1.00000\n0.00000\t1.00000\t0.00000\t2.00000\n" +
                   "0.00000\t0.00000\t1.00000\t3.00000\n0.00000\t0.00000\t0.00000\t1.00000\n", t.ToString(), "text, row by row");
    }

    // With row 3 = (0, 0, 1, 0), w comes out as the point's z and MultiplyPoint divides by it.
    public static void MultiplyPointDividesByW()
    {
        Matrix4x4 m = Matrix4x4.identity;
        m.m32 = 1f;
        m.m33 = 0f;
        Check.Near(new Vector3(1f, 2f, 1f), m.MultiplyPoint(new Vector3(4f, 8f, 4f)), 0f, "divided by z");
        Check.Near(new Vector3(4f, 8f, 4f), m.MultiplyPoint3x4(new Vector3(4f, 8f, 4f)), 0f, "3x4 does not divide");
    }

    public static void LayerMasksAreInts()
    {
        LayerMask all = ~0;
        Check.Same(-1, all.value, "~0 is every layer");
        int bits = all;
        Check.Same(-1, bits, "back to an int");
        LayerMask some = 1 << 8 | 1 << 3;
        Check.Same(264, (int)some, "layers 3 and 8");
        some.value = 4;
        Check.Same(4, (int)some, "value sets the bits");
        LayerMask none = new LayerMask();
        Check.Same(0, none.value, "a new mask has no layers");
    }
}
