// Vectors, matrices, quaternions, planes and colours: row vectors, left-handed.
// Every function computes into a local first, so the output may alias any input.

#include "platform/math/Math.h"

#include <cmath>   // Required for: sqrtf(), sinf(), cosf(), tanf(), acosf()
#include <cstring> // Required for: memcpy() (strided arrays need not be aligned)

namespace math
{

// ---------------------------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------------------------

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    // a * b means rotation a followed by rotation b, the same as QuaternionMultiply(a, b), which
    // is the Hamilton product b a.
    Quaternion r;
    QuaternionMultiply(&r, this, &q);
    return r;
}

// With row vectors, v * (a * b) applies a first and then b.
Matrix Matrix::operator*(const Matrix& b) const
{
    Matrix r;
    MatrixMultiply(&r, this, &b);
    return r;
}

// Exact element-wise comparison with no tolerance: -0 and +0 compare equal, and a matrix holding a
// NaN is unequal even to itself.
bool Matrix::operator==(const Matrix& b) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != b.m[r][c])
                return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

float Vec3Length(const Vector3* v)
{
    // The square root of Vec3LengthSq; for example, (3, 4, 0) gives 5.
    return sqrtf(Vec3LengthSq(v));
}

// For example, (1,0,0) x (0,1,0) = (0*0-0*1, 0*0-1*0, 1*1-0*0) = (0,0,1). Swapping the operands
// negates the result.
Vector3* Vec3Cross(Vector3* out, const Vector3* a, const Vector3* b)
{
    // All components go into r before out is written, so out may be a or b.
    const Vector3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

// A zero-length input gives the zero vector rather than NaNs, and MatrixRotationAxis and
// MatrixLookAtLH then carry that zero onward.
Vector3* Vec3Normalize(Vector3* out, const Vector3* v)
{
    const float len = Vec3Length(v);
    if (len == 0.0f)
        *out = Vector3(0.0f, 0.0f, 0.0f);
    else
        *out = *v / len;
    return out;
}

// Treats v as the row (x, y, z, 1), so _41.._43 add translation and the fourth column yields w;
// nothing is divided by w.
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m)
{
    const Vector4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                    v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                    v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                    v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

// Projects the point by dividing the full result by its w. w is not checked, so a w of 0, such as
// view z of 0 under MatrixPerspectiveFovLH, gives IEEE infinities or NaN.
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m)
{
    Vector4 r;
    Vec3Transform(&r, v, m);
    *out = Vector3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

// Treats v as (x, y, z, 0): only the upper 3 x 3 block is used, translation is ignored, and the
// result is not renormalised.
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m)
{
    const Vector3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                    v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                    v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

namespace
{

// The transform is a template argument, so each instantiation calls it directly. Strides are in
// bytes so the arrays can sit inside interleaved vertex data; with inStride 24, element 2 is read
// at byte 48. The offset is computed in size_t, so i * stride does not wrap at 32 bits.
template <Vector3* (*Transform)(Vector3*, const Vector3*, const Matrix*)>
Vector3* TransformArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                        const Matrix* m, uint32_t n)
{
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    for (uint32_t i = 0; i < n; ++i)
    {
        Vector3 v;
        std::memcpy(&v, src + size_t(i) * inStride, sizeof v);
        // Transforms the local copy in place, which works because each transform function fills a
        // local before writing out.
        Transform(&v, &v, m);
        std::memcpy(dst + size_t(i) * outStride, &v, sizeof v);
    }
    return out;
}

} // namespace

Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                                 const Matrix* m, uint32_t n)
{
    return TransformArray<Vec3TransformCoord>(out, outStride, in, inStride, m, n);
}

Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                                  const Matrix* m, uint32_t n)
{
    return TransformArray<Vec3TransformNormal>(out, outStride, in, inStride, m, n);
}

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

