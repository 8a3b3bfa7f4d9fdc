// The meshes of the data set, built from flat-shaded low-poly parts: the player's light plane with
// a turning propeller, the ring, a hangar and a tree, and the mission's arrow as a text .x file.

#include <algorithm> // Required for: std::min, std::max
#include <cmath>     // Required for: sin, cos
#include <cstdio>    // Required for: snprintf
#include <memory>    // Required for: std::make_shared
#include <string>    // Required for: std::string
#include <vector>    // Required for: std::vector

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"
#include "tools/MeshWriter.h"
#include "tools/datagen/DataSet.h"
#include "tools/datagen/Scene.h"

namespace datagen
{

namespace
{

constexpr float kPi = 3.14159265f;
using math::Vector3;

Vector3 V(float x, float y, float z)
{
    return Vector3{x, y, z};
}
Vector3 Sub(Vector3 a, Vector3 b)
{
    return V(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector3 Add(Vector3 a, Vector3 b)
{
    return V(a.x + b.x, a.y + b.y, a.z + b.z);
}
Vector3 Scale(Vector3 a, float s)
{
    return V(a.x * s, a.y * s, a.z * s);
}

// A material slot's colour; Build also multiplies the colour by emissive to get the glow term, so
// the ring's {1.0, 0.62, 0.08, 0.45} glows at about (0.45, 0.28, 0.04).
struct Colour
{
    float r, g, b;
    float emissive = 0.0f;
};

// Flat-shaded triangles sorted into nodes and material slots.
class MeshBuilder
{
public:
    // Node 0 is created here with one empty index list per slot, so triangles can go to node 0
    // before any AddNode call.
    explicit MeshBuilder(std::vector<Colour> slots_) : slots(std::move(slots_))
    {
        nodes.resize(1);
        nodes[0].bySlot.resize(slots.size());
    }

    // Returns the new node's index; Build makes every node after 0 a child of the root, in the
    // order they were added.
    int AddNode()
    {
        nodes.emplace_back();
        nodes.back().bySlot.resize(slots.size());
        return static_cast<int>(nodes.size()) - 1;
    }

    // A triangle facing away from `inside` (clockwise seen from outside, as the device culls).
    void Tri(int node, int slot, Vector3 a, Vector3 b, Vector3 c, Vector3 inside)
    {
        // The normal is ab × ac, so its direction follows the winding a, b, c. Every triangle
        // pushes three new vertices, so no vertex is shared and each face keeps its own flat
        // normal. The uint16_t indices limit a builder to 65536 vertices.
        Vector3 n;
        const Vector3 ab = Sub(b, a), ac = Sub(c, a);
        math::Vec3Cross(&n, &ab, &ac);
        const Vector3 centre = Scale(Add(Add(a, b), c), 1.0f / 3);
        const Vector3 out = Sub(centre, inside);
        // If the normal points back toward `inside`, swapping b and c reverses the winding and the
        // normal together. Example: a (0,0,0), b (1,0,0), c (0,1,0) give n (0,0,1); with inside
        // (0,0,1) the dot with (1/3, 1/3, -1) is -1, so the triangle becomes a, c, b with n
        // (0,0,-1).
        if (math::Vec3Dot(&n, &out) < 0)
        {
            std::swap(b, c);
            n = Scale(n, -1);
        }
        // Normalised only after the flip, since the length of the cross product does not matter
        // for the sign test.
        math::Vec3Normalize(&n, &n);
        auto& list = nodes[static_cast<size_t>(node)].bySlot[static_cast<size_t>(slot)];
        for (const Vector3& p : {a, b, c})
        {
            list.push_back(static_cast<uint16_t>(vertices.size()));
            vertices.push_back({p, n});
        }
    }

    // The quad is cut along the diagonal a–c, so a, b, c, d must go round its edge in order. Each
    // half is oriented on its own against `inside`.
    void Quad(int node, int slot, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 inside)
    {
        Tri(node, slot, a, b, c, inside);
        Tri(node, slot, a, c, d, inside);
    }

    // A hull over two rings of points (same count), closed into a tube; caps when asked.
    void Loft(int node, int slot, const std::vector<Vector3>& r0, const std::vector<Vector3>& r1, bool cap0,
              bool cap1)
    {
        // c0 and c1 are the averages of the two rings. The caps fan out from them, and each cap is
        // oriented away from the other ring's centre.
        const size_t n = r0.size();
        Vector3 c0{0, 0, 0}, c1{0, 0, 0};
        for (size_t i = 0; i < n; ++i)
        {
            c0 = Add(c0, Scale(r0[i], 1.0f / n));
            c1 = Add(c1, Scale(r1[i], 1.0f / n));
        }
        const Vector3 mid = Scale(Add(c0, c1), 0.5f);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t j = (i + 1) % n;
            // the inside point on the axis at the quad's own height keeps tapered hulls right
            const Vector3 inside = Scale(Add(Add(r0[i], r0[j]), Add(r1[i], r1[j])), 0.25f);
            const Vector3 axisPoint = Add(mid, Scale(Sub(inside, mid), 0.0f));
            // Side quad between ring points i and j on both rings; j wraps to 0, so the last quad
            // closes the tube.
            Quad(node, slot, r0[i], r0[j], r1[j], r1[i], axisPoint);
        }
        if (cap0)
            for (size_t i = 0; i < n; ++i)
                Tri(node, slot, c0, r0[i], r0[(i + 1) % n], c1);
        if (cap1)
            for (size_t i = 0; i < n; ++i)
                Tri(node, slot, c1, r1[i], r1[(i + 1) % n], c0);
    }

    // An axis-aligned box.
    void Box(int node, int slot, Vector3 lo, Vector3 hi)
    {
        // Corner k has hi.x when bit 0 is set and hi.y when bit 1 is set (for corners 0–3), with
        // hi.z for k ≥ 4. The orientation comes from the box centre c, so each face in f only
        // needs to list its corners in order round the face.
        const Vector3 c = Scale(Add(lo, hi), 0.5f);
        const Vector3 p[8] = {V(lo.x, lo.y, lo.z), V(hi.x, lo.y, lo.z), V(hi.x, hi.y, lo.z),
                              V(lo.x, hi.y, lo.z), V(lo.x, lo.y, hi.z), V(hi.x, lo.y, hi.z),
                              V(hi.x, hi.y, hi.z), V(lo.x, hi.y, hi.z)};
        const int f[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
        for (const auto& q : f)
            Quad(node, slot, p[q[0]], p[q[1]], p[q[2]], p[q[3]], c);
    }

    // A ring of n points round an axis-aligned centre: in the x-y plane at z.
    static std::vector<Vector3> RingXY(Vector3 c, float rx, float ry, int n, float phase = 0)
    {
        std::vector<Vector3> r;
        for (int i = 0; i < n; ++i)
        {
            const float a = phase + 2 * kPi * i / n;
            r.push_back(V(c.x + rx * std::cos(a), c.y + ry * std::sin(a), c.z));
        }
        return r;
    }
    // Same as RingXY, but round the height c.y in the x-z plane.
    static std::vector<Vector3> RingXZ(Vector3 c, float rx, float rz, int n, float phase = 0)
    {
        std::vector<Vector3> r;
        for (int i = 0; i < n; ++i)
        {
            const float a = phase + 2 * kPi * i / n;
            r.push_back(V(c.x + rx * std::cos(a), c.y, c.z + rz * std::sin(a)));
        }
        return r;
    }

    // Extra vertices that no subset draws (a collision shape of their own).
    uint16_t AddBareVertex(Vector3 p)
    {
        // No index list holds this vertex unless the caller builds its own, as WriteRing does for
        // the collision disc; the upward normal is only filler.
        vertices.push_back({p, V(0, 1, 0)});
        return static_cast<uint16_t>(vertices.size() - 1);
    }

    // Positions keep the vertex order, so an index from Tri or AddBareVertex picks the same point
    // here.
    std::vector<Vector3> Positions() const
    {
        std::vector<Vector3> p;
        for (const auto& v : vertices)
            p.push_back(v.p);
        return p;
    }

    // The mesh file; node 0 is the root, every other node its child with the given animation.
    tools::SMeshFileRecord Build(const std::vector<SMeshAnimationRecord>& childAnimations) const
    {
        // Stride 24 is six 4-byte floats, position then normal. They are copied in the host's byte
        // order.
        tools::SMeshFileRecord file;
        file.fvf = 0x012; // position and normal
        file.stride = 24;
        for (const auto& v : vertices)
        {
            const float f[6] = {v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z};
            const uint8_t* b = reinterpret_cast<const uint8_t*>(f);
            file.vertices.insert(file.vertices.end(), b, b + sizeof(f));
        }
        for (const Colour& c : slots)
        {
            tools::SMeshMaterialEntry entry;
            entry.record.version = 1.2f;
            entry.record.hasMaterial = true;
            // Each slot's 17 floats are the colour with alpha 1, 0.7 of the colour with alpha 1,
            // four zeros, the colour scaled by emissive with a 0, and a final 0.
            const float m[17] = {c.r, c.g, c.b, 1, c.r * 0.7f,       c.g * 0.7f,       c.b * 0.7f,       1,
                                 0,   0,   0,   0, c.r * c.emissive, c.g * c.emissive, c.b * c.emissive, 0,
                                 0};
            std::copy(m, m + 17, entry.record.material);
            // one empty slot, so a material without texture unbinds the stage
            tools::SMaterialSlot slot;
            slot.present = false;
            entry.record.slots.push_back(slot);
            file.materials.push_back(entry);
        }
        // childAnimations[k-1] goes to node k, so the first animation belongs to the first AddNode
        // node. Nodes beyond the list keep a default animation.
        file.root = Node(0);
        file.root.kind = 1;
        for (size_t k = 1; k < nodes.size(); ++k)
        {
            tools::SMeshNodeRecord child = Node(k);
            if (k - 1 < childAnimations.size())
                child.animation = childAnimations[k - 1];
            file.root.children.push_back(child);
        }
        return file;
    }

private:
    // Every slot gets a subset, even an empty one, with attribId set to the slot's index.
    // faceStart counts triangles across the slots of this node only and starts again at 0 for each
    // node.
    tools::SMeshNodeRecord Node(size_t k) const
    {
        tools::SMeshNodeRecord node;
        uint32_t faceStart = 0;
        for (size_t s = 0; s < slots.size(); ++s)
        {
            tools::SMeshSubsetRecord subset;
            subset.attribId = static_cast<uint32_t>(s);
            subset.faceStart = faceStart;
            subset.indices = nodes[k].bySlot[s];
            if (!subset.indices.empty())
            {
                // The vertex range spans the lowest to the highest index used. Example: indices
                // {3,4,5,9,10,11} give vertexStart 3 and vertexCount 9, which includes the unused
                // 6–8.
                const auto [lo, hi] = std::minmax_element(subset.indices.begin(), subset.indices.end());
                subset.vertexStart = *lo;
                subset.vertexCount = static_cast<uint32_t>(*hi - *lo + 1);
            }
            faceStart += static_cast<uint32_t>(subset.indices.size() / 3);
            node.subsets.push_back(subset);
        }
        return node;
    }

    struct Vertex
    {
        Vector3 p, n;
    };
    std::vector<Colour> slots;
    // One vertex list shared by all nodes; the index lists in nodes point into it.
    std::vector<Vertex> vertices;
    struct NodeFaces
    {
        // bySlot[s] holds three indices per triangle for slot s.
        std::vector<std::vector<uint16_t>> bySlot;
    };
    std::vector<NodeFaces> nodes;
};

// The mesh is serialised into memory first and then written as a library to the disk path for
// gamePath. A failed save is reported through Fail, not thrown.
void Save(Output& out, const char* gamePath, const tools::SMeshFileRecord& file)
{
    CVFileInMemory stream;
    tools::WriteMeshFile(stream, file);
    if (!tools::SaveMeshLibrary(out.DiskPath(gamePath).c_str(), stream, "mesh"))
        out.Fail(std::string("cannot write ") + gamePath);
}

// The light plane: nose toward -z (its forward axis), wheels at y = -10, span 80, length 58.
void WritePlane(Output& out)
{
    // The enum values index the slots in the order the constructor lists them.
    enum
    {
        Red,
        White,
        Glass,
        Dark,
        Yellow
    };
    MeshBuilder m({{0.85f, 0.16f, 0.12f},
                   {0.95f, 0.95f, 0.92f},
                   {0.45f, 0.7f, 0.9f},
                   {0.15f, 0.16f, 0.18f},
                   {1.0f, 0.8f, 0.1f}});
    // fuselage: octagonal sections from the spinner to the tail
    struct Section
    {
        float z, y, rx, ry;
    };
    // Each entry is z, centre height, x radius, y radius; the body runs from the spinner at z -29
    // to the tail at z 29.
    const Section s[] = {{-29, 0.5f, 2.5f, 2.5f}, {-26, 0.5f, 4.5f, 4.8f}, {-16, 1.0f, 5.5f, 6.0f},
                         {-4, 1.0f, 5.5f, 6.0f},  {10, 1.5f, 4.0f, 4.2f},  {29, 3.0f, 1.2f, 1.2f}};
    for (size_t i = 0; i + 1 < std::size(s); ++i)
    {
        const auto r0 = MeshBuilder::RingXY(V(0, s[i].y, s[i].z), s[i].rx, s[i].ry, 8, kPi / 8);
        const auto r1 =
            MeshBuilder::RingXY(V(0, s[i + 1].y, s[i + 1].z), s[i + 1].rx, s[i + 1].ry, 8, kPi / 8);
        // Five segments between six sections. Only the first, the spinner, is yellow and capped at
        // the nose; the last (i = 4, since i + 2 == 6) is capped at the tail.
        m.Loft(0, i == 0 ? Yellow : Red, r0, r1, i == 0, i + 2 == std::size(s));
    }
    // canopy
    m.Box(0, Glass, V(-4.2f, 5.0f, -15), V(4.2f, 8.5f, -5));
    // low wing with a little dihedral: two slabs meeting under the cabin
    for (int side = -1; side <= 1; side += 2)
    {
        // side -1 and +1 mirror the wing; tips at x ±40 give the span of 80.
        const float tip = 40.0f * side;
        const Vector3 rootLo0 = V(0, -3.0f, -16), rootLo1 = V(0, -3.0f, -4);
        const Vector3 tipLo0 = V(tip, -1.0f, -14), tipLo1 = V(tip, -1.0f, -6);
        const Vector3 up = V(0, 1.6f, 0);
        const Vector3 inside = V(tip * 0.5f, -1.2f, -10);
        // Bottom, top (raised by `up`), front edge, back edge and a red tip end. The root end
        // stays open because it lies inside the fuselage.
        m.Quad(0, White, rootLo0, tipLo0, tipLo1, rootLo1, inside);
        m.Quad(0, White, Add(rootLo0, up), Add(tipLo0, up), Add(tipLo1, up), Add(rootLo1, up), inside);
        m.Quad(0, White, rootLo0, tipLo0, Add(tipLo0, up), Add(rootLo0, up), inside);
        m.Quad(0, White, rootLo1, tipLo1, Add(tipLo1, up), Add(rootLo1, up), inside);
        m.Quad(0, Red, tipLo0, tipLo1, Add(tipLo1, up), Add(tipLo0, up), inside);
        // red wing tips on top
        const Vector3 a = V(tip * 0.85f, -1.3f + 1.62f, -14.3f), b = V(tip, -1.0f + 1.62f, -14),
                      c = V(tip, -1.0f + 1.62f, -6), d = V(tip * 0.85f, -1.3f + 1.62f, -5.7f);
        // This patch sits at y 0.62 at the tip, 0.02 above the white top surface (-1 + 1.6), so it
        // is drawn over it. Its inside point lies below, so it faces up.
        m.Quad(0, Red, a, b, c, d, V(tip * 0.9f, -5, -10));
    }
    // tail: stabiliser and fin
    m.Box(0, White, V(-14, 2.4f, 22), V(14, 3.4f, 28.5f));
    {
        // The fin is a slab 1.4 thick. Its two sides, the slanted front, the top and the back are
        // drawn; its open bottom rests on the stabiliser top at y 3.4.
        const Vector3 a = V(-0.7f, 3.4f, 19), b = V(-0.7f, 3.4f, 29), c = V(-0.7f, 10, 29),
                      d = V(-0.7f, 10, 25);
        const Vector3 e = V(0.7f, 3.4f, 19), f = V(0.7f, 3.4f, 29), g = V(0.7f, 10, 29), h = V(0.7f, 10, 25);
        const Vector3 in = V(0, 6, 26);
        m.Quad(0, Red, a, b, c, d, in);
        m.Quad(0, Red, e, f, g, h, in);
        m.Quad(0, Red, a, d, h, e, in);
        m.Quad(0, Red, d, c, g, h, in);
        m.Quad(0, Red, b, c, g, f, in);
    }
    // gear: two main wheels under the wing and a nose wheel
    for (int side = -1; side <= 1; side += 2)
    {
        // A strut, then a wheel box whose bottom is at y -10, the ground height named above.
        m.Box(0, Dark, V(side * 8.0f - 0.5f, -7, -9), V(side * 8.0f + 0.5f, -2.5f, -8));
        m.Box(0, Dark, V(side * 8.0f - 1.2f, -10, -10.5f), V(side * 8.0f + 1.2f, -6, -6.5f));
    }
    m.Box(0, Dark, V(-0.5f, -7, -23), V(0.5f, -3, -22));
    m.Box(0, Dark, V(-1.0f, -10, -24.5f), V(1.0f, -6.5f, -21.5f));

    // propeller: its own node, turned by the node animation round the nose
    const int prop = m.AddNode();
    m.Box(prop, Dark, V(-9.5f, -0.9f, -0.4f), V(9.5f, 0.9f, 0.4f));
    m.Box(prop, Yellow, V(-9.5f, -0.95f, -0.45f), V(-8.0f, 0.95f, 0.45f));
    m.Box(prop, Yellow, V(8.0f, -0.95f, -0.45f), V(9.5f, 0.95f, 0.45f));
    SMeshAnimationRecord spin;
    const int keys = 6;
    spin.rate = 30.0f;
    // Six keys at 30 per second make a 0.2 s loop.
    spin.length = keys / spin.rate;
    for (int k = 0; k < keys; ++k)
    {
        math::Matrix r, t, key;
        // Key k turns by πk/6, covering 0 to 5π/6. The next step, π, looks the same as 0 for a
        // two-bladed prop, so the loop shows no jump.
        math::MatrixRotationZ(&r, kPi * k / keys); // two blades: half a turn repeats
        // Places the hub at (0, 0.5, -29.6), just ahead of the spinner section at z -29 and at its
        // centre height of 0.5.
        math::MatrixTranslation(&t, 0, 0.5f, -29.6f);
        math::MatrixMultiply(&key, &r, &t);
        spin.keys.push_back(key);
    }
    Save(out, kPlaneMesh, m.Build({spin}));
}

// A bright torus round the local z axis; it collides through a thin disc across its opening.
void WriteRing(Output& out)
{
    // Both slots glow: emissive 0.45 and 0.5.
    MeshBuilder m({{1.0f, 0.62f, 0.08f, 0.45f}, {1.0f, 0.95f, 0.3f, 0.5f}});
    const int around = 28, tube = 8;
    for (int i = 0; i < around; ++i)
    {
        const float a0 = 2 * kPi * i / around, a1 = 2 * kPi * (i + 1) / around;
        auto point = [&](float a, float b)
        {
            // a runs round the main circle and b round the tube's cross-section; the tube's centre
            // circle lies in the z = 0 plane.
            const float r = kRingRadius + kRingTube * std::cos(b);
            return V(r * std::cos(a), r * std::sin(a), kRingTube * std::sin(b));
        };
        for (int j = 0; j < tube; ++j)
        {
            const float b0 = 2 * kPi * j / tube, b1 = 2 * kPi * (j + 1) / tube;
            // The point on the tube's centre circle at the segment's middle angle, so each quad
            // faces away from the tube's core.
            const Vector3 inside0 =
                V(kRingRadius * std::cos((a0 + a1) / 2), kRingRadius * std::sin((a0 + a1) / 2), 0);
            // (i / 2) % 2 switches slot every two segments, so 28 segments make 14 alternating
            // bands.
            m.Quad(0, (i / 2) % 2, point(a0, b0), point(a1, b0), point(a1, b1), point(a0, b1), inside0);
        }
    }
    // the disc: a fan of bare vertices that only the collision tree sees
    const float discRadius = kRingRadius - kRingTube * 0.5f;
    // The disc vertices come after all drawn vertices, so no subset's index range covers them.
    const uint16_t centre = m.AddBareVertex(V(0, 0, 0));
    std::vector<uint16_t> rim;
    const int n = 16;
    for (int i = 0; i < n; ++i)
        rim.push_back(m.AddBareVertex(
            V(discRadius * std::cos(2 * kPi * i / n), discRadius * std::sin(2 * kPi * i / n), 0)));
    std::vector<uint16_t> disc;
    for (int i = 0; i < n; ++i)
        disc.insert(disc.end(), {centre, rim[static_cast<size_t>(i)], rim[static_cast<size_t>((i + 1) % n)]});
    // Taken after the disc vertices are added, so every index in disc resolves to a position.
    const std::vector<Vector3> positions = m.Positions();
    tools::SMeshFileRecord file = m.Build({});
    file.root.tree = std::make_shared<CVTriangleTree>(disc.data(), n, positions.data());
    Save(out, kRingMesh, file);
}

// A hangar with a rounded roof, its door toward -z (the runway), and a chimney.
void WriteHangar(Output& out)
{
    enum
    {
        Wall,
        Roof,
        Door,
        Brick
    };
    MeshBuilder m({{0.72f, 0.76f, 0.8f}, {0.7f, 0.2f, 0.16f}, {0.22f, 0.25f, 0.3f}, {0.55f, 0.33f, 0.25f}});
    // Half-extents: x from -90 to 90, z from -65 to 65; the walls are 55 high.
    const float w = 90, d = 65, h = 55;
    // One shared inside point turns every wall and the door outward.
    const Vector3 inside = V(0, 40, 0);
    m.Quad(0, Wall, V(-w, 0, -d), V(w, 0, -d), V(w, h, -d), V(-w, h, -d), inside);
    m.Quad(0, Wall, V(-w, 0, d), V(w, 0, d), V(w, h, d), V(-w, h, d), inside);
    m.Quad(0, Wall, V(-w, 0, -d), V(-w, 0, d), V(-w, h, d), V(-w, h, -d), inside);
    m.Quad(0, Wall, V(w, 0, -d), V(w, 0, d), V(w, h, d), V(w, h, -d), inside);
    // door panel just in front of the wall
    m.Quad(0, Door, V(-60, 0, -d - 0.5f), V(60, 0, -d - 0.5f), V(60, 45, -d - 0.5f), V(-60, 45, -d - 0.5f),
           inside);
    // barrel roof along z, with gable ends
    const int seg = 8;
    for (int i = 0; i < seg; ++i)
    {
        // Angles from 0 to π trace a half-ellipse from x = 90 to x = -90, peaking at y 95 at the
        // centre.
        const float a0 = kPi * i / seg, a1 = kPi * (i + 1) / seg;
        const Vector3 p0 = V(w * std::cos(a0), h + 40 * std::sin(a0), -d),
                      p1 = V(w * std::cos(a1), h + 40 * std::sin(a1), -d);
        // The main roof quad runs from z -d to d+4, and the next one from -d-4 to -d, so the roof
        // overhangs the walls by 4 at each end. The triangles fill the gable ends above the walls.
        m.Quad(0, Roof, p0, p1, V(p1.x, p1.y, d + 4), V(p0.x, p0.y, d + 4), V(0, h, 0));
        m.Quad(0, Roof, V(p0.x, p0.y, -d - 4), V(p1.x, p1.y, -d - 4), p1, p0, V(0, h, 0));
        m.Tri(0, Wall, V(0, h, -d), p0, p1, V(0, h, 0));
        m.Tri(0, Wall, V(0, h, d), V(p0.x, p0.y, d), V(p1.x, p1.y, d), V(0, h, 0));
    }
    // A 12 × 12 brick stack from y 60 up to kChimneyTop's height, centred on its x and z.
    m.Box(0, Brick, V(kChimneyTop[0] - 6, 60, kChimneyTop[2] - 6),
          V(kChimneyTop[0] + 6, kChimneyTop[1], kChimneyTop[2] + 6));
    Save(out, kHangarMesh, m.Build({}));
}

// A fir: a trunk and three stacked cones, 110 high.
void WriteTree(Output& out)
{
    MeshBuilder m({{0.42f, 0.28f, 0.16f}, {0.16f, 0.42f, 0.18f}, {0.22f, 0.5f, 0.2f}});
    // A hexagonal trunk, 30 high, tapering from radius 4 to 3, with open ends.
    m.Loft(0, 0, MeshBuilder::RingXZ(V(0, 0, 0), 4, 4, 6), MeshBuilder::RingXZ(V(0, 30, 0), 3, 3, 6), false,
           false);
    // Example: the first tier's cone stands on a radius-28 ring at y 22 and rises to a point at y
    // 70, hiding the trunk's top at y 30.
    const float tiers[3][3] = {{22, 28, 70}, {45, 22, 90}, {65, 15, 110}}; // base y, radius, top y
    for (int t = 0; t < 3; ++t)
    {
        const auto base = MeshBuilder::RingXZ(V(0, tiers[t][0], 0), tiers[t][1], tiers[t][1], 9, 0.3f * t);
        const Vector3 top = V(0, tiers[t][2], 0);
        // A point on the axis 5 below the cone's middle height, so the side faces point outward.
        const Vector3 inside = V(0, (tiers[t][0] + tiers[t][2]) / 2 - 5, 0);
        for (size_t i = 0; i < base.size(); ++i)
        {
            // The sides take slot 2, 1, 2 for the three tiers (1 + t % 2). The underside fan uses
            // slot 1 and is turned downward by an inside point 5 above its base. The phase 0.3t
            // rotates each tier against the one below it.
            m.Tri(0, 1 + t % 2, base[i], base[(i + 1) % base.size()], top, inside);
            m.Tri(0, 1, base[i], base[(i + 1) % base.size()], V(0, tiers[t][0], 0), V(0, tiers[t][0] + 5, 0));
        }
    }
    Save(out, kTreeMesh, m.Build({}));
}

// The mission's arrow along +y: a square shaft and a pointed head, as a text .x file.
void WriteArrow(Output& out)
{
    struct P
    {
        float x, y, z;
    };
    std::vector<P> v;
    std::vector<std::vector<int>> faces;
    // s is the shaft's half-width, len its length, hs the head's half-width and tip the y of the
    // point.
    const float s = 1.2f, len = 14, hs = 4, tip = 22;
    // shaft corners: bottom 0..3, top 4..7 (counter-clockwise seen from +y)
    const P sq[4] = {{-s, 0, -s}, {s, 0, -s}, {s, 0, s}, {-s, 0, s}};
    for (const P& p : sq)
        v.push_back({p.x, 0, p.z});
    for (const P& p : sq)
        v.push_back({p.x, len, p.z});
    const P hq[4] = {{-hs, len, -hs}, {hs, len, -hs}, {hs, len, hs}, {-hs, len, hs}};
    for (const P& p : hq)
        v.push_back(p);
    v.push_back({0, tip, 0}); // 12
    // clockwise seen from outside
    faces.push_back({0, 1, 2, 3});
    for (int i = 0; i < 4; ++i)
    {
        const int j = (i + 1) % 4;
        faces.push_back({i, 4 + i, 4 + j, j});
    }
    faces.push_back({8, 9, 10, 11});
    for (int i = 0; i < 4; ++i)
        faces.push_back({8 + i, 12, 8 + (i + 1) % 4});
    std::string x = "xof 0303txt 0032\n\n";
    x += "Material ArrowYellow {\n 1.000000;0.850000;0.100000;1.000000;;\n 8.000000;\n "
         "0.300000;0.300000;0.300000;;\n"
         " 0.350000;0.250000;0.000000;;\n}\n\n";
    x += "Frame Arrow {\n FrameTransformMatrix {\n  "
         "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    x += " Mesh ArrowMesh {\n  " + std::to_string(v.size()) + ";\n";
    char line[128];
    // In the .x list, every vertex but the last ends with ","; the last ends with ";".
    for (size_t i = 0; i < v.size(); ++i)
    {
        std::snprintf(line, sizeof(line), "  %.6f;%.6f;%.6f;%s\n", v[i].x, v[i].y, v[i].z,
                      i + 1 < v.size() ? "," : ";");
        x += line;
    }
    x += "  " + std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i)
    {
        std::string f = "  " + std::to_string(faces[i].size()) + ";";
        for (size_t k = 0; k < faces[i].size(); ++k)
            f += std::to_string(faces[i][k]) + (k + 1 < faces[i].size() ? "," : "");
        // Faces end with ";," between entries and ";;" after the last one.
        f += i + 1 < faces.size() ? ";,\n" : ";;\n";
        x += f;
    }
    // One material, one index per face, all pointing to ArrowYellow.
    x += "  MeshMaterialList {\n   1;\n   " + std::to_string(faces.size()) + ";\n   ";
    for (size_t i = 0; i < faces.size(); ++i)
        x += i + 1 < faces.size() ? "0," : "0;\n";
    x += "   {ArrowYellow}\n  }\n }\n}\n";
    // The text bytes are written directly, not through Save, so they do not go into a mesh
    // library.
    out.Write("object\\arrow.x", std::vector<uint8_t>(x.begin(), x.end()));
}

} // namespace

void WriteMeshes(Output& out)
{
    WritePlane(out);
    WriteRing(out);
    WriteHangar(out);
    WriteTree(out);
    WriteArrow(out);
}

} // namespace datagen
