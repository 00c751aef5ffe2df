// Caps: which names make which caps, where the caps' atoms go (the first phi
// and the last psi real torsions through them, their amides those of the
// backbone's peptide bonds), the hydrogens of a capped chain, and how the
// writers write the caps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/caps.hpp"
#include "structure/chain_pipeline.hpp"
#include "structure/geometry.hpp"
#include "structure/hydrogens.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/structure_writer.hpp"
#include "structure/torsions.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Unit(Minus(a, b)), v = Unit(Minus(c, b));
  return std::acos(Dot(u, v)) * 180 / kPi;
}

std::vector<const ResidueType*> Sequence(const char* codes) {
  std::vector<const ResidueType*> sequence;
  for (const char* p = codes; *p != '\0'; ++p)
    sequence.push_back(FindResidueType(std::string(1, *p)));
  return sequence;
}

struct Capped {
  CappedChain capped;
  std::vector<Vec3> chain, all;
  std::vector<double> phi, psi;
  // The index in capped.topology of atom `name` of residue `r` (capped order).
  int At(int r, std::string_view name) const {
    const Residue& residue = capped.topology.residues[r];
    for (int k = 0; k < residue.atomCount; ++k)
      if (capped.topology.atoms[residue.firstAtom + k].name == name) return residue.firstAtom + k;
    ADD_FAILURE() << "no atom " << name << " in residue " << r;
    return 0;
  }
  const Vec3& P(int r, std::string_view name) const { return all[At(r, name)]; }
};

Capped BuildCapped(const char* codes, Caps caps, double phi, double psi) {
  const std::vector<const ResidueType*> sequence = Sequence(codes);
  const Topology heavy = MakeTopology(sequence, !caps.CappedC());
  Capped built{AddCaps(heavy, caps, GeometryPreset::kStandard), {}, {}, {}, {}};
  built.phi.assign(sequence.size(), phi);
  built.psi.assign(sequence.size(), psi);
  // Each residue's own phi and psi, so that the first and last are told apart.
  built.phi.front() = phi - 11;
  built.psi.back() = psi + 13;
  built.chain.resize(heavy.atoms.size());
  BuildChains(heavy, {{built.phi, built.psi, {}}, {}, 1}, {}, built.chain);
  built.all.assign(built.capped.topology.atoms.size(), Vec3{NAN, NAN, NAN});
  PlaceCaps(built.capped, built.phi.front(), built.psi.back(), built.chain, built.all);
  return built;
}

TEST(Caps, NamesMakeCaps) {
  const struct {
    std::vector<std::string_view> names;
    bool valid;
    NCap n;
    CCap c;
  } cases[] = {
      {{"ACE", "NME"}, true, NCap::kAcetyl, CCap::kMethylamide},
      {{"ace", "nh2"}, true, NCap::kAcetyl, CCap::kAmide},
      {{"NME"}, true, NCap::kNone, CCap::kMethylamide},
      {{"ACE"}, true, NCap::kAcetyl, CCap::kNone},
      {{"NME", "ACE"}, true, NCap::kAcetyl, CCap::kMethylamide},
      {{"XYZ"}, false, {}, {}},
      {{""}, false, {}, {}},
      {{"ACE", "ACE"}, false, {}, {}},
      {{"NME", "NH2"}, false, {}, {}},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Caps> caps = ParseCaps(c.names, error);
    ASSERT_EQ(caps.has_value(), c.valid) << c.names.size() << " " << c.names[0];
    if (!caps) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(caps->n, c.n);
    EXPECT_EQ(caps->c, c.c);
  }
}

TEST(Caps, TopologyHasTheCapsAroundTheChain) {
  const Topology heavy = MakeTopology(Sequence("GA"), false);
  const CappedChain capped =
      AddCaps(heavy, {NCap::kAcetyl, CCap::kMethylamide}, GeometryPreset::kStandard);
  const Topology& t = capped.topology;
  ASSERT_EQ(t.residues.size(), 4u);
  EXPECT_EQ(t.residues[0].type->name, "ACE");
  EXPECT_EQ(t.residues[0].number, 0);
  EXPECT_EQ(t.residues[3].type->name, "NME");
  EXPECT_EQ(t.residues[3].number, 3);
  std::vector<std::string_view> names;
  for (const Atom& atom : t.atoms) names.push_back(atom.name);
  const std::vector<std::string_view> expected = {"C", "O",  "CH3", "N", "CA", "C", "O",
                                                  "N", "CA", "C",   "O", "CB", "N", "C"};
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(t.hasOxt);
  // Every atom belongs to the residue whose atoms hold it.
  for (std::size_t i = 0; i < t.atoms.size(); ++i) {
    const Residue& residue = t.residues[t.atoms[i].residue];
    EXPECT_GE(static_cast<int>(i), residue.firstAtom);
    EXPECT_LT(static_cast<int>(i), residue.firstAtom + residue.atomCount);
  }
  // A C cap takes the place of OXT.
  EXPECT_THROW(AddCaps(MakeTopology(Sequence("GA"), true), {NCap::kNone, CCap::kAmide},
                       GeometryPreset::kStandard),
               StructureError);
  // An N cap alone leaves the OXT where it is.
  EXPECT_TRUE(AddCaps(MakeTopology(Sequence("GA"), true), {NCap::kAcetyl, CCap::kNone},
                      GeometryPreset::kStandard)
                  .topology.hasOxt);
}

