// A model set as a table (table_reader.hpp) that reads back to it.
//
// Tab-separated, lines ended by LF; the columns in the order chain, number,
// residue, phi, psi, omega, chi1 to chi4, pucker, the geometry columns (C-N
// to N-CA-C-OXT), the frame columns (N_x to C_z), each only where the set
// has it; angles, torsions and lengths with 6 decimals, coordinates with 4,
// an empty cell for a value not given.
#pragma once

#include <string>

#include "structure/model_reader.hpp"

namespace pepchain::structure {

// The table of the first model of `set`.
std::string TableText(const ModelSet& set);

}  // namespace pepchain::structure
