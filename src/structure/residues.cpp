// The residue table (residues.hpp): the twenty standard amino acids, their
// heavy atoms in the order the PDB writes them, and their side chains as
// internal coordinates.
//
// Sources, for every row below:
// - Bond lengths and bond angles: Engh & Huber, "Structure quality and target
//   parameters", International Tables for Crystallography Vol. F (2001),
//   ch. 18.3, Tables 18.3.2.1 (bonds) and 18.3.2.2 (angles), the EH99 column,
//   by residue; CA-CB, N-CA-CB and C-CA-CB from the table of peptide
//   fragments (18.3.2.3, the EH99 values) by the substitution of CB: CH2
//   (most residues), CH (ILE, THR, VAL) and proline, with ALA's and CYS's own
//   angles from Table 18.3.2.2. Where a ring's
//   tabulated angles do not close it exactly, the ring's last angle follows
//   from the others (the bond that closes the ring is then implied, and the
//   residue tests hold it to its tabulated length).
// - Ring torsions: planar rings (PHE, TYR, TRP, HIS) have torsions of 0 and
//   180 degrees inside the ring, and planar groups (the carboxylates, the
//   amides, the guanidinium of ARG) 0 and 180 about their central atom.
// - Histidine is the neutral Nepsilon2-H tautomer (HIE: the one amber and
//   OpenMM's Modeller assume when nothing else decides), with the ring
//   lengths and angles of that tautomer (the unprotonated ND1 has the narrow
//   ring angle). Heavy atoms are the same in every tautomer.
// - Proline's ring is closed Cgamma-endo (chi1 > 0) or Cgamma-exo (chi1 <
//   0): chi1 and chi2 are the solution for the tabulated CA-CB-CG, CB-CG-CD,
//   CG-CD-N angles and the CD-N bond on the ring's N-CA (1.468) and N-CA-CB,
//   which gives CD-N-CA 112.5 degrees; the two solutions are mirror images
//   through the plane N-CA-CB, chi1 +-26.369 and chi2 -+33.565 (chi3
//   +-26.7, chi4 -+9.9). They lie within the ranges of the two puckers
//   observed in crystal structures (Balasubramanian et al., Int. J. Peptide
//   Protein Res. 3, 25-33, 1971: Cgamma-endo chi1 20 to 35, chi2 -30 to -40,
//   chi3 20 to 35; Cgamma-exo chi1 0 to -30, chi2 15 to 50, chi3 -15 to
//   -30). With a planar N the endo ring fits phi -69.8 (Engh & Huber 2001
//   give -69.8 for "down" prolines), the exo ring phi -49.4 (they give -58.9
//   for "up" ones: the rigid ring is planar at its N a little off it).
// - Symmetric groups: PHE and TYR chi2, ASP chi2 and GLU chi3 turn two alike
//   atoms; the PDB names them so that the chi lies within +-90 degrees.
// - Chi angles as IUPAC-IUB (1970) defines them (chi1 = N-CA-CB-XG, ...);
//   each default is the residue's most common rotamer in the
//   backbone-independent "penultimate rotamer library" (Lovell, Word,
//   Richardson & Richardson, Proteins 40, 389-408, 2000), at the library's
//   "common-atom" values of that rotamer, except SER, which takes the
//   rotamer's mode, chi1 64 (its common-atom value is 62); the rotamer's
//   name stands beside each.
// - Formula, weight and name: the Chemical Component Dictionary entry of each
//   code (the free amino acid, in the CCD's charge state: ARG, LYS and HIS
//   charged), as the _chem_comp rows of a PDBx file give them.
// - L amino acids: CB lies on the side of N-C-CA that makes the torsion
//   N-C-CA-CB positive; ILE (2S,3S) has CG2 at chi1 - 120 from CG1, THR
//   (2S,3R) CG2 at chi1 - 120 from OG1; of the two methyls of VAL and LEU,
//   IUPAC names the pro-R one CG1 and CD1, which puts CG2 at chi1 + 120 and
//   CD2 at chi2 + 120.
#include "structure/residues.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "pdbx/pdbx_table.hpp"

