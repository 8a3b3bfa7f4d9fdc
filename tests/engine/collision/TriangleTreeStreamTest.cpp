/*
 * Checks that a triangle tree written with WriteTriangleTree reads back node for node through the
 * CVTriangleTree stream constructor, and how the reader handles records it must not accept. Bytes
 * leave a CVFileInMemory through Bytes, are edited or hand-built with RecordBuilder, and go back
 * into a file through Load before the constructor reads them. LogCapture sends the engine log to a
 * per-test file, so each test can match the error lines it expects or require none. Damaged
 * records must give an empty tree with a zero box that collides with nothing, while a changed
 * version byte is only logged.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tools/TriangleTreeWriter.h"

using math::Vector3;

namespace
{
// Log lines the tests search for: the reader's version complaint, the reader's damaged-tree
// complaint and the writer's refusal of a tree without nodes.
const char kVersionError[] = "FEHLER in CVTriangleTree::CVTriangleTree(): falsche Dateiversion";
const char kDamagedError[] = "FEHLER in CVTriangleTree::CVTriangleTree(): Baum fehlerhaft";
const char kNoNodesError[] =
    "FEHLER in WriteTriangleTree(): der Baum hat seine Knoten abgegeben, nichts geschrieben";

// Captures what the engine log writes while it lives.
class LogCapture
{
public:
    // One file per test and process: CTest runs the tests side by side.
    LogCapture()
        : path_(::testing::TempDir() + "collision_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(getpid()) + ".txt")
    {
        // Everything logged from here until Text or the destructor lands in this temp file.
        g_EngineLog.Open(path_.c_str());
    }
    ~LogCapture()
    {
        g_EngineLog.Close();
        std::remove(path_.c_str());
    }

    std::string Text()
    {
        // Closing first makes the log's writes reach the file before it is read; the destructor
        // closes again and deletes the file.
        g_EngineLog.Close();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
};

std::vector<uint8_t> Bytes(const CVFileInMemory& file)
{
    // Copies the whole content, from data up to size, wherever the cursor stands.
    return {file.data, file.data + file.size};
}

void Load(CVFileInMemory& file, const std::vector<uint8_t>& bytes)
{
    // Allocates at least one byte, so an empty stream still hands Attach a real buffer, with size
    // 0.
    auto* buffer = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    file.Attach(buffer, static_cast<uint32_t>(bytes.size()));
}

void ExpectSameTree(const CVTriangleTree& a, const CVTriangleTree& b)
{
    // Byte-for-byte comparison: the read box must equal the built one exactly, not just within a
    // tolerance.
    EXPECT_EQ(std::memcmp(&a.box->localBox, &b.box->localBox, sizeof(SOBB)), 0);
    // Checking the shape first stops the recursion below before it dereferences a child that only
    // one tree has; ASSERT ends only this call.
    ASSERT_EQ(a.triangle != nullptr, b.triangle != nullptr);
    if (a.triangle)
    {
        EXPECT_TRUE(collision_test::SameTriangle(a.triangle->positions, b.triangle->positions));
        EXPECT_EQ(std::memcmp(a.triangle->indices, b.triangle->indices, sizeof(a.triangle->indices)), 0);
    }
    ASSERT_EQ(a.left != nullptr, b.left != nullptr);
    ASSERT_EQ(a.right != nullptr, b.right != nullptr);
    if (a.left)
        ExpectSameTree(*a.left, *b.left);
    if (a.right)
        ExpectSameTree(*a.right, *b.right);
}

// Hand-made node records, for shapes the writer never produces.
struct RecordBuilder
{
    // Per node, in pre-order: an int32, a box and a triangle flag, then with the flag three
    // corners and three indices, then a left flag followed by the left subtree, then a right flag
    // followed by the right subtree.
    std::vector<uint8_t> bytes;

    // Appends the raw bytes of value, so the layout follows the host's type sizes and byte order.
    template <typename T> void Put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void Head(uint8_t hasTriangle)
    {
        Put(int32_t{0});
        Put(collision_test::Box({0, 0, 0}, {1, 1, 1}));
        Put(hasTriangle);
        if (hasTriangle)
        {
            const Vector3 corners[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
            const uint16_t indices[3] = {0, 1, 2};
            Put(corners);
            Put(indices);
        }
    }
    void Leaf()
    {
        // A leaf is a node with a triangle and both child flags 0.
        Head(1);
        Put(uint8_t{0});
        Put(uint8_t{0});
    }
};

std::vector<uint8_t> Record(void (*nodes)(RecordBuilder&))
{
    RecordBuilder r;
    // Every record opens with the version byte 3, the value the writer puts first.
    r.Put(uint8_t{3});
    nodes(r);
    return r.bytes;
}

// A chain of inner nodes, each with the next as left child and a leaf as right child.
void Chain(RecordBuilder& r, int depth)
{
    // Depth 2 gives Head,1,Head,1,Leaf,1,Leaf,1,Leaf: the deepest left leaf comes first, then each
    // level closes with its right flag and leaf, unwinding outward.
    for (int i = 0; i < depth; ++i)
    {
        r.Head(0);
        r.Put(uint8_t{1});
    }
    r.Leaf();
    for (int i = 0; i < depth; ++i)
    {
        r.Put(uint8_t{1});
        r.Leaf();
    }
}

std::vector<uint8_t> WrittenGrid()
{
    CVFileInMemory file;
    // A flat 2 by 2 grid, the record that the version and damage tests edit.
    WriteTriangleTree(file, *collision_test::FlatGrid(2).Build());
    return Bytes(file);
}
} // namespace

TEST(TriangleTreeStreamTest, WrittenTreeReadsBackNodeForNodeAndStopsAtTheRecordEnd)
{
    const collision_test::Mesh mesh = collision_test::Grid(3, [](float x, float z) { return x - 2 * z; });
    auto tree = mesh.Build();
    CVFileInMemory file;
    WriteTriangleTree(file, *tree);
    // A byte written after the record shows where reading stopped.
    const uint8_t marker = 0xA5;
    file.Write(&marker, 1);

    // Reading starts at data, where the record begins.
    file.cursor = file.data;
    LogCapture log;
    CVTriangleTree read(file);
    ExpectSameTree(*tree, read);
    EXPECT_EQ(read.box->worldBox.halfExtents, (Vector3{0, 0, 0})); // world box unset until moved

    uint8_t next = 0;
    // Reading on must yield the marker, so the constructor consumed exactly the record and nothing
    // past it.
    file.Read(&next, 1);
    EXPECT_EQ(next, marker);
    EXPECT_EQ(log.Text(), "");
}

// A tree that let its nodes go has only its compact copy, without the triangles' indices: the
// writer refuses it rather than write a lone root the reader refuses in turn.
TEST(TriangleTreeStreamTest, TreeWithoutItsNodesIsRefusedAndNothingIsWritten)
{
    const collision_test::Mesh mesh = collision_test::Grid(3, [](float x, float z) { return x + z; });
    auto tree = mesh.Build();
    ASSERT_TRUE(tree->DropNodes());
    CVFileInMemory file;
    const uint8_t marker = 0xA5;
    file.Write(&marker, 1);

    {
        LogCapture log;
        EXPECT_FALSE(WriteTriangleTree(file, *tree));
        // Only the earlier marker remains: the refused write appended nothing.
        EXPECT_EQ(Bytes(file), std::vector<uint8_t>{marker});
        EXPECT_NE(log.Text().find(std::string(kNoNodesError) + "\r\n"), std::string::npos);
    }

    // Trees with their nodes, the empty one among them, are written without a word.
    LogCapture quiet;
    EXPECT_TRUE(WriteTriangleTree(file, *mesh.Build()));
    const CVTriangleTree empty(nullptr, 0, nullptr);
    EXPECT_TRUE(WriteTriangleTree(file, empty));
    // Beyond the marker, the two accepted writes added bytes.
    EXPECT_GT(file.size, 1u);
    EXPECT_EQ(quiet.Text(), "");
}

TEST(TriangleTreeStreamTest, OtherVersionIsLoggedAndStillLoaded)
{
    std::vector<uint8_t> bytes = WrittenGrid();
    ASSERT_EQ(bytes[0], 3);
    // Only the version byte changes; the nodes after it stay as written.
    bytes[0] = 2;
    CVFileInMemory file;
    Load(file, bytes);

    LogCapture log;
    CVTriangleTree read(file);
    ExpectSameTree(*collision_test::FlatGrid(2).Build(), read);
    const std::string text = log.Text();
    EXPECT_NE(text.find(std::string(kVersionError) + "\r\n"), std::string::npos) << text;
    // The nodes themselves are intact, so no damage is reported.
    EXPECT_EQ(text.find(kDamagedError), std::string::npos);
}

TEST(TriangleTreeStreamTest, DamagedRecordsAreRefusedWithALogLine)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated = WrittenGrid();
    // Cuts the written record one byte short of its end.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> cutInBox = WrittenGrid();
    // Keeps 30 bytes: the version byte and the int32 take 5, so the stream ends 25 bytes into the
    // root's box.
    cutInBox.resize(30);
    const Case cases[] = {
        {"left child only", Record(
                                [](RecordBuilder& r)
                                {
                                    r.Head(0);
                                    r.Put(uint8_t{1});
                                    r.Leaf();
                                    r.Put(uint8_t{0});
                                })},
        {"right child only", Record(
                                 [](RecordBuilder& r)
                                 {
                                     r.Head(0);
                                     r.Put(uint8_t{0});
                                     r.Put(uint8_t{1});
                                     r.Leaf();
                                 })},
        {"neither children nor triangle", Record(
                                              [](RecordBuilder& r)
                                              {
                                                  r.Head(0);
                                                  r.Put(uint8_t{0});
                                                  r.Put(uint8_t{0});
                                              })},
        {"damaged deep inside", Record(
                                    [](RecordBuilder& r)
                                    {
                                        // The fault sits in the root's right subtree, after a
                                        // valid left leaf, so the reader must check below the root
                                        // to catch it.
                                        r.Head(0);
                                        r.Put(uint8_t{1});
                                        r.Leaf();
                                        r.Put(uint8_t{1});
                                        r.Head(0); // inner node without children
                                        r.Put(uint8_t{0});
                                        r.Put(uint8_t{0});
                                    })},
        {"last byte missing", truncated},
        {"cut inside the root box", cutInBox},
        {"nested deeper than the bytes hold", Record(
                                                  [](RecordBuilder& r)
                                                  {
                                                      // Three inner nodes each promise a left child, and
                                                      // the bytes end before any arrives.
                                                      for (int i = 0; i < 3; ++i)
                                                      {
                                                          r.Head(0);
                                                          r.Put(uint8_t{1});
                                                      }
                                                  })},
        {"nested deeper than any built tree", Record([](RecordBuilder& r) { Chain(r, 1100); })},
        {"empty stream", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVFileInMemory file;
        Load(file, c.bytes);
        LogCapture log;
        CVTriangleTree read(file);
        // A refused record leaves an empty tree with a zero local box, not a partly read one.
        EXPECT_TRUE(read.IsEmpty());
        EXPECT_EQ(read.box->localBox.halfExtents, (Vector3{0, 0, 0}));
        EXPECT_NE(log.Text().find(kDamagedError), std::string::npos);

        const SOBB everything = collision_test::Box({0, 0, 0}, {1000, 1000, 1000});
        // Even a box reaching 1000 units around the origin, far past the unit boxes in the
        // records, finds no hits.
        EXPECT_EQ(read.CollideOBB(&everything, nullptr), 0);
    }
}

TEST(TriangleTreeStreamTest, DeepButWellFormedChainsLoad)
{
    // 200 levels load while the 1100-level chain among the damaged cases is refused, so the
    // reader's depth limit lies between the two.
    const std::vector<uint8_t> bytes = Record([](RecordBuilder& r) { Chain(r, 200); });
    CVFileInMemory file;
    Load(file, bytes);
    CVTriangleTree read(file);
    ASSERT_FALSE(read.IsEmpty());
    int depth = 0;
    // Counts inner levels along the left spine, since each inner node's left child is the next
    // inner node.
    for (const CVTriangleTree* node = &read; node->left; node = node->left)
        ++depth;
    EXPECT_EQ(depth, 200);
    // The whole record was consumed, with nothing left over.
    EXPECT_EQ(file.cursor, file.data + file.size);
}
