// Trees built or read while a BuildWithoutFinder lives skip the finder altogether: they hold, at
// their peak and afterwards, what the same tree holds once its finder has gone, and never the
// finder's memory. A terrain patch, which lets its finder go, builds its tree that way.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/engine/world/TerrainTestSupport.h"
#include "tools/TriangleTreeWriter.h"

namespace
{

struct Held
{
    size_t peak;  // the most held while it was made, beyond what was held before
    size_t after; // held once it is made
};

// What making a tree holds; the tree is kept in `out`.
template <class Make> Held Measure(Make make, std::unique_ptr<CVTriangleTree>& out)
{
    peaktest::ResetMostHeld();
    const size_t before = peaktest::HeldBytes();
    out = make();
    return {peaktest::MostHeldBytes() - before, peaktest::HeldBytes() - before};
}

TEST(TriangleTreeWithoutFinder, HoldsWhatTheTreeHoldsOnceItsFinderHasGone)
{
    // Enough triangles for a finder.
    const collision_test::Mesh mesh = collision_test::Grid(
        16, [](float x, float z) { return 0.2f * x - 0.1f * z + float(int(x + z) % 3); });
    CVFileInMemory record;
    ASSERT_TRUE(WriteTriangleTree(record, *mesh.Build()));
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<CVTriangleTree>()> make;
    } ways[] = {
        {"built", [&] { return mesh.Build(); }},
        {"read",
         [&]
         {
             record.cursor = record.data;
             return std::make_unique<CVTriangleTree>(record);
         }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.name);
        std::unique_ptr<CVTriangleTree> with, without;
        const Held withFinder = Measure(way.make, with);
        const size_t before = peaktest::HeldBytes();
        with->DropFinder();
        const size_t dropped = withFinder.after - (before - peaktest::HeldBytes());
        ASSERT_LT(dropped, withFinder.after) << "the tree had a finder to let go";

        const Held withoutFinder = Measure(
            [&]
            {
                const triangle_tree::BuildWithoutFinder scope;
                return way.make();
            },
            without);
        EXPECT_EQ(withoutFinder.after, dropped);
        EXPECT_LT(withoutFinder.peak, withFinder.peak);

        // Past the scope, trees get their finder again.
        std::unique_ptr<CVTriangleTree> again;
        EXPECT_EQ(Measure(way.make, again).after, withFinder.after);
    }
}

class PatchTreePeak : public terrain_test::TerrainTest
{
};

TEST_F(PatchTreePeak, APatchBuildsItsTreeWithoutTheFinder)
{
    tools::SHeightfieldTerrain spec = terrain_test::PlateauSpec();
    spec.pagesPerSide = 1;
    spec.patchesPerPageSide = 2;
    spec.cellsPerPatchSide = 8; // 128 triangles a patch: enough for a finder
    std::unique_ptr<CVTerrainManager> terrain(Load(tools::MakeHeightfieldTerrain(spec)));
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    ASSERT_FALSE(terrain->pages.empty());
    CVTerrainPatch* patch = terrain->pages[0]->grid[0];
    ASSERT_NE(patch->tree, nullptr);
    const unsigned subset = static_cast<unsigned>(patch->subset);

    // The same subset's tree without a finder, with its nodes: what the patch's build may hold.
    std::unique_ptr<CVTriangleTree> reference;
    const Held expected = Measure(
        [&]
        {
            const triangle_tree::BuildWithoutFinder scope;
            CVTriangleTree* tree = nullptr;
            EXPECT_EQ(patch->page->mesh->GetOBBTree(subset, &tree), 0);
            return std::unique_ptr<CVTriangleTree>(tree);
        },
        reference);
    ASSERT_NE(reference, nullptr);
    reference.reset();

    patch->Release(); // its tree goes before the measure
    peaktest::ResetMostHeld();
    const size_t before = peaktest::HeldBytes();
    patch->UpdateBounds(nullptr);
    const size_t peak = peaktest::MostHeldBytes() - before;
    ASSERT_NE(patch->tree, nullptr);
    EXPECT_EQ(patch->tree->left, nullptr) << "the patch keeps only the compact copy";
    EXPECT_LE(peak, expected.peak);
}

} // namespace