namespace pepchain::structure {
namespace {

constexpr Element kC = Element::kC;
constexpr Element kN = Element::kN;
constexpr Element kO = Element::kO;
constexpr Element kS = Element::kS;

// The atom indices of the backbone within a residue.
constexpr std::int8_t N = 0, CA = 1, C = 2;

// An atom whose torsion is chi `chi` (0 = chi1) plus `offset`.
constexpr SideChainAtom Chi(std::string_view name, Element element, std::array<std::int8_t, 3> ref,
                            double bond, double angle, int chi, double offset = 0) {
  return {name, element, ref, bond, angle, offset, static_cast<std::int8_t>(chi)};
}

// An atom at a fixed torsion (inside a ring or a planar group).
constexpr SideChainAtom Fixed(std::string_view name, Element element,
                              std::array<std::int8_t, 3> ref, double bond, double angle,
                              double torsion) {
  return {name, element, ref, bond, angle, torsion, -1};
}

// A branch: angles ref[1]-ref[2]-atom and ref[0]-ref[2]-atom both exact, on
// the side `side` (+1 or -1) of the plane of its references.
constexpr SideChainAtom Fork(std::string_view name, Element element, std::array<std::int8_t, 3> ref,
                             double bond, double angle, double secondAngle, int side) {
  return {name, element, ref, bond, angle, static_cast<double>(side), -1, secondAngle};
}

// CB of an L amino acid: its bond, the angle C-CA-CB and the angle N-CA-CB.
constexpr SideChainAtom Cb(double bond, double cCaCb, double nCaCb) {
  return Fork("CB", kC, {N, C, CA}, bond, cCaCb, nCaCb, +1);
}

// CA-CB, N-CA-CB and C-CA-CB of a CH2 CB (Table 18.3.2.3), and of a CH CB:
// the branched CB of ILE, THR and VAL.
constexpr double kCaCb = 1.535, kNCaCb = 110.6, kCCaCb = 110.4;
constexpr double kBranchedCaCb = 1.542, kBranchedNCaCb = 111.1, kBranchedCCaCb = 111.3;

// Atom indices within each residue: 0 N, 1 CA, 2 C, 3 O, then the rows.
constexpr SideChainAtom kAla[] = {
    Cb(1.521, 110.1, 110.1),
};
constexpr SideChainAtom kArg[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.521, 113.4, 0),
    Chi("CD", kC, {CA, 4, 5}, 1.515, 111.6, 1),
    Chi("NE", kN, {4, 5, 6}, 1.460, 111.8, 2),
    Chi("CZ", kC, {5, 6, 7}, 1.326, 123.6, 3),
    Fixed("NH1", kN, {6, 7, 8}, 1.326, 120.3, 0),
    Fixed("NH2", kN, {6, 7, 8}, 1.326, 120.3, 180),
};
constexpr SideChainAtom kAsn[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.506, 113.4, 0),
    Chi("OD1", kO, {CA, 4, 5}, 1.235, 121.6, 1),
    Chi("ND2", kN, {CA, 4, 5}, 1.324, 116.7, 1, 180),
};
constexpr SideChainAtom kAsp[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.513, 113.4, 0),
    Chi("OD1", kO, {CA, 4, 5}, 1.249, 118.3, 1),
    Chi("OD2", kO, {CA, 4, 5}, 1.249, 118.3, 1, 180),
};
constexpr SideChainAtom kCys[] = {
    Cb(kCaCb, 111.5, 110.8),
    Chi("SG", kS, {N, CA, 4}, 1.812, 114.2, 0),
};
constexpr SideChainAtom kGln[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.521, 113.4, 0),
    Chi("CD", kC, {CA, 4, 5}, 1.506, 112.6, 1),
    Chi("OE1", kO, {4, 5, 6}, 1.235, 121.6, 2),
    Chi("NE2", kN, {4, 5, 6}, 1.324, 116.7, 2, 180),
};
constexpr SideChainAtom kGlu[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.517, 113.4, 0),
    Chi("CD", kC, {CA, 4, 5}, 1.515, 113.4, 1),
    Chi("OE1", kO, {4, 5, 6}, 1.252, 118.3, 2),
    Chi("OE2", kO, {4, 5, 6}, 1.252, 118.3, 2, 180),
};
// The imidazole of the Nepsilon2-H tautomer: CG-ND1 1.383, ND1-CE1 1.323,
// CE1-NE2 1.340 (closes the ring), NE2-CD2 1.373, CD2-CG 1.358; ring angles
// CG 109.4, ND1 105.3, CE1 111.6, NE2 107.2, CD2 106.5 (540 in all).
constexpr SideChainAtom kHis[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.496, 113.6, 0),
    Chi("ND1", kN, {CA, 4, 5}, 1.383, 122.7, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.358, 360 - 122.7 - 109.4, 1, 180),
    Fixed("CE1", kC, {4, 5, 6}, 1.323, 105.3, 180),
    Fixed("NE2", kN, {4, 5, 7}, 1.373, 106.5, 180),
};
constexpr RingBond kHisRing[] = {{8, 9}};
// The other tautomers' imidazoles, from the protonation-dependent values of
// Malinska, Dauter, Kowiel, Jaskolski & Dauter, "Protonation and geometry of
// histidine rings", Acta Cryst. D71, 1444-1454 (2015): CB-CG keeps its
// Engh & Huber length, the ring and the CB-CG-ND1 angle are theirs.
// Ndelta1-H (HID): CG-ND1 1.371, ND1-CE1 1.338, CE1-NE2 1.316 (closes the
// ring), NE2-CD2 1.377, CD2-CG 1.356; ring angles CG 105.1, ND1 108.1, CE1
// 111.3, NE2 105.3, CD2 110.3; CB-CG-ND1 123.4.
constexpr SideChainAtom kHid[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.496, 113.6, 0),
    Chi("ND1", kN, {CA, 4, 5}, 1.371, 123.4, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.356, 360 - 123.4 - 105.1, 1, 180),
    Fixed("CE1", kC, {4, 5, 6}, 1.338, 108.1, 180),
    Fixed("NE2", kN, {4, 5, 7}, 1.377, 110.3, 180),
};
// Both N protonated (HIP): CG-ND1 1.379, ND1-CE1 1.325, CE1-NE2 1.316
// (closes the ring), NE2-CD2 1.373, CD2-CG 1.353; ring angles CG 105.9, ND1
// 109.3, CE1 108.4, NE2 108.9, CD2 107.4; CB-CG-ND1 122.7.
constexpr SideChainAtom kHip[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.496, 113.6, 0),
    Chi("ND1", kN, {CA, 4, 5}, 1.379, 122.7, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.353, 360 - 122.7 - 105.9, 1, 180),
    Fixed("CE1", kC, {4, 5, 6}, 1.325, 109.3, 180),
    Fixed("NE2", kN, {4, 5, 7}, 1.373, 107.4, 180),
};
constexpr SideChainAtom kIle[] = {
    Cb(kBranchedCaCb, kBranchedCCaCb, kBranchedNCaCb),
    Chi("CG1", kC, {N, CA, 4}, 1.536, 110.4, 0),
    Fork("CG2", kC, {5, CA, 4}, 1.524, 110.5, 111.4, -1),
    Chi("CD1", kC, {CA, 4, 5}, 1.500, 113.8, 1),
};
constexpr SideChainAtom kLeu[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.521, 116.3, 0),
    Chi("CD1", kC, {CA, 4, 5}, 1.514, 110.7, 1),
    Fork("CD2", kC, {6, 4, 5}, 1.514, 110.7, 110.8, +1),
};
constexpr SideChainAtom kLys[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.521, 113.4, 0),
    Chi("CD", kC, {CA, 4, 5}, 1.520, 111.6, 1),
    Chi("CE", kC, {4, 5, 6}, 1.508, 111.9, 2),
    Chi("NZ", kN, {5, 6, 7}, 1.486, 111.7, 3),
};
constexpr SideChainAtom kMet[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.509, 113.3, 0),
    Chi("SD", kS, {CA, 4, 5}, 1.807, 112.4, 1),
    Chi("CE", kC, {4, 5, 6}, 1.774, 100.2, 2),
};
// The benzene ring: CG-CD 1.383, CD-CE 1.388, CE-CZ 1.369; ring angles CG
// 118.3, CD 120.7, CE 120.1 (CZ 120.1 follows).
constexpr SideChainAtom kPhe[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.509, 113.9, 0),
    Chi("CD1", kC, {CA, 4, 5}, 1.383, 120.85, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.383, 120.85, 1, 180),
    Fixed("CE1", kC, {4, 5, 6}, 1.388, 120.7, 180),
    Fixed("CE2", kC, {4, 5, 7}, 1.388, 120.7, 180),
    Fixed("CZ", kC, {5, 6, 8}, 1.369, 120.1, 0),
};
constexpr RingBond kPheRing[] = {{9, 10}};
// Cgamma-endo: chi1 26.369, chi2 -33.565 close the ring (see above);
// Cgamma-exo is its mirror image.
constexpr double kProChi1 = 26.369, kProChi2 = -33.565;
constexpr SideChainAtom kPro[] = {
    Cb(1.531, 111.8, 103.1),
    Fixed("CG", kC, {N, CA, 4}, 1.495, 104.5, kProChi1),
    Fixed("CD", kC, {CA, 4, 5}, 1.502, 106.1, kProChi2),
};
constexpr SideChainAtom kProExo[] = {
    Cb(1.531, 111.8, 103.1),
    Fixed("CG", kC, {N, CA, 4}, 1.495, 104.5, -kProChi1),
    Fixed("CD", kC, {CA, 4, 5}, 1.502, 106.1, -kProChi2),
};
constexpr RingBond kProRing[] = {{6, N}};
constexpr SideChainAtom kSer[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("OG", kO, {N, CA, 4}, 1.418, 111.2, 0),
};
constexpr SideChainAtom kThr[] = {
    Cb(kBranchedCaCb, kBranchedCCaCb, kBranchedNCaCb),
    Chi("OG1", kO, {N, CA, 4}, 1.428, 109.2, 0),
    Fork("CG2", kC, {5, CA, 4}, 1.519, 111.5, 110.0, -1),
};
// The indole: five-ring angles CG 106.3, CD1 110.1, NE1 109.0, CE2 107.3,
// CD2 107.3; six-ring CD2 118.7, CE2 122.3, CZ2 117.5, CH2 121.6, CZ3 121.2,
// CE3 118.8. NE1-CE2 (1.371) and CZ3-CH2 (1.396) close the rings.
constexpr SideChainAtom kTrp[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.498, 113.6, 0),
    Chi("CD1", kC, {CA, 4, 5}, 1.363, 126.9, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.432, 360 - 126.9 - 106.3, 1, 180),
    Fixed("NE1", kN, {4, 5, 6}, 1.375, 110.1, 180),
    Fixed("CE2", kC, {4, 5, 7}, 1.409, 107.3, 180),
    Fixed("CE3", kC, {4, 5, 7}, 1.399, 360 - 107.3 - 118.7, 0),
    Fixed("CZ2", kC, {5, 7, 9}, 1.394, 122.3, 180),
    Fixed("CZ3", kC, {5, 7, 10}, 1.380, 118.8, 180),
    Fixed("CH2", kC, {7, 9, 11}, 1.369, 117.5, 0),
};
constexpr RingBond kTrpRing[] = {{8, 9}, {12, 13}};
// The phenol ring: CG-CD 1.387, CD-CE 1.389, CE-CZ 1.381; ring angles CG
// 117.9, CD 121.3, CE 119.8 (CZ 119.8 follows); CZ-OH 1.376.
constexpr SideChainAtom kTyr[] = {
    Cb(kCaCb, kCCaCb, kNCaCb),
    Chi("CG", kC, {N, CA, 4}, 1.512, 113.9, 0),
    Chi("CD1", kC, {CA, 4, 5}, 1.387, 121.05, 1),
    Chi("CD2", kC, {CA, 4, 5}, 1.387, 121.05, 1, 180),
    Fixed("CE1", kC, {4, 5, 6}, 1.389, 121.3, 180),
    Fixed("CE2", kC, {4, 5, 7}, 1.389, 121.3, 180),
    Fixed("CZ", kC, {5, 6, 8}, 1.381, 119.8, 0),
    Fixed("OH", kO, {6, 8, 10}, 1.376, 120.1, 180),
};
constexpr RingBond kTyrRing[] = {{9, 10}};
constexpr SideChainAtom kVal[] = {
    Cb(kBranchedCaCb, kBranchedCCaCb, kBranchedNCaCb),
    Chi("CG1", kC, {N, CA, 4}, 1.524, 110.7, 0),
    Fork("CG2", kC, {5, CA, 4}, 1.524, 110.4, 110.9, +1),
};

