/*
 * Checks THashList, a table of void pointers keyed by strings. The tests cover the bucket count
 * derived from the requested capacity and the hash values with and without letter case. They also
 * check the bucket index when a hash is negative as a signed number, how duplicates are handled,
 * and how chains form when there are few buckets. Finally they check how Clear and destruction
 * release owned values while calling OnFree for each stored entry and for each empty bucket head.
 */
#include "serverlink/hash_list.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/error.h"

using serverlink::THashList;

namespace {

// The bucket count is the smallest prime at or above the capacity times 1.2, rounded, with 2 as
// the floor: 10 gives 12, so 13; 100 gives 120, so 127; 255 gives 306, so 307; 0 gives 2.
TEST(HashListTest, SizesToThePrimeAboveTwelveTenths) {
    EXPECT_EQ(THashList(0).BucketCount(), 2);
    EXPECT_EQ(THashList(10).BucketCount(), 13);
    EXPECT_EQ(THashList(100).BucketCount(), 127);
    EXPECT_EQ(THashList(255).BucketCount(), 307);
    EXPECT_EQ(THashList(1).BucketCount(), 2);   // 1.2 rounds to 1, not a prime
    EXPECT_EQ(THashList(4).BucketCount(), 5);   // 4.8 rounds to 5, a prime
}

// Fixed hash values pin the function down; in case-insensitive mode "abc" and "ABC" hash alike,
// and HashOf reduces a hash to a bucket index, with the empty key at 0.
TEST(HashListTest, HashesThePartsExamples) {
    EXPECT_EQ(THashList::Hash("abc", false), 0x589993F5u);
    EXPECT_EQ(THashList::Hash("abc", true), 0xBF6856E1u);
    EXPECT_EQ(THashList::Hash("ABC", false), 0x506FBDB4u);
    EXPECT_EQ(THashList::Hash("ABC", true), 0xBF6856E1u);
    THashList sensitive(255);
    EXPECT_EQ(sensitive.HashOf("abc"), 277);
    EXPECT_EQ(sensitive.HashOf("ABC"), 178);
    EXPECT_EQ(sensitive.HashOf(""), 0);
    THashList insensitive(255);
    insensitive.CaseInsensitive = true;
    EXPECT_EQ(insensitive.HashOf("abc"), 220);
    EXPECT_EQ(insensitive.HashOf("ABC"), 220);
    EXPECT_EQ(insensitive.HashOf(""), 0);
}

TEST(HashListTest, NegativeHashesGiveAPositiveBucket) {
    // BF6856E1 read as signed is negative: the remainder's absolute value is the bucket.
    THashList list(255);
    list.CaseInsensitive = true;
    // 0xBF6856E1 has its top bit set, so as int32 it is negative and % 307 leaves a negative
    // remainder; the bucket is its absolute value.
    auto h = static_cast<std::int32_t>(0xBF6856E1u);
    EXPECT_EQ(list.HashOf("abc"), std::abs(h % 307));
    // Keys of any length, including bytes above 0x7F, must still land in 0..306.
    for (const char* key : {"x", "zop", "QUENDREL/ZOP_SERVER/1.0", "\xff\xfe"}) {
        EXPECT_GE(list.HashOf(key), 0);
        EXPECT_LT(list.HashOf(key), 307);
    }
}

// In case-insensitive mode, Find matches a key in either case, and an Add that differs only in
// case counts as a duplicate and throws.
TEST(HashListTest, CaseInsensitiveFindMatchesOtherCase) {
    THashList list(10);
    list.CaseInsensitive = true;
    int value = 5;
    list.Add("ABC", &value);
    void* found = nullptr;
    ASSERT_TRUE(list.Find("abc", found));
    EXPECT_EQ(found, &value);
    EXPECT_THROW(list.Add("abc", nullptr), platform::Error);
}

// In the default mode, keys that differ only in case are separate entries, and a third spelling of
// the same key is not found.
TEST(HashListTest, CaseSensitiveKeepsTwoEntries) {
    THashList list(10);
    int a = 1, b = 2;
    list.Add("abc", &a);
    list.Add("ABC", &b);
    EXPECT_EQ(list.Count(), 2);
    void* found = nullptr;
    ASSERT_TRUE(list.Find("abc", found));
    EXPECT_EQ(found, &a);
    ASSERT_TRUE(list.Find("ABC", found));
    EXPECT_EQ(found, &b);
    EXPECT_FALSE(list.Find("Abc", found));
}

TEST(HashListTest, DuplicateRaisesUnlessIgnored) {
    THashList list(10);
    int a = 1, b = 2;
    list.Add("key", &a);
    try {
        list.Add("key", &b);
        FAIL() << "no exception";
    } catch (const platform::Error& error) {
        // The message carries the duplicated key after a fixed prefix.
        EXPECT_STREQ(error.what(), "Duplicated item: key");
    }
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Collisions(), 1);  // counted before the duplicate was seen
    // With Duplicates set to 1, a repeated Add is ignored: the count stays 1 and Find still gives
    // the first value.
    list.Duplicates = 1;
    list.Add("key", &b);
    EXPECT_EQ(list.Count(), 1);
    void* found = nullptr;
    ASSERT_TRUE(list.Find("key", found));
    EXPECT_EQ(found, &a);
}

