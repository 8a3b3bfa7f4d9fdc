#pragma once
// Vectors, matrices, quaternions, planes and colours in the conventions the engine's geometry is
// written in: row vectors and left-handed coordinates. A point is transformed as v' = v x M, the
// translation sits in _41.._43, and A x B applies A first.
//
// Every function takes its output first and returns it, and every one may be called with the output
// aliasing an input. The types are plain structs (trivial, so globals of them need no constructor
// run at start-up); a value-initialised one (`Vector3 v{}`) is all zeros.

#include <cstdint>     // Required for: uint32_t
#include <type_traits> // Required for: std::is_trivial_v

namespace math
{

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct Vector2
{
    float x, y;

    Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2& operator+=(const Vector2& v) { return *this = *this + v; }
    Vector2& operator-=(const Vector2& v) { return *this = *this - v; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    Vector2& operator/=(float s) { return *this = *this / s; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    constexpr Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    friend constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }
    constexpr bool operator==(const Vector2&) const = default; // exact compare, no epsilon
};

struct Vector3
{
    float x, y, z;

    Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3& operator+=(const Vector3& v) { return *this = *this + v; }
    Vector3& operator-=(const Vector3& v) { return *this = *this - v; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    friend constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
    constexpr bool operator==(const Vector3&) const = default; // exact compare, no epsilon
};

struct Vector4
{
    float x, y, z, w;

    Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    Vector4& operator+=(const Vector4& v) { return *this = *this + v; }
    Vector4& operator-=(const Vector4& v) { return *this = *this - v; }
    Vector4& operator*=(float s) { return *this = *this * s; }
    Vector4& operator/=(float s) { return *this = *this / s; }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator+(const Vector4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    constexpr Vector4 operator-(const Vector4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    friend constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }
    constexpr bool operator==(const Vector4&) const = default; // exact compare, no epsilon
};

// A rotation as a unit quaternion; (0, 0, 0, 1) is no rotation.
struct Quaternion
{
    float x, y, z, w;

    Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // q1 * q2 is QuaternionMultiply(q1, q2): q1's rotation first, then q2's.
    Quaternion operator*(const Quaternion& q) const;
    Quaternion& operator*=(const Quaternion& q) { return *this = *this * q; }
    constexpr bool operator==(const Quaternion&) const = default; // exact compare, no epsilon
};

// Row-major 4 x 4 matrix; _rc is row r, column c, the same float as m[r-1][c-1].
struct Matrix
{
    union
    {
        struct
        {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };

    Matrix() = default;
    constexpr Matrix(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                     float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44)
        : m{{a11, a12, a13, a14}, {a21, a22, a23, a24}, {a31, a32, a33, a34}, {a41, a42, a43, a44}}
    {
    }

    float& operator()(int row, int col) { return m[row][col]; } // zero-based
    float operator()(int row, int col) const { return m[row][col]; }

    // A * B is MatrixMultiply(A, B): A applied first.
    Matrix operator*(const Matrix& b) const;
    Matrix& operator*=(const Matrix& b) { return *this = *this * b; }
    bool operator==(const Matrix& b) const; // exact compare, no epsilon
};

// The plane a x + b y + c z + d = 0; (a, b, c) is its normal.
struct Plane
{
    float a, b, c, d;

    Plane() = default;
    constexpr Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}

    constexpr bool operator==(const Plane&) const = default; // exact compare, no epsilon
};

// Colour as four floats, 1.0 is full intensity (values outside 0..1 are kept).
struct ColorF
{
    float r, g, b, a;

    ColorF() = default;
    constexpr ColorF(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    constexpr bool operator==(const ColorF&) const = default; // exact compare, no epsilon
};

// Packed colour 0xAARRGGBB.
using Color = uint32_t;

static_assert(std::is_trivial_v<Vector2> && std::is_trivial_v<Vector3> && std::is_trivial_v<Vector4>);
static_assert(std::is_trivial_v<Quaternion> && std::is_trivial_v<Matrix> && std::is_trivial_v<Plane>);
static_assert(std::is_trivial_v<ColorF>);
static_assert(sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Quaternion) == 16);
static_assert(sizeof(Matrix) == 64 && sizeof(Plane) == 16 && sizeof(ColorF) == 16);

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

inline float Vec3Dot(const Vector3* a, const Vector3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
inline float Vec3LengthSq(const Vector3* v)
{
    return Vec3Dot(v, v);
}
float Vec3Length(const Vector3* v);
Vector3* Vec3Cross(Vector3* out, const Vector3* a, const Vector3* b); // a x b
Vector3* Vec3Normalize(Vector3* out, const Vector3* v);               // the zero vector stays zero

// (x, y, z, 1) x M, then divided by the resulting w (no guard: w 0 gives infinities).
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m);
// (x, y, z, 0) x M: the upper 3 x 3 part only, no translation.
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m);
// (x, y, z, 1) x M, w kept.
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m);

// n vectors; each stride is the distance in bytes from one vector to the next (may be larger than
// a Vector3, e.g. positions inside vertices). out may be in. Returns out.
Vector3* Vec3TransformCoordArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                                 const Matrix* m, uint32_t n);
Vector3* Vec3TransformNormalArray(Vector3* out, uint32_t outStride, const Vector3* in, uint32_t inStride,
                                  const Matrix* m, uint32_t n);

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

Matrix* MatrixIdentity(Matrix* out);
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b); // a x b: a applied first
Matrix* MatrixTranspose(Matrix* out, const Matrix* m);
// Null for a singular matrix (determinant 0), out untouched then; determinant may be null.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m);

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);
Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz);
// Angles in radians; positive turns clockwise when looking along the axis towards the origin.
Matrix* MatrixRotationX(Matrix* out, float angle);
Matrix* MatrixRotationY(Matrix* out, float angle);
Matrix* MatrixRotationZ(Matrix* out, float angle);
Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle); // axis need not be unit
// Roll about z first, then pitch about x, then yaw about y: Rz(roll) x Rx(pitch) x Ry(yaw).
Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll);
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q);

