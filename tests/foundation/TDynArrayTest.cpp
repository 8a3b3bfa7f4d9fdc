// The exactly sized arrays: inserts, removals and resizes on a block and a count.

#include "foundation/TDynArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A null block reads as empty whatever count says, because empty arrays are held as null.
std::vector<int> Contents(const int* data, int count)
{
    return data ? std::vector<int>(data, data + count) : std::vector<int>{};
}

// An empty list gives nullptr, the same form the array functions use for empty, and blocks come
// from new[] so each test can delete[] the result.
int* Block(const std::vector<int>& values)
{
    if (values.empty())
        return nullptr;
    int* block = new int[values.size()];
    std::copy(values.begin(), values.end(), block);
    return block;
}

struct InsertCase
{
    std::vector<int> start;
    bool after; // DynArrayInsertAfter, else DynArrayInsertBefore
    int index;
    std::vector<int> expected;
};

} // namespace

TEST(TDynArray, InsertsAtEveryAllowedPosition)
{
    // For "after", valid indexes run from -1, meaning the front, to count-1. For "before", they
    // run from 0 to count, where count means the end. For example, {1,2,3} after 0 gives
    // {1,9,2,3}, while before 2 gives {1,2,9,3}.
    const InsertCase cases[] = {
        {{}, true, -1, {9}},
        {{1, 2, 3}, true, -1, {9, 1, 2, 3}},
        {{1, 2, 3}, true, 0, {1, 9, 2, 3}},
        {{1, 2, 3}, true, 2, {1, 2, 3, 9}},
        {{}, false, 0, {9}},
        {{1, 2, 3}, false, 0, {9, 1, 2, 3}},
        {{1, 2, 3}, false, 2, {1, 2, 9, 3}},
        {{1, 2, 3}, false, 3, {1, 2, 3, 9}},
    };
    for (const InsertCase& c : cases)
    {
        int* data = Block(c.start);
        const int count = static_cast<int>(c.start.size());
        // data is replaced with a new block one element larger, but count is left unchanged, so
        // the test reads count+1 elements.
        if (c.after)
            DynArrayInsertAfter(data, count, c.index, 9);
        else
            DynArrayInsertBefore(data, count, c.index, 9);
        EXPECT_EQ(Contents(data, count + 1), c.expected) << (c.after ? "after " : "before ") << c.index;
        delete[] data;
    }
}

TEST(TDynArray, InsertsAnItemThatLivesInTheOldBlock)
{
    int* data = Block({4, 5, 6});
    // The inserted value refers into the old block, so it must be copied before that block is
    // freed. The result therefore ends in 4.
    DynArrayInsertAfter(data, 3, 2, data[0]); // the old block is freed during the call
    EXPECT_EQ(Contents(data, 4), (std::vector<int>{4, 5, 6, 4}));
    delete[] data;
}

TEST(TDynArray, RemoveAtRefusesBadIndexesAndFreesTheLastElement)
{
    struct Case
    {
        std::vector<int> start;
        int index;
        int result;
        std::vector<int> expected;
    };
    // A removal returns 1. An index of -1 or of count, or any index into an empty array, returns
    // 0. Removing the only element leaves a null block.
    const Case cases[] = {
        {{1, 2, 3}, 1, 1, {1, 3}},
        {{1, 2, 3}, 0, 1, {2, 3}},
        {{1, 2, 3}, 2, 1, {1, 2}},
        {{1, 2, 3}, 3, 0, {1, 2, 3}},
        {{1, 2, 3}, -1, 0, {1, 2, 3}},
        {{7}, 0, 1, {}},
        {{}, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        int* data = Block(c.start);
        int* const old = data;
        int count = static_cast<int>(c.start.size());
        const int result = DynArrayRemoveAt(data, count, c.index);
        EXPECT_EQ(result, c.result) << c.index;
        if (result == 0)
        {
            EXPECT_EQ(data, old) << "a refused removal keeps the block";
        }
        // The call does not lower count, so the test subtracts the returned result itself.
        count -= result;
        EXPECT_EQ(Contents(data, count), c.expected) << c.index;
        if (count == 0)
        {
            EXPECT_EQ(data, nullptr);
        }
        delete[] data;
    }
}

TEST(TDynArray, ResizeKeepsTheFirstElements)
{
    struct Case
    {
        int newCount;
        std::vector<int> kept;
    };
    // Growing from 5 to 8 keeps the first five elements and leaves the new ones unchecked. A new
    // count of 0 or -2 gives null.
    for (const Case& c : {Case{3, {1, 2, 3}}, Case{8, {1, 2, 3, 4, 5}}, Case{0, {}}, Case{-2, {}}})
    {
        int* data = Block({1, 2, 3, 4, 5});
        DynArrayResize(data, 5, c.newCount);
        if (c.newCount <= 0)
        {
            EXPECT_EQ(data, nullptr);
        }
        else
            EXPECT_EQ(Contents(data, static_cast<int>(c.kept.size())), c.kept);
        delete[] data;
    }

    // Resizing a null, empty array allocates a fresh block.
    int* empty = nullptr;
    DynArrayResize(empty, 0, 2);
    ASSERT_NE(empty, nullptr);
    delete[] empty;
}

TEST(TDynArray, CopiesWholeRecords)
{
    struct SGroup
    {
        int32_t first, count, flags;
    };
    // Twelve bytes with no padding, so the records can be compared byte for byte against a flat
    // int32_t array.
    static_assert(sizeof(SGroup) == 12);
    TDynArray<SGroup> groups;
    // count-1 is -1 on an empty array, which inserts at the front, and the caller then raises
    // count.
    DynArrayInsertAfter(groups.data, groups.count, groups.count - 1, SGroup{1, 2, 3});
    ++groups.count;
    DynArrayInsertBefore(groups.data, groups.count, 0, SGroup{4, 5, 6});
    ++groups.count;
    DynArrayResize(groups.data, groups.count, 3);
    groups.count = 3;
    groups.data[2] = {7, 8, 9};
    const int32_t expected[] = {4, 5, 6, 1, 2, 3, 7, 8, 9};
    // The order expected is {4,5,6}, inserted before index 0, then {1,2,3}, then the slot added by
    // the resize and written directly.
    EXPECT_EQ(std::memcmp(groups.data, expected, sizeof(expected)), 0);
}

TEST(TDynArray, RemoveTakesOnlyTheFirstEqualPointer)
{
    int a = 0, b = 0;
    TDynArray<int*> list;
    EXPECT_EQ(list.Remove(&a), 0);
    for (int* p : {&a, &b, &a})
    {
        DynArrayInsertAfter(list.data, list.count, list.count - 1, p);
        ++list.count;
    }
    // Only the first &a goes, which leaves b then a.
    EXPECT_EQ(list.Remove(&a), 1);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.data[0], &b);
    EXPECT_EQ(list.data[1], &a);

    int c = 0;
    EXPECT_EQ(list.Remove(&c), 0);
    EXPECT_EQ(list.count, 2);
    // Unlike the free functions, Remove lowers count itself and frees the block once count reaches
    // zero.
    EXPECT_EQ(list.Remove(&b) + list.Remove(&a), 2);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.data, nullptr);
}
