#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/TransformEulerAngles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace TransformTestFixtures;

namespace
{
// Double-precision reference math, written independently of the engine's float code.
typedef std::array<double, 9> Mat3d;  // row-major
struct Affine3d
{
    Mat3d m;
    std::array<double, 3> t;
};

Mat3d RotationOfQuaternion(double x, double y, double z, double w)
{
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    x /= n, y /= n, z /= n, w /= n;
    return {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
            2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
            2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

Mat3d MulMat(const Mat3d& a, const Mat3d& b)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

Affine3d LocalAffine(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    Mat3d r = RotationOfQuaternion(q.x, q.y, q.z, q.w);
    const double scale[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] *= scale[j];
    return Affine3d{r, {p.x, p.y, p.z}};
}

Affine3d Compose(const Affine3d& a, const Affine3d& b)
{
    Affine3d r{MulMat(a.m, b.m), {}};
    for (int i = 0; i < 3; ++i)
        r.t[i] = a.m[i * 3] * b.t[0] + a.m[i * 3 + 1] * b.t[1] + a.m[i * 3 + 2] * b.t[2] + a.t[i];
    return r;
}

Mat3d Inverse(const Mat3d& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

void ExpectMatrixNear(const Matrix4x4f& actual, const Affine3d& expected, double tolerance)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(actual.Get(row, column), expected.m[row * 3 + column], tolerance) << row << "," << column;
        EXPECT_NEAR(actual.Get(row, 3), expected.t[row], tolerance) << "translation " << row;
    }
    EXPECT_EQ(actual.Get(3, 0), 0.0f);
    EXPECT_EQ(actual.Get(3, 1), 0.0f);
    EXPECT_EQ(actual.Get(3, 2), 0.0f);
    EXPECT_EQ(actual.Get(3, 3), 1.0f);
}

void ExpectVectorNear(const Vector3f& actual, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    const Vector3f n = Normalize(axis);
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5f));
}

// A chain of `depth` transforms with rotations and non-uniform (positive) scales; returns the leaf.
struct PoseChain
{
    std::vector<Transform*> nodes;
    Transform* Leaf() const { return nodes.back(); }
    Transform* Root() const { return nodes.front(); }
};

PoseChain BuildPoseChain(int depth)
{
    PoseChain chain;
    for (int i = 0; i < depth; ++i)
    {
        const float f = static_cast<float>(i + 1);
        Transform* t = NewTransform(Vector3f(0.5f * f, -0.25f * f, 1.0f - 0.1f * f),
                                    AxisAngle(Vector3f(0.3f + 0.1f * f, 1.0f, -0.2f * f), 0.35f * f),
                                    Vector3f(1.0f + 0.1f * f, 0.8f, 1.0f + 0.05f * (i % 3)));
        if (!chain.nodes.empty())
            Link(*chain.nodes.back(), *t);
        chain.nodes.push_back(t);
    }
    chain.Root()->BuildHierarchy();
    return chain;
}