constexpr ResidueClass kGeneral = ResidueClass::kGeneral;

// name, code, class, side chain, chi count, default chi (rotamer), formula,
// weight, CCD name, ring bonds.
constexpr ResidueType kResidueTypesOnly[] = {
    {"ALA", 'A', kGeneral, kAla, 0, {}, "C3 H7 N O2", 89.093, "ALANINE", {}},
    // mtt180
    {"ARG", 'R', kGeneral, kArg, 4, {-67, 180, 180, 180}, "C6 H15 N4 O2", 175.209, "ARGININE", {}},
    // m-20
    {"ASN", 'N', kGeneral, kAsn, 2, {-65, -20}, "C4 H8 N2 O3", 132.118, "ASPARAGINE", {}},
    // m-20
    {"ASP", 'D', kGeneral, kAsp, 2, {-70, -15}, "C4 H7 N O4", 133.103, "ASPARTIC ACID", {}, {}, 1},
    // m
    {"CYS", 'C', kGeneral, kCys, 1, {-65}, "C3 H7 N O2 S", 121.158, "CYSTEINE", {}},
    // mt-30
    {"GLN", 'Q', kGeneral, kGln, 3, {-67, 180, -25}, "C5 H10 N2 O3", 146.144, "GLUTAMINE", {}},
    // mt-10
    {"GLU",
     'E',
     kGeneral,
     kGlu,
     3,
     {-67, 180, -10},
     "C5 H9 N O4",
     147.129,
     "GLUTAMIC ACID",
     {},
     {},
     2},
    {"GLY", 'G', ResidueClass::kGlycine, {}, 0, {}, "C2 H5 N O2", 75.067, "GLYCINE", {}},
    // m-70
    {"HIS", 'H', kGeneral, kHis, 2, {-65, -70}, "C6 H10 N3 O2", 156.162, "HISTIDINE", kHisRing},
    // mt
    {"ILE", 'I', kGeneral, kIle, 2, {-65, 170}, "C6 H13 N O2", 131.173, "ISOLEUCINE", {}},
    // mt
    {"LEU", 'L', kGeneral, kLeu, 2, {-65, 175}, "C6 H13 N O2", 131.173, "LEUCINE", {}},
    // mttt
    {"LYS", 'K', kGeneral, kLys, 4, {-67, 180, 180, 180}, "C6 H15 N2 O2", 147.195, "LYSINE", {}},
    // mmm
    {"MET", 'M', kGeneral, kMet, 3, {-65, -65, -70}, "C5 H11 N O2 S", 149.211, "METHIONINE", {}},
    // m-85
    {"PHE",
     'F',
     kGeneral,
     kPhe,
     2,
     {-65, -85},
     "C9 H11 N O2",
     165.189,
     "PHENYLALANINE",
     kPheRing,
     {},
     1},
    // Cgamma-endo or Cgamma-exo; the ring's torsions are not free
    {"PRO",
     'P',
     ResidueClass::kProline,
     kPro,
     0,
     {},
     "C5 H9 N O2",
     115.130,
     "PROLINE",
     kProRing,
     kProExo},
    // p
    {"SER", 'S', kGeneral, kSer, 1, {64}, "C3 H7 N O3", 105.093, "SERINE", {}},
    // p
    {"THR", 'T', kGeneral, kThr, 1, {62}, "C4 H9 N O3", 119.119, "THREONINE", {}},
    // m95
    {"TRP", 'W', kGeneral, kTrp, 2, {-65, 95}, "C11 H12 N2 O2", 204.225, "TRYPTOPHAN", kTrpRing},
    // m-85
    {"TYR",
     'Y',
     kGeneral,
     kTyr,
     2,
     {-65, -85},
     "C9 H11 N O3",
     181.189,
     "TYROSINE",
     kTyrRing,
     {},
     1},
    // t
    {"VAL", 'V', kGeneral, kVal, 1, {175}, "C5 H11 N O2", 117.146, "VALINE", {}},
};
constexpr int kGlycineIndex = 7;
constexpr std::size_t kStandardTypes = 20;

