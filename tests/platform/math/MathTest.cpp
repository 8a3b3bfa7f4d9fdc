// Known values for the row-vector, left-handed math: orders of rotation and multiplication,
// camera matrices, inverse, slerp and the strided transforms the meshes use.

#include "platform/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>   // Required for: std::isfinite(), std::sqrt()
#include <cstring> // Required for: memcmp(), memset()
#include <numbers> // Required for: std::numbers::pi_v

using namespace math;

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
// Absolute tolerance for each component in the comparisons below.
constexpr float kTol = 1e-5f;

// Globals of these types are set before any constructor runs.
constinit Vector3 g_up(0.0f, 1.0f, 0.0f);
constinit Matrix g_identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void ExpectNear(const Vector3& a, const Vector3& b, float tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Labels a failing element with its 1-based _rc name, matching the _11 .. _44 fields.
void ExpectNear(const Matrix& a, const Matrix& b, float tol = kTol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element _" << r + 1 << c + 1;
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tol = kTol)
{
    // When the dot product is negative, b's sign is flipped before comparing: a = (0, 0, 0, 1)
    // against b = (0, 0, 0, -1) gives s = -1 and passes.
    const float s = QuaternionDot(&a, &b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, tol);
    EXPECT_NEAR(a.y, s * b.y, tol);
    EXPECT_NEAR(a.z, s * b.z, tol);
    EXPECT_NEAR(a.w, s * b.w, tol);
}

// Transforms v as a point, dividing by w; v is both input and output of the call.
Vector3 Apply(const Matrix& m, Vector3 v)
{
    Vec3TransformCoord(&v, &v, &m);
    return v;
}

// Half-angle quaternion about y: RotY(pi / 2) is (0, 0.7071, 0, 0.7071).
Quaternion RotY(float angle)
{
    return Quaternion(0.0f, sinf(angle / 2), 0.0f, cosf(angle / 2));
}

struct Ypr
{
    float yaw, pitch, roll;
};

// Includes half turns, whose matrices have trace -1 and take the other branches of the conversion.
const Ypr kAngles[] = {
    {0, 0, 0},        {0.5f, 0, 0},          {0, 0.5f, 0},         {0, 0, 0.5f}, {1.0f, 0.5f, 0.25f},
    {-2.0f, 1.2f, 3}, {kPi, 0, 0},           {0, kPi, 0},          {0, 0, kPi},  {kPi, 0.0872665f, 0},
    {3.0f, -3.0f, 2}, {kPi / 2, kPi / 2, 0}, {0.1f, -1.5f, -2.9f},
};

} // namespace

// Translation lives in row 3 (m[3][0] is x), and t(r, c) and _rc name the same storage: writing
// t(3, 2) changes _43.
TEST(MathTypes, ConstantGlobalsAndIndexAliases)
{
    EXPECT_EQ(g_up, Vector3(0, 1, 0));
    Matrix id;
    EXPECT_EQ(*MatrixIdentity(&id), g_identity);

    Matrix t;
    MatrixTranslation(&t, 1, 2, 3);
    EXPECT_EQ(t.m[3][0], 1.0f);
    EXPECT_EQ(t(3, 1), 2.0f);
    t(3, 2) = 7.0f;
    EXPECT_EQ(t._43, 7.0f);

    Vector3 zero{};
    EXPECT_EQ(zero, Vector3(0, 0, 0));
}

// Normalizing returns the output pointer and works in place; (3, 4, 0) has length 5 and becomes
// (0.6, 0.8, 0), and a zero vector comes back as zero.
TEST(MathVector, NormalizeCrossAndLength)
{
    struct Case
    {
        Vector3 in, normalized;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{-1, -1, 1}, {-0.57735026f, -0.57735026f, 0.57735026f}},
        {{0, 0, -5}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}}, // stays zero rather than NaN
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 v = c.in;
        EXPECT_EQ(Vec3Normalize(&v, &v), &v);
        ExpectNear(v, c.normalized);
    }

    const Vector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_FLOAT_EQ(Vec3Length(&a), std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(Vec3LengthSq(&a), 14.0f);
    EXPECT_FLOAT_EQ(Vec3Dot(&a, &b), 32.0f);

    const Vector3 x(1, 0, 0), y(0, 1, 0);
    Vector3 r;
    EXPECT_EQ(*Vec3Cross(&r, &x, &y), Vector3(0, 0, 1));
    // (1, 2, 3) x (4, 5, 6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(*Vec3Cross(&r, &a, &b), Vector3(-3, 6, -3));
    r = a;
    Vec3Cross(&r, &r, &b); // output aliases the first operand
    EXPECT_EQ(r, Vector3(-3, 6, -3));

    EXPECT_EQ(a + b, Vector3(5, 7, 9));
    EXPECT_EQ(b - a, Vector3(3, 3, 3));
    EXPECT_EQ(2.0f * a, a * 2.0f);
    EXPECT_EQ(-a, Vector3(-1, -2, -3));
}