Affine3d ReferenceWorld(const PoseChain& chain)
{
    Affine3d world{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    for (Transform* t : chain.nodes)
        world = Compose(world, LocalAffine(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale()));
    return world;
}

TEST(TransformPose, WorldPoseAndMatricesMatchADoubleReferenceThroughDeepHierarchies)
{
    for (int depth : {1, 2, 5, 9, 16})
    {
        PoseChain chain = BuildPoseChain(depth);
        Transform* leaf = chain.Leaf();
        const Affine3d world = ReferenceWorld(chain);
        const double tolerance = 2e-4 * depth;
        ExpectMatrixNear(leaf->GetLocalToWorldMatrix(), world, tolerance);
        ExpectVectorNear(leaf->GetPosition(), world.t[0], world.t[1], world.t[2], tolerance);

        Matrix4x4f copied;
        leaf->CopyLocalToWorldMatrix(copied);
        EXPECT_EQ(memcmp(copied.m_Data, leaf->GetLocalToWorldMatrix().m_Data, sizeof(copied.m_Data)), 0);

        // The inverse of the affine product, shear included.
        const Mat3d inverse = Inverse(world.m);
        Affine3d inverseWorld{inverse, {}};
        for (int i = 0; i < 3; ++i)
            inverseWorld.t[i] = -(inverse[i * 3] * world.t[0] + inverse[i * 3 + 1] * world.t[1] + inverse[i * 3 + 2] * world.t[2]);
        ExpectMatrixNear(leaf->GetWorldToLocalMatrix(), inverseWorld, tolerance * 4);

        const Vector3f p(0.7f, -1.3f, 2.1f);
        const double px = world.m[0] * p.x + world.m[1] * p.y + world.m[2] * p.z + world.t[0];
        const double py = world.m[3] * p.x + world.m[4] * p.y + world.m[5] * p.z + world.t[1];
        const double pz = world.m[6] * p.x + world.m[7] * p.y + world.m[8] * p.z + world.t[2];
        ExpectVectorNear(leaf->TransformPoint(p), px, py, pz, tolerance * 4);
        ExpectVectorNear(leaf->TransformVector(p), px - world.t[0], py - world.t[1], pz - world.t[2], tolerance * 4);
        ExpectVectorNear(leaf->InverseTransformPoint(Vector3f(px, py, pz)), p.x, p.y, p.z, tolerance * 8);
        ExpectVectorNear(leaf->InverseTransformVector(leaf->TransformVector(p)), p.x, p.y, p.z, tolerance * 8);

        // With positive scales the world rotation is the product of the local rotations.
        Mat3d rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (Transform* t : chain.nodes)
        {
            const Quaternionf q = t->GetLocalRotation();
            rotation = MulMat(rotation, RotationOfQuaternion(q.x, q.y, q.z, q.w));
        }
        const Quaternionf w = leaf->GetRotation();
        const Mat3d actualRotation = RotationOfQuaternion(w.x, w.y, w.z, w.w);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(actualRotation[i], rotation[i], tolerance);
        Vector3f pairPosition;
        Quaternionf pairRotation;
        leaf->GetPositionAndRotation(pairPosition, pairRotation);
        EXPECT_EQ(pairPosition, leaf->GetPosition());
        EXPECT_EQ(pairRotation, w);

        // Lossy scale: the diagonal of R(world)^T * world rotation-scale.
        const Mat3d transposed{rotation[0], rotation[3], rotation[6], rotation[1], rotation[4],
                               rotation[7], rotation[2], rotation[5], rotation[8]};
        const Mat3d scaleMatrix = MulMat(transposed, world.m);
        ExpectVectorNear(leaf->GetLossyScale(), scaleMatrix[0], scaleMatrix[4], scaleMatrix[8], tolerance * 2);

        const Vector3f d(0, 0, 1);
        ExpectVectorNear(leaf->TransformDirection(d), rotation[2], rotation[5], rotation[8], tolerance);
        const Vector3f back = leaf->InverseTransformDirection(leaf->TransformDirection(d));
        ExpectVectorNear(back, 0, 0, 1, tolerance);
        DestroyTree(chain.Root());
    }
}

TEST(TransformPose, ShearOfARotatedNonUniformParentStaysInTheMatrixButNotInTheLossyScale)
{
    Transform* parent = NewTransform(Vector3f(0, 0, 0), AxisAngle(Vector3f(0, 0, 1), 0.7853982f), Vector3f(2, 1, 1));
    Transform* child = NewTransform(Vector3f(0, 0, 0), AxisAngle(Vector3f(0, 0, 1), 0.7853982f));
    Link(*parent, *child);
    parent->BuildHierarchy();
    // World linear part = R45 * diag(2,1,1) * R45: columns (0.5, 1.5, 0) and (-1.5, -0.5, 0).
    const Matrix4x4f m = child->GetLocalToWorldMatrix();
    EXPECT_NEAR(m.Get(0, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(m.Get(1, 0), 1.5f, 1e-5f);
    EXPECT_NEAR(m.Get(0, 1), -1.5f, 1e-5f);
    EXPECT_NEAR(m.Get(1, 1), -0.5f, 1e-5f);
    // The world rotation is 90 degrees; R90^T * linear has diagonal (1.5, 1.5, 1).
    ExpectVectorNear(child->GetLossyScale(), 1.5, 1.5, 1.0, 1e-5);
    DestroyTree(parent);
}

// Below ancestors of scale exactly 1, however turned, the lossy scale is the node's own scale to
// the bit, mirrored or not; an ancestor a step off 1 (1 + 2^-23) takes the general form, which
// carries that ancestor's scale in.
TEST(TransformPose, LossyScaleBelowUnscaledAncestorsIsTheOwnScaleExactly)
{
    const float offOne = 1.0f + 1.0f / 8388608.0f;
    struct Case
    {
        const char* name;
        Vector3f parentScale;
        Vector3f ownScale;
        bool exact;
    };
    const Case cases[] = {
        {"unit parent", Vector3f(1, 1, 1), Vector3f(0.3f, 7.0f, 1.9f), true},
        {"unit parent, mirrored child", Vector3f(1, 1, 1), Vector3f(-0.3f, 7.0f, 1.9f), true},
        {"parent a step off 1 in z", Vector3f(1, 1, offOne), Vector3f(0.3f, 7.0f, 1.9f), false},
    };
    const Quaternionf turn = AxisAngle(Normalize(Vector3f(0.3f, 0.8f, -0.5f)), 1.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* grandparent = NewTransform(Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 0, 1), 0.4f));
        Transform* parent = NewTransform(Vector3f(0, 1, 0), turn, c.parentScale);
        Transform* child = NewTransform(Vector3f(0, 0, 1), AxisAngle(Vector3f(1, 0, 0), 2.3f), c.ownScale);
        Link(*grandparent, *parent);
        Link(*parent, *child);
        grandparent->BuildHierarchy();
        const Vector3f lossy = child->GetLossyScale();
        if (c.exact)
        {
            EXPECT_EQ(lossy, c.ownScale);
        }
        else
        {
            EXPECT_NE(lossy, c.ownScale);
            ExpectVectorNear(lossy, c.ownScale.x, c.ownScale.y, c.ownScale.z, 1e-5);
        }
        // The root has no ancestor at all.
        EXPECT_EQ(grandparent->GetLossyScale(), Vector3f(1, 1, 1));
        DestroyTree(grandparent);
    }
}

TEST(TransformPose, MirroredParentFlipsChildRotationAndDirections)
{
    const Quaternionf parentRotation = AxisAngle(Vector3f(0, 1, 0), 0.5f);
    Transform* parent = NewTransform(Vector3f(0, 0, 0), parentRotation, Vector3f(-1, 1, 1));
    Transform* child = NewTransform();
    Link(*parent, *child);
    parent->BuildHierarchy();
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), parentRotation, 1e-6f));
    const Vector3f direction = child->TransformDirection(Vector3f(1, 0, 0));
    // The parent's rotation applied to (-1, 0, 0): about y by 0.5 rad.
    ExpectVectorNear(direction, -std::cos(0.5), 0, std::sin(0.5), 1e-6);
    ExpectVectorNear(child->InverseTransformDirection(direction), 1, 0, 0, 1e-6);
    DestroyTree(parent);
}

