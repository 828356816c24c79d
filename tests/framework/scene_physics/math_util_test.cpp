/*
 * Checks the angle helper and the two random cell pickers of MathUtil. The pickers return cells as
 * "row_column" strings counted from 1, which Parse turns back into numbers for the range and
 * neighbour checks. The random tests seed the shared generator first, so that a failure can be
 * repeated.
 */
#include "engine/core/random.h"
#include "framework/scene/math_util_grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// "2_3" gives {2, 3}. Text that does not start with a number makes std::stoi throw, which fails
// the test.
std::pair<int, int> Parse(const std::string& cell) {
    const size_t bar = cell.find('_');
    return {std::stoi(cell.substr(0, bar)), std::stoi(cell.substr(bar + 1))};
}

// The result is in degrees and does not depend on the vectors' lengths. A zero vector makes the
// dot product 0, hence 90.
TEST(MathUtil, DotToAngle) {
    EXPECT_FLOAT_EQ(MathUtil::DotToAngle({1, 0, 0}, {0, 0, 0}), 90.0f);
    EXPECT_FLOAT_EQ(MathUtil::DotToAngle({1e-6f, 0, 0}, {1, 0, 0}), 90.0f);  // too short: zero
    EXPECT_NEAR(MathUtil::DotToAngle({2, 0, 0}, {0, 3, 0}), 90.0f, 1e-4f);
    EXPECT_NEAR(MathUtil::DotToAngle({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-3f);
    EXPECT_NEAR(MathUtil::DotToAngle({1, 0, 0}, {-1, 0, 0}), 180.0f, 1e-3f);
    EXPECT_FLOAT_EQ(MathUtil::DotToAngle({0, 0, 5}, {0, 0, 5}), 0.0f);
}

TEST(MathUtil, RandomMatrixGivesDistinctCellsOnTheGrid) {
    velde::Random::InitState(3);
    auto cells = MathUtil::RandomMatrix(3, 3, 20);
    EXPECT_EQ(cells.size(), 9u);  // 1000 draws find all nine
    EXPECT_EQ(std::set<std::string>(cells.begin(), cells.end()).size(), cells.size());
    for (auto& cell : cells) {
        auto [r, c] = Parse(cell);
        EXPECT_TRUE(r >= 1 && r <= 3 && c >= 1 && c <= 3) << cell;
    }
    // The grid has 20 cells, so here the requested count is the limit, not the grid.
    EXPECT_EQ(MathUtil::RandomMatrix(5, 4, 6).size(), 6u);
    EXPECT_TRUE(MathUtil::RandomMatrix(0, 4, 6).empty());
}

TEST(MathUtil, WalksMoveOneCellAtATime) {
    velde::Random::InitState(5);
    // 5 allows straight moves; 9 allows diagonal ones as well.
    for (int directions : {5, 9}) {
        for (int run = 0; run < 50; ++run) {
            auto cells = MathUtil::MatrixAlgorithm(6, 6, 12, directions);
            ASSERT_FALSE(cells.empty());
            // A walk does not revisit a cell, so it can run out of free neighbours and end before
            // 12.
            EXPECT_LE(cells.size(), 12u);
            EXPECT_EQ(std::set<std::string>(cells.begin(), cells.end()).size(), cells.size());
            for (size_t i = 1; i < cells.size(); ++i) {
                auto [r0, c0] = Parse(cells[i - 1]);
                auto [r1, c1] = Parse(cells[i]);
                const int dr = std::abs(r1 - r0), dc = std::abs(c1 - c0);
                if (directions == 5)
                    EXPECT_EQ(dr + dc, 1) << cells[i - 1] << " -> " << cells[i];  // straight moves only
                else
                    EXPECT_TRUE(std::max(dr, dc) == 1) << cells[i - 1] << " -> " << cells[i];
            }
        }
    }
}

TEST(MathUtil, ABoxedInWalkStopsShort) {
    // A 1 x 3 strip walked with the straight moves: at most the three cells, whatever the start.
    velde::Random::InitState(9);
    for (int run = 0; run < 20; ++run) EXPECT_LE(MathUtil::MatrixAlgorithm(1, 3, 10, 5).size(), 3u);
    // One cell: nothing to walk to.
    EXPECT_THAT(MathUtil::MatrixAlgorithm(1, 1, 4, 9), ::testing::ElementsAre("1_1"));
}

}  // namespace
