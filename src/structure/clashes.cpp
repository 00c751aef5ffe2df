// The clash check (clashes.hpp).
#include "structure/clashes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "structure/residues.hpp"

namespace pepchain::structure {

std::vector<std::array<int, 2>> TopologyBonds(const Topology& topology) {
  std::vector<std::array<int, 2>> bonds;
  auto add = [&bonds](int a, int b) { bonds.push_back({std::min(a, b), std::max(a, b)}); };
  for (std::size_t r = 0; r < topology.residues.size(); ++r) {
    const Residue& residue = topology.residues[r];
    const int first = residue.firstAtom;
    add(first + kAtomN, first + kAtomCA);
    add(first + kAtomCA, first + kAtomC);
    add(first + kAtomC, first + kAtomO);
    if (r + 1 < topology.residues.size()) {
      add(first + kAtomC, topology.residues[r + 1].firstAtom + kAtomN);
    }
    const std::span<const SideChainAtom> rows = residue.type->sideChain;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      add(first + 4 + static_cast<int>(i), first + rows[i].ref[2]);
    }
    for (const RingBond& ring : residue.type->ringBonds) add(first + ring[0], first + ring[1]);
  }
  if (topology.hasOxt && !topology.residues.empty()) {
    const Residue& last = topology.residues.back();
    add(last.firstAtom + kAtomC, last.firstAtom + last.atomCount - 1);
  }
  return bonds;
}

namespace {

// Each atom's bonded neighbours (at most four for these elements).
struct Neighbours {
  std::array<int, 4> atom = {-1, -1, -1, -1};
  bool Has(int other) const { return std::find(atom.begin(), atom.end(), other) != atom.end(); }
  void Add(int other) {
    for (int& slot : atom) {
      if (slot < 0) {
        slot = other;
        return;
      }
    }
  }
};

bool BondedOrOneThree(const std::vector<Neighbours>& neighbours, int a, int b) {
  const Neighbours& of = neighbours[static_cast<std::size_t>(a)];
  if (of.Has(b)) return true;
  for (int middle : of.atom) {
    if (middle >= 0 && neighbours[static_cast<std::size_t>(middle)].Has(b)) return true;
  }
  return false;
}

// A cell's key: three 21-bit cell indices, offset so that they are positive.
std::uint64_t CellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
  constexpr std::int64_t kOffset = 1 << 20;
  constexpr std::uint64_t kMask = (1u << 21) - 1;
  return ((static_cast<std::uint64_t>(x + kOffset) & kMask) << 42) |
         ((static_cast<std::uint64_t>(y + kOffset) & kMask) << 21) |
         (static_cast<std::uint64_t>(z + kOffset) & kMask);
}

}  // namespace

std::vector<Clash> FindClashes(const Topology& topology, std::span<const Vec3> coordinates,
                               double limit) {
  const std::size_t count = topology.atoms.size();
  std::vector<Neighbours> neighbours(count);
  for (const auto& bond : TopologyBonds(topology)) {
    neighbours[static_cast<std::size_t>(bond[0])].Add(bond[1]);
    neighbours[static_cast<std::size_t>(bond[1])].Add(bond[0]);
  }
  // Atoms sorted by cell.
  // Each atom's key, index and coordinates together, so that the sweep reads
  // memory in order.
  struct Entry {
    std::uint64_t key;
    std::array<std::int64_t, 3> cell;
    Vec3 p;
    int atom;
  };
  // The longest extent of the chain goes first in the keys, so that the atoms
  // of a slab of cells across it are few and their neighbours stay cached.
  Vec3 low = {INFINITY, INFINITY, INFINITY}, high = {-INFINITY, -INFINITY, -INFINITY};
  for (const Vec3& p : coordinates) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  const double extent[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
  std::array<int, 3> axes = {0, 1, 2};
  std::sort(axes.begin(), axes.end(), [&extent](int a, int b) { return extent[a] > extent[b]; });
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& p = coordinates[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    const double along[3] = {p.x, p.y, p.z};
    std::array<std::int64_t, 3> cell;
    for (std::size_t k = 0; k < 3; ++k) {
      cell[k] = static_cast<std::int64_t>(std::floor(along[axes[k]] / limit));
    }
    entries.push_back({CellKey(cell[0], cell[1], cell[2]), cell, p, static_cast<int>(i)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.atom < b.atom;
  });
  // The neighbours of a cell lie in 9 rows of 3 cells, each row a contiguous
  // range of the sorted entries; as the atoms go by in key order, each row's
  // range only moves forward, so one cursor per row sweeps the entries once.
  const double limitSquared = limit * limit;
  std::vector<Clash> clashes;
  std::array<std::size_t, 9> cursor{};
  for (const Entry& entry : entries) {
    const int a = entry.atom;
    const Vec3& p = entry.p;
    const auto& cell = entry.cell;
    for (int row = 0; row < 9; ++row) {
      const std::int64_t x = cell[0] + row / 3 - 1, y = cell[1] + row % 3 - 1;
      const std::uint64_t first = CellKey(x, y, cell[2] - 1), last = CellKey(x, y, cell[2] + 1);
      std::size_t& k = cursor[static_cast<std::size_t>(row)];
      while (k < entries.size() && entries[k].key < first) ++k;
      for (std::size_t j = k; j < entries.size() && entries[j].key <= last; ++j) {
        const int b = entries[j].atom;
        if (b <= a) continue;
        const Vec3& q = entries[j].p;
        const double ex = p.x - q.x, ey = p.y - q.y, ez = p.z - q.z;
        const double squared = ex * ex + ey * ey + ez * ez;
        if (squared >= limitSquared || BondedOrOneThree(neighbours, a, b)) continue;
        clashes.push_back({a, b, std::sqrt(squared)});
      }
    }
  }
  std::sort(clashes.begin(), clashes.end(), [](const Clash& x, const Clash& y) {
    return x.atomA != y.atomA ? x.atomA < y.atomA : x.atomB < y.atomB;
  });
  return clashes;
}

std::string DescribeClash(const Topology& topology, const Clash& clash) {
  auto name = [&topology](int index) {
    const Atom& atom = topology.atoms[static_cast<std::size_t>(index)];
    const Residue& residue = topology.residues[static_cast<std::size_t>(atom.residue)];
    return std::string(atom.name) + " " + std::string(residue.type->name) + " " +
           std::to_string(residue.number);
  };
  char distance[32];
  std::snprintf(distance, sizeof distance, "%.2f", clash.distance);
  // The later atom first: it is the one the conformation put there.
  return name(clash.atomB) + " - " + name(clash.atomA) + ": " + distance + " A";
}

}  // namespace pepchain::structure