TEST(TransformPose, ZeroScaleParentCountsAsOneInInverses)
{
    Transform* parent = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 2, 1));
    Transform* child = NewTransform();
    Link(*parent, *child);
    parent->BuildHierarchy();
    ExpectVectorNear(child->TransformPoint(Vector3f(3, 3, 3)), 0, 6, 3, 0);
    ExpectVectorNear(child->InverseTransformPoint(Vector3f(3, 4, 5)), 3, 2, 5, 0);
    const Matrix4x4f inverse = child->GetWorldToLocalMatrix();
    for (float value : inverse.m_Data)
        EXPECT_TRUE(std::isfinite(value));
    DestroyTree(parent);
}

// The guard is strict and two-sided: a scale of exactly 1e-9 in magnitude is inverted, one float
// step below it counts as 1, whatever its sign. Each inverse the pose queries take goes through it.
TEST(TransformPose, TheInverseScaleGuardHoldsBelowOneBillionthOfEitherSign)
{
    const float limit = 1e-9f;
    const float below = std::nextafter(limit, 0.0f);
    const float above = std::nextafter(limit, 1.0f);
    const float cases[] = {limit, above, below, -limit, -above, -below, 0.0f, -0.0f, 1e-3f};
    for (float s : cases)
    {
        const bool inverted = std::fabs(s) >= limit;
        const double expected = inverted ? 1.0 / static_cast<double>(s) : 1.0;
        const double tolerance = std::fabs(expected) * 1e-6;
        Transform* parent = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(s, 1, 1));
        Transform* child = NewTransform();
        Link(*parent, *child);
        parent->BuildHierarchy();
        EXPECT_NEAR(child->InverseTransformPoint(Vector3f(1, 0, 0)).x, expected, tolerance) << s;
        EXPECT_NEAR(child->InverseTransformVector(Vector3f(1, 0, 0)).x, expected, tolerance) << s;
        EXPECT_NEAR(child->GetWorldToLocalMatrix().Get(0, 0), expected, tolerance) << s;
        // A world position set on the child is brought into the parent's space the same way.
        child->SetPosition(Vector3f(1, 0, 0));
        EXPECT_NEAR(child->GetLocalPosition().x, expected, tolerance) << s;
        DestroyTree(parent);
    }
}

