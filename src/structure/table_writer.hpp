// A model set as a table (table_reader.hpp) that reads back to it: the text
// a structure's torsions and geometry are kept in, to be edited and rebuilt.
//
//   chain	number	residue	phi	psi	omega	N-CA-C	...	N_x	...
//   A	1	MET		147.201339	177.316240	109.620002	...	27.3400	...
//
// Tab-separated, lines ended by LF; the columns in the order model, chain,
// number, residue, phi, psi, omega, chi1 to chi4, pucker, the geometry
// columns (C-N to N-CA-C-OXT), the frame columns (N_x to C_z), each only
// where the set has it; angles, torsions and lengths with 6 decimals,
// coordinates with 4, an empty cell for a value not given (NaN, a frame
// not placed, the default pucker).
#pragma once

#include <string>

#include "structure/model_reader.hpp"

namespace pepchain::structure {

// The table of `set`: ReadModels(TableText(set), name) gives the set back,
// its values to the decimals written. Every value must be finite or NaN.
std::string TableText(const ModelSet& set);

}  // namespace pepchain::structure
