/*
 * Converts a structure between Cartesian coordinates and internal ones, in both directions.
 * Measuring matches each chain's atoms by name to a template with hydrogens, reads the backbone
 * torsions, chi angles, geometry and segment frames, then describes the other atoms by bond, angle
 * and torsion from three reference atoms. Where an atom turns with psi or a chi, its torsion is
 * stored as an offset from that angle, so changing the angle later carries the atom along. Placing
 * runs the other way: it builds N, CA and C of the chains from torsions and frames, then adds the
 * other atoms in the measured order, reading their references from the same span it writes to.
 * Both halves index atoms by their position in the structure, not in the template.
 */
#include "structure/internal_coordinates.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "structure/chain_pipeline.hpp"
#include "structure/hydrogens.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/torsions.hpp"
#include "structure/trigonometry.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

// Marks an atom that is not there; indices start at 0, so -1 cannot be mistaken for one.
constexpr int kNone = -1;

// Residues without a chain list count as one chain A over all of them, so the loops below need no
// separate case.
std::vector<ChainRange> ChainsOf(const StructureResidues& residues) {
  if (!residues.chains.empty()) return residues.chains;
  return {{"A", 0, residues.Residues(), false}};
}

// A chain's first residue starts a segment whatever segmentStarts holds, and an empty
// segmentStarts means no breaks inside the chains. Callers asking about the next residue first
// rule out the chain's end, which keeps the index in range.
bool StartsSegment(const StructureResidues& residues, const ChainRange& chain, int residue) {
  return residue == chain.firstResidue ||
         (!residues.segmentStarts.empty() &&
          residues.segmentStarts[static_cast<std::size_t>(residue)]);
}

// "B:7 (GLY)", "12 (LEU)": a residue as messages name it.
std::string Shown(const StructureResidues& residues, int residue) {
  const auto r = static_cast<std::size_t>(residue);
  std::string shown;
  // Without author numbering the 0-based index is shown counted from 1: index 11 reads "12".
  if (residues.numbers.empty()) {
    shown = std::to_string(residue + 1);
  } else {
    shown = std::to_string(residues.numbers[r].number);
    // A blank insertion code is left out; number 7 with code B becomes "7B".
    if (residues.numbers[r].insertionCode != ' ') shown += residues.numbers[r].insertionCode;
  }
  // The chain prefix is dropped for a lone chain named A, the same name ChainsOf gives to residues
  // without chains, so both read alike in messages.
  if (!residues.chains.empty() && !(residues.chains.size() == 1 && residues.chains[0].id == "A")) {
    for (const ChainRange& chain : residues.chains) {
      if (residue >= chain.firstResidue && residue < chain.firstResidue + chain.residueCount)
        shown = chain.id + ":" + shown;
    }
  }
  return shown + " (" + std::string(StateName(*residues.types[r])) + ")";
}

// A residue's own backbone bonds and angles where it gives them (NaN: the
// preset's): a length above 0, an angle above 0 and below 180 degrees.
void CheckGeometry(const StructureResidues& residues, int r, const ResidueGeometry& geometry) {
  for (const GeometryField& field : kGeometryFields) {
    const double value = geometry.*field.value;
    // The O's and OXT's torsions are not built from (their atoms' own are).
    if (field.kind == GeometryKind::kTorsion || std::isnan(value)) continue;
    // NaN has already been skipped, so the finite test here turns away infinities; the range test
    // then depends on whether the field is a length or an angle.
    if (std::isfinite(value) && GeometryValueFits(field.kind, value)) continue;
    const bool angle = field.kind == GeometryKind::kAngle;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", value);
    Fail(ErrorKind::kArgument, "geometry: residue " + Shown(residues, r) + ": " +
                                   std::string(field.name) + " " + shown +
                                   (angle ? " is not a bond angle (above 0 and below 180 degrees)"
                                          : " is not a bond length (above 0 A)"));
  }
}

