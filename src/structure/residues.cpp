// The residue table (residues.hpp).
//
// Formulas and weights are those of the Chemical Component Dictionary for the
// free amino acid (the polymer's _chem_comp rows give the free form).
#include "structure/residues.hpp"

#include <algorithm>
#include <cctype>

namespace pepchain::structure {
namespace {

const ResidueType kResidueTypes[] = {
    {"GLY", 'G', ResidueClass::kGlycine, {}, 0, {}, "C2 H5 N O2", 75.067, "GLYCINE"},
};

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const ResidueType* FindResidueType(std::string_view code) {
  for (const ResidueType& type : kResidueTypes) {
    if (code.size() == 1 ? SameLetters(code, std::string_view(&type.code, 1))
                         : SameLetters(code, type.name)) {
      return &type;
    }
  }
  return nullptr;
}

const ResidueType& Glycine() {
  return kResidueTypes[0];
}

}  // namespace pepchain::structure