TEST(HashListTest, FindOnEmptyListLeavesDataAlone) {
    THashList list(10);
    int marker = 0;
    void* data = &marker;
    // A miss must leave the out parameter untouched.
    EXPECT_FALSE(list.Find("abc", data));
    EXPECT_EQ(data, &marker);
}

TEST(HashListTest, ChainsWhenBucketsAreShared) {
    THashList list(0);  // two buckets: most keys collide
    std::vector<int> values(50);
    for (int i = 0; i < 50; ++i) list.Add("key" + std::to_string(i), &values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(list.Count(), 50);
    // The first key placed in each bucket is not a collision, so 50 keys over 2 buckets give 48,
    // which also shows that both buckets were used.
    EXPECT_EQ(list.Collisions(), 48);
    for (int i = 0; i < 50; ++i) {
        void* found = nullptr;
        ASSERT_TRUE(list.Find("key" + std::to_string(i), found));
        EXPECT_EQ(found, &values[static_cast<std::size_t>(i)]);
    }
}

// Counts its own destructions through a shared int, so a test can see how often the list deletes
// the objects it owns.
class Counted : public serverlink::TObject {
public:
    explicit Counted(int& destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(HashListTest, ClearDestroysOwnedObjectsOnce) {
    int destroyed = 0;
    THashList list(0);
    // kOwnObject makes the list delete each stored value as a TObject when it is cleared or
    // destroyed.
    list.Ownership = THashList::kOwnObject;
    for (int i = 0; i < 20; ++i) list.Add("o" + std::to_string(i), new Counted(destroyed));
    int freeCalls = 0;
    list.OnFree = [&](THashList* sender, void*) {
        EXPECT_EQ(sender, &list);
        ++freeCalls;
    };
    list.Clear();
    EXPECT_EQ(destroyed, 20);
    EXPECT_EQ(freeCalls, 20);  // both heads are used here, so every visit carries a value
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Collisions(), 0);
    // Clear keeps the bucket count, so the list stays usable afterwards.
    EXPECT_EQ(list.BucketCount(), 2);
    // A second Clear finds nothing and deletes nothing more.
    list.Clear();
    EXPECT_EQ(destroyed, 20);
    void* found = nullptr;
    EXPECT_FALSE(list.Find("o1", found));
}

TEST(HashListTest, OnFreeSeesFreeHeadsAndMemoryOwnershipFrees) {
    THashList list(10);  // 13 buckets
    list.Ownership = THashList::kOwnMemory;
    // The value comes from malloc because kOwnMemory ownership releases it as plain memory.
    list.Add("a", std::malloc(16));
    int withValue = 0, without = 0;
    // OnFree runs once per bucket head: 13 buckets hold one entry, so 1 call carries a value and
    // 12 get null.
    list.OnFree = [&](THashList*, void* data) { ++(data ? withValue : without); };
    list.Clear();
    EXPECT_EQ(withValue, 1);
    EXPECT_EQ(without, 12);
}

// Destroying the list releases owned objects the same way Clear does.
TEST(HashListTest, DestructionDestroysOwnedObjects) {
    int destroyed = 0;
    {
        THashList list(10);
        list.Ownership = THashList::kOwnObject;
        list.Add("x", new Counted(destroyed));
        list.Add("y", new Counted(destroyed));
    }
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
