/*
 * Measures angles and picks random grid cells for the scripts. Both pickers keep a set of the
 * cells already taken, so results hold no duplicates, and both return an empty list when row or
 * col is below 1.
 */
#include "framework/scene/math_util_grid.h"

#include "engine/core/random.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Bounds the loops when count can't be met: a 2 by 2 grid asked for 5 cells stops after 1000 draws
// with 4 at most.
constexpr int kAttempts = 1000;

glm::vec3 Normalised(const glm::vec3& v) {
    const float length = glm::length(v);
    return length > 1e-5f ? v / length : glm::vec3(0.0f);
}

std::string Cell(int r, int c) { return fmt::format("{0}_{1}", r, c); }

}  // namespace

float MathUtil::DotToAngle(const glm::vec3& from, const glm::vec3& to) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    const float dot = std::clamp(glm::dot(Normalised(from), Normalised(to)), -1.0f, 1.0f);
    return std::acos(dot) * 57.29578f;
}

std::vector<std::string> MathUtil::RandomMatrix(int row, int col, int count) {
    std::vector<std::string> cells;
    if (row < 1 || col < 1) return cells;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < kAttempts && static_cast<int>(cells.size()) < count; ++i) {
        const int r = velde::Random::Range(1, row + 1);
        const int c = velde::Random::Range(1, col + 1);
        if (seen.emplace(r, c).second) cells.push_back(Cell(r, c));
    }
    return cells;
}

std::vector<std::string> MathUtil::MatrixAlgorithm(int row, int col, int count, int directionCount) {
    static constexpr int kMoves[9][2] = {{0, 0},  {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                         {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    std::vector<std::string> cells;
    if (row < 1 || col < 1) return cells;
    std::set<std::pair<int, int>> seen;
    int r = velde::Random::Range(1, row + 1);
    int c = velde::Random::Range(1, col + 1);
    seen.emplace(r, c);
    cells.push_back(Cell(r, c));
    // With directionCount 5, last is 4 and only straight moves are drawn; with 1 it is 0 and the
    // walk ends at its start cell.
    const int last = std::min(8, directionCount - 1);
    for (int i = 0; i < kAttempts && static_cast<int>(cells.size()) < count; ++i) {
        if (last < 1) break;
        const int d = velde::Random::Range(1, directionCount);
        // The search runs upward and doesn't wrap. From 1_1 on a 3 by 3 grid, d = 1 leads to row 0
        // and is refused, then m = 2 gives 2_1; a drawn d equal to last has no fallback.
        for (int m = d; m <= last; ++m) {
            const int nr = r + kMoves[m][0], nc = c + kMoves[m][1];
            if (nr < 1 || nr > row || nc < 1 || nc > col || seen.count({nr, nc})) continue;
            r = nr;
            c = nc;
            seen.emplace(r, c);
            cells.push_back(Cell(r, c));
            break;
        }
    }
    return cells;
}
