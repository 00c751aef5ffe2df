// The model file reader: asks for the model file, checks its two markers,
// reads the residue count and each residue's label and torsions (degrees,
// stored as radians) into the residue table.
#pragma once

namespace pepchain {

void ReadModelFile();

}  // namespace pepchain
