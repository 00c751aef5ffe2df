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
  struct Entry {
    std::uint64_t key;
    int atom;
  };
  std::vector<std::array<std::int64_t, 3>> cells(count);
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& p = coordinates[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    cells[i] = {static_cast<std::int64_t>(std::floor(p.x / limit)),
                static_cast<std::int64_t>(std::floor(p.y / limit)),
                static_cast<std::int64_t>(std::floor(p.z / limit))};
    entries.push_back({CellKey(cells[i][0], cells[i][1], cells[i][2]), static_cast<int>(i)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.atom < b.atom;
  });
  const double limitSquared = limit * limit;
  std::vector<Clash> clashes;
  for (const Entry& entry : entries) {
    const int a = entry.atom;
    const Vec3& p = coordinates[static_cast<std::size_t>(a)];
    const auto& cell = cells[static_cast<std::size_t>(a)];
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const std::uint64_t key = CellKey(cell[0] + dx, cell[1] + dy, cell[2] + dz);
          auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const Entry& e, std::uint64_t k) { return e.key < k; });
          for (; it != entries.end() && it->key == key; ++it) {
            const int b = it->atom;
            if (b <= a) continue;
            const Vec3& q = coordinates[static_cast<std::size_t>(b)];
            const double ex = p.x - q.x, ey = p.y - q.y, ez = p.z - q.z;
            const double squared = ex * ex + ey * ey + ez * ez;
            if (squared >= limitSquared || BondedOrOneThree(neighbours, a, b)) continue;
            clashes.push_back({a, b, std::sqrt(squared)});
          }
        }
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
