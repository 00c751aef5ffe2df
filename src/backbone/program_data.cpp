// The program-wide data and the sizing of its tables.
#include "backbone/program_data.hpp"

namespace pepchain {

void ProgramData::SizeTablesFor(int count) {
  if (count < 1) return;
  const std::size_t residues = static_cast<std::size_t>(count) + 1;
  const std::size_t atoms = 4 * static_cast<std::size_t>(count) + 1;
  if (residueTable.size() < residues) residueTable.resize(residues);
  atomTable.GrowTo(atoms);
}

void AtomTable::GrowTo(std::size_t entries) {
  if (x.size() >= entries) return;
  name.resize(entries);
  x.resize(entries);
  y.resize(entries);
  z.resize(entries);
}

ProgramData& Program() {
  static ProgramData data;
  return data;
}

}  // namespace pepchain
