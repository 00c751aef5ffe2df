// Fuzz target for the extraction: any bytes as a structure file (PDB or
// PDBx/mmCIF, gzip too), through ExtractStructure and back through the table.
//
// A StructureError is the extraction refusing the file, as it refuses a
// user's; anything else (a crash, a sanitizer report, another exception
// escaping the reader, a broken invariant) is a fault.
//
// Invariants checked besides memory safety:
//   - a refusal names the file first ("f.pdb: ...");
//   - a set extracted is one model with at least one residue, one number,
//     phi, psi, omega, geometry, frame and atom list per residue, four chi
//     each, the chains covering the residues in order;
//   - every measured value is finite or NaN (an empty cell), and every
//     chain's first residue has its frame;
//   - the table written from it reads back, with the same residues.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "extract/extract_structure.hpp"
#include "files/gzip_input.hpp"
#include "files/output_file.hpp"
#include "structure/model_reader.hpp"
#include "structure/structure_error.hpp"
#include "structure/table_writer.hpp"

namespace {

using namespace pepchain;

// The most a fuzzed gzip member inflates to: the reader is what is tried,
// not zlib's ratio.
constexpr std::size_t kLargestText = std::size_t{1} << 20;

bool Finite(double value) {
  return !std::isinf(value);
}

void Check(const extract::ExtractedStructure& extracted) {
  const structure::ModelSet& set = extracted.set;
  const std::size_t residues = set.sequence.size();
  if (set.names.size() != 1 || residues == 0) std::abort();
  if (set.numbers.size() != residues || set.phi.size() != residues || set.psi.size() != residues ||
      set.omega.size() != residues || set.chi.size() != 4 * residues ||
      set.geometry.size() != residues || set.frames.size() != residues ||
      extracted.residues.size() != residues) {
    std::abort();
  }
  if (!set.puckers.empty() && set.puckers.size() != residues) std::abort();
  std::size_t next = 0;
  for (const structure::ChainRange& chain : set.chains) {
    if (chain.firstResidue != static_cast<int>(next) || chain.residueCount <= 0) std::abort();
    if (!set.frames[next].placed) std::abort();
    next += static_cast<std::size_t>(chain.residueCount);
  }
  if (next != residues) std::abort();
  for (std::size_t i = 0; i < residues; ++i) {
    if (!Finite(set.phi[i]) || !Finite(set.psi[i]) || !Finite(set.omega[i])) std::abort();
    for (int k = 0; k < 4; ++k) {
      if (!Finite(set.chi[4 * i + k])) std::abort();
    }
    const structure::SegmentFrame& frame = set.frames[i];
    for (const double value : {frame.n.x, frame.n.y, frame.n.z, frame.ca.x, frame.ca.y, frame.ca.z,
                               frame.c.x, frame.c.y, frame.c.z}) {
      if (frame.placed && !std::isfinite(value)) std::abort();
    }
  }
  structure::ModelSet back;
  try {
    back = structure::ReadModels(structure::TableText(set), "table");
  } catch (const structure::StructureError&) {
    std::abort();  // a table the extraction wrote must read back
  }
  if (back.sequence.size() != residues) std::abort();
  for (std::size_t i = 0; i < residues; ++i) {
    if (back.sequence[i]->name != set.sequence[i]->name) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (size >= 2 && files::StartsGzip(bytes)) {
    try {
      files::GzipInflater inflater;
      inflater.Inflate(bytes, [&text](std::string_view piece) {
        if (text.size() + piece.size() > kLargestText) throw files::OutputFailure{};
        text += piece;
      });
      inflater.Finish();
    } catch (const files::OutputFailure&) {
      return 0;  // damaged or too long: refused before the reader
    }
    bytes = text;
  }
  try {
    Check(extract::ExtractStructure(bytes, "f.pdb"));
  } catch (const structure::StructureError& error) {
    if (error.Text().rfind("f.pdb: ", 0) != 0) std::abort();
  }
  return 0;
}
