#pragma once
// Grid cell pickers and an angle measure for the scripts. Cells are "r_c" with
// 1 <= r <= row and 1 <= c <= col, drawn with the engine's random numbers.

#include <glm/glm.hpp>

#include <string>
#include <vector>

class MathUtil {
public:
    // The angle between two directions in degrees; a vector of length 1e-5 or less counts as
    // zero, and a zero vector gives 90.
    static float DotToAngle(const glm::vec3& from, const glm::vec3& to);
    // Up to count distinct random cells in the order found, after at most 1000 draws.
    static std::vector<std::string> RandomMatrix(int row, int col, int count);
    // A random walk of up to count cells: from a random start, each of at most 1000 attempts
    // draws a direction d in 1 .. directionCount - 1 and takes the first free cell on the grid
    // among d, d + 1, ... up to the last allowed direction (8 at most); 1-4 are the straight
    // moves up, down, left, right, 5-8 the diagonals.
    static std::vector<std::string> MatrixAlgorithm(int row, int col, int count, int directionCount);
};
