// The standard PDB writer: the records of the wwPDB format (version 3.3) that
// a built chain has, 80 columns each, LF line ends.
//
//   HEADER    PEPTIDE                     (first: mkdssp reads nothing else first)
//   REMARK   1 CREATED BY pepchain-batch 2.0
//   MODEL        1                        (only when the file holds several models)
//   ATOM      1  N   GLY A   1      -0.456  -4.000  -3.857  1.00  0.00           N
//   ...
//   TER      38      GLY A   9
//   ENDMDL                                (with MODEL)
//   END
//
// No CRYST1: a built peptide has no cell, and a placeholder 1 A cell gives
// readers a periodic box that is not there. Atom serials start again at 1 in
// every model, as in the PDB's NMR entries.
//
// Written by hand rather than through gemmi's writer: the records are a few
// fixed columns, the exact bytes are part of the program's promise, and a
// chain of thousands of atoms must be laid in well under a millisecond.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "structure/peptide.hpp"
#include "structure/program_info.hpp"

namespace pepchain::structure {

// The largest atom serial and residue number the columns hold.
inline constexpr int kPdbLargestSerial = 99999;
inline constexpr int kPdbLargestResidueNumber = 9999;

// Writes one file of one topology's models into a string, a model at a time,
// so that a caller can hand the bytes on as they come.
class PdbWriter {
 public:
  // `severalModels`: wrap each model in MODEL/ENDMDL. Throws FileError when
  // the chain has more atoms or residues than the columns hold.
  PdbWriter(const Topology& topology, ProgramInfo program, bool severalModels);

  // HEADER and REMARK.
  void Begin(std::string& out) const;
  // What a writer calls when `out` has grown past kSpillBytes in the middle
  // of a model: it takes the bytes (writes them out) and may clear `out`.
  using Spill = std::function<void(std::string& out)>;
  static constexpr std::size_t kSpillBytes = 1 << 18;

  // One model: one coordinate per atom of the topology. Throws FileError
  // when a coordinate does not fit "####.###" (-999.999 to 9999.999 after
  // rounding); `out` is then as it was, unless `spill` has taken part of the
  // model (a caller that spills throws the whole file away on an error).
  void AppendModel(std::string& out, std::span<const Vec3> coordinates, const Spill& spill = {});
  // END.
  void End(std::string& out) const;

 private:
  const Topology& topology_;
  ProgramInfo program_;
  bool severalModels_;
  int modelsWritten_ = 0;
};

// A whole file: `coordinates` holds models * atoms entries, model-major.
std::string PdbText(const Topology& topology, std::span<const Vec3> coordinates, int models,
                    ProgramInfo program);

}  // namespace pepchain::structure
