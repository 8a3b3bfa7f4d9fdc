/*
 * Checks that CVMeshAnimation::LoadNode reads back records written by WriteMeshAnimation from an
 * in-memory stream. It covers records placed one after another, replacing a node's existing tree,
 * and refusing damaged bytes. Damaged inputs start from a valid three-key record and are patched
 * at fixed byte offsets. LogCapture is created before LoadNode runs, so any log line lands in its
 * file; Text() closes the log before reading it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/CVMeshAnimation.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/scene/MeshAnimationFixtures.h"
#include "tools/MeshAnimationWriter.h"

using namespace anim_test;

namespace
{
// Each key both turns and moves, so a swapped or misplaced key fails the comparison. The reserved
// words use nonzero values with differing bit patterns, so the round trip shows all three pass
// through bit for bit.
SMeshAnimationRecord ThreeKeys()
{
    SMeshAnimationRecord record;
    record.rate = 12.0f;
    record.length = 2.5f;
    record.keys = {Turn(0.3f, 1.0f, 2.0f, 3.0f), Turn(-1.2f, 0.0f, 5.0f, 0.0f), IndexKey(7)};
    record.reserved[0] = 1;
    record.reserved[1] = 0xDEADBEEFu;
    record.reserved[2] = 0x80000000u;
    return record;
}

// Keys are compared exactly, with no tolerance. Loading must also reset play time and frame to
// zero and leave the node without children.
void ExpectRecord(const CVMeshAnimation& node, const SMeshAnimationRecord& record)
{
    EXPECT_EQ(node.rate, record.rate);
    EXPECT_EQ(node.length, record.length);
    ASSERT_EQ(node.keyCount, static_cast<int32_t>(record.keys.size()));
    for (size_t k = 0; k < record.keys.size(); ++k)
        EXPECT_TRUE(node.keys[k] == record.keys[k]) << "key " << k;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node.reserved[i], record.reserved[i]);
    EXPECT_EQ(node.time, 0.0f);
    EXPECT_EQ(node.frame, 0);
    EXPECT_EQ(node.childCount, 0);
    EXPECT_EQ(node.children, nullptr);
}
} // namespace

TEST(MeshAnimationStream, RecordsBackToBackReadAsWrittenAndEndAtTheirLastByte)
{
    const SMeshAnimationRecord first = ThreeKeys();
    // A one-key, zero-length record follows the three-key one, so the second load only works if
    // the first stops at its record's end.
    SMeshAnimationRecord second;
    second.rate = 0.5f;
    second.length = 0.0f;
    second.keys = {Identity()};

    CVFileInMemory file;
    WriteMeshAnimation(file, first);
    WriteMeshAnimation(file, second);
    ASSERT_EQ(file.size, MeshAnimationRecordSize(3) + MeshAnimationRecordSize(1));
    // Reading starts from the first written byte.
    file.cursor = file.data;

    LogCapture log;
    CVMeshAnimation a, b;
    ASSERT_EQ(a.LoadNode(file), 1);
    // The first load must consume exactly MeshAnimationRecordSize(3) bytes. Otherwise the second
    // load would start reading mid-record.
    EXPECT_EQ(file.cursor, file.data + MeshAnimationRecordSize(3));
    ASSERT_EQ(b.LoadNode(file), 1);
    EXPECT_EQ(file.cursor, file.data + file.size);
    ExpectRecord(a, first);
    ExpectRecord(b, second);
    // An empty log means neither valid record produced a log line.
    EXPECT_EQ(log.Text(), "");
}

TEST(MeshAnimationStream, LoadingDropsWhatTheNodeHeldAndStartsThePlayTimeAtZero)
{
    CVFileInMemory file;
    const SMeshAnimationRecord record = ThreeKeys();
    WriteMeshAnimation(file, record);
    file.cursor = file.data;

    // The node starts with five keys, two children, a grandchild and a nonzero time and frame.
    // After loading, it must match the record alone.
    CVMeshAnimation* node = With(Track(5, 4.0f, 1.0f), {Track(2), With(Track(3), {Track(1)})});
    node->time = 0.7f;
    node->frame = 2;
    ASSERT_EQ(node->LoadNode(file), 1); // the old subtree goes; LeakSanitizer sees if it does not
    ExpectRecord(*node, record);
    delete node;
}

// Damaged records: the reader must refuse them with a log line, allocate nothing for a count the
// bytes cannot hold, and leave the node empty, so the mesh load fails cleanly.
struct DamagedCase
{
    const char* name;
    // Turns the bytes of a valid three-key record into the damaged ones.
    void (*damage)(std::vector<uint8_t>& bytes);
    // This text must appear exactly once in the captured log.
    const char* line;
};

class MeshAnimationDamaged : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(MeshAnimationDamaged, IsRefusedWithItsLogLineAndLeavesTheNodeEmpty)
{
    CVFileInMemory written;
    WriteMeshAnimation(written, ThreeKeys());
    std::vector<uint8_t> bytes = Bytes(written);
    GetParam().damage(bytes);
    CVFileInMemory file;
    Load(file, bytes);

    LogCapture log;
    CVMeshAnimation node;
    // A refused load leaves no keys at all, unlike a default node, which holds one identity key.
    EXPECT_EQ(node.LoadNode(file), 0);
    EXPECT_EQ(node.keyCount, 0);
    EXPECT_EQ(node.keys, nullptr);
    EXPECT_EQ(node.childCount, 0);
    EXPECT_EQ(node.rate, 0.0f);
    EXPECT_EQ(node.length, 0.0f);
    const std::string text = log.Text();
    EXPECT_EQ(Occurrences(text, GetParam().line), 1) << text;
    // A single CRLF means the refusal wrote exactly one log line.
    EXPECT_EQ(Occurrences(text, "\r\n"), 1) << text;
}

// The patches read the version as a float at offset 0 and the key count as an int32 at offset 12.
// Only exactly 1.0 passes the version check, and an empty stream reports version 0. A 27-byte or
// 4-byte stream is refused as incomplete. The count must be positive and fit the bytes left: the
// three stored keys leave 192, and dropping the last byte leaves 191.
INSTANTIATE_TEST_SUITE_P(
    Records, MeshAnimationDamaged,
    ::testing::Values(
        DamagedCase{"VersionSlightlyAboveOne", [](std::vector<uint8_t>& b) { Patch(b, 0, 1.0001f); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 1.000100: falsche Dateiversion"},
        DamagedCase{"VersionTwo", [](std::vector<uint8_t>& b) { Patch(b, 0, 2.0f); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 2.000000: falsche Dateiversion"},
        DamagedCase{"Empty", [](std::vector<uint8_t>& b) { b.clear(); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 0.000000: falsche Dateiversion"},
        DamagedCase{"HeaderCut", [](std::vector<uint8_t>& b) { b.resize(27); },
                    "FEHLER in CVMeshAnimation::LoadNode(): Datensatz unvollständig"},
        DamagedCase{"OnlyTheVersion", [](std::vector<uint8_t>& b) { b.resize(4); },
                    "FEHLER in CVMeshAnimation::LoadNode(): Datensatz unvollständig"},
        DamagedCase{"NoKeys", [](std::vector<uint8_t>& b) { Patch(b, 12, int32_t{0}); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 0: ungültige Schlüsselanzahl"},
        DamagedCase{"NegativeKeyCount", [](std::vector<uint8_t>& b) { Patch(b, 12, int32_t{-1}); },
                    "FEHLER in CVMeshAnimation::LoadNode(): -1: ungültige Schlüsselanzahl"},
        DamagedCase{"MostNegativeKeyCount", [](std::vector<uint8_t>& b) { Patch(b, 12, INT32_MIN); },
                    "FEHLER in CVMeshAnimation::LoadNode(): -2147483648: ungültige Schlüsselanzahl"},
        DamagedCase{"OneKeyMoreThanStored", [](std::vector<uint8_t>& b) { Patch(b, 12, int32_t{4}); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 4 Schlüssel, aber nur 192 Bytes übrig"},
        DamagedCase{"LastKeyCutByOneByte", [](std::vector<uint8_t>& b) { b.pop_back(); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 3 Schlüssel, aber nur 191 Bytes übrig"},
        DamagedCase{"HugeKeyCount", [](std::vector<uint8_t>& b) { Patch(b, 12, INT32_MAX); },
                    "FEHLER in CVMeshAnimation::LoadNode(): 2147483647 Schlüssel, aber nur 192 Bytes übrig"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// A record with one key and default rate and length must load, so the size check asks only for
// that key's bytes.
TEST(MeshAnimationStream, OneValidKeyNeedsNoMoreThanItsOwnBytes)
{
    SMeshAnimationRecord record;
    record.keys = {IndexKey(3)};
    CVFileInMemory file;
    WriteMeshAnimation(file, record);
    file.cursor = file.data;
    CVMeshAnimation node;
    ASSERT_EQ(node.LoadNode(file), 1);
    ASSERT_EQ(node.keyCount, 1);
    EXPECT_TRUE(node.keys[0] == IndexKey(3));
}
