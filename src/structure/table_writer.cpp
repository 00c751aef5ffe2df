// Model sets as tables (table_writer.hpp).
#include "structure/table_writer.hpp"

#include <charconv>
#include <cmath>

#include "structure/residues.hpp"

namespace pepchain::structure {
namespace {

// `value` with `decimals` decimals (the decimal nearest to the double's
// binary value), or nothing for NaN.
void AppendFixed(std::string& out, double value, int decimals) {
  // Returning before anything is written leaves the cell empty; the tabs come from the caller, so
  // the row keeps its column count.
  if (std::isnan(value)) return;
  // A double's whole part has at most 309 digits.
  char text[352];
  // A sign, 309 digits, a point and 6 decimals take 317 characters, so the buffer holds the
  // longest double at the 6 and 4 decimals used below. The result's error code is not looked at,
  // so a call with more than 41 decimals would need a larger buffer.
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  out.append(text, end.ptr);
}

}  // namespace

// The flags and empty vectors of the set decide once which columns exist. The header and each row
// then apply the same tests in the same order, so a column added or moved in one must change in
// the other too.
std::string TableText(const ModelSet& set) {
  const std::size_t n = set.sequence.size();
  const std::size_t models = set.names.size();
  bool residues = set.hasResidueColumn;
  // The reader takes GLY when there is no residue column, so the column may be left out only if
  // every residue is glycine. Types are compared by address, not by content.
  for (const ResidueType* type : set.sequence) residues = residues || type != &Glycine();
  const bool oxt = !set.geometryWithoutOxt;
  std::string out;
  out.reserve(models * n * (set.geometry.empty() ? 48 : 160) + 256);
  // The first line: the first column's name without a tab before it.
  std::string header;
  if (set.hasModelColumn) header += "\tmodel";
  if (!set.chains.empty()) header += "\tchain";
  if (!set.numbers.empty()) header += "\tnumber";
  if (residues) header += "\tresidue";
  header += "\tphi\tpsi\tomega";
  if (!set.chi.empty()) header += "\tchi1\tchi2\tchi3\tchi4";
  if (!set.puckers.empty()) header += "\tpucker";
  // The geometry columns, those of OXT where the set has them, and the frame's.
  const std::size_t geometryColumns = oxt ? kGeometryFields.size() : kFirstOxtField;
  if (!set.geometry.empty())
    for (std::size_t k = 0; k < geometryColumns; ++k) (header += '\t') += kGeometryFields[k].name;
  if (!set.frames.empty())
    for (const FrameCoordinate& coordinate : kFrameCoordinates) (header += '\t') += coordinate.name;
  out.append(header, 1);
  out += '\n';
  for (std::size_t m = 0; m < models; ++m) {
    // Chains are given by residue index within one model, so the search starts over for each
    // model.
    std::size_t chain = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = m * n + i;
      if (set.hasModelColumn) out += set.names[m] + '\t';
      if (!set.chains.empty()) {
        // Moves on when residue i reaches the next chain's start: with chains starting at 0 and 3,
        // rows 0 to 2 get the first id and row 3 the second. This needs the chains in ascending
        // order of firstResidue.
        while (chain + 1 < set.chains.size() &&
               static_cast<int>(i) >= set.chains[chain + 1].firstResidue) {
          ++chain;
        }
        out += set.chains[chain].id;
        out += '\t';
      }
      if (!set.numbers.empty()) {
        // Indexed by i and not by `at`, because the models share one numbering.
        out += std::to_string(set.numbers[i].number);
        if (set.numbers[i].insertionCode != ' ') out += set.numbers[i].insertionCode;
        out += '\t';
      }
      if (residues) {
        out += StateName(*set.sequence[i]);
        out += '\t';
      }
      // Columns before phi end with their own tab and those after omega begin with one, so a row
      // has no tab at its end whichever columns are present.
      AppendFixed(out, set.phi[at], 6);
      out += '\t';
      AppendFixed(out, set.psi[at], 6);
      out += '\t';
      AppendFixed(out, set.omega[at], 6);
      if (!set.chi.empty()) {
        for (std::size_t k = 0; k < 4; ++k) {
          out += '\t';
          // Four values per residue, model after model: chi2 (k = 1) of row 2 is at index 9.
          AppendFixed(out, set.chi[4 * at + k], 6);
        }
      }
      if (!set.puckers.empty()) {
        out += '\t';
        if (set.puckers[at] == Pucker::kEndo) out += "endo";
        if (set.puckers[at] == Pucker::kExo) out += "exo";
      }
      if (!set.geometry.empty()) {
        for (std::size_t k = 0; k < geometryColumns; ++k) {
          out += '\t';
          AppendFixed(out, set.geometry[at].*kGeometryFields[k].value, 6);
        }
      }
      if (!set.frames.empty()) {
        const SegmentFrame& f = set.frames[at];
        for (const FrameCoordinate& coordinate : kFrameCoordinates) {
          out += '\t';
          // The tab is written even for a row without a frame, which gives it empty cells instead
          // of a short row.
          if (f.placed) AppendFixed(out, f.*coordinate.atom.*coordinate.axis, 4);
        }
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace pepchain::structure