// The frame of a residue that starts a segment: nine numbers, N, CA and C
// not on one line; none at all only at a chain's first residue (which then
// lies where a chain without a frame does).
void CheckFrame(const StructureResidues& residues, int r, bool chainStarts,
                const SegmentFrame& frame) {
  const std::size_t finite = static_cast<std::size_t>(
      std::count_if(kFrameCoordinates.begin(), kFrameCoordinates.end(),
                    [&frame](const FrameCoordinate& coordinate) {
                      // Two member pointers in a row: the first picks the atom within the frame,
                      // the second its axis.
                      return std::isfinite(frame.*coordinate.atom.*coordinate.axis);
                    }));
  const std::string where = "frames: residue " + Shown(residues, r) + ": ";
  if (finite == 0 && chainStarts) return;
  if (finite == 0) Fail(ErrorKind::kArgument, where + "starts a segment and has no frame");
  // A partly filled frame is refused even at a chain's first residue, where an entirely empty one
  // passes. The line test below therefore works on finite numbers only.
  if (finite != kFrameCoordinates.size())
    Fail(ErrorKind::kArgument, where + "the frame needs all nine numbers");
  if (!FrameSpansPlane(frame))
    Fail(ErrorKind::kArgument, where + "its N, CA and C lie on one line");
}

// For each atom of a chain's topology with hydrogens (AddHydrogens), the
// atoms of that topology it is placed from and what its torsion follows;
// N, CA and C have no references.
struct TemplateRefs {
  HydrogenChain chain;
  std::vector<AtomPlacement> atoms;  // ref and about only
};

// Builds the chain's heavy topology, adds hydrogens, and translates the references of both the
// side-chain table and the hydrogen steps into indices of the combined topology.
TemplateRefs TemplateOf(std::span<const ResidueType* const> types) {
  const Topology heavy = MakeTopology(types, true);
  TemplateRefs refs{AddHydrogens(heavy), {}};
  // Hydrogens follow each residue's heavy atoms, so heavy indices shift from the second residue
  // on. If the first residue has 4 heavy atoms and 5 hydrogens, heavy atom 4 sits at index 9 here.
  // A reference not passed through this map would point at the wrong atom.
  const std::vector<int>& full = refs.chain.heavyAtoms;
  refs.atoms.resize(refs.chain.topology.atoms.size());
  for (const Residue& residue : heavy.residues) {
    const ResidueType& type = *residue.type;
    const int n = residue.firstAtom;
    for (int local = kAtomO; local < residue.atomCount; ++local) {
      AtomPlacement& atom = refs.atoms[static_cast<std::size_t>(full[n + local])];
      // Side-chain rows start after N, CA, C and O: local atom 4 is row 0. With one row, local
      // atom 5 gives row 1, past the table, and so is the OXT.
      const int row = local - 4;
      if (local == kAtomO || row >= static_cast<int>(type.sideChain.size())) {
        // O, or the last residue's OXT.
        atom.ref = {full[n + kAtomN], full[n + kAtomCA], full[n + kAtomC]};
        // The torsion N-CA-C-O turns about the same CA-C bond as psi, so the oxygens keep a fixed
        // offset from it.
        atom.about = kFromPsi;
        continue;
      }
      const SideChainAtom& template_row = type.sideChain[static_cast<std::size_t>(row)];
      for (int k = 0; k < 3; ++k) atom.ref[k] = full[n + template_row.ref[k]];
      if (template_row.chi >= 0 && template_row.chi < type.chiCount) {
        const std::array<int, 4> chi = ChiAtoms(type, template_row.chi);
        // An atom follows a chi only if its own three references are that chi's first three atoms.
        // Its torsion then turns about the same bond from the same starting atom, and the
        // difference between the two stays constant as the chi changes.
        if (std::equal(chi.begin(), chi.begin() + 3, template_row.ref.begin()))
          atom.about = template_row.chi;
      }
    }
  }
  for (const HydrogenStep& step : refs.chain.steps) {
    AtomPlacement& atom = refs.atoms[static_cast<std::size_t>(step.atom)];
    // The bonded heavy atom goes last, since the third reference is the one the bond is measured
    // from. The step's references are heavy indices and need the map, while step.atom already
    // counts in the combined topology. An amide H may refer to the C of the residue before.
    atom.ref = {full[step.ref[0]], full[step.ref[1]], full[step.on]};
  }
  return refs;
}

}  // namespace