// The first phi and the last psi through the caps, the caps' amides as the
// chain's own peptide bonds (a proline's X-Pro values, a glycine's), trans
// and planar; the chain's atoms as they were built.
TEST(Caps, FirstPhiAndLastPsiAreRealTorsions) {
  for (const char* codes : {"AAA", "PAG", "GSP", "A"}) {
    for (const CCap cap : {CCap::kMethylamide, CCap::kAmide}) {
      const Capped b = BuildCapped(codes, {NCap::kAcetyl, cap}, -63, -41);
      const int first = 1, last = static_cast<int>(b.capped.topology.residues.size()) - 2,
                end = last + 1;
      SCOPED_TRACE(std::string(codes) + (cap == CCap::kAmide ? " NH2" : " NME"));
      EXPECT_NEAR(TorsionDegrees(b.P(0, "C"), b.P(first, "N"), b.P(first, "CA"), b.P(first, "C")),
                  b.phi.front(), 1e-9);
      EXPECT_NEAR(TorsionDegrees(b.P(last, "N"), b.P(last, "CA"), b.P(last, "C"), b.P(end, "N")),
                  b.psi.back(), 1e-9);
      const BackboneGeometry& into = GeometryOf(
          GeometryPreset::kStandard, b.capped.topology.residues[first].type->geometryClass);
      const BackboneGeometry& out = GeometryOf(
          GeometryPreset::kStandard, b.capped.topology.residues[last].type->geometryClass);
      const BackboneGeometry& general =
          GeometryOf(GeometryPreset::kStandard, ResidueClass::kGeneral);
      EXPECT_NEAR(Distance(b.P(0, "C"), b.P(first, "N")), into.bondCN, 1e-9);
      EXPECT_NEAR(Angle(b.P(0, "C"), b.P(first, "N"), b.P(first, "CA")), into.angleCNCA, 1e-9);
      EXPECT_NEAR(Distance(b.P(0, "C"), b.P(0, "CH3")), general.bondCAC, 1e-9);
      EXPECT_NEAR(Distance(b.P(0, "C"), b.P(0, "O")), general.bondCO, 1e-9);
      EXPECT_NEAR(Angle(b.P(0, "CH3"), b.P(0, "C"), b.P(first, "N")), general.angleCACN, 1e-9);
      EXPECT_NEAR(Angle(b.P(0, "CH3"), b.P(0, "C"), b.P(0, "O")), general.angleCACO, 1e-9);
      EXPECT_NEAR(
          std::abs(TorsionDegrees(b.P(0, "CH3"), b.P(0, "C"), b.P(first, "N"), b.P(first, "CA"))),
          180, 1e-9);
      EXPECT_NEAR(Distance(b.P(last, "C"), b.P(end, "N")), general.bondCN, 1e-9);
      EXPECT_NEAR(Angle(b.P(last, "CA"), b.P(last, "C"), b.P(end, "N")), out.angleCACN, 1e-9);
      // The last residue's O is a carbonyl's, planar with the cap's N.
      EXPECT_NEAR(Angle(b.P(last, "O"), b.P(last, "C"), b.P(end, "N")),
                  360 - out.angleCACO - out.angleCACN, 1e-9);
      EXPECT_NEAR(
          std::abs(TorsionDegrees(b.P(last, "O"), b.P(last, "CA"), b.P(last, "C"), b.P(end, "N"))),
          180, 1e-9);
      if (cap == CCap::kMethylamide) {
        EXPECT_NEAR(Distance(b.P(end, "N"), b.P(end, "C")), general.bondNCA, 1e-9);
        EXPECT_NEAR(Angle(b.P(last, "C"), b.P(end, "N"), b.P(end, "C")), general.angleCNCA, 1e-9);
        EXPECT_NEAR(
            std::abs(TorsionDegrees(b.P(last, "CA"), b.P(last, "C"), b.P(end, "N"), b.P(end, "C"))),
            180, 1e-9);
      }
      for (std::size_t i = 0; i < b.chain.size(); ++i) {
        const Vec3& p = b.all[b.capped.chainOffset + i];
        EXPECT_TRUE(p.x == b.chain[i].x && p.y == b.chain[i].y && p.z == b.chain[i].z);
      }
      // No cap atom is nearer than 2.4 A to a chain atom three bonds or more away.
      for (const std::string_view capAtom : {"CH3", "O"}) {
        for (std::size_t i = 0; i < b.chain.size(); ++i) {
          const Atom& atom = b.capped.topology.atoms[b.capped.chainOffset + i];
          if (atom.residue == first &&
              (atom.name == "N" || atom.name == "CA" || atom.name == "CD" || atom.name == "H"))
            continue;
          EXPECT_GT(Distance(b.P(0, capAtom), b.chain[i]), 2.4) << capAtom << " " << atom.name;
        }
      }
    }
  }
}

