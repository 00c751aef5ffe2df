// A structure's atoms measured as internal coordinates and placed back:
// every atom of built chains with hydrogens, in a file's order of its own,
// two chains apart, a break inside one, atoms the tables do not name and
// atoms whose references are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "structure/chain_pipeline.hpp"
#include "structure/hydrogens.hpp"
#include "structure/internal_coordinates.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/vector3.hpp"

namespace pepchain::structure {
namespace {

struct Model {
  StructureResidues residues;
  std::vector<std::string> names;
  std::vector<Vec3> coordinates;
};

// Appends the chain of `sequence` (built with hydrogens at phi -100 + 7 i,
// psi 120 - 11 i, moved by `shift`), each residue's atoms in reverse order
// after its N, CA, C (a file's order, not the template's).
void AppendChain(Model& model, const std::vector<const ResidueType*>& sequence,
                 const std::string& id, const Vec3& shift) {
  const Topology heavy = MakeTopology(sequence, true);
  std::vector<double> phi, psi;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    phi.push_back(-100.0 + 7.0 * static_cast<double>(i));
    psi.push_back(120.0 - 11.0 * static_cast<double>(i));
  }
  std::vector<Vec3> built(heavy.atoms.size());
  BuildChains(heavy, {{phi, psi, {}}, {}, 1}, {}, built);
  const HydrogenChain chain = AddHydrogens(heavy);
  std::vector<Vec3> all(chain.topology.atoms.size());
  PlaceHydrogens(chain, built, all);
  StructureResidues& residues = model.residues;
  residues.chains.push_back({id, residues.Residues(), static_cast<int>(sequence.size()), true});
  if (residues.firstAtoms.empty()) residues.firstAtoms.push_back(0);
  for (const Residue& residue : chain.topology.residues) {
    residues.types.push_back(residue.type);
    std::vector<int> atoms;
    for (int a = residue.firstAtom; a < residue.firstAtom + residue.atomCount; ++a)
      atoms.push_back(a);
    std::reverse(atoms.begin() + 3, atoms.end());
    for (const int a : atoms) {
      model.names.emplace_back(chain.topology.atoms[static_cast<std::size_t>(a)].name);
      const Vec3& at = all[static_cast<std::size_t>(a)];
      model.coordinates.push_back({at.x + shift.x, at.y + shift.y, at.z + shift.z});
    }
    residues.firstAtoms.push_back(static_cast<int>(model.names.size()));
  }
}

double LargestDistance(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Vec3 d = Minus(a[i], b[i]);
    largest = std::max(largest, std::sqrt(Dot(d, d)));
  }
  return largest;
}

int IndexOf(const Model& model, int residue, const std::string& name) {
  for (int a = model.residues.firstAtoms[static_cast<std::size_t>(residue)];
       a < model.residues.firstAtoms[static_cast<std::size_t>(residue) + 1]; ++a) {
    if (model.names[static_cast<std::size_t>(a)] == name) return a;
  }
  return -1;
}

TEST(InternalCoordinates, EveryAtomOfTwoChainsWithABreakComesBack) {
  Model model;
  std::vector<const ResidueType*> all;
  for (const ResidueType& type : ResidueTypesWithStates()) all.push_back(&type);
  AppendChain(model, all, "A", {});
  AppendChain(model, {&Glycine(), FindResidueType("LYS"), FindResidueType("TRP")}, "B",
              {40, -25, 12});
  // A break before residue 10 of chain A: it starts a segment of its own,
  // and its H (placed from the C before) is placed from its own N, CA, C.
  model.residues.segmentStarts.assign(static_cast<std::size_t>(model.residues.Residues()), false);
  model.residues.segmentStarts[9] = true;
  // An atom no table names.
  model.names[static_cast<std::size_t>(IndexOf(model, 4, "HB2"))] = "XB2";

  const InternalCoordinates values =
      MeasureInternalCoordinates(model.residues, model.names, model.coordinates);
  EXPECT_TRUE(std::isnan(values.phi[9]) && std::isnan(values.omega[8]));
  EXPECT_TRUE(values.frames[9].placed && values.frames[26].placed && !values.frames[10].placed);
  for (const auto& [residue, name] : {std::pair{9, "H"}, {4, "XB2"}}) {
    const AtomPlacement& atom =
        values.atoms[static_cast<std::size_t>(IndexOf(model, residue, name))];
    EXPECT_EQ(atom.ref, values.backbone[static_cast<std::size_t>(residue)]) << name;
  }
  std::vector<Vec3> again(model.coordinates.size(), Vec3{NAN, NAN, NAN});
  PlaceInternalCoordinates(model.residues, values, again);
  EXPECT_LT(LargestDistance(again, model.coordinates), 1e-9);
}

TEST(InternalCoordinates, AnAtomWithoutItsReferencesIsPlacedFromItsResidue) {
  Model model;
  AppendChain(model, {&Glycine(), FindResidueType("LYS"), &Glycine()}, "A", {});
  // LYS without CG: CD hangs on its own N, CA, C, its torsion its own.
  const int cg = IndexOf(model, 1, "CG");
  model.names[static_cast<std::size_t>(cg)] = "CG9";
  const InternalCoordinates values =
      MeasureInternalCoordinates(model.residues, model.names, model.coordinates);
  const AtomPlacement& cd = values.atoms[static_cast<std::size_t>(IndexOf(model, 1, "CD"))];
  EXPECT_EQ(cd.ref, values.backbone[1]);
  EXPECT_EQ(cd.about, kOwnTorsion);
  EXPECT_TRUE(std::isnan(values.chi[4 * 1 + 1]));
  std::vector<Vec3> again(model.coordinates.size());
  PlaceInternalCoordinates(model.residues, values, again);
  EXPECT_LT(LargestDistance(again, model.coordinates), 1e-9);
}

TEST(InternalCoordinates, AResidueWithoutItsBackboneIsRefused) {
  Model model;
  AppendChain(model, {&Glycine(), &Glycine()}, "B", {});
  model.names[static_cast<std::size_t>(IndexOf(model, 1, "CA"))] = "CX";
  EXPECT_THROW(
      {
        try {
          MeasureInternalCoordinates(model.residues, model.names, model.coordinates);
        } catch (const StructureError& error) {
          EXPECT_EQ(error.Text(), "residue B:2 (GLY) has no CA");
          throw;
        }
      },
      StructureError);
}

}  // namespace
}  // namespace pepchain::structure
