// Skinning matrices against a double-precision reference: the root's rotation and translation
// taken out with its scale kept, bind poses applied after the pose, the global form as it is, and
// the forced bottom row.
#include "Runtime/Animation/Animator/SkinMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace SkinMatricesTestsDetail
{
typedef std::vector<double> MatrixD; // 16, column-major

MatrixD Trs(double tx, double ty, double tz, const Quaternionf& q, double sx, double sy, double sz)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    MatrixD m(16, 0.0);
    m[0] = (1 - 2 * (y * y + z * z)) * sx;
    m[1] = 2 * (x * y + w * z) * sx;
    m[2] = 2 * (x * z - w * y) * sx;
    m[4] = 2 * (x * y - w * z) * sy;
    m[5] = (1 - 2 * (x * x + z * z)) * sy;
    m[6] = 2 * (y * z + w * x) * sy;
    m[8] = 2 * (x * z + w * y) * sz;
    m[9] = 2 * (y * z - w * x) * sz;
    m[10] = (1 - 2 * (x * x + y * y)) * sz;
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    m[15] = 1;
    return m;
}

MatrixD Multiply(const MatrixD& a, const MatrixD& b)
{
    MatrixD out(16, 0.0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return out;
}

Quaternionf Normalized(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / n, y / n, z / n, w / n);
}

Matrix4x4f ToFloat(const MatrixD& m)
{
    Matrix4x4f out;
    for (int i = 0; i < 16; ++i)
        out.m_Data[i] = float(m[i]);
    return out;
}

void ExpectMatrixNear(const MatrixD& expected, const Matrix4x4f& actual, const char* what, int bone)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual.m_Data[i], 1e-5) << what << " bone " << bone << " element " << i;
}

struct Rig
{
    std::vector<Quaternionf> rotations;
    std::vector<MatrixD> pose;
    std::vector<Matrix4x4f> poseF;
    std::vector<MatrixD> bind;
    std::vector<Matrix4x4f> bindF;
};

Rig MakeRig()
{
    Rig rig;
    for (int n = 0; n < 5; ++n)
    {
        const float f = float(n);
        const Quaternionf q = Normalized(0.1f + 0.2f * f, -0.3f + 0.1f * f, 0.25f * f, 0.9f - 0.05f * f);
        rig.rotations.push_back(q);
        // The root (node 1) carries a non-uniform scale that must survive.
        const double scale = n == 1 ? 1.5 : 1.0;
        rig.pose.push_back(Trs(1.0 + f, -0.5 * f, 0.25 + f * f * 0.1, q, scale, scale * 0.8, scale));
        rig.poseF.push_back(ToFloat(rig.pose.back()));
        rig.bind.push_back(Trs(-0.2 * f, 0.1, 0.3 * f, Normalized(0.0f, 0.3f * f, 0.1f, 1.0f), 1.0, 1.0, 1.0));
        rig.bindF.push_back(ToFloat(rig.bind.back()));
    }
    return rig;
}

TEST(SkinMatrices, RelativeToTheRootWithAndWithoutBindPoses)
{
    const Rig rig = MakeRig();
    const uint16_t bones[] = {3, 1, 4, 0};
    const uint32_t root = 1;
    // The inverse of the root's rigid part: [Rᵀ | −Rᵀ t].
    const Quaternionf qr = rig.rotations[root];
    const MatrixD rootRigid = Trs(rig.pose[root][12], rig.pose[root][13], rig.pose[root][14], qr, 1, 1, 1);
    MatrixD inverse(16, 0.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse[c * 4 + r] = rootRigid[r * 4 + c];
    for (int r = 0; r < 3; ++r)
        inverse[12 + r] = -(inverse[r] * rootRigid[12] + inverse[4 + r] * rootRigid[13] + inverse[8 + r] * rootRigid[14]);
    inverse[15] = 1;

    for (bool withBind : {false, true})
    {
        SkinMatricesInput input{rig.poseF.data(), qr, root, bones, 4, withBind ? rig.bindF.data() : nullptr, false};
        Matrix4x4f out[4];
        ComputeSkinMatrices(input, out);
        for (int i = 0; i < 4; ++i)
        {
            MatrixD expected = Multiply(inverse, rig.pose[bones[i]]);
            if (withBind)
                expected = Multiply(expected, rig.bind[i]);
            ExpectMatrixNear(expected, out[i], withBind ? "bind" : "plain", i);
        }
        if (!withBind)
        {
            // The root bone keeps only its scale.
            const MatrixD scale = Trs(0, 0, 0, Quaternionf(0, 0, 0, 1), 1.5, 1.2, 1.5);
            ExpectMatrixNear(scale, out[1], "root", 1);
        }
    }
}

TEST(SkinMatrices, TheGlobalFormCopiesThePoseWithAnAffineBottomRow)
{
    Rig rig = MakeRig();
    // A stray bottom-row entry, as a pose's unused lanes may hold, does not reach the output.
    rig.poseF[0].m_Data[3] = 0.25f;
    const uint16_t bones[] = {2, 0};
    SkinMatricesInput input{rig.poseF.data(), rig.rotations[0], 0, bones, 2, rig.bindF.data(), true};
    Matrix4x4f out[3];
    out[2].m_Data[0] = 42.0f;
    ComputeSkinMatrices(input, out);
    for (int i = 0; i < 2; ++i)
        ExpectMatrixNear(rig.pose[bones[i]], out[i], "global", i);
    EXPECT_EQ(0.0f, out[1].m_Data[3]);
    EXPECT_EQ(42.0f, out[2].m_Data[0]) << "only boneCount matrices are written";

    SetSkinMatricesToIdentity(out, 2);
    ExpectMatrixNear(Trs(0, 0, 0, Quaternionf(0, 0, 0, 1), 1, 1, 1), out[1], "identity", 1);
    EXPECT_EQ(42.0f, out[2].m_Data[0]);
}
} // namespace SkinMatricesTestsDetail