// Each residue's hydrogens, in the order written: a capped N terminus has
// the H of any residue's N (none on a proline), the caps their own.
TEST(Caps, HydrogensOfACappedChain) {
  const struct {
    const char* sequence;
    Caps caps;
    int residue;  // in the capped chain
    std::vector<std::string_view> names;
  } cases[] = {
      {"A", {NCap::kAcetyl, CCap::kMethylamide}, 0, {"H1", "H2", "H3"}},
      {"A", {NCap::kAcetyl, CCap::kMethylamide}, 1, {"H", "HA", "HB1", "HB2", "HB3"}},
      {"A", {NCap::kAcetyl, CCap::kMethylamide}, 2, {"H", "H1", "H2", "H3"}},
      {"PG", {NCap::kAcetyl, CCap::kAmide}, 1, {"HA", "HB2", "HB3", "HG2", "HG3", "HD2", "HD3"}},
      {"PG", {NCap::kAcetyl, CCap::kAmide}, 3, {"HN1", "HN2"}},
      {"GA", {NCap::kNone, CCap::kAmide}, 0, {"H", "H2", "H3", "HA2", "HA3"}},
  };
  for (const auto& c : cases) {
    const Capped b = BuildCapped(c.sequence, c.caps, -120, 130);
    const HydrogenChain chain = AddHydrogens(b.capped.topology);
    std::vector<Vec3> all(chain.topology.atoms.size());
    PlaceHydrogens(chain, b.all, all);
    const Residue& residue = chain.topology.residues[c.residue];
    std::vector<std::string_view> names;
    for (int k = 0; k < residue.atomCount; ++k) {
      const Atom& atom = chain.topology.atoms[residue.firstAtom + k];
      if (atom.element == Element::kH) names.push_back(atom.name);
    }
    EXPECT_EQ(names, c.names) << c.sequence << " " << c.residue;
    // Every hydrogen at its bond from its atom, all of them placed.
    for (const HydrogenStep& step : chain.steps) {
      ASSERT_GE(step.on, 0);
      for (int k = 0; k < 2; ++k) ASSERT_GE(step.ref[k], 0) << chain.topology.atoms[step.atom].name;
      EXPECT_NEAR(Distance(all[step.atom], all[chain.heavyAtoms[step.on]]), step.bond, 1e-9);
    }
  }
  // The amide hydrogens of the caps lie in their amide's plane, the NME's H
  // trans to the chain's O, NH2's HN1 cis to it.
  const Capped b = BuildCapped("G", {NCap::kNone, CCap::kMethylamide}, -120, 130);
  const HydrogenChain chain = AddHydrogens(b.capped.topology);
  std::vector<Vec3> all(chain.topology.atoms.size());
  PlaceHydrogens(chain, b.all, all);
  const Residue& nme = chain.topology.residues[1];
  const Vec3& h = all[nme.firstAtom + 2];
  ASSERT_EQ(chain.topology.atoms[nme.firstAtom + 2].name, "H");
  EXPECT_NEAR(std::abs(TorsionDegrees(b.P(0, "O"), b.P(0, "C"), b.P(1, "N"), h)), 180, 1e-6);
}

TEST(Caps, WritersWriteCapsAsHetatmInsideTheChain) {
  const Capped b = BuildCapped("A", {NCap::kAcetyl, CCap::kMethylamide}, -60, -45);
  const std::string pdb = StructureText(FileFormat::kPdb, b.capped.topology, b.all, {});
  EXPECT_NE(pdb.find("HETATM    1  C   ACE A   0 "), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("ATOM      4  N   ALA A   1 "), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("HETATM    9  N   NME A   2 "), std::string::npos) << pdb;
  EXPECT_NE(pdb.find("TER      11      NME A   2 "), std::string::npos) << pdb;
  EXPECT_EQ(pdb.find("OXT"), std::string::npos);
  const std::string cif = StructureText(FileFormat::kMmCif, b.capped.topology, b.all, {});
  // The polymer's sequence names the caps; an ACE is monomer 1 of the
  // polymer, numbered 0 by the author.
  EXPECT_NE(cif.find(";(ACE)A(NME)\n;\n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_entity_poly.nstd_monomer yes\n"), std::string::npos);
  EXPECT_NE(cif.find("\n1 1 ACE n\n1 2 ALA n\n1 3 NME n\n"), std::string::npos);
  EXPECT_NE(cif.find("\nACE non-polymer . 'ACETYL GROUP' 'C2 H4 O' 44.053\n"), std::string::npos);
  EXPECT_NE(cif.find("\nHETATM 1 C C . ACE A 1 1 ? "), std::string::npos) << cif;
  EXPECT_NE(cif.find(" ? 0 ACE A C 1\n"), std::string::npos);
  EXPECT_NE(cif.find("\nATOM 4 N N . ALA A 1 2 ? "), std::string::npos);
  EXPECT_NE(cif.find(" ? 1 ALA A N 1\n"), std::string::npos);
}

}  // namespace
}  // namespace pepchain::structure
