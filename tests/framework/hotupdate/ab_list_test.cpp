/*
 * Checks how two asset lists are compared and how a list survives JSON. CompareTo takes the new
 * list first and yields an ordered map from file name to change, which the tests flatten into
 * pairs so that order is checked along with content. The digest alone decides whether a file
 * present in both lists has changed.
 */
#include "framework/hotupdate/ab_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Framework::HotUpdate {
namespace {

// The files keep the order given here. All get size 10, as the size plays no part in the
// comparison.
ABList List(std::vector<std::pair<std::string, std::string>> files) {
    ABList list;
    for (auto& [name, md5] : files) list.files.TryAdd(name, ABFileInfo{md5, 10});
    return list;
}

std::vector<std::pair<std::string, CompareType>> Entries(const OrderedMap<CompareType>& map) {
    return {map.begin(), map.end()};
}

TEST(ABListTest, CompareToReportsRemovalsFirstThenChangesInNewOrder) {
    using C = CompareType;
    struct Case {
        const char* what;
        ABList oldList, newList;
        std::vector<std::pair<std::string, CompareType>> expected;
    };
    // In the last case x and r are missing from the new list, so they come first, in old order.
    // The new list is then walked: n is added, m went from digest 1 to 2 and is modified, o is
    // added.
    std::vector<Case> cases = {
        {"two empty lists", {}, {}, {}},
        {"b unchanged", List({{"a", "1"}, {"b", "2"}}), List({{"b", "2"}, {"c", "3"}}), {{"a", C::Remove}, {"c", C::Add}}},
        {"digest differing in case only", List({{"a", "abc"}}), List({{"a", "ABC"}}), {{"a", C::Modify}}},
        {"names differing in case are two files", List({{"A", "1"}}), List({{"a", "1"}}), {{"A", C::Remove}, {"a", C::Add}}},
        {"interleaved in new order", List({{"x", "1"}, {"m", "1"}, {"r", "1"}}),
         List({{"n", "1"}, {"m", "2"}, {"o", "1"}}),
         {{"x", C::Remove}, {"r", C::Remove}, {"n", C::Add}, {"m", C::Modify}, {"o", C::Add}}},
    };
    // Case stores the old list first, but CompareTo wants the new one first; swapping them would
    // turn additions into removals.
    for (auto& c : cases) EXPECT_EQ(Entries(ABList::CompareTo(c.newList, c.oldList)), c.expected) << c.what;
}

// "same" differs in size (1 and 999) but not in digest, and two null digests count as equal, so
// neither is reported. A null digest against "d" is a difference, which leaves "gained" as the
// sole entry.
TEST(ABListTest, SizeAndNullDigestsFollowTheDigestRule) {
    ABList oldList, newList;
    oldList.files.TryAdd("same", ABFileInfo{"d", 1});
    newList.files.TryAdd("same", ABFileInfo{"d", 999});
    oldList.files.TryAdd("nulls", ABFileInfo{std::nullopt, 1});
    newList.files.TryAdd("nulls", ABFileInfo{std::nullopt, 1});
    oldList.files.TryAdd("gained", ABFileInfo{std::nullopt, 1});
    newList.files.TryAdd("gained", ABFileInfo{"d", 1});
    auto result = ABList::CompareTo(newList, oldList);
    EXPECT_EQ(Entries(result), (std::vector<std::pair<std::string, CompareType>>{{"gained", CompareType::Modify}}));
}

TEST(ABListTest, JsonKeepsFileOrderAndRoundTrips) {
    auto list = ABList::Parse(R"({"platform":"Android","files":{"z_ab":{"strmd5":"1","size":3},"a_ab":{"strmd5":"2","size":4}}})");
    EXPECT_EQ(list.platform, "Android");
    ASSERT_EQ(list.files.size(), 2u);
    // z_ab stands before a_ab in the text, so a container sorted by name would fail here.
    EXPECT_EQ(list.files.begin()->first, "z_ab");
    EXPECT_EQ(list.files.Find("a_ab")->size, 4);
    auto again = ABList::FromJson(list.ToJson());
    EXPECT_EQ(again.files, list.files);
    EXPECT_THROW(ABList::Parse(R"({"files":{"a":{"size":"big"}}})"), std::runtime_error);
}

}  // namespace
}  // namespace Framework::HotUpdate