TEST(TransformPose, SettersCompareBeforeTheyReport)
{
    TransformMessageScope messages;
    Transform* root = NewTransform();
    Transform* child = NewTransform();
    Link(*root, *child);
    Attach(*root, "Root");
    Attach(*child, "Child");
    root->BuildHierarchy();
    TransformHierarchy& h = *root->GetHierarchy();
    const uint32_t hasChanged = Transform::GetHasChangedMask();
    for (int i = 0; i < 2; ++i)
        h.systemChanged[i] = 0;
    h.combinedSystemChanges = 0;
    TransformMessageScope::Messages().clear();

    child->SetLocalPosition(Vector3f(0, 0, 0));
    child->SetLocalPosition(Vector3f(-0.0f, 0, 0));
    child->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    child->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(TransformMessageScope::Messages().empty());
    EXPECT_EQ(h.systemChanged[1], 0u);
    EXPECT_EQ(h.combinedSystemChanges, 0u);

    struct Case
    {
        std::function<void()> set;
        int rootKind;
        int childKind;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {[&] { child->SetLocalPosition(Vector3f(1, 0, 0)); }, -1, 1},
        {[&] { child->SetLocalPosition(Vector3f(nan, 0, 0)); }, -1, 1},
        {[&] { child->SetLocalPosition(Vector3f(nan, 0, 0)); }, -1, 1},
        {[&] { child->SetLocalRotation(Quaternionf(0, 0, 0, -1)); }, -1, 2},
        {[&] { root->SetLocalScale(Vector3f(2, 2, 2)); }, 11, 0x1B},
        {[&] { root->SetWorldPositionAndRotation(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1)); }, 3, 0x13},
        {[&] { root->SetLocalPositionRotationScale(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3)); }, 11, 0x1B},
        {[&] { root->SetLocalPositionRotationScale(Vector3f(2, 1, 1), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3)); }, 3, 0x13},
    };
    for (const Case& c : cases)
    {
        TransformMessageScope::Messages().clear();
        h.systemChanged[1] = 0;
        c.set();
        std::vector<TransformMessage> expected;
        if (c.rootKind >= 0)
            expected.push_back({root, "OnTransformChanged", c.rootKind});
        expected.push_back({child, "OnTransformChanged", c.childKind});
        EXPECT_EQ(TransformMessageScope::Named("OnTransformChanged"), expected);
        EXPECT_EQ(h.systemChanged[1] & hasChanged, hasChanged);
    }
    // The hasChanged system alone never queues a hierarchy.
    EXPECT_EQ(h.dispatchQueueIndex, -1);
    DestroyTree(root);
}

TEST(TransformPose, RotationsAreNormalisedOnEveryStore)
{
    Transform* t = NewTransform();
    t->BuildHierarchy();
    struct Case
    {
        Quaternionf input;
        Quaternionf stored;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        {{1e-16f, 0, 0, 0}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        t->SetLocalRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
        t->SetLocalRotation(c.input);
        EXPECT_TRUE(CompareApproximately(t->GetLocalRotation(), c.stored, 1e-7f));
    }
    DestroyTree(t);
}

TEST(TransformPose, WorldSettersConvertIntoTheParentSpace)
{
    Transform* parent = NewTransform(Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 0, 1), 1.5707964f), Vector3f(2, 2, 2));
    Transform* child = NewTransform();
    Link(*parent, *child);
    parent->BuildHierarchy();

    child->SetPosition(Vector3f(1, 6, 3));
    ExpectVectorNear(child->GetLocalPosition(), 2, 0, 0, 1e-5);
    ExpectVectorNear(child->GetPosition(), 1, 6, 3, 1e-5);

    const Quaternionf world = AxisAngle(Vector3f(1, 0, 0), 0.3f);
    child->SetRotation(world);
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), world, 1e-5f));

    parent->SetPosition(Vector3f(-4, 0, 9));
    EXPECT_EQ(parent->GetLocalPosition(), Vector3f(-4, 0, 9));

    // The transform's local point lands on the world point.
    child->SetPositionWithLocalOffset(Vector3f(10, 10, 10), Vector3f(1, 0, 0));
    const Vector3f landed = child->TransformPoint(Vector3f(1, 0, 0));
    ExpectVectorNear(landed, 10, 10, 10, 1e-4);

    child->SetPositionAndRotationWithoutNotification(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    ExpectVectorNear(child->GetPosition(), 0, 0, 0, 1e-5);
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), Quaternionf(0, 0, 0, 1), 1e-6f));
    DestroyTree(parent);
}

