// A point or a direction in space, in Angstrom: the one type of coordinates
// the structure library and the structure files share (C++17 too, for the
// translation units that compile a reader's headers that way).
#pragma once

namespace pepchain::structure {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

}  // namespace pepchain::structure
