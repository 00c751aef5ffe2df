// The vector arithmetic of the structure library on Vec3, each written once:
// every use rounds the same operations in the same order, so a placement or
// a measurement gives the same bits wherever it is made.
#pragma once

#include <cmath>

#include "structure/peptide.hpp"

namespace pepchain::structure {

// (4, 5, 6) - (1, 1, 1) -> (3, 4, 5)
inline Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// (1, 2, 3) . (4, 5, 6) -> 32, summed from x to z
inline double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// (1, 0, 0) x (0, 1, 0) -> (0, 0, 1)
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a divided by its length; a must not be zero. (0, 3, 4) -> (0, 0.6, 0.8)
inline Vec3 Unit(const Vec3& a) {
  const double length = std::sqrt(Dot(a, a));
  return {a.x / length, a.y / length, a.z / length};
}

}  // namespace pepchain::structure
