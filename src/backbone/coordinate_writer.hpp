// The coordinate file writer: asks for the output name and writes one
// 66-character ATOM record per atom.
#pragma once

#include "backbone/program_data.hpp"

namespace pepchain {

// Asks for the output name, opens it, writes the atoms (mmCIF when the name's
// extension is CIF, records otherwise) and closes it.
void WriteCoordinateFile();

enum class CoordinateFormat { kPdbRecords, kMmCif };

// Writes the atoms of the atom table, 4 * residueCount of them, on the
// channel open for output on kCoordinateFileNumber, which stays open. The
// records raise 6 in line lines::kAtomCoordinates for a coordinate beyond
// "####.###", before
// any byte of its record; write-outs raise the channel's errors.
void WriteCoordinates(CoordinateFormat format);

}  // namespace pepchain
