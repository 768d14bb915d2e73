// The plane's managed members on both sides of each rule.
using ZanthEngine;

public static class PlaneTables
{
    // The floor y = 1, facing up.
    static Plane Floor { get { return new Plane(new Vector3(0f, 5f, 0f), new Vector3(3f, 1f, -2f)); } }

    public static void APlaneThroughAPointHasAUnitNormal()
    {
        Check.Near(Vector3.up, Floor.normal, 0f, "normalised");
        Check.Exact(-1f, Floor.distance, "distance");
        Check.Exact(2f, Floor.GetDistanceToPoint(new Vector3(9f, 3f, 9f)), "above");
        Check.Exact(-1f, Floor.GetDistanceToPoint(new Vector3(0f, 0f, 0f)), "below");
        Plane kept = new Plane(new Vector3(0f, 2f, 0f), 1f);
        Check.Near(new Vector3(0f, 2f, 0f), kept.normal, 0f, "a normal and distance are kept as given");
        // (b - a) x (c - a) = (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
        Plane three = new Plane(new Vector3(0f, 1f, 0f), new Vector3(1f, 1f, 0f), new Vector3(0f, 1f, 1f));
        Check.Near(Vector3.down, three.normal, 0f, "three points");
        Check.Exact(1f, three.distance, "three points' distance");
        Check.Near(Vector3.down, Floor.flipped.normal, 0f, "flipped");
        Check.Exact(1f, Floor.flipped.distance, "flipped distance");
    }

    public static void SidesAndTheClosestPoint()
    {
        Check.True(Floor.GetSide(new Vector3(0f, 1.5f, 0f)), "above is the positive side");
        Check.True(!Floor.GetSide(new Vector3(0f, 0.5f, 0f)), "below is not");
        Check.True(!Floor.GetSide(new Vector3(0f, 1f, 0f)), "on the plane is not");
        Check.True(Floor.SameSide(new Vector3(0f, 2f, 0f), new Vector3(5f, 9f, 1f)), "both above");
        Check.True(!Floor.SameSide(new Vector3(0f, 2f, 0f), new Vector3(5f, 0f, 1f)), "either side");
        Check.Near(new Vector3(4f, 1f, 7f), Floor.ClosestPointOnPlane(new Vector3(4f, 6f, 7f)), 0f, "closest point");
    }

    // enter is in multiples of the ray's direction, so GetPoint(enter) lies on the plane.
    public static void RaycastHitsAheadOnly()
    {
        float enter;
        Ray down = new Ray(new Vector3(2f, 5f, 0f), new Vector3(0f, -2f, 0f));
        Check.True(Floor.Raycast(down, out enter), "down onto the floor");
        Check.Exact(2f, enter, "two directions along");
        Check.Near(new Vector3(2f, 1f, 0f), down.GetPoint(enter), 0f, "the crossing");
        Ray up = new Ray(new Vector3(2f, 5f, 0f), new Vector3(0f, 1f, 0f));
        Check.True(!Floor.Raycast(up, out enter), "pointing away");
        Check.Exact(-4f, enter, "the crossing behind the origin");
        Ray along = new Ray(new Vector3(2f, 5f, 0f), new Vector3(1f, 0f, 0f));
        Check.True(!Floor.Raycast(along, out enter), "parallel");
        Check.Exact(0f, enter, "parallel gives 0");
    }
}