// View matrix of an eye at `eye` looking at `at`.
Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
// Projection to depth 0 at zn and 1 at zf; fovY in radians, aspect = width / height.
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf);
Matrix* MatrixOrthoLH(Matrix* out, float width, float height, float zn, float zf);
// Scaling x (rotation about the centre) x translation; a null centre, rotation or translation is
// left out.
Matrix* MatrixAffineTransformation(Matrix* out, float scaling, const Vector3* rotationCenter,
                                   const Quaternion* rotation, const Vector3* translation);

// ---------------------------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------------------------

inline float QuaternionDot(const Quaternion* a, const Quaternion* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
Quaternion* QuaternionIdentity(Quaternion* out);
Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q); // zero stays zero
// q1's rotation first, then q2's (as matrices: rotation(q1) x rotation(q2)).
Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2);
// The same rotation as MatrixRotationYawPitchRoll.
Quaternion* QuaternionRotationYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll);
// The rotation of m's upper 3 x 3 part (translation ignored; expects no scaling).
Quaternion* QuaternionRotationMatrix(Quaternion* out, const Matrix* m);
// Along the shorter arc from q1 (t 0) to q2 (t 1); nearly equal rotations are interpolated linearly.
Quaternion* QuaternionSlerp(Quaternion* out, const Quaternion* q1, const Quaternion* q2, float t);

// ---------------------------------------------------------------------------------------------
// Planes
// ---------------------------------------------------------------------------------------------

// a, b, c and d divided by the normal's length; a zero normal gives the zero plane.
Plane* PlaneNormalize(Plane* out, const Plane* p);
inline float PlaneDotCoord(const Plane* p, const Vector3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
inline float PlaneDotNormal(const Plane* p, const Vector3* v)
{
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

ColorF ToColorF(Color c);       // each channel / 255
Color ToColor(const ColorF& c); // each channel clamped to 0..1, then rounded to 0..255

} // namespace math
