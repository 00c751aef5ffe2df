// The model file reader: asks for the model file, checks its two markers,
// reads the residue count and each residue's label and torsions (degrees,
// stored as radians) into the residue table.
#pragma once

#include <vector>

#include "backbone/program_data.hpp"
#include "textio/arithmetic.hpp"

namespace pepchain {

// The largest residue count: four atoms each must fit the 16-bit atom serial.
inline constexpr int kLargestResidueCount = 8191;

// Asks for the model file's name, opens it, reads its items (printing
// "WRONG FILE" on the console for a wrong marker) and closes it.
void ReadModelFile();

// What ReadModelItems tells its caller while it reads.
struct ModelReading {
  // Called for a wrong marker, with its item position (1 or 3), when read.
  void (*reportWrongMarker)(int itemPosition) = nullptr;
  // The item positions of the wrong markers read so far.
  std::vector<int> wrongMarkers;
  // The residue whose record is being read: 1 to residueCount, 0 before.
  int residue = 0;
  // When set, receives each residue's phi and psi in degrees, as read (the
  // Reals before their conversion to radians), two per residue.
  std::vector<Real>* torsionDegrees = nullptr;
};

// Reads the items of the model file open for input on kModelFileNumber into
// residueCount and the residue table, one statement per item; the channel
// stays open. Raises the item errors (62, 6, 13) in the item's line
// (lines::kFirstMarker, kResidueCount, kSecondMarker, then kResidueLabel,
// kPhi and kPsi per residue) and 6 in kResidueCount's line for a count above
// kLargestResidueCount.
void ReadModelItems(ModelReading& reading);

}  // namespace pepchain
