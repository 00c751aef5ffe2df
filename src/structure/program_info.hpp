// The program that writes a structure file, as the files name it: PDB
// REMARK and mmCIF _software.
#pragma once

#include <string_view>

namespace pepchain::structure {

struct ProgramInfo {
  std::string_view name;     // "pepchain-batch"
  std::string_view version;  // "2.0"
};

}  // namespace pepchain::structure