Matrix* MatrixIdentity(Matrix* out)
{
    *out = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Entry (i, j) is row i of a dotted with column j of b. Building the result in the local r lets
// out alias a or b; MatrixRotationYawPitchRoll and MatrixAffineTransformation pass the same matrix
// as output and input.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// The local r makes an in-place transpose (out == m) work; writing straight to out would read
// entries already swapped.
Matrix* MatrixTranspose(Matrix* out, const Matrix* m)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Uses Laplace expansion over the upper two rows. det is a signed sum of products of complementary
// 2 x 2 minors, and each inverse entry is a cofactor built from minors, times 1/det. On a singular
// matrix it returns nullptr and leaves out unchanged, and determinant may be null.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m)
{
    // Cofactors from the 2 x 2 minors of the upper and the lower two rows, in double: the products
    // of two floats are exact there, so a matrix with two equal rows in one half gives exactly 0.
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m->m[i][j];

    // s0..s5 are the minors of rows 0 and 1 over the column pairs (0,1), (0,2), (0,3), (1,2),
    // (1,3), (2,3). c5..c0 are the minors of rows 2 and 3 over the complementary pairs, so sk and
    // c(5-k) together cover all four columns.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // For the identity, only s0 and c5 are non-zero, both 1, so det = 1.
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written before the singular test, so for a singular matrix the caller also receives 0.
    if (determinant)
        *determinant = float(det);
    // Only an exact 0 counts as singular; a nearly singular matrix is still inverted and gives
    // very large entries.
    if (det == 0.0)
        return nullptr;
    const double inv = 1.0 / det;

    // r[i][j] is the cofactor of m[j][i] divided by det, that is, the transposed cofactor matrix
    // scaled.
    double r[4][4];
    r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;

    r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;

    r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;

    r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;

    // Converted back to float only here. Because m was copied into a first, out may be m itself.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = float(r[i][j]);
    return out;
}

// With row vectors the offsets go in the fourth row, so (x0, y0, z0, 1) times this matrix is (x0 +
// x, y0 + y, z0 + z, 1).
Matrix* MatrixTranslation(Matrix* out, float x, float y, float z)
{
    *out = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz)
{
    *out = Matrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// Angles are in radians. At pi/2, c = 0 and s = 1, so the row vector (0, 1, 0) becomes the second
// row (0, 0, 1): Y turns toward Z.
Matrix* MatrixRotationX(Matrix* out, float angle)
{
    const float c = cosf(angle), s = sinf(angle);
    *out = Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// At pi/2 the row vector (1, 0, 0) becomes the first row (0, 0, -1): X turns toward -Z.
Matrix* MatrixRotationY(Matrix* out, float angle)
{
    const float c = cosf(angle), s = sinf(angle);
    *out = Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// At pi/2 the row vector (1, 0, 0) becomes the first row (0, 1, 0): X turns toward Y.
Matrix* MatrixRotationZ(Matrix* out, float angle)
{
    const float c = cosf(angle), s = sinf(angle);
    *out = Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis is normalised first, so its length does not matter. A zero axis becomes (0,0,0), which
// leaves c on the diagonal and zeros elsewhere in the upper block: a uniform scale by cos(angle).
Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle)
{
    Vector3 n;
    Vec3Normalize(&n, axis);
    const float c = cosf(angle), s = sinf(angle), t = 1.0f - c;
    *out = Matrix(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                  t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                  t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, //
                  0, 0, 0, 1);
    return out;
}

// Row vectors apply the left factor first, so this rotates by roll about Z, then by pitch about X,
// then by yaw about Y.
Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll)
{
    Matrix rz, rx, ry;
    MatrixRotationZ(&rz, roll);
    MatrixRotationX(&rx, pitch);
    MatrixRotationY(&ry, yaw);
    MatrixMultiply(out, &rz, &rx);
    return MatrixMultiply(out, out, &ry);
}

// Correct only for a unit quaternion; otherwise the upper block also scales. For example, (0, 0,
// 0, 1) gives the identity, and (0, 0, sin h, cos h) gives MatrixRotationZ with angle 2h.
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = Matrix(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                  2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                  2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                  0, 0, 0, 1);
    return out;
}

// The axes fill the columns, so a point's view coordinates are its dot products with them, and the
// fourth row moves eye to the origin. For example, eye (0,0,-5), at the origin and up (0,1,0) give
// the identity axes and a fourth row of (0, 0, 5, 1).
Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up)
{
    Vector3 zaxis = *at - *eye, xaxis, yaxis;
    Vec3Normalize(&zaxis, &zaxis);
    // If up is parallel to the view direction, this cross product is zero and stays zero after
    // normalising, so the matrix collapses.
    Vec3Cross(&xaxis, up, &zaxis);
    Vec3Normalize(&xaxis, &xaxis);
    Vec3Cross(&yaxis, &zaxis, &xaxis);
    *out = Matrix(xaxis.x, yaxis.x, zaxis.x, 0, //
                  xaxis.y, yaxis.y, zaxis.y, 0, //
                  xaxis.z, yaxis.z, zaxis.z, 0, //
                  -Vec3Dot(&xaxis, eye), -Vec3Dot(&yaxis, eye), -Vec3Dot(&zaxis, eye), 1);
    return out;
}

// The 1 in _34 makes w equal to view z, and after the divide z = zn maps to 0 while z = zf maps to
// q(zf - zn)/zf = 1. fovY is in radians; pi/2 gives yScale 1.
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / tanf(fovY * 0.5f);
    const float xScale = yScale / aspect;
    const float q = zf / (zf - zn);
    *out = Matrix(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// There is no divide, because w stays 1. x in [-width/2, width/2] maps to [-1, 1], and z = zf
// gives (zf - zn) q = 1.
Matrix* MatrixOrthoLH(Matrix* out, float width, float height, float zn, float zf)
{
    const float q = 1.0f / (zf - zn);
    *out = Matrix(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, q, 0, 0, 0, -zn * q, 1);
    return out;
}

// Scales about the origin, then rotates about rotationCenter, then translates; any pointer may be
// null to skip its step. Shifting r's translation by -center before the rotation and by +center
// after it is what makes the rotation turn about that point.
Matrix* MatrixAffineTransformation(Matrix* out, float scaling, const Vector3* rotationCenter,
                                   const Quaternion* rotation, const Vector3* translation)
{
    Matrix r;
    MatrixScaling(&r, scaling, scaling, scaling);
    // Without a rotation, rotationCenter is ignored.
    if (rotation)
    {
        Matrix rot;
        MatrixRotationQuaternion(&rot, rotation);
        if (rotationCenter)
        {
            r._41 -= rotationCenter->x;
            r._42 -= rotationCenter->y;
            r._43 -= rotationCenter->z;
        }
        MatrixMultiply(&r, &r, &rot);
        if (rotationCenter)
        {
            r._41 += rotationCenter->x;
            r._42 += rotationCenter->y;
            r._43 += rotationCenter->z;
        }
    }
    if (translation)
    {
        r._41 += translation->x;
        r._42 += translation->y;
        r._43 += translation->z;
    }
    *out = r;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------------------------

Quaternion* QuaternionIdentity(Quaternion* out)
{
    *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// A zero quaternion stays all zeros rather than becoming the identity.
Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q)
{
    const float len = sqrtf(QuaternionDot(q, q));
    if (len == 0.0f)
        *out = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *out = Quaternion(q->x / len, q->y / len, q->z / len, q->w / len);
    return out;
}

Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2)
{
    // "q1 then q2" is the Hamilton product q2 q1.
    const Quaternion& a = *q2;
    const Quaternion& b = *q1;
    // r is filled before out is written, so out may be q1 or q2.
    const Quaternion r(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    *out = r;
    return out;
}

// Uses half angles. For example, yaw = pi with the others 0 gives cy = 0, sy = 1, cp = cr = 1 and
// sp = sr = 0, so the result is (0, 1, 0, 0), a half turn about Y.
Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll)
{
    const float cy = cosf(yaw * 0.5f), sy = sinf(yaw * 0.5f);
    const float cp = cosf(pitch * 0.5f), sp = sinf(pitch * 0.5f);
    const float cr = cosf(roll * 0.5f), sr = sinf(roll * 0.5f);
    *out = Quaternion(cy * sp * cr + sy * cp * sr, //
                      sy * cp * cr - cy * sp * sr, //
                      cy * cp * sr - sy * sp * cr, //
                      cy * cp * cr + sy * sp * sr);
    return out;
}

// Expects a pure rotation in the upper block. For the identity, the trace is 3 and s = 4, which
// yields (0, 0, 0, 1).
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m)
{
    // Take the root of the largest of 4w², 4x², 4y², 4z² so the division never loses precision.
    const float trace = m->_11 + m->_22 + m->_33;
    Quaternion q;
    // For a unit quaternion 4w² = trace + 1, so a positive trace means w is large enough to divide
    // by; otherwise the largest diagonal entry picks the branch.
    if (trace > 0.0f)
    {
        const float s = sqrtf(trace + 1.0f) * 2.0f; // 4w
        q = Quaternion((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    }
    else if (m->_11 >= m->_22 && m->_11 >= m->_33)
    {
        const float s = sqrtf(1.0f + m->_11 - m->_22 - m->_33) * 2.0f; // 4x
        q = Quaternion(0.25f * s, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s, (m->_23 - m->_32) / s);
    }
    else if (m->_22 >= m->_33)
    {
        const float s = sqrtf(1.0f + m->_22 - m->_11 - m->_33) * 2.0f; // 4y
        q = Quaternion((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    }
    else
    {
        const float s = sqrtf(1.0f + m->_33 - m->_11 - m->_22) * 2.0f; // 4z
        q = Quaternion((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

// Assumes unit inputs. t is not clamped, so values outside [0, 1] extrapolate beyond q1 or q2.
Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* q1, const Quaternion* q2, float t)
{
    // q and -q are the same rotation; going to the one on q1's side takes the shorter arc.
    float dot = QuaternionDot(q1, q2);
    float sign = 1.0f;
    if (dot < 0.0f)
    {
        dot = -dot;
        sign = -1.0f;
    }
    float s1, s2;
    // The linear weights used here leave the result slightly short of unit length.
    if (dot > 0.9999f)
    {
        // sin(angle) is too small to divide by; the arc is a straight line here anyway.
        s1 = 1.0f - t;
        s2 = t;
    }
    else
    {
        const float angle = acosf(dot);
        const float sinAngle = sinf(angle);
        s1 = sinf((1.0f - t) * angle) / sinAngle;
        s2 = sinf(t * angle) / sinAngle;
    }
    // Negating only q2's weight flips q2 to the side of q1.
    s2 *= sign;
    *out = Quaternion(s1 * q1->x + s2 * q2->x, s1 * q1->y + s2 * q2->y, s1 * q1->z + s2 * q2->z,
                      s1 * q1->w + s2 * q2->w);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Planes
// ---------------------------------------------------------------------------------------------

Plane* PlaneNormalize(Plane* out, const Plane* p)
{
    // Divides all four terms by the length of (a, b, c), so afterwards a x + b y + c z + d is a
    // point's signed distance from the plane. A zero normal gives the all-zero plane.
    const float len = sqrtf(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f)
        *out = Plane(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *out = Plane(p->a / len, p->b / len, p->c / len, p->d / len);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

ColorF ToColorF(Color c)
{
    // Color holds A in bits 24-31, R in 16-23, G in 8-15 and B in 0-7. For example, 0xFF00FF00
    // gives r 0, g 1, b 0, a 1.
    const float k = 1.0f / 255.0f;
    return ColorF(float((c >> 16) & 0xFF) * k, float((c >> 8) & 0xFF) * k, float(c & 0xFF) * k,
                  float((c >> 24) & 0xFF) * k);
}

namespace
{

// Clamps to [0, 1] and rounds to the nearest byte, so 0.5 becomes 127.5 + 0.5 = 128.
uint32_t ToByte(float v)
{
    // The negated test also sends NaN to 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // v is below 1 here, so v * 255 + 0.5 stays under 255.5 and the truncated value is at most
    // 255.
    return uint32_t(v * 255.0f + 0.5f);
}

} // namespace

// Uses the same byte layout as ToColorF. A Color sent through ToColorF and back keeps its bits,
// because each byte x returns as x/255*255 + 0.5, truncated.
Color ToColor(const ColorF& c)
{
    return (ToByte(c.a) << 24) | (ToByte(c.r) << 16) | (ToByte(c.g) << 8) | ToByte(c.b);
}

} // namespace math
