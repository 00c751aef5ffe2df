// The structure files of a build without gemmi's headers (structure_file.hpp):
// nothing reads them, and the front ends say which packages would.
#include <string>

#include "extract/structure_file.hpp"
#include "structure/structure_error.hpp"

namespace pepchain::extract {

bool StructureReaderBuilt() {
  return false;
}

StructureFile ReadStructureFile(std::string_view, std::string_view fileName) {
  structure::FailFile(std::string(fileName) +
                      ": this build reads no structure files (it needs the packages " +
                      std::string(kReaderPackages) + ")");
}

}  // namespace pepchain::extract
