// The recycling pool: which slot New() hands out, what it holds, and the two errors.

#include "foundation/CRecyclingArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

// Counts every construction and destruction, the copy constructor included, so the destruction
// test can check how many elements the pool builds and destroys. The speed field sits beyond the
// base part and shows that template values reach the derived fields too.
struct SParticle : TArrayElement
{
    SParticle() { ++constructed; }
    // Copies the base part and speed and counts as a construction. If New built a slot by copying
    // the template, the totals in the destruction test would rise.
    SParticle(const SParticle& other) : TArrayElement(other), speed(other.speed) { ++constructed; }
    SParticle& operator=(const SParticle&) = default;
    // Overrides the base destructor, so destroying the pool's elements through the base type is
    // counted as well.
    ~SParticle() override { ++destroyed; }

    float speed = 0.0f;
    // These are inline statics shared by every test. The destruction test resets both before it
    // counts.
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

using Pool = CRecyclingArray<SParticle>;

// Turns an element pointer into its slot index by pointer difference, which relies on the pool's
// elements being one contiguous array.
int Slot(const Pool& pool, const SParticle* p)
{
    return static_cast<int>(p - pool.elements);
}

// Returns the message of an E thrown by New, or "no error". Any other exception type passes
// through and fails the test.
template <typename E> std::string ErrorOfNew(Pool& pool)
{
    try
    {
        pool.New();
    }
    catch (const E& e)
    {
        return e.what();
    }
    return "no error";
}

} // namespace

// Traced: New gives 0, 1, 2 and leaves lastIndex at 2. After Delete(2) the probe starts at 2
// itself and finds it free. After Delete(0) the probe goes 2 (used), then 3, then 4. From 4 it
// wraps to 0.
TEST(CRecyclingArray, HandsOutSlotsProbingFromTheLastOne)
{
    Pool pool(5);
    EXPECT_EQ(Slot(pool, pool.New()), 0);
    EXPECT_EQ(Slot(pool, pool.New()), 1);
    EXPECT_EQ(Slot(pool, pool.New()), 2);
    pool.Delete(2);
    EXPECT_EQ(Slot(pool, pool.New()), 2) << "the probe starts at the last index itself";
    pool.Delete(0);
    EXPECT_EQ(Slot(pool, pool.New()), 3);
    EXPECT_EQ(Slot(pool, pool.New()), 4);
    EXPECT_EQ(Slot(pool, pool.New()), 0) << "wraps around";
    EXPECT_EQ(pool.usedCount, 5);
}

// Covers every free slot combined with every start of the probe, in a full pool of 4, so the
// wrap-around is tried from each side of the free slot.
TEST(CRecyclingArray, FullPoolWithOneFreeSlotFindsItFromAnyLastIndex)
{
    for (int freed = 0; freed < 4; ++freed)
    {
        for (int last = 0; last < 4; ++last)
        {
            Pool pool(4);
            for (int i = 0; i < 4; ++i)
                pool.New();
            pool.Delete(freed);
            // lastIndex is public and is set directly here to choose where the probe starts.
            pool.lastIndex = last;
            EXPECT_EQ(Slot(pool, pool.New()), freed) << "last index " << last;
            EXPECT_EQ(pool.lastIndex, freed);
        }
    }
}

TEST(CRecyclingArray, FullPoolRaisesOutOfRangeAndChangesNothing)
{
    // With capacity 0 even the first New finds no slot.
    Pool empty(0);
    EXPECT_EQ(ErrorOfNew<std::out_of_range>(empty), "CRecyclingArray::New: too many objects!");

    Pool pool(2);
    pool.New();
    pool.New();
    EXPECT_EQ(ErrorOfNew<std::out_of_range>(pool), "CRecyclingArray::New: too many objects!");
    EXPECT_EQ(pool.usedCount, 2);
    EXPECT_EQ(pool.lastIndex, 1);
}

TEST(CRecyclingArray, CountOutOfStepWithTheFlagsRaisesLogicError)
{
    Pool pool(3);
    for (int i = 0; i < 3; ++i)
        pool.New();
    // The count now says one slot is free, so New probes all 3 flags, finds none clear and throws
    // logic_error instead of out_of_range.
    pool.usedCount = 2; // the count claims a free slot that the flags do not have
    EXPECT_EQ(ErrorOfNew<std::logic_error>(pool), "TArrayElement::New(): internal logic error.");
    EXPECT_EQ(pool.usedCount, 2);
    EXPECT_EQ(pool.lastIndex, 2);
}

TEST(CRecyclingArray, DeleteIgnoresFreeSlotsAndBadIndexes)
{
    Pool pool(3);
    pool.New();
    pool.New();
    // Traced: the second Delete(1) finds the slot already free, -1 and 3 lie outside 0..2, and
    // slot 2 was never handed out. So only the first Delete(1) lowers the count from 2 to 1.
    for (int index : {1, 1, -1, 3, 2})
        pool.Delete(index);
    EXPECT_EQ(pool.usedCount, 1);
    EXPECT_EQ(pool.usedFlags[0], 1);
    EXPECT_EQ(pool.usedFlags[1], 0);
}

TEST(CRecyclingArray, ReusedSlotHoldsTheTemplateValues)
{
    Pool pool(2);
    // The template is set before New, so the slot receives 3.5. The other fields show the base
    // defaults.
    pool.templateElement.speed = 3.5f;
    SParticle* p = pool.New();
    EXPECT_EQ(p->position, math::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(p->pointSize, 1.0f);
    EXPECT_EQ(p->colour, 0xFFFFFFFFu);
    EXPECT_EQ(p->age, 0.0f);
    EXPECT_EQ(p->speed, 3.5f);
    EXPECT_EQ(p->Update(), 0);

    p->position = {1.0f, 2.0f, 3.0f};
    p->pointSize = 8.0f;
    p->colour = 0x80FF0000u;
    p->age = 2.0f;
    p->speed = 9.0f;
    pool.Delete(0);
    EXPECT_EQ(p->speed, 9.0f) << "a freed element keeps its fields";
    // lastIndex is still 0 and slot 0 is free again, so the probe returns the same element,
    // refilled from the template.
    SParticle* again = pool.New();
    ASSERT_EQ(again, p);
    EXPECT_EQ(again->position, math::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(again->pointSize, 1.0f);
    EXPECT_EQ(again->colour, 0xFFFFFFFFu);
    EXPECT_EQ(again->age, 0.0f);
    EXPECT_EQ(again->speed, 3.5f);
}

TEST(CRecyclingArray, DestroysEveryElementAndTheTemplateOnce)
{
    SParticle::constructed = 0;
    SParticle::destroyed = 0;
    {
        Pool pool(4);
        // 5 is 4 slots plus the template element.
        EXPECT_EQ(SParticle::constructed, 5);
        pool.New();
        pool.New();
        pool.Delete(0);
        EXPECT_EQ(SParticle::destroyed, 0) << "New and Delete neither build nor destroy";
    }
    EXPECT_EQ(SParticle::constructed, 5);
    EXPECT_EQ(SParticle::destroyed, 5);
}