TEST(TransformPose, RotateAroundLocalIgnoresTinyAxesAndRotateAroundKeepsThePosition)
{
    TransformMessageScope messages;
    Transform* t = NewTransform(Vector3f(1, 2, 3));
    Attach(*t, "T");
    t->BuildHierarchy();
    TransformMessageScope::Messages().clear();
    t->RotateAroundLocal(Vector3f(0, 0, 0.001f), 1.0f);
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(TransformMessageScope::Messages().empty());

    t->RotateAroundLocal(Vector3f(0, 0, 2), 1.5707964f);
    EXPECT_TRUE(CompareApproximately(t->GetLocalRotation(), AxisAngle(Vector3f(0, 0, 1), 1.5707964f), 1e-6f));
    t->RotateAround(Vector3f(0, 5, 0), -0.5f);
    const Quaternionf expected = AxisAngle(Vector3f(0, 1, 0), -0.5f) * AxisAngle(Vector3f(0, 0, 1), 1.5707964f);
    EXPECT_TRUE(CompareApproximately(t->GetRotation(), expected, 1e-6f));
    EXPECT_EQ(t->GetPosition(), Vector3f(1, 2, 3));
    const std::vector<TransformMessage> sent = {{t, "OnTransformChanged", 2}, {t, "OnTransformChanged", 2}};
    EXPECT_EQ(TransformMessageScope::Named("OnTransformChanged"), sent);

    t->RotateAround(Vector3f(0, 0, 0), 1.0f);
    EXPECT_TRUE(CompareApproximately(t->GetRotation(), expected, 1e-6f));
    DestroyTree(t);
}

TEST(TransformPose, SilentSettersRememberKindsForTheLaterReport)
{
    Transform* root = NewTransform();
    Transform* child = NewTransform();
    Link(*root, *child);
    root->BuildHierarchy();
    TransformHierarchy& h = *root->GetHierarchy();
    child->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0));
    root->SetLocalRotationWithoutNotification(AxisAngle(Vector3f(0, 1, 0), 1.0f));
    root->SetLocalScaleWithoutNotification(Vector3f(1, -1, 1));
    EXPECT_EQ(h.pendingMessageKinds[1], 1);
    EXPECT_EQ(h.pendingMessageKinds[0], 2 | 8);
    EXPECT_EQ(h.scaleFlags[0], 6);
    child->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0));
    EXPECT_EQ(h.pendingMessageKinds[1], 1);
    EXPECT_EQ(h.dispatchQueueIndex, -1);

    child->SetPositionWithoutNotification(Vector3f(5, 5, 5));
    ExpectVectorNear(child->GetPosition(), 5, 5, 5, 1e-5);
    child->SetRotationWithoutNotification(Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), Quaternionf(0, 0, 0, 1), 1e-6f));
    EXPECT_EQ(h.pendingMessageKinds[1], 1);
    DestroyTree(root);
}

TEST(TransformPose, SnapRoundsComponentsCloseToWholeNumbers)
{
    Transform* t = NewTransform();
    t->BuildHierarchy();
    t->SetLocalPositionRotationScale(Vector3f(2.000004f, -2.999995f, 1e-8f), Quaternionf(0, 0, 0, 1),
                                     Vector3f(0.5f, 3.2f, 16777220.0f));
    t->SnapLocalPositionAndScale();
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(2, -3, 0));
    EXPECT_EQ(t->GetLocalScale(), Vector3f(0.5f, 3.2f, 16777220.0f));
    t->SetLocalScale(Vector3f(0.999995f, 1, 1.000001f));
    t->SnapLocalPositionAndScale();
    EXPECT_EQ(t->GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_EQ(t->GetHierarchy()->scaleFlags[0], 0);
    DestroyTree(t);
}