// With row vectors, v * T * S translates first: the origin goes to (1, 0, 0), then scales to (2,
// 0, 0); S * T leaves the origin in place, then moves it to (1, 0, 0).
TEST(MathMatrix, MultiplyAppliesLeftOperandFirst)
{
    Matrix t, s, ts, st;
    MatrixTranslation(&t, 1, 0, 0);
    MatrixScaling(&s, 2, 2, 2);
    MatrixMultiply(&ts, &t, &s);
    MatrixMultiply(&st, &s, &t);
    const Vector3 origin(0, 0, 0);
    ExpectNear(Apply(ts, origin), Vector3(2, 0, 0)); // moved, then scaled about the origin
    ExpectNear(Apply(st, origin), Vector3(1, 0, 0));
    EXPECT_EQ(t * s, ts);

    // Output aliasing either operand.
    Matrix a = t;
    MatrixMultiply(&a, &a, &s);
    EXPECT_EQ(a, ts);
    a = s;
    MatrixMultiply(&a, &t, &a);
    EXPECT_EQ(a, ts);
}

TEST(MathMatrix, SingleAxisRotations)
{
    // Left-handed: yaw turns +z towards +x, positive pitch tilts +z downwards, roll turns +x to +y.
    struct Case
    {
        const char* name;
        Matrix* (*rotation)(Matrix*, float);
        float angle;
        Vector3 in, out;
    } cases[] = {
        {"Y", MatrixRotationY, kPi / 2, {0, 0, 1}, {1, 0, 0}},
        {"X", MatrixRotationX, kPi / 2, {0, 0, 1}, {0, -1, 0}},
        {"Z", MatrixRotationZ, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        {"Y half turn", MatrixRotationY, kPi, {0, 0, 1}, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix m;
        // Each rotation function returns its output pointer, so its result can be applied
        // directly.
        ExpectNear(Apply(*c.rotation(&m, c.angle), c.in), c.out);
    }
}

TEST(MathMatrix, YawPitchRollAppliesRollThenPitchThenYaw)
{
    struct Case
    {
        Ypr a;
        Vector3 in, out;
    } cases[] = {
        // pitch takes +z down, then yaw about y leaves it; yaw first would give +x
        {{kPi / 2, kPi / 2, 0}, {0, 0, 1}, {0, -1, 0}},
        // roll takes +x up to +y, then pitch takes +y to +z; pitch first would leave +x for roll
        {{0, kPi / 2, kPi / 2}, {1, 0, 0}, {0, 0, 1}},
        // roll takes +x to +y, then yaw leaves +y
        {{kPi / 2, 0, kPi / 2}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.yaw << "," << c.a.pitch << "," << c.a.roll);
        Matrix m;
        MatrixRotationYawPitchRoll(&m, c.a.yaw, c.a.pitch, c.a.roll);
        ExpectNear(Apply(m, c.in), c.out);
        // A pure rotation leaves the last column and row as in the identity, and these are checked
        // exactly.
        EXPECT_EQ(m._14, 0.0f);
        EXPECT_EQ(m._41, 0.0f);
        EXPECT_EQ(m._44, 1.0f);
    }
}

// An x axis gives the same matrix as RotationX, a y axis of length 2 the same as RotationY, and
// 120 degrees about (1, 1, 1) cycles x to y to z.
TEST(MathMatrix, RotationAxis)
{
    Matrix m, ref;
    const Vector3 x(1, 0, 0), y2(0, 2, 0);
    MatrixRotationAxis(&m, &x, 0.7f);
    ExpectNear(m, *MatrixRotationX(&ref, 0.7f));
    MatrixRotationAxis(&m, &y2, -1.3f); // the axis is normalised first
    ExpectNear(m, *MatrixRotationY(&ref, -1.3f));

    const Vector3 diagonal(1, 1, 1);
    MatrixRotationAxis(&m, &diagonal, 2 * kPi / 3);
    ExpectNear(Apply(m, Vector3(1, 0, 0)), Vector3(0, 1, 0));
    ExpectNear(Apply(m, Vector3(0, 1, 0)), Vector3(0, 0, 1));

    // Axis (0, 1, 0) x dir and angle acos(dir.y) turn +y onto dir.
    const Vector3 dirs[] = {{1, 1, 0}, {0, -1, 3}, {-2, 0.5f, 1}};
    for (Vector3 dir : dirs)
    {
        Vec3Normalize(&dir, &dir);
        // (0, 1, 0) x dir = (dir.z, 0, -dir.x); since dir has unit length, acos(dir.y) is its
        // angle to +y; the axis itself need not be unit length.
        const Vector3 axis(dir.z, 0, -dir.x);
        MatrixRotationAxis(&m, &axis, acosf(dir.y));
        ExpectNear(Apply(m, Vector3(0, 1, 0)), dir);
    }
}

TEST(MathMatrix, LookAtFromAboveBehindTheOrigin)
{
    const Vector3 eye(0, 5, -10), at(0, 0, 0), up(0, 1, 0);
    Matrix view;
    EXPECT_EQ(MatrixLookAtLH(&view, &eye, &at, &up), &view);
    // Axes: right (1, 0, 0), up (0, 2, 1)/sqrt(5), forward (0, -1, 2)/sqrt(5), as columns;
    // the eye lies sqrt(125) before the origin.
    const Matrix expected(1, 0, 0, 0,                      //
                          0, 0.89442719f, -0.44721360f, 0, //
                          0, 0.44721360f, 0.89442719f, 0,  //
                          0, 0, 11.1803399f, 1);
    ExpectNear(view, expected);
    // The fourth row holds minus the eye dotted with each axis, so the eye itself maps to the
    // origin.
    ExpectNear(Apply(view, eye), Vector3(0, 0, 0));

    // The GUI camera: eye (50, 50, -1) looking down +z.
    const Vector3 guiEye(50, 50, -1), guiAt(50, 50, 0);
    MatrixLookAtLH(&view, &guiEye, &guiAt, &up);
    // Forward is +z, so only the translation row differs from the identity: -50, -50, and -(-1) =
    // 1 for z.
    ExpectNear(view, Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -50, -50, 1, 1));
}

TEST(MathMatrix, PerspectiveAndOrthoProjections)
{
    Matrix p;
    MatrixPerspectiveFovLH(&p, kPi / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    // cot(pi/8) = 2.4142136, divided by the aspect for x; zf/(zf-zn) = 1000/999.
    const Matrix expected(1.81066017f, 0, 0, 0, //
                          0, 2.41421356f, 0, 0, //
                          0, 0, 1.001001f, 1,   //
                          0, 0, -1.001001f, 0);
    ExpectNear(p, expected);
    // After the divide by w (here z), the near plane z = 1 gives 1.001001 - 1.001001 = 0 and the
    // far plane z = 1000 gives 1000 / 1000 = 1.
    EXPECT_NEAR(Apply(p, Vector3(0, 0, 1)).z, 0.0f, kTol);
    EXPECT_NEAR(Apply(p, Vector3(0, 0, 1000)).z, 1.0f, kTol);

    // The GUI's projection: 100 units wide, y running down, depth 0.9 .. 101.1.
    Matrix o;
    // The negative height flips y: 2 / 100 = 0.02 and 2 / -100 = -0.02; for z, 1 / (101.1 - 0.9) =
    // 0.00998004 and -0.9 / 100.2 = -0.00898204.
    MatrixOrthoLH(&o, 100.0f, -100.0f, 0.9f, 101.1f);
    ExpectNear(o, Matrix(0.02f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 0.00998004f, 0, 0, 0, -0.00898204f, 1));
    ExpectNear(Apply(o, Vector3(50, -50, 0.9f)), Vector3(1, 1, 0));
    ExpectNear(Apply(o, Vector3(0, 0, 101.1f)), Vector3(0, 0, 1));
}

// For v = (1, 1, 10), Vec3Transform gives the homogeneous result: z = 10 * 1.001001 - 1.001001 =
// 9.009009 and w = 10; TransformCoord divides all three by that w.
TEST(MathVector, TransformCoordDividesByW)
{
    Matrix p;
    MatrixPerspectiveFovLH(&p, kPi / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    const Vector3 v(1, 1, 10);

    Vector4 h;
    Vec3Transform(&h, &v, &p);
    EXPECT_NEAR(h.x, 1.81066017f, kTol);
    EXPECT_NEAR(h.y, 2.41421356f, kTol);
    EXPECT_NEAR(h.z, 9.009009f, 1e-4f);
    EXPECT_NEAR(h.w, 10.0f, kTol);

    Vector3 c;
    Vec3TransformCoord(&c, &v, &p);
    ExpectNear(c, Vector3(0.181066017f, 0.241421356f, 0.9009009f));

    // A normal sees neither the translation nor w.
    Matrix m;
    MatrixScaling(&m, 2, 3, 4);
    m._41 = 5;
    m._44 = 2;
    // TransformNormal uses only the upper 3x3, giving (2, 3, 40); TransformCoord adds the 5 from
    // _41 and divides by w = 2, so (7, 3, 40) becomes (3.5, 1.5, 20).
    Vec3TransformNormal(&c, &v, &m);
    EXPECT_EQ(c, Vector3(2, 3, 40));
    Vec3TransformCoord(&c, &v, &m);
    EXPECT_EQ(c, Vector3(3.5f, 1.5f, 20));
}

// The array transforms read each position at the source stride and write at the output stride, so
// the colour and texture fields between positions are never touched.
TEST(MathVector, StridedArraysTouchOnlyTheVectors)
{
    struct Vertex
    {
        Vector3 position;
        Color colour;
        float u, v;
    };
    Vertex vertices[3] = {{{1, 0, 0}, 0xFF112233u, 0.5f, 0.25f},
                          {{0, 1, 0}, 0xFF445566u, 1, 1},
                          {{0, 0, 1}, 0xFF778899u, 0, 0}};
    Matrix m;
    MatrixRotationY(&m, kPi / 2);
    m._41 = 10;

    // Vertex stride in, packed out.
    Vector3 packed[3];
    // The quarter turn about y takes (1, 0, 0) to (0, 0, -1) and +z to +x, then _41 adds 10 to x;
    // the call returns the output pointer.
    EXPECT_EQ(Vec3TransformCoordArray(packed, sizeof(Vector3), &vertices[0].position, sizeof(Vertex), &m, 3),
              packed);
    ExpectNear(packed[0], Vector3(10, 0, -1));
    ExpectNear(packed[1], Vector3(10, 1, 0));
    ExpectNear(packed[2], Vector3(11, 0, 0));

    // The normal version ignores _41, so the results carry no +10.
    Vec3TransformNormalArray(packed, sizeof(Vector3), &vertices[0].position, sizeof(Vertex), &m, 3);
    ExpectNear(packed[0], Vector3(0, 0, -1));
    ExpectNear(packed[2], Vector3(1, 0, 0));

    // In place inside the vertices: the other fields stay as they were.
    Vec3TransformCoordArray(&vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), &m,
                            3);
    // The output stride equals the source stride here, so each position is rewritten in place
    // inside its own vertex.
    ExpectNear(vertices[1].position, Vector3(10, 1, 0));
    EXPECT_EQ(vertices[0].colour, 0xFF112233u);
    EXPECT_EQ(vertices[0].u, 0.5f);
    EXPECT_EQ(vertices[0].v, 0.25f);
    EXPECT_EQ(vertices[2].colour, 0xFF778899u);

    // n 0 writes nothing.
    Vector3 untouched(7, 7, 7);
    Vec3TransformCoordArray(&untouched, sizeof(Vector3), &vertices[0].position, sizeof(Vertex), &m, 0);
    EXPECT_EQ(untouched, Vector3(7, 7, 7));
}

// Three invertible cases, an affine matrix with scale, a perspective projection and a general 4x4,
// must give the identity when multiplied by their inverse on either side, and inverting in place
// must match.
TEST(MathMatrix, InverseOfRegularMatrices)
{
    Matrix ypr, t, affine, p;
    MatrixRotationYawPitchRoll(&ypr, 1.0f, 0.5f, 0.25f);
    MatrixTranslation(&t, 10, 0, -5);
    affine = ypr * t;
    affine._11 *= 2; // some scale, too
    MatrixPerspectiveFovLH(&p, kPi / 3, 1.0f, 0.1f, 6500.0f);
    const Matrix general(2, 3, 1, 5, 1, 0, 3, 1, 0, 2, -3, 2, 0, 2, 3, 1);
    const Matrix cases[] = {affine, p, general};

    Matrix id;
    MatrixIdentity(&id);
    for (const Matrix& m : cases)
    {
        Matrix inv;
        EXPECT_EQ(MatrixInverse(&inv, nullptr, &m), &inv);
        ExpectNear(m * inv, id, 1e-4f);
        ExpectNear(inv * m, id, 1e-4f);

        Matrix inPlace = m;
        MatrixInverse(&inPlace, nullptr, &inPlace);
        ExpectNear(inPlace, inv);
    }

    Matrix s, inv;
    float det = 0;
    MatrixScaling(&s, 2, 3, 4);
    MatrixInverse(&inv, &det, &s);
    // The determinant of the scaling diag(2, 3, 4, 1) is 2 * 3 * 4 = 24, and its inverse scales by
    // 0.5, 1/3 and 0.25.
    EXPECT_FLOAT_EQ(det, 24.0f);
    ExpectNear(inv, *MatrixScaling(&s, 0.5f, 1.0f / 3, 0.25f));
}

// A zero y scale, two equal rows and the zero matrix are all singular: the call returns null,
// leaves every byte of the output as it was and sets the determinant to 0.
TEST(MathMatrix, InverseOfSingularMatrixIsNullAndLeavesOutput)
{
    Matrix flat, repeatedRows;
    MatrixScaling(&flat, 1, 0, 1);
    repeatedRows = Matrix(1, 2, 3, 4, 5, 6, 7, 8, 0.1f, 0.7f, 0.3f, 1, 0.1f, 0.7f, 0.3f, 1);
    const Matrix zero{};
    for (const Matrix& m : {flat, repeatedRows, zero})
    {
        Matrix out;
        // A byte pattern fills the output so that memcmp detects any write to it, even one of the
        // same float values.
        std::memset(&out, 0x5A, sizeof out);
        Matrix before = out;
        float det = 99;
        EXPECT_EQ(MatrixInverse(&out, &det, &m), nullptr);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        EXPECT_EQ(det, 0.0f);
    }
}

// For every angle set the quaternion has unit length and yields the same matrix as
// MatrixRotationYawPitchRoll.
TEST(MathQuaternion, YawPitchRollAgreesWithMatrix)
{
    for (const Ypr& a : kAngles)
    {
        SCOPED_TRACE(testing::Message() << a.yaw << "," << a.pitch << "," << a.roll);
        Quaternion q;
        QuaternionRotationYawPitchRoll(&q, a.yaw, a.pitch, a.roll);
        EXPECT_NEAR(QuaternionDot(&q, &q), 1.0f, kTol);
        Matrix fromQ, direct;
        MatrixRotationQuaternion(&fromQ, &q);
        MatrixRotationYawPitchRoll(&direct, a.yaw, a.pitch, a.roll);
        ExpectNear(fromQ, direct);
    }
}

TEST(MathQuaternion, MatrixRoundTrip)
{
    for (const Ypr& a : kAngles)
    {
        SCOPED_TRACE(testing::Message() << a.yaw << "," << a.pitch << "," << a.roll);
        Quaternion q, back;
        QuaternionRotationYawPitchRoll(&q, a.yaw, a.pitch, a.roll);
        Matrix m;
        MatrixRotationQuaternion(&m, &q);
        // Setting _41 stands for a world position; the conversion back must read only the rotation
        // part.
        m._41 = 100; // a world matrix's position does not disturb the rotation
        QuaternionRotationMatrix(&back, &m);
        ExpectSameRotation(back, q);
    }
}

// qx * qy rotates by qx first, like the matrix product m1 * m2; the loop repeats this with second
// rotations built from the angles in another order, and checks that the output may alias the first
// operand.
TEST(MathQuaternion, MultiplyAppliesFirstOperandFirst)
{
    Quaternion qx(sinf(kPi / 4), 0, 0, cosf(kPi / 4)); // a quarter turn about x
    Quaternion qy = RotY(kPi / 2);
    Quaternion q;
    QuaternionMultiply(&q, &qx, &qy);
    Matrix m;
    MatrixRotationQuaternion(&m, &q);
    // +y: about x to +z, then about y to +x; the other order would end at +z.
    ExpectNear(Apply(m, Vector3(0, 1, 0)), Vector3(1, 0, 0));
    EXPECT_EQ(qx * qy, q);

    for (const Ypr& a : kAngles)
    {
        Quaternion q1, q2;
        QuaternionRotationYawPitchRoll(&q1, a.yaw, a.pitch, a.roll);
        QuaternionRotationYawPitchRoll(&q2, a.roll, -a.yaw, a.pitch);
        Matrix m1, m2, product;
        MatrixRotationQuaternion(&m1, &q1);
        MatrixRotationQuaternion(&m2, &q2);
        QuaternionMultiply(&q, &q1, &q2);
        ExpectNear(*MatrixRotationQuaternion(&product, &q), m1 * m2);
        QuaternionMultiply(&q1, &q1, &q2); // output aliasing an operand
        EXPECT_EQ(q1, q);
    }
}

// Each result must be finite and of unit length and must equal the expected rotation up to sign;
// the nearly equal and equal-but-negated cases are where the angle between the inputs is close to
// zero.
TEST(MathQuaternion, Slerp)
{
    Quaternion id;
    QuaternionIdentity(&id);
    const Quaternion quarter = RotY(kPi / 2);
    const Quaternion quarterNegated(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
    const Quaternion tiny = RotY(1e-4f);
    struct Case
    {
        const char* name;
        Quaternion from, to;
        float t;
        Quaternion expected;
    } cases[] = {
        {"start", id, quarter, 0.0f, id},
        {"end", id, quarter, 1.0f, quarter},
        {"a third of the arc", id, quarter, 1.0f / 3, RotY(kPi / 6)},
        {"half way", id, quarter, 0.5f, RotY(kPi / 4)},
        // -q is the same rotation; the short way is still 45 degrees, not 135 the other way round
        {"negative dot", id, quarterNegated, 0.5f, RotY(kPi / 4)},
        {"equal", quarter, quarter, 0.3f, quarter},
        {"nearly equal", id, tiny, 0.5f, RotY(0.5e-4f)},
        {"equal but negated", quarter, quarterNegated, 0.7f, quarter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quaternion q;
        EXPECT_EQ(QuaternionSlerp(&q, &c.from, &c.to, c.t), &q);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        ExpectSameRotation(q, c.expected);
        EXPECT_NEAR(QuaternionDot(&q, &q), 1.0f, 1e-4f);
    }
}

// (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0, 0.8); a zero quaternion comes back as zero,
// and the identity quaternion gives the identity matrix exactly.
TEST(MathQuaternion, NormalizeAndIdentity)
{
    Quaternion q(0, 3, 0, 4);
    QuaternionNormalize(&q, &q);
    EXPECT_NEAR(q.y, 0.6f, kTol);
    EXPECT_NEAR(q.w, 0.8f, kTol);
    const Quaternion zero(0, 0, 0, 0);
    EXPECT_EQ(*QuaternionNormalize(&q, &zero), zero);

    Quaternion id;
    Matrix m, ref;
    QuaternionIdentity(&id);
    EXPECT_EQ(*MatrixRotationQuaternion(&m, &id), *MatrixIdentity(&ref));
}

TEST(MathMatrix, AffineTransformation)
{
    const Quaternion rot = RotY(kPi / 2); // (1, 0, 0) -> (0, 0, -1)
    const Vector3 centre(1, 0, 0), move(10, 0, 0);
    const Vector3 p(1, 0, 0);
    Matrix m;

    MatrixAffineTransformation(&m, 2.0f, nullptr, &rot, &move);
    ExpectNear(Apply(m, p), Vector3(10, 0, -2)); // scaled, turned about the origin, moved

    // p = (1, 0, 0) scales to (2, 0, 0), is (1, 0, 0) from the centre, turns to (0, 0, -1), goes
    // back to (1, 0, -1), then moves to (11, 0, -1).
    MatrixAffineTransformation(&m, 2.0f, &centre, &rot, &move);
    ExpectNear(Apply(m, p), Vector3(11, 0, -1)); // scaled, turned about (1, 0, 0), moved

    MatrixAffineTransformation(&m, 3.0f, &centre, nullptr, nullptr);
    ExpectNear(Apply(m, p), Vector3(3, 0, 0)); // without a rotation the centre does nothing

    // A camera's transform with unit scale inverts to a view that maps its position to the origin.
    const Vector3 pos(5, -2, 8);
    Quaternion q;
    QuaternionRotationYawPitchRoll(&q, 0.3f, -0.2f, 0.1f);
    // The transform takes the origin to pos, so its inverse takes pos back to the origin.
    MatrixAffineTransformation(&m, 1.0f, nullptr, &q, &pos);
    Matrix view;
    ASSERT_NE(MatrixInverse(&view, nullptr, &m), nullptr);
    ExpectNear(Apply(view, pos), Vector3(0, 0, 0));
}

TEST(MathMatrix, Transpose)
{
    const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Matrix t = m;
    // Transposing in place, with the output aliasing the input, must still swap rows and columns.
    MatrixTranspose(&t, &t);
    EXPECT_EQ(t, Matrix(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

// Dividing (0, 3, 4, 10) by the normal's length 5 gives (0, 0.6, 0.8, 2); DotCoord of (1, 1, 1) is
// 0.6 + 0.8 + 2 = 3.4 and DotNormal leaves out d for 1.4; a zero normal gives an all-zero plane, d
// included.
TEST(MathPlane, NormalizeAndDistances)
{
    const Plane p(0, 3, 4, 10);
    Plane n;
    PlaneNormalize(&n, &p);
    EXPECT_NEAR(n.a, 0.0f, kTol);
    EXPECT_NEAR(n.b, 0.6f, kTol);
    EXPECT_NEAR(n.c, 0.8f, kTol);
    EXPECT_NEAR(n.d, 2.0f, kTol);

    const Vector3 onPlane(0, -1.2f, -1.6f), v(1, 1, 1);
    EXPECT_NEAR(PlaneDotCoord(&n, &onPlane), 0.0f, kTol);
    EXPECT_NEAR(PlaneDotCoord(&n, &v), 3.4f, kTol);
    EXPECT_NEAR(PlaneDotNormal(&n, &v), 1.4f, kTol);

    const Plane zero(0, 0, 0, 5);
    EXPECT_EQ(*PlaneNormalize(&n, &zero), Plane(0, 0, 0, 0));
}

TEST(MathColor, PackedAndFloatConvert)
{
    const ColorF c = ToColorF(0xFF64C8FFu);
    EXPECT_FLOAT_EQ(c.r, 100.0f / 255);
    EXPECT_FLOAT_EQ(c.g, 200.0f / 255);
    EXPECT_FLOAT_EQ(c.b, 1.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);

    // Each byte channel becomes value / 255 and converts back to the same byte; when packing, 2.0
    // clamps to 0xFF, -1 to 0, NaN alpha to 0, and 0.5 gives 0x80, so 127.5 rounds up.
    for (Color packed : {0x00000000u, 0xFFFFFFFFu, 0xFF64C8FFu, 0x80010203u, 0x7FFEFDFCu})
        EXPECT_EQ(ToColor(ToColorF(packed)), packed) << std::hex << packed;

    // Out-of-range channels clamp; NaN counts as 0.
    EXPECT_EQ(ToColor(ColorF(2.0f, -1.0f, 0.5f, NAN)), 0x00FF0080u);
}