// The standard type `standard` in the state `state`, with its own side
// chain where the state has one.
constexpr ResidueType State(int standard, std::string_view state,
                            std::span<const SideChainAtom> sideChain = {}) {
  ResidueType type = kResidueTypesOnly[standard];
  type.state = state;
  if (!sideChain.empty()) type.sideChain = sideChain;
  return type;
}

// The twenty, then the other protonation states (HIE is HIS itself).
const std::array<ResidueType, kStandardTypes + 6> kResidueTypes = [] {
  std::array<ResidueType, kStandardTypes + 6> types{};
  std::copy(std::begin(kResidueTypesOnly), std::end(kResidueTypesOnly), types.begin());
  types[20] = State(8, "HID", kHid);  // Ndelta1-H
  types[21] = State(8, "HIP", kHip);  // both ring N protonated
  types[22] = State(3, "ASH");        // OD2-H
  types[23] = State(6, "GLH");        // OE2-H
  types[24] = State(11, "LYN");       // NZ with two H
  types[25] = State(4, "CYM");        // SG without H
  return types;
}();

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const ResidueType* FindResidueType(std::string_view code) {
  if (SameLetters(code, "HIE")) code = "HIS";
  for (std::size_t i = 0; i < kStandardTypes; ++i) {
    const ResidueType& type = kResidueTypes[i];
    if (code.size() == 1 ? SameLetters(code, std::string_view(&type.code, 1))
                         : SameLetters(code, type.name)) {
      return &type;
    }
  }
  for (std::size_t i = kStandardTypes; i < kResidueTypes.size(); ++i) {
    if (SameLetters(code, kResidueTypes[i].state)) return &kResidueTypes[i];
  }
  return nullptr;
}