// Each row goes through the position's x and the scale's y, with its sign turned round in the other
// lanes, so that both sides of the sign rule are read in every case.
TEST(TransformPose, SnapKeepsTheSignAndHoldsBothLimitsOfEachBand)
{
    const float kFractionLimit = 1e-5f;
    const float kUpperLimit = 0.99999f;
    const float kSmallestStep = std::numeric_limits<float>::epsilon();
    struct Case
    {
        float value;
        float snapped;  // for the positive value; the negative one snaps to its negation
        bool keepsNegativeZero;
    };
    const Case cases[] = {
        {2.000004f, 2.0f, false},
        {2.999995f, 3.0f, false},
        {0.999995f, 1.0f, false},
        {7.25f, 7.25f, false},
        // At each band's limit the value stays; one step inside it snaps.
        {kFractionLimit, kFractionLimit, false},
        {std::nextafter(kFractionLimit, 0.0f), 0.0f, true},
        {kUpperLimit, kUpperLimit, false},
        {std::nextafter(kUpperLimit, 1.0f), 1.0f, false},
        // Below the smallest step the value becomes a plain zero; from there up to the band's limit
        // it becomes a zero of its own sign.
        {1e-8f, 0.0f, false},
        {std::nextafter(kSmallestStep, 0.0f), 0.0f, false},
        {kSmallestStep, 0.0f, true},
        {1e-6f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        Transform* t = NewTransform();
        t->BuildHierarchy();
        t->SetLocalPositionRotationScale(Vector3f(c.value, -c.value, -c.value), Quaternionf(0, 0, 0, 1),
                                         Vector3f(-c.value, c.value, -c.value));
        t->SnapLocalPositionAndScale();
        const Vector3f p = t->GetLocalPosition();
        const Vector3f s = t->GetLocalScale();
        EXPECT_EQ(p.x, c.snapped);
        EXPECT_EQ(s.y, c.snapped);
        EXPECT_EQ(p.y, -c.snapped);
        EXPECT_EQ(p.z, -c.snapped);
        EXPECT_EQ(s.x, -c.snapped);
        EXPECT_EQ(s.z, -c.snapped);
        if (c.snapped == 0.0f)
        {
            EXPECT_FALSE(std::signbit(p.x));
            EXPECT_EQ(std::signbit(p.y), c.keepsNegativeZero);
            EXPECT_EQ(std::signbit(s.x), c.keepsNegativeZero);
        }
        DestroyTree(t);
    }
}

TEST(TransformPose, ResetToDefaultsWritesOnlyThePoseFields)
{
    Transform* t = NewTransform(Vector3f(1, 2, 3));
    t->BuildHierarchy();
    t->ResetToDefaults();
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(TransformTestAccess::FieldPosition(*t), Vector3f(0, 0, 0));
    EXPECT_EQ(TransformTestAccess::FieldScale(*t), Vector3f(1, 1, 1));
    DestroyTree(t);
}

// Euler angles: the rotation of (x, y, z) degrees in an order, applied first-axis first, built in
// double precision from axis matrices.
Mat3d AxisMatrix(int axis, double degrees)
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    switch (axis)
    {
        case 0: return {1, 0, 0, 0, c, -s, 0, s, c};
        case 1: return {c, 0, s, 0, 1, 0, -s, 0, c};
        default: return {c, -s, 0, s, c, 0, 0, 0, 1};
    }
}

Mat3d EulerReference(const Vector3f& degrees, int order)
{
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const double angles[3] = {degrees.x, degrees.y, degrees.z};
    Mat3d r{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int step = 0; step < 3; ++step)
    {
        const int axis = kAxes[order][step];
        r = MulMat(AxisMatrix(axis, angles[axis]), r);
    }
    return r;
}

