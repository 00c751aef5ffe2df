// The table of a model set (table_writer.hpp): the few columns an extracted
// structure fills.
#include "structure/table_writer.hpp"

#include <cmath>
#include <cstdio>

#include "structure/residues.hpp"

namespace pepchain::structure {
namespace {

void Cell(std::string& text, double value, int decimals) {
  text += '\t';
  if (std::isnan(value)) return;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
  text += digits;
}

}  // namespace

std::string TableText(const ModelSet& set) {
  std::string text = "chain\tnumber\tresidue\tphi\tpsi\tomega";
  if (!set.chi.empty()) text += "\tchi1\tchi2\tchi3\tchi4";
  if (!set.puckers.empty()) text += "\tpucker";
  if (!set.geometry.empty()) {
    text +=
        "\tC-N\tC-N-CA\tN-CA\tN-CA-C\tCA-C\tCA-C-N\tC-O\tCA-C-O\tN-CA-C-O\tC-OXT\tCA-C-OXT\tN-CA-C-"
        "OXT";
  }
  if (!set.frames.empty()) text += "\tN_x\tN_y\tN_z\tCA_x\tCA_y\tCA_z\tC_x\tC_y\tC_z";
  text += '\n';
  for (const ChainRange& chain : set.chains) {
    for (int r = chain.firstResidue; r < chain.firstResidue + chain.residueCount; ++r) {
      const std::size_t i = static_cast<std::size_t>(r);
      text += chain.id + '\t' + std::to_string(set.numbers[i].number);
      if (set.numbers[i].insertionCode != ' ') text += set.numbers[i].insertionCode;
      text += '\t';
      text += StateName(*set.sequence[i]);
      Cell(text, set.phi[i], 6);
      Cell(text, set.psi[i], 6);
      Cell(text, set.omega[i], 6);
      if (!set.chi.empty()) {
        for (int k = 0; k < 4; ++k) Cell(text, set.chi[i * 4 + static_cast<std::size_t>(k)], 6);
      }
      if (!set.puckers.empty()) {
        text += '\t';
        if (set.puckers[i] == Pucker::kEndo) text += "endo";
        if (set.puckers[i] == Pucker::kExo) text += "exo";
      }
      if (!set.geometry.empty()) {
        const ResidueGeometry& g = set.geometry[i];
        for (const double value :
             {g.bondCN, g.angleCNCA, g.bondNCA, g.angleNCAC, g.bondCAC, g.angleCACN, g.bondCO,
              g.angleCACO, g.torsionO, g.bondCOXT, g.angleCACOXT, g.torsionOXT}) {
          Cell(text, value, 6);
        }
      }
      if (!set.frames.empty()) {
        const SegmentFrame& f = set.frames[i];
        for (const Vec3& p : {f.n, f.ca, f.c}) {
          for (const double value : {p.x, p.y, p.z}) Cell(text, f.placed ? value : NAN, 4);
        }
      }
      text += '\n';
    }
  }
  return text;
}

}  // namespace pepchain::structure
