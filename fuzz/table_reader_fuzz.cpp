// Fuzz target for the standard model readers: any bytes as a model file,
// a table or a classic model, through the one entry ReadModels.
//
// A StructureError is the reader refusing the input, as it refuses a user's
// file; anything else (a crash, a sanitizer report, another exception, a
// broken invariant) is a fault.
//
// Invariants checked besides memory safety:
//   - a refusal names the file first ("f: ...");
//   - a set read has at least one model and one residue, at most the largest
//     model, and one phi, psi and omega per residue and model (four chi, or
//     none at all), each torsion finite (chi NaN for a default);
//   - a text that is no table reads as one model without a name;
//   - reading the same text again gives the same set.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "structure/model_reader.hpp"
#include "structure/structure_error.hpp"

namespace {

using namespace pepchain::structure;

bool SameSet(const ModelSet& a, const ModelSet& b) {
  auto sameValues = [](const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
    }
    return true;
  };
  return a.sequence == b.sequence && a.names == b.names && sameValues(a.phi, b.phi) &&
         sameValues(a.psi, b.psi) && sameValues(a.omega, b.omega) && sameValues(a.chi, b.chi) &&
         a.warnings == b.warnings;
}

void Check(const ModelSet& set, bool table) {
  const std::size_t models = set.names.size();
  const std::size_t residues = set.sequence.size();
  if (models == 0 || residues == 0) std::abort();
  if (residues > static_cast<std::size_t>(kLargestModelResidues)) std::abort();
  const std::size_t values = models * residues;
  if (set.phi.size() != values || set.psi.size() != values || set.omega.size() != values) {
    std::abort();
  }
  if (!set.chi.empty() && set.chi.size() != 4 * values) std::abort();
  if (!set.geometry.empty() && set.geometry.size() != values) std::abort();
  if (!set.frames.empty() && set.frames.size() != values) std::abort();
  // A cell a rebuild does not use may be empty (NaN): the phi of a row that
  // starts a segment (a chain's first row, or a row with a frame), and the
  // psi of a row that ends one where its O has a torsion of its own.
  const auto startsSegment = [&set, residues](std::size_t i) {
    const std::size_t r = i % residues;
    if (!set.frames.empty() && set.frames[i].placed) return true;
    if (set.chains.empty()) return r == 0;
    for (const ChainRange& chain : set.chains)
      if (static_cast<std::size_t>(chain.firstResidue) == r) return true;
    return false;
  };
  for (std::size_t i = 0; i < values; ++i) {
    const bool endsSegment = (i + 1) % residues == 0 || startsSegment(i + 1);
    const bool ownO = !set.geometry.empty() && std::isfinite(set.geometry[i].torsionO);
    if (!(std::isfinite(set.phi[i]) || (std::isnan(set.phi[i]) && startsSegment(i))) ||
        !(std::isfinite(set.psi[i]) || (std::isnan(set.psi[i]) && endsSegment && ownO)) ||
        !std::isfinite(set.omega[i])) {
      std::abort();
    }
  }
  for (const double chi : set.chi) {
    if (std::isinf(chi)) std::abort();
  }
  for (const ResidueType* type : set.sequence) {
    if (type == nullptr) std::abort();
  }
  if (!table && (models != 1 || !set.names[0].empty() || set.hasModelColumn)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ModelSet first;
  try {
    first = ReadModels(text, "f");
  } catch (const StructureError& error) {
    if (error.Text().rfind("f: ", 0) != 0) std::abort();
    return 0;
  }
  bool table = false;
  try {
    table = IsModelTable(WithoutByteOrderMark(text, "f"));
  } catch (const StructureError&) {
    std::abort();  // a set was read, so its byte-order mark is no fault
  }
  Check(first, table);
  if (!SameSet(first, ReadModels(text, "f"))) std::abort();
  return 0;
}