TEST(TransformEulerAngles, EveryOrderRoundTripsAndMatchesTheAxisProduct)
{
    const Vector3f angleSets[] = {
        {10, 20, 30}, {-45, 60, -170}, {179, -88, 5}, {0, 0, 0}, {-120, 33, 90}, {90, 10, -90}, {0.5f, -0.25f, 179.5f},
    };
    Transform* t = NewTransform();
    t->BuildHierarchy();
    static const int kMiddle[6] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < 6; ++order)
    {
        for (Vector3f angles : angleSets)
        {
            const float all[3] = {angles.x, angles.y, angles.z};
            if (std::fabs(all[kMiddle[order]]) >= 89.0f)
            {
                // Keep the middle axis off the pole for the round trip.
                float adjusted[3] = {angles.x, angles.y, angles.z};
                adjusted[kMiddle[order]] = 45.0f;
                angles = Vector3f(adjusted[0], adjusted[1], adjusted[2]);
            }
            t->SetLocalEulerAngles(angles, order);
            const Quaternionf q = t->GetLocalRotation();
            const Mat3d actual = RotationOfQuaternion(q.x, q.y, q.z, q.w);
            const Mat3d expected = EulerReference(angles, order);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(actual[i], expected[i], 1e-5) << "order " << order;
            const Vector3f back = t->GetLocalEulerAngles(order);
            EXPECT_NEAR(back.x, angles.x, 2e-3) << "order " << order;
            EXPECT_NEAR(back.y, angles.y, 2e-3) << "order " << order;
            EXPECT_NEAR(back.z, angles.z, 2e-3) << "order " << order;
        }
    }
    DestroyTree(t);
}

TEST(TransformEulerAngles, IdentityInvalidOrdersAndTheGimbalPole)
{
    for (int order = 0; order < 6; ++order)
        EXPECT_EQ(TransformEuler::QuaternionToEuler(Quaternionf(0, 0, 0, 1), order), Vector3f(0, 0, 0));
    EXPECT_EQ(TransformEuler::QuaternionToEuler(Quaternionf(0.6f, 0, 0, 0.8f), 6), Vector3f(0, 0, 0));
    EXPECT_EQ(TransformEuler::QuaternionToEuler(Quaternionf(0.6f, 0, 0, 0.8f), -1), Vector3f(0, 0, 0));

    // ZXY, 90 degrees about X: the last-applied (Y) and first-applied (Z) angles are 0.
    Transform* t = NewTransform(Vector3f(0, 0, 0), AxisAngle(Vector3f(1, 0, 0), 1.5707964f));
    t->BuildHierarchy();
    const Vector3f pole = t->GetLocalEulerAngles(4);
    // asin is steep at the pole: the float test term of a float half-angle rotation is 1 - 6e-8.
    EXPECT_NEAR(pole.x, 90.0f, 0.05f);
    EXPECT_EQ(pole.y, 0.0f);
    EXPECT_NEAR(pole.z, 0.0f, 1e-4f);

    // At the pole the first-applied angle carries the rotation about the combined axis: ZXY with
    // 90 about X after 30 about Z reads back as (90, 0, 30).
    t->SetLocalEulerAngles(Vector3f(90, 0, 30), 4);
    const Vector3f combined = t->GetLocalEulerAngles(4);
    EXPECT_NEAR(combined.x, 90.0f, 0.05f);
    EXPECT_EQ(combined.y, 0.0f);
    EXPECT_NEAR(combined.z, 30.0f, 0.05f);

    // An order outside 0-5 changes nothing.
    const Quaternionf before = t->GetLocalRotation();
    t->SetLocalEulerAngles(Vector3f(1, 2, 3), 7);
    EXPECT_EQ(t->GetLocalRotation(), before);
    DestroyTree(t);
}

