#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CVTimer.h"
#include "engine/scene/CVMeshAnimation.h"
#include "tests/engine/scene/MeshAnimationFixtures.h"

using namespace anim_test;

namespace
{
// Sets the timer's frame time for one test and puts the old one back.
class FrameTime
{
public:
    explicit FrameTime(float seconds) : saved_(g_Timer.frameTime) { g_Timer.frameTime = seconds; }
    ~FrameTime() { g_Timer.frameTime = saved_; }
    void Set(float seconds) { g_Timer.frameTime = seconds; }

private:
    float saved_;
};

// The key a lone node draws with now: its matrix under an identity parent, read back through
// the translation IndexKey gives each key.
float KeyInUse(const CVMeshAnimation& node)
{
    const Matrix parent = Identity();
    Matrix out[1];
    Matrix* cursor = out;
    node.GetMatrices(cursor, &parent);
    EXPECT_EQ(cursor, out + 1);
    return out[0]._41;
}
} // namespace

TEST(MeshAnimationPlay, DefaultNodeIsOneStillIdentityKey)
{
    CVMeshAnimation node;
    ASSERT_EQ(node.keyCount, 1);
    EXPECT_TRUE(node.keys[0] == Identity());
    EXPECT_EQ(node.frame, 0);
    EXPECT_EQ(node.rate, 0.0f);
    EXPECT_EQ(node.time, 0.0f);
    EXPECT_EQ(node.length, 0.0f);
    EXPECT_EQ(node.children, nullptr);
    EXPECT_EQ(node.childCount, 0);
    for (uint32_t r : node.reserved)
        EXPECT_EQ(r, 0u);
    EXPECT_EQ(node.GetNodeCount(), 1);
    EXPECT_EQ(node.GetMaxKeyCount(), 1);
}

struct UpdateCase
{
    const char* name;
    int keys;
    float rate;
    float length;
    float startTime;
    float frameTime;
    int steps;
    float time;     // expected play time afterwards
    int32_t frame;  // expected frame field
    float keyInUse; // expected key the matrix comes from
};

class MeshAnimationUpdate : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(MeshAnimationUpdate, AdvancesWrapsAndPicksTheKey)
{
    const UpdateCase& c = GetParam();
    std::unique_ptr<CVMeshAnimation> node(Track(c.keys, c.rate, c.length));
    node->time = c.startTime;
    FrameTime clock(c.frameTime);
    for (int i = 0; i < c.steps; ++i)
        node->Update();
    EXPECT_NEAR(node->time, c.time, 1e-5f);
    EXPECT_GE(node->time, 0.0f);
    EXPECT_EQ(node->frame, c.frame);
    EXPECT_EQ(KeyInUse(*node), c.keyInUse);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, MeshAnimationUpdate,
    ::testing::Values(
        // One key never advances, whatever rate and length say.
        UpdateCase{"OneKeyStaysStill", 1, 10.0f, 1.0f, 0.0f, 0.3f, 7, 0.0f, 0, 0.0f},
        // A zero length never advances, whatever the key count.
        UpdateCase{"ZeroLengthStaysStill", 10, 10.0f, 0.0f, 0.0f, 0.3f, 7, 0.0f, 0, 0.0f},
        // A negative length used to wrap forever; it is a still track now.
        UpdateCase{"NegativeLengthStaysStill", 10, 10.0f, -1.0f, 0.0f, 0.3f, 3, 0.0f, 0, 0.0f},
        UpdateCase{"PlainStep", 10, 10.0f, 1.0f, 0.0f, 0.25f, 1, 0.25f, 2, 2.0f},
        UpdateCase{"WrapsOnce", 10, 10.0f, 1.0f, 0.95f, 0.1f, 1, 0.05f, 0, 0.0f},
        UpdateCase{"TimeEqualToLengthWrapsToZero", 4, 4.0f, 1.0f, 0.5f, 0.5f, 1, 0.0f, 0, 0.0f},
        UpdateCase{"SeveralLengthsInOneStep", 10, 5.0f, 2.0f, 0.0f, 5.0f, 1, 1.0f, 5, 5.0f},
        // Rate x time reaching the key count: the frame is computed, the last key is used.
        UpdateCase{"FrameBeyondTheKeysUsesTheLast", 10, 12.0f, 1.0f, 0.8f, 0.1f, 1, 0.9f, 10, 9.0f},
        // A negative rate gives a negative frame; the lookup stays on the first key.
        UpdateCase{"NegativeRateUsesTheFirstKey", 4, -5.0f, 1.0f, 0.0f, 0.5f, 1, 0.5f, -2, 0.0f},
        // A rate too large for an int frame saturates instead of overflowing.
        UpdateCase{"HugeRateSaturates", 4, 1e30f, 1.0f, 0.0f, 0.5f, 1, 0.5f, INT32_MAX, 3.0f},
        // A length far below the frame time still ends the wrap at once.
        UpdateCase{"TinyLengthWrapsAtOnce", 4, 1.0f, 1e-30f, 0.0f, 0.1f, 1, 0.0f, 0, 0.0f}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST(MeshAnimationPlay, LoopPlaysEveryKeyUnchangedInTurn)
{
    // 4 keys a second over a one-second loop, eighth-second frames (exact in binary).
    std::unique_ptr<CVMeshAnimation> node(Track(4, 4.0f, 1.0f));
    FrameTime clock(0.125f);
    std::vector<int32_t> frames;
    for (int i = 0; i < 10; ++i)
    {
        node->Update();
        frames.push_back(node->frame);
        // No interpolation: the matrix is the key itself.
        const Matrix parent = Identity();
        Matrix out;
        Matrix* cursor = &out;
        node->GetMatrices(cursor, &parent);
        EXPECT_TRUE(out == Mul(IndexKey(node->frame), parent)) << "step " << i;
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 0, 0, 1}));
}

TEST(MeshAnimationPlay, UpdateTouchesNoChild)
{
    std::unique_ptr<CVMeshAnimation> root(With(Track(4, 4.0f, 1.0f), {Track(4, 4.0f, 1.0f)}));
    FrameTime clock(0.5f);
    root->Update();
    EXPECT_EQ(root->frame, 2);
    EXPECT_EQ(root->children[0]->time, 0.0f);
    EXPECT_EQ(root->children[0]->frame, 0);
}