// names and coordinates are indexed by the structure's atom number, and firstAtoms needs one entry
// past the last residue, because each residue's atoms run up to the next one's first. A residue
// lacking N, CA or C stops the measurement with an error.
InternalCoordinates MeasureInternalCoordinates(const StructureResidues& residues,
                                               std::span<const std::string> names,
                                               std::span<const Vec3> coordinates) {
  const int count = residues.Residues();
  InternalCoordinates values;
  values.backbone.assign(static_cast<std::size_t>(count), {kNone, kNone, kNone});
  values.phi.assign(static_cast<std::size_t>(count), NAN);
  values.psi = values.phi;
  values.omega = values.phi;
  // Four slots per residue, chi k of residue i at 4 * i + k; a slot stays NaN if the residue has
  // no such chi or lacks one of its atoms.
  values.chi.assign(4 * static_cast<std::size_t>(count), NAN);
  values.geometry.resize(static_cast<std::size_t>(count));
  values.frames.resize(static_cast<std::size_t>(count));
  values.atoms.resize(names.size());
  const auto at = [&](int atom) -> const Vec3& {
    return coordinates[static_cast<std::size_t>(atom)];
  };
  // The order's key of each atom: its residue, then its rank in the
  // residue's template (atoms the tables do not name after the rest).
  std::vector<std::pair<int, long long>> keys(names.size(), {0, 0});
  // Each atom's atom in its chain's template, if it has one.
  std::vector<int> templateOf(names.size(), kNone);

  for (const ChainRange& chain : ChainsOf(residues)) {
    const int first = chain.firstResidue;
    const int end = first + chain.residueCount;
    const TemplateRefs refs =
        TemplateOf(std::span(residues.types)
                       .subspan(static_cast<std::size_t>(first),
                                static_cast<std::size_t>(chain.residueCount)));
    // The template covers this chain alone, so its residues are counted from the chain's start:
    // residue r of the structure is r - first here.
    const Topology& topology = refs.chain.topology;
    // Each template atom's atom in the structure, and each residue's segment.
    std::vector<int> atomOf(topology.atoms.size(), kNone);
    std::vector<int> segment(static_cast<std::size_t>(chain.residueCount), 0);
    for (int r = first; r < end; ++r) {
      const int local = r - first;
      // A running count of breaks: in five residues with a new segment at the fourth, the numbers
      // are 0 0 0 1 1. They are compared further down to keep references within one segment.
      segment[static_cast<std::size_t>(local)] =
          local == 0 ? 0
                     : segment[static_cast<std::size_t>(local - 1)] +
                           (StartsSegment(residues, chain, r) ? 1 : 0);
      const Residue& own = topology.residues[static_cast<std::size_t>(local)];
      for (int a = residues.firstAtoms[static_cast<std::size_t>(r)];
           a < residues.firstAtoms[static_cast<std::size_t>(r) + 1]; ++a) {
        for (int t = own.firstAtom; t < own.firstAtom + own.atomCount; ++t) {
          if (topology.atoms[static_cast<std::size_t>(t)].name ==
              names[static_cast<std::size_t>(a)]) {
            // The first atom of a given name takes the template's place. A second one with the
            // same name stays unmatched, as does a name the template lacks, and both are later
            // described from their residue's own backbone.
            if (atomOf[static_cast<std::size_t>(t)] == kNone) {
              atomOf[static_cast<std::size_t>(t)] = a;
              templateOf[static_cast<std::size_t>(a)] = t;
            }
            break;
          }
        }
      }
      std::array<int, 3>& backbone = values.backbone[static_cast<std::size_t>(r)];
      for (int k = 0; k < 3; ++k) {
        // N, CA, C are the first three atoms of every residue of the template.
        backbone[k] = atomOf[static_cast<std::size_t>(own.firstAtom + k)];
        if (backbone[k] == kNone) {
          static constexpr std::string_view kNames[3] = {"N", "CA", "C"};
          Fail(ErrorKind::kInput,
               "residue " + Shown(residues, r) + " has no " + std::string(kNames[k]));
        }
      }
    }

    // The backbone: torsions, geometry and frames.
    const auto named = [&](int local, std::string_view name) {
      // Gives kNone both when the template residue has no atom of this name and when the structure
      // does not contain it, so callers need a single test.
      const Residue& own = topology.residues[static_cast<std::size_t>(local)];
      for (int t = own.firstAtom; t < own.firstAtom + own.atomCount; ++t) {
        if (topology.atoms[static_cast<std::size_t>(t)].name == name)
          return atomOf[static_cast<std::size_t>(t)];
      }
      return kNone;
    };
    // This pass looks at the next residue's N and CA, so it can only run once the loop above has
    // filled the backbone indices of the whole chain.
    for (int r = first; r < end; ++r) {
      const int local = r - first;
      const auto i = static_cast<std::size_t>(r);
      const auto [n, ca, c] = values.backbone[i];
      const bool starts = StartsSegment(residues, chain, r);
      // The chain's end is tested first; at the last residue of all, r + 1 has no entry in
      // segmentStarts.
      const bool ends = r + 1 == end || StartsSegment(residues, chain, r + 1);
      // The measured positions of N, CA and C fix where the segment lies in space, which torsions
      // alone cannot tell.
      if (starts) values.frames[i] = {at(n), at(ca), at(c), true};
      const int o = named(local, "O");
      const int oxt = named(local, "OXT");
      const MeasuredBackbone measured =
          MeasureBackbone({.n = at(n),
                           .ca = at(ca),
                           .c = at(c),
                           .previousC = starts ? nullptr : &at(values.backbone[i - 1][2]),
                           .nextN = ends ? nullptr : &at(values.backbone[i + 1][0]),
                           .nextCA = ends ? nullptr : &at(values.backbone[i + 1][1]),
                           .o = o != kNone ? &at(o) : nullptr,
                           .oxt = oxt != kNone ? &at(oxt) : nullptr});
      values.geometry[i] = measured.geometry;
      values.phi[i] = measured.phi;
      values.omega[i] = measured.omega;
      values.psi[i] = measured.psi;
      // The last residue of a segment has no following N to define psi. The OXT stands in for that
      // N, so its own offset from psi comes out as 0.
      if (ends && oxt != kNone) {
        values.psi[i] = measured.geometry.torsionOXT;
      } else if (ends && o != kNone) {
        // With only an O, psi is taken as lying opposite it and is brought back into the range
        // above -180 up to 180: an O at -40 gives -220, which becomes 140, and an O at 120 gives
        // -60.
        const double psi = measured.geometry.torsionO - 180;
        values.psi[i] = psi <= -180 ? psi + 360 : psi;
      }
      // The chi angles through the atoms that define them.
      const ResidueType& type = *residues.types[i];
      // Chi atoms use the residue's local numbering: 0 to 2 are N, CA and C, and 4 is side-chain
      // row 0. One missing atom leaves this chi NaN without affecting the others.
      for (int k = 0; k < type.chiCount; ++k) {
        const std::array<int, 4> chiAtoms = ChiAtoms(type, k);
        std::array<int, 4> atoms{};
        bool present = true;
        for (int j = 0; j < 4; ++j) {
          atoms[j] =
              chiAtoms[j] < 3
                  ? values.backbone[i][static_cast<std::size_t>(chiAtoms[j])]
                  : named(local, type.sideChain[static_cast<std::size_t>(chiAtoms[j] - 4)].name);
          present = present && atoms[j] != kNone;
        }
        if (present)
          values.chi[4 * i + static_cast<std::size_t>(k)] =
              TorsionDegrees(at(atoms[0]), at(atoms[1]), at(atoms[2]), at(atoms[3]));
      }
    }

    // Every other atom from its references.
    for (int r = first; r < end; ++r) {
      const auto i = static_cast<std::size_t>(r);
      const int local = r - first;
      const int firstTemplate = topology.residues[static_cast<std::size_t>(local)].firstAtom;
      for (int a = residues.firstAtoms[i]; a < residues.firstAtoms[i + 1]; ++a) {
        const auto ai = static_cast<std::size_t>(a);
        const std::array<int, 3>& backbone = values.backbone[i];
        // N, CA and C get neither a placement nor a place in the order, since they are rebuilt
        // from the torsions and frames.
        if (a == backbone[0] || a == backbone[1] || a == backbone[2]) continue;
        AtomPlacement& atom = values.atoms[ai];
        const int t = templateOf[ai];
        bool known = t != kNone;
        if (known) {
          const AtomPlacement& row = refs.atoms[static_cast<std::size_t>(t)];
          for (int k = 0; k < 3 && known; ++k) {
            // Every template atom but N, CA and C has its references.
            const auto refTemplate = static_cast<std::size_t>(row.ref[static_cast<std::size_t>(k)]);
            const int ref = atomOf[refTemplate];
            const int refResidue = topology.atoms[refTemplate].residue;
            // A reference must exist and lie in the atom's own segment. The amide H of a segment's
            // first residue can refer to the C before it, which belongs to another segment;
            // keeping that reference would tie the atom to a piece that moves independently.
            known = ref != kNone && segment[static_cast<std::size_t>(refResidue)] ==
                                        segment[static_cast<std::size_t>(local)];
            atom.ref[static_cast<std::size_t>(k)] = ref;
          }
          atom.about = known ? row.about : kOwnTorsion;
        }
        // The fallback measures from the residue's own N, CA and C, which are certain to exist,
        // and replaces any references the loop had already filled in.
        if (!known) atom = {backbone, NAN, NAN, NAN, kOwnTorsion};
        keys[ai] = {r, known ? static_cast<long long>(t - firstTemplate) : (1LL << 40) + a};
        const Vec3& x = at(atom.ref[0]);
        const Vec3& y = at(atom.ref[1]);
        const Vec3& z = at(atom.ref[2]);
        atom.bond = Distance(z, at(a));
        atom.angle = AngleDegrees(y, z, at(a));
        atom.torsion = TorsionDegrees(x, y, z, at(a));
        const double base = atom.about == kFromPsi ? values.psi[i]
                            : atom.about >= 0
                                ? values.chi[4 * i + static_cast<std::size_t>(atom.about)]
                                : 0.0;
        // A branch atom can be present while the atom that completes its chi is missing. The chi
        // is then NaN, so the atom keeps its full torsion and stops following it.
        if (std::isnan(base)) {
          atom.about = kOwnTorsion;
        } else {
          // The offset is not wrapped, as placing adds the same angle back: a torsion of -170 with
          // a chi of 170 is stored as -340, and -340 + 170 gives -170 again.
          atom.torsion -= base;
        }
        values.order.push_back(a);
      }
    }
  }
  // The keys differ from atom to atom: the order is one.
  std::sort(values.order.begin(), values.order.end(), [&](int a, int b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  return values;
}

// values must describe these same residues, and coordinates needs an entry for every atom index
// they use. Results are written as they are built, so an error in a later chain or atom comes
// after earlier positions have been overwritten.
void PlaceInternalCoordinates(const StructureResidues& residues, const InternalCoordinates& values,
                              std::span<Vec3> coordinates, GeometryPreset preset) {
  // The backbone, chain by chain.
  for (const ChainRange& chain : ChainsOf(residues)) {
    const auto first = static_cast<std::size_t>(chain.firstResidue);
    const auto count = static_cast<std::size_t>(chain.residueCount);
    const std::span<const ResidueType* const> types =
        std::span(residues.types).subspan(first, count);
    const Topology topology = MakeTopology(types, false);
    std::vector<double> phi(count), psi(count), omega(count);
    std::vector<SegmentFrame> frames(count);
    for (std::size_t local = 0; local < count; ++local) {
      const std::size_t i = first + local;
      const int r = static_cast<int>(i);
      const bool starts = StartsSegment(residues, chain, r);
      const bool ends = local + 1 == count || StartsSegment(residues, chain, r + 1);
      const auto required = [&](double value, const char* name, bool unused, double otherwise) {
        // A finite value passes even where it is unused. A missing one is replaced only where the
        // segment has no neighbour to turn against: phi at its start, psi and omega at its end.
        // Anywhere else it is an error.
        if (std::isfinite(value)) return value;
        if (unused) return otherwise;
        Fail(ErrorKind::kArgument,
             std::string(name) + ": residue " + Shown(residues, r) + ": not a number");
      };
      phi[local] = required(values.phi[i], "phi", starts, 0.0);
      // The 0 serves the backbone alone. An atom that follows psi reads values.psi again further
      // down, so a missing psi still fails there if this residue has such an atom.
      psi[local] = required(values.psi[i], "psi", ends, 0.0);
      omega[local] = required(values.omega[i], "omega", ends, 180.0);
      if (i < values.geometry.size()) CheckGeometry(residues, r, values.geometry[i]);
      if (starts) CheckFrame(residues, r, local == 0, values.frames[i]);
      frames[local] = values.frames[i];
      // Only a segment's first residue may carry a frame; a placed flag on a residue inside a
      // segment is cleared so that the backbone there follows from the residue before.
      frames[local].placed = starts && values.frames[i].placed;
    }
    ChainTorsions torsions{{phi, psi, omega}, {}, 1};
    torsions.geometry = std::span(values.geometry).subspan(first, count);
    torsions.frames = frames;
    std::vector<Vec3> built(topology.atoms.size());
    PlaceChains(topology, torsions, {preset, 1}, built);
    for (std::size_t local = 0; local < count; ++local) {
      const int n = topology.residues[local].firstAtom;
      for (int k = 0; k < 3; ++k) {
        // The structure may list its atoms in another order than the topology, so N, CA and C are
        // written through the measured indices. The rest of what was built is dropped.
        coordinates[static_cast<std::size_t>(
            values.backbone[first + local][static_cast<std::size_t>(k)])] =
            built[static_cast<std::size_t>(n + k)];
      }
    }
  }

  // Every other atom, its references placed before it.
  std::vector<int> residueOf(coordinates.size(), 0);
  for (int r = 0; r < residues.Residues(); ++r) {
    for (int a = residues.firstAtoms[static_cast<std::size_t>(r)];
         a < residues.firstAtoms[static_cast<std::size_t>(r) + 1]; ++a)
      residueOf[static_cast<std::size_t>(a)] = r;
  }
  for (const int a : values.order) {
    const AtomPlacement& atom = values.atoms[static_cast<std::size_t>(a)];
    const int r = residueOf[static_cast<std::size_t>(a)];
    const auto i = static_cast<std::size_t>(r);
    double base = 0;
    const char* baseName = nullptr;
    // An atom with its own torsion matches neither branch and keeps a base of 0, so its stored
    // torsion is used as it is.
    if (atom.about == kFromPsi) {
      base = values.psi[i];
      baseName = "psi";
    } else if (atom.about >= 0) {
      base = values.chi[4 * i + static_cast<std::size_t>(atom.about)];
      static constexpr const char* kChi[4] = {"chi1", "chi2", "chi3", "chi4"};
      baseName = kChi[atom.about];
    }
    // baseName is set whenever this test fails: without a psi or chi to follow, base is still 0
    // and therefore finite.
    if (!std::isfinite(base)) {
      Fail(ErrorKind::kArgument, "residue " + Shown(residues, r) + ": " + baseName +
                                     " is not a number, and an atom turns with it");
    }
    // Adding the current angle to the stored offset is what turns the group. With an offset of
    // 120, changing the chi from -60 to 180 moves the atom from 60 to 300; no wrapping is needed
    // because only the sine and cosine are used.
    const double torsion = atom.torsion + base;
    if (!std::isfinite(atom.bond) || !std::isfinite(atom.angle) || !std::isfinite(torsion)) {
      Fail(ErrorKind::kArgument, "residue " + Shown(residues, r) + ": atom " + std::to_string(a) +
                                     ": its bond, angle and torsion must be numbers");
    }
    const SineCosine angle = DegreesSinCos(atom.angle);
    const SineCosine turn = DegreesSinCos(torsion);
    // The atom is bonded to the third reference, its angle is taken at that atom from the second,
    // and its torsion starts at the first, matching the order in which they were measured.
    coordinates[static_cast<std::size_t>(a)] =
        PlaceFromInternal(coordinates[static_cast<std::size_t>(atom.ref[0])],
                          coordinates[static_cast<std::size_t>(atom.ref[1])],
                          coordinates[static_cast<std::size_t>(atom.ref[2])], atom.bond,
                          angle.cosine, angle.sine, turn.cosine, turn.sine);
  }
}

}  // namespace pepchain::structure