// The pole band begins where the squared test term reaches 0.99999595, a middle angle of
// 89.8847 degrees. Inside it the last-applied angle reads back as 0 and the first-applied one takes
// over its turn; off the exact pole that folding moves the rotation by less than the distance to
// the pole (0.0244 degrees at 89.95 with a last angle of 20, computed in double). Just outside it the
// table gives every angle back.
TEST(TransformEulerAngles, EachSideOfThePoleBandInEveryOrder)
{
    static const char* const kNames[6] = {"XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX"};
    struct Case
    {
        float middle;
        float first;
        float last;
        bool inBand;
    };
    const Case cases[] = {
        {89.95f, 0, 20, true},    {-89.95f, 0, 20, true}, {89.9f, 10, -20, true}, {-89.9f, -30, 20, true},
        {89.87f, 0, 20, false}, {-89.87f, 0, 20, false}, {89.87f, 10, -20, false}, {-89.87f, -30, 20, false},
    };
    Transform* t = NewTransform();
    t->BuildHierarchy();
    for (int order = 0; order < 6; ++order)
    {
        // The first-applied, middle and last-applied axis, read off the order's name.
        const int first = kNames[order][0] - 'X', middle = kNames[order][1] - 'X', last = kNames[order][2] - 'X';
        for (const Case& c : cases)
        {
            float set[3] = {};
            set[first] = c.first;
            set[middle] = c.middle;
            set[last] = c.last;
            const Vector3f angles(set[0], set[1], set[2]);
            t->SetLocalEulerAngles(angles, order);
            const Vector3f back = t->GetLocalEulerAngles(order);
            const float read[3] = {back.x, back.y, back.z};
            const std::string where = std::string(kNames[order]) + " middle " + std::to_string(c.middle) + " first " +
                                      std::to_string(c.first) + " last " + std::to_string(c.last);
            // asin is steep near the pole: a float test term off by a few units in the last place
            // moves the middle angle by a few thousandths of a degree here (0.005 at most).
            EXPECT_NEAR(read[middle], c.middle, 0.01f) << where;
            if (c.inBand)
            {
                EXPECT_EQ(read[last], 0.0f) << where;
                // Entries of two rotations that differ by an angle differ by at most that angle.
                const double poleDistance = (90.0 - std::fabs(c.middle)) * 3.14159265358979323846 / 180.0;
                const Mat3d expected = EulerReference(angles, order);
                const Mat3d actual = EulerReference(back, order);
                for (int i = 0; i < 9; ++i)
                    EXPECT_NEAR(actual[i], expected[i], poleDistance) << where;
            }
            else
            {
                EXPECT_NEAR(read[first], c.first, 0.01f) << where;
                EXPECT_NEAR(read[last], c.last, 0.01f) << where;
            }
        }
    }
    DestroyTree(t);
}

TEST(TransformWorldPose, SetWorldPositionRotationScaleRestoresAWorldPoseUnderANewParent)
{
    Transform* parent = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    Transform* child = NewTransform();
    Link(*parent, *child);
    parent->BuildHierarchy();
    TransformHierarchy& h = *parent->GetHierarchy();
    Matrix3x3f unit;
    unit.SetIdentity();
    EXPECT_TRUE(h.SetWorldPositionRotationScale(1, Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 1), unit));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(2, 0, 0));
    EXPECT_EQ(child->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(h.scaleFlags[1], 1);

    // The same world pose again changes nothing and marks nothing.
    h.systemChanged[1] = 0;
    h.combinedSystemChanges = 0;
    EXPECT_FALSE(h.SetWorldPositionRotationScale(1, Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 1), unit));
    EXPECT_EQ(h.systemChanged[1], 0u);
    EXPECT_EQ(h.combinedSystemChanges, 0u);

    // The root stores world values unchanged; its scale is the diagonal of the given matrix.
    Matrix3x3f diagonal;
    diagonal.SetScale(Vector3f(3, 4, 5));
    EXPECT_TRUE(h.SetWorldPositionRotationScale(0, Vector3f(7, 8, 9), Quaternionf(0, 0, 0, 3), diagonal));
    EXPECT_EQ(parent->GetLocalPosition(), Vector3f(7, 8, 9));
    EXPECT_EQ(parent->GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(parent->GetLocalScale(), Vector3f(3, 4, 5));
    DestroyTree(parent);
}

TEST(TransformWorldPose, MirroredAndFlattenedParentsConvertWithoutInfinities)
{
    Transform* mirrored = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    Transform* child = NewTransform();
    Link(*mirrored, *child);
    mirrored->BuildHierarchy();
    const Quaternionf world = AxisAngle(Vector3f(0, 1, 0), 1.5707964f);
    Matrix3x3f unit;
    unit.SetIdentity();
    mirrored->GetHierarchy()->SetWorldPositionRotationScale(1, Vector3f(0, 0, 0), world, unit);
    // conj(identity) * world, with the y component negated by the mirror on x.
    EXPECT_TRUE(CompareApproximately(child->GetLocalRotation(), Quaternionf(0, -world.y, 0, world.w), 1e-6f));
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), world, 1e-6f));
    DestroyTree(mirrored);

    Transform* flat = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 1, 1));
    Transform* leaf = NewTransform();
    Link(*flat, *leaf);
    flat->BuildHierarchy();
    flat->GetHierarchy()->SetWorldPositionRotationScale(1, Vector3f(3, 1, 1), Quaternionf(0, 0, 0, 1), unit);
    EXPECT_EQ(leaf->GetLocalPosition(), Vector3f(3, 1, 1));
    EXPECT_TRUE(IsFinite(leaf->GetLocalScale()));
    DestroyTree(flat);
}
}
