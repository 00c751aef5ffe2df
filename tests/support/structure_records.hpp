// Small structure files for the tests of the extraction: atom records
// written as a PDB or PDBx/mmCIF file (with snprintf, a test aid), and the
// records of a short chain built by the library with known torsions, so
// that what is measured from them has a truth to meet.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "structure/chain_pipeline.hpp"
#include "structure/residues.hpp"

namespace pepchain::testing {

using structure::Vec3;

// One atom record of a fixture.
struct Record {
  std::string atom;
  std::string residue;
  int number;
  Vec3 at;
  std::string element;
  std::string chain = "A";
  char insertionCode = ' ';
  char altloc = ' ';
  bool hetero = false;
};

// The records as a PDB file (fixed columns, snprintf as a test aid), with
// TER after the last record of the polymer `terAfter` (-1: none).
inline std::string PdbText(const std::vector<Record>& records, int terAfter = -1) {
  std::string text = "HEADER    TEST\n";
  char line[96];
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const std::string name = r.atom.size() < 4 ? " " + r.atom : r.atom;
    std::snprintf(line, sizeof line,
                  "%-6s%5zu %-4s%c%3s %1s%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                  r.hetero ? "HETATM" : "ATOM", i + 1, name.c_str(), r.altloc, r.residue.c_str(),
                  r.chain.c_str(), r.number, r.insertionCode, r.at.x, r.at.y, r.at.z, 1.0, 0.0,
                  r.element.c_str());
    text += line;
    if (static_cast<int>(i) == terAfter) text += "TER\n";
  }
  return text + "END\n";
}

// The same records as a PDBx/mmCIF file, with author and label columns.
inline std::string CifText(const std::vector<Record>& records) {
  std::string text =
      "data_TEST\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
      "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
      "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.pdbx_PDB_model_num\n";
  char line[200];
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    std::snprintf(line, sizeof line,
                  "%s %zu %s %s %c %s %s %d %c %.3f %.3f %.3f 1.00 0.00 %d %s 1\n",
                  r.hetero ? "HETATM" : "ATOM", i + 1, r.element.c_str(), r.atom.c_str(),
                  r.altloc == ' ' ? '.' : r.altloc, r.residue.c_str(), r.chain.c_str(), r.number,
                  r.insertionCode == ' ' ? '?' : r.insertionCode, r.at.x, r.at.y, r.at.z, r.number,
                  r.chain.c_str());
    text += line;
  }
  return text;
}

// The torsions the fixture chain is built with: ALA GLY SER LYS PRO TYR,
// numbered from 10.
inline constexpr const char* kSequence[] = {"ALA", "GLY", "SER", "LYS", "PRO", "TYR"};
inline constexpr double kPhi[] = {-60, 75, -120, -65, -70, -100};
inline constexpr double kPsi[] = {-45, 20, 130, -40, 150, 120};
inline constexpr double kOmega[] = {175, -178, 180, 170, 180, 180};
// Per residue chi1..chi4, NaN where it has none (TYR chi2 within (-90, 90],
// where the PDB names its ring atoms; the proline has a ring, not a chi).
inline const double kChi[][4] = {{NAN, NAN, NAN, NAN}, {NAN, NAN, NAN, NAN}, {62, NAN, NAN, NAN},
                                 {-65, 175, -170, 60}, {NAN, NAN, NAN, NAN}, {-60, 80, NAN, NAN}};

// The fixture chain's atoms, built by the library with the torsions above,
// its proline's ring Cgamma-exo and OXT on the last residue.
inline std::vector<Record> ChainRecords() {
  std::vector<const structure::ResidueType*> sequence;
  for (const char* name : kSequence) sequence.push_back(structure::FindResidueType(name));
  const structure::Topology topology = structure::MakeTopology(sequence, true);
  std::vector<double> chi;
  for (const auto& row : kChi) chi.insert(chi.end(), row, row + 4);
  std::vector<Vec3> coordinates(topology.atoms.size());
  std::vector<structure::Pucker> puckers(6, structure::Pucker::kDefault);
  puckers[4] = structure::Pucker::kExo;
  structure::BuildChains(topology, {{kPhi, kPsi, kOmega}, chi, 1, puckers}, {}, coordinates);
  std::vector<Record> records;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const structure::Atom& atom = topology.atoms[i];
    records.push_back({std::string(atom.name),
                       std::string(topology.residues[atom.residue].type->name), 10 + atom.residue,
                       coordinates[i], std::string(structure::ElementSymbol(atom.element))});
  }
  return records;
}

}  // namespace pepchain::testing