const ResidueType& Glycine() {
  return kResidueTypes[kGlycineIndex];
}

std::span<const ResidueType> StandardResidueTypes() {
  return std::span(kResidueTypes).first(kStandardTypes);
}

std::span<const ResidueType> ResidueTypesWithStates() {
  return kResidueTypes;
}

std::string_view StateName(const ResidueType& type) {
  return type.state.empty() ? type.name : type.state;
}

std::array<int, 4> ChiAtoms(const ResidueType& type, int chi) {
  for (std::size_t i = 0; i < type.sideChain.size(); ++i) {
    const SideChainAtom& atom = type.sideChain[i];
    if (atom.chi == chi && atom.torsionDegrees == 0) {
      return {atom.ref[0], atom.ref[1], atom.ref[2], static_cast<int>(i) + 4};
    }
  }
  return {-1, -1, -1, -1};
}

std::string TemplateTable() {
  std::string text = "residue\tatom\telement\tref1\tref2\tref3\tbond\tangle\ttorsion\tangle2\n";
  for (const ResidueType& type : StandardResidueTypes()) {
    auto name = [&type](int index) {
      return index < 4 ? pdbx::kBackboneAtomNames[index]
                       : type.sideChain[static_cast<std::size_t>(index - 4)].name;
    };
    // The ring a proline takes by default for its phi is either; its
    // Cgamma-exo rows follow the Cgamma-endo ones, as "PRO:exo".
    const std::string exo = std::string(type.name) + ":exo";
    for (const auto& [label, rows] :
         {std::pair<std::string_view, std::span<const SideChainAtom>>{type.name, type.sideChain},
          {exo, type.exoSideChain}}) {
      for (const SideChainAtom& atom : rows) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "%.3f\t%.2f", atom.bondLength,
                      atom.bondAngleDegrees);
        std::string torsion;
        if (!std::isnan(atom.secondAngleDegrees)) {
          torsion = atom.torsionDegrees > 0 ? "branch+" : "branch-";
        } else {
          char value[32];
          std::snprintf(value, sizeof value, "%+.3f", atom.torsionDegrees);
          torsion = atom.chi < 0 ? value + (value[0] == '+' ? 1 : 0)
                                 : "chi" + std::to_string(atom.chi + 1) +
                                       (atom.torsionDegrees == 0 ? "" : value);
        }
        char second[32] = "";
        if (!std::isnan(atom.secondAngleDegrees)) {
          std::snprintf(second, sizeof second, "%.2f", atom.secondAngleDegrees);
        }
        text.append(label).append("\t").append(atom.name).append("\t");
        text.append(ElementSymbol(atom.element)).append("\t");
        for (int k = 0; k < 3; ++k) text.append(name(atom.ref[k])).append("\t");
        text.append(numbers).append("\t").append(torsion).append("\t").append(second).append("\n");
      }
    }
  }
  return text;
}

}  // namespace pepchain::structure
