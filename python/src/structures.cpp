// A structure's every atom as internal coordinates, and built back from
// them (structure/internal_coordinates.hpp), for pepchain.read_structure,
// Structure.from_chain and Structure.build.
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "arrays.hpp"
#include "bindings.hpp"
#include "extract/extract_structure.hpp"
#include "structure/internal_coordinates.hpp"
#include "structure/residues.hpp"

namespace pepchain::python {
namespace {

using structure::Vec3;

// A residue's geometry as a row of Structure.geometry, in the table's order
// of its columns (structure::kGeometryFields: C-N, C-N-CA, ..., N-CA-C-OXT).
using structure::kGeometryFields;
// The width is taken from the field table, so the array written by InternalArrays, the one
// accepted by build_structure and the names in GEOMETRY_FIELDS change together when the table
// does.
constexpr std::size_t kGeometryColumns = kGeometryFields.size();

// The chains of per-residue chain IDs: each run of one ID is a chain.
std::vector<structure::ChainRange> ChainRuns(const std::vector<std::string>& ids) {
  // An ID that comes back after another one starts a new chain. IDs A, A, B, A give three ranges:
  // A from residue 0 with 2 residues, B from 2 with 1, and A from 3 with 1. An empty list gives no
  // ranges.
  std::vector<structure::ChainRange> chains;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The empty test comes first, so ids[i - 1] is not evaluated for residue 0. A new range starts
    // with a count of 0, and the increment below then counts its first residue too.
    if (chains.empty() || ids[i] != ids[i - 1])
      chains.push_back({ids[i], static_cast<int>(i), 0, false});
    ++chains.back().residueCount;
  }
  return chains;
}

// The residues of names, chain IDs and the residue index of each atom
// (nondecreasing, every residue with at least one atom).
structure::StructureResidues ResiduesOf(const std::vector<std::string>& names,
                                        const std::vector<std::string>& chainIds,
                                        py::handle atomResidueValue) {
  // ChainRuns sees only the IDs, so the lengths have to agree here for its ranges to cover exactly
  // the named residues.
  if (chainIds.size() != names.size()) throw py::value_error("chain_ids: expected one per residue");
  structure::StructureResidues residues;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const structure::ResidueType* type = structure::FindResidueType(names[i]);
    // Terminal caps are in the residue table but are refused here just like unknown names. The
    // message counts residues from 1.
    if (type == nullptr || type->cap)
      throw py::value_error("residue " + std::to_string(i + 1) + ": unknown residue: " + names[i]);
    residues.types.push_back(type);
  }
  residues.chains = ChainRuns(chainIds);
  // ensure gives an empty handle instead of raising when the value can't be converted, so the test
  // below has to come before the data is read.
  const auto atomResidues =
      py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(
          atomResidueValue);
  if (!atomResidues || atomResidues.ndim() != 1)
    throw py::value_error("atom_residues: expected a 1-D array of residue indices");
  const std::int64_t* residueOf = atomResidues.data();
  const py::ssize_t atoms = atomResidues.shape(0);
  // firstAtoms becomes a list of boundaries: residue r owns atoms firstAtoms[r] up to, but not
  // including, firstAtoms[r + 1]. Residue indices 0, 0, 1, 1, 1 give 0, 2, 5.
  residues.firstAtoms.push_back(0);
  for (py::ssize_t a = 0; a < atoms; ++a) {
    // The residue now being filled is the one opened last. An atom may stay in it or open the next
    // one; a step back or a jump over a residue is refused, since ranges can describe only
    // contiguous atoms.
    const std::int64_t expected = static_cast<std::int64_t>(residues.firstAtoms.size()) - 1;
    if (residueOf[a] == expected + 1) {
      residues.firstAtoms.push_back(static_cast<int>(a));
    } else if (residueOf[a] != expected) {
      throw py::value_error("atom_residues: each residue's atoms together, in order");
    }
  }
  // The closing boundary is the atom count, which callers read back as firstAtoms.back().
  residues.firstAtoms.push_back(static_cast<int>(atoms));
  // There is one more boundary than there are residues. Indices that stop before the last name or
  // run past it fail here, as does an empty list of names, which still yields two boundaries.
  if (residues.firstAtoms.size() != names.size() + 1)
    throw py::value_error("atom_residues: every residue needs its atoms");
  return residues;
}

// Copies values into a new NumPy array that owns its memory, so the source vector may go away
// afterwards. The shape alone decides how much is read: values must hold at least as many elements
// as the product of its sides, already in row order.
template <typename T>
py::array_t<T> Array(std::vector<py::ssize_t> shape, const T* values) {
  py::array_t<T> array(shape);
  std::memcpy(array.mutable_data(), values, static_cast<std::size_t>(array.size()) * sizeof(T));
  return array;
}

// The arrays of measured internal coordinates, as Structure holds them.
py::dict InternalArrays(const structure::InternalCoordinates& values) {
  const auto n = static_cast<py::ssize_t>(values.phi.size());
  const auto atoms = static_cast<py::ssize_t>(values.atoms.size());
  py::dict arrays;
  arrays["phi"] = Array<double>({n}, values.phi.data());
  arrays["psi"] = Array<double>({n}, values.psi.data());
  arrays["omega"] = Array<double>({n}, values.omega.data());
  arrays["chi"] = Array<double>({n, 4}, values.chi.data());
  // The geometry is a struct per residue, not a flat block, so it is filled field by field through
  // the table's member pointers; column k is the field that kGeometryFields[k] names.
  py::array_t<double> geometry({n, static_cast<py::ssize_t>(kGeometryColumns)});
  for (py::ssize_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < kGeometryColumns; ++k)
      geometry.mutable_at(i, static_cast<py::ssize_t>(k)) =
          values.geometry[static_cast<std::size_t>(i)].*kGeometryFields[k].value;
  }
  arrays["geometry"] = geometry;
  // A residue without a placed frame gets nine NaNs. build_structure reads the same convention
  // back: a frame counts as placed only when its nine numbers are finite.
  py::array_t<double> frames({n, py::ssize_t{3}, py::ssize_t{3}});
  py::array_t<std::int64_t> backbone({n, py::ssize_t{3}});
  py::array_t<bool> starts(n);
  for (py::ssize_t i = 0; i < n; ++i) {
    const structure::SegmentFrame& frame = values.frames[static_cast<std::size_t>(i)];
    const Vec3 points[3] = {frame.n, frame.ca, frame.c};
    for (int k = 0; k < 3; ++k) {
      frames.mutable_at(i, k, 0) = frame.placed ? points[k].x : NAN;
      frames.mutable_at(i, k, 1) = frame.placed ? points[k].y : NAN;
      frames.mutable_at(i, k, 2) = frame.placed ? points[k].z : NAN;
      backbone.mutable_at(i, k) =
          values.backbone[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
    }
    starts.mutable_at(i) = frame.placed;
  }
  arrays["frames"] = frames;
  arrays["backbone"] = backbone;
  arrays["segment_starts"] = starts;
  // These arrays have a row for each atom, backbone atoms included, so that an atom index is also
  // a row index. build_structure uses only the rows of atoms listed in order.
  py::array_t<std::int64_t> references({atoms, py::ssize_t{3}});
  py::array_t<double> bonds(atoms), angles(atoms), torsions(atoms);
  py::array_t<std::int8_t> about(atoms);
  for (py::ssize_t a = 0; a < atoms; ++a) {
    const structure::AtomPlacement& atom = values.atoms[static_cast<std::size_t>(a)];
    for (int k = 0; k < 3; ++k) references.mutable_at(a, k) = atom.ref[static_cast<std::size_t>(k)];
    bonds.mutable_at(a) = atom.bond;
    angles.mutable_at(a) = atom.angle;
    torsions.mutable_at(a) = atom.torsion;
    about.mutable_at(a) = atom.about;
  }
  arrays["references"] = references;
  arrays["bonds"] = bonds;
  arrays["angles"] = angles;
  arrays["torsions"] = torsions;
  arrays["torsion_about"] = about;
  // Array copies raw bytes, so the indices are first widened to the 64-bit type of the NumPy
  // array.
  std::vector<std::int64_t> order(values.order.begin(), values.order.end());
  arrays["order"] = Array<std::int64_t>({static_cast<py::ssize_t>(order.size())}, order.data());
  return arrays;
}

// Reads the rows as Vec3 directly, which depends on Vec3 being exactly three consecutive doubles
// x, y, z and on the C-ordered layout. The points are copied out, so they no longer depend on the
// Python array once this returns.
std::vector<Vec3> Points(py::handle value, py::ssize_t atoms) {
  const py::array_t<double, py::array::c_style> given =
      ShapedArgument(value, "coordinates", {atoms, 3});
  const Vec3* begin = reinterpret_cast<const Vec3*>(given.data());
  return {begin, begin + atoms};
}

// Converts an argument to a C-ordered array of T with exactly the given shape, or raises an error
// that names the argument. Callers can then index it, or walk its data pointer, without further
// size checks.
template <typename T>
py::array_t<T, py::array::c_style> Exactly(py::handle value, const char* name,
                                           std::vector<py::ssize_t> shape) {
  // Real numbers as every other array argument takes them: a text or a
  // complex array is refused by its dtype, not cast.
  if constexpr (std::is_same_v<T, double>) {
    return ShapedArgument(value, name, shape);
  } else {
    // Integers and flags are converted by NumPy, so plain lists and other integer widths are
    // accepted as well.
    auto array = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(value);
    // The number of dimensions is compared first, because std::equal reads as many sides from the
    // array as shape has.
    if (!array || array.ndim() != static_cast<py::ssize_t>(shape.size()) ||
        !std::equal(shape.begin(), shape.end(), array.shape())) {
      // ShapeText is handed an array, so one of the expected shape is made just to word the
      // message.
      throw py::value_error(std::string(name) + ": expected shape " +
                            ShapeText(py::array_t<double>(shape)));
    }
    return array;
  }
}

}  // namespace

// Registers the Python functions. measure_structure takes arrays and read_structure a file, but
// both go through MeasureInternalCoordinates and return the dictionary made by InternalArrays.
// build_structure goes the other way: it checks such arrays, refills an InternalCoordinates and
// has PlaceInternalCoordinates compute the atoms. A change to the layout in InternalArrays
// therefore needs the matching change in build_structure.
void BindStructures(py::module_& module) {
  py::tuple fields(kGeometryColumns);
  for (std::size_t k = 0; k < kGeometryColumns; ++k)
    fields[k] = py::str(kGeometryFields[k].name.data(), kGeometryFields[k].name.size());
  module.attr("GEOMETRY_FIELDS") = fields;
  module.def(
      "chi_atoms",
      [](const std::string& name) {
        // Caps are not refused here, unlike in ResiduesOf. A residue type with no chi angles gives
        // an empty list.
        const structure::ResidueType* type = structure::FindResidueType(name);
        if (type == nullptr) throw py::value_error("unknown residue: " + name);
        std::vector<std::vector<std::string>> chis;
        for (int k = 0; k < type->chiCount; ++k) {
          std::vector<std::string>& atoms = chis.emplace_back();
          // Atom numbers below 4 are the backbone atoms N, CA, C and O; higher ones count into the
          // side chain from 4, so atom 5 is sideChain[1].
          for (const int atom : structure::ChiAtoms(*type, k)) {
            static constexpr const char* kBackbone[] = {"N", "CA", "C", "O"};
            atoms.emplace_back(atom < 4 ? kBackbone[atom]
                                        : type->sideChain[static_cast<std::size_t>(atom - 4)].name);
          }
        }
        return chis;
      },
      py::arg("name"), "The four atoms of each chi angle of a residue, as IUPAC defines them.");

  module.def(
      "measure_structure",
      [](const std::vector<std::string>& residueNames, const std::vector<std::string>& chainIds,
         const std::vector<std::string>& atomNames, py::handle atomResidues,
         py::handle coordinateValue) {
        // The residues come first because their last boundary is the atom count that the names,
        // and then the coordinates, are checked against.
        const structure::StructureResidues residues =
            ResiduesOf(residueNames, chainIds, atomResidues);
        if (atomNames.size() != static_cast<std::size_t>(residues.firstAtoms.back()))
          throw py::value_error("atom_names: expected one per atom");
        const std::vector<Vec3> points =
            Points(coordinateValue, static_cast<py::ssize_t>(atomNames.size()));
        // Declared outside the block below so that the result outlives it; turning it into arrays
        // needs the interpreter lock again.
        structure::InternalCoordinates values;
        {
          // The measurement works on C++ values only, so other Python threads may run meanwhile.
          // The lock is taken back at the end of the block, also when an exception leaves it.
          py::gil_scoped_release released;
          values = structure::MeasureInternalCoordinates(residues, atomNames, points);
        }
        return InternalArrays(values);
      },
      py::arg("residue_names"), py::arg("chain_ids"), py::arg("atom_names"),
      py::arg("atom_residues"), py::arg("coordinates"),
      "The internal coordinates of a structure's atoms (one chain a run of one chain ID).");

  module.def(
      "read_structure",
      [](const std::string& path) {
        RequirePlainPath(path);
        // These are filled inside the callback given to ReadInput and used after it returns, so
        // they live out here and are captured by reference.
        extract::ExtractedStructure extracted;
        structure::StructureResidues residues;
        std::vector<std::string> names;
        std::vector<Vec3> points;
        structure::InternalCoordinates values;
        // Read as pepchain-batch --extract reads it.
        ReadInput(path, [&](const std::string& text) {
          extracted = extract::ExtractStructure(text, path);
          const structure::ModelSet& set = extracted.set;
          residues.types = set.sequence;
          residues.chains = set.chains;
          residues.numbers = set.numbers;
          // A segment starts at each residue whose frame the extraction placed.
          for (const structure::SegmentFrame& frame : set.frames)
            residues.segmentStarts.push_back(frame.placed);
          // The boundaries are running totals of the atoms gathered so far: residues of 4 and 5
          // atoms give 0, 4, 9. Names and points grow together, so one index serves both.
          residues.firstAtoms.push_back(0);
          for (const extract::ResidueAtoms& residue : extracted.residues) {
            for (const extract::FileAtom& atom : residue.atoms) {
              names.push_back(atom.name);
              points.push_back(atom.position);
            }
            residues.firstAtoms.push_back(static_cast<int>(names.size()));
          }
          values = structure::MeasureInternalCoordinates(residues, names, points);
        });
        py::dict arrays = InternalArrays(values);
        py::list residueNames, chainIds, numbers, codes, elements, atomResidues;
        // Without chains in the file's model, the output describes the residues as a single chain
        // A. This affects only the returned IDs; the measurement above was given the empty list.
        const std::vector<structure::ChainRange> chains =
            residues.chains.empty()
                ? std::vector<structure::ChainRange>{{"A", 0, residues.Residues(), false}}
                : residues.chains;
        for (const structure::ChainRange& chain : chains) {
          // Elements and residue indices are appended chain by chain, while names and points were
          // gathered in residue order. They line up only because the ranges are expected to cover
          // the residues in order, without gaps or overlaps.
          for (int r = chain.firstResidue; r < chain.firstResidue + chain.residueCount; ++r) {
            const auto i = static_cast<std::size_t>(r);
            // The name is a view, so its length is passed along instead of relying on a
            // terminating zero.
            const std::string_view name = structure::StateName(*residues.types[i]);
            residueNames.append(py::str(name.data(), name.size()));
            chainIds.append(chain.id);
            // Without numbers from the file, residues are numbered from 1 across the whole
            // structure, not afresh in each chain.
            const structure::ResidueNumber number =
                residues.numbers.empty() ? structure::ResidueNumber{r + 1} : residues.numbers[i];
            numbers.append(number.number);
            // A blank insertion code is returned as an empty string; build_structure turns the
            // empty string back into a blank.
            codes.append(number.insertionCode == ' ' ? std::string()
                                                     : std::string(1, number.insertionCode));
            for (const extract::FileAtom& atom : extracted.residues[i].atoms) {
              elements.append(atom.element);
              atomResidues.append(r);
            }
          }
        }
        arrays["residue_names"] = residueNames;
        arrays["chain_ids"] = chainIds;
        arrays["residue_numbers"] = numbers;
        arrays["insertion_codes"] = codes;
        arrays["atom_names"] = names;
        arrays["elements"] = elements;
        arrays["atom_residues"] = atomResidues;
        // Passes the points as one run of doubles, which again needs Vec3 to be three packed
        // doubles.
        arrays["coordinates"] =
            Array<double>({static_cast<py::ssize_t>(points.size()), 3}, &points.data()->x);
        arrays["skipped"] = extracted.skipped;
        return arrays;
      },
      py::arg("path"),
      "The first model of a PDB or PDBx/mmCIF file (gzip too), read as pepchain-batch "
      "--extract reads it, as the arrays of a Structure.");

  module.def(
      "build_structure",
      [](const std::vector<std::string>& residueNames, const std::vector<std::string>& chainIds,
         py::handle segmentStartValue, py::handle atomResidues, py::handle backboneValue,
         py::handle phiValue, py::handle psiValue, py::handle omegaValue, py::handle chiValue,
         py::handle geometryValue, py::handle frameValue, py::handle referenceValue,
         py::handle bondValue, py::handle angleValue, py::handle torsionValue,
         py::handle aboutValue, py::handle orderValue, const std::vector<int>& residueNumbers,
         const std::vector<std::string>& insertionCodes) {
        structure::StructureResidues residues = ResiduesOf(residueNames, chainIds, atomResidues);
        const auto n = static_cast<py::ssize_t>(residueNames.size());
        // The author's numbers, so that a message names the residue as the
        // file does.
        if (!residueNumbers.empty()) {
          // Insertion codes may be left out when numbers are given, but if present there must be
          // one per residue. Codes given without numbers are not looked at.
          if (residueNumbers.size() != residueNames.size() ||
              (!insertionCodes.empty() && insertionCodes.size() != residueNames.size()))
            throw py::value_error("residue_numbers: expected one per residue");
          for (std::size_t i = 0; i < residueNumbers.size(); ++i) {
            // Only the first character of a code is kept.
            const std::string code = insertionCodes.empty() ? std::string() : insertionCodes[i];
            residues.numbers.push_back({residueNumbers[i], code.empty() ? ' ' : code[0]});
          }
        }
        const auto atoms = static_cast<py::ssize_t>(residues.firstAtoms.back());
        const auto starts = Exactly<bool>(segmentStartValue, "segment_starts", {n});
        // The starts are taken as given and are not compared with which frames turn out to be
        // placed below.
        residues.segmentStarts.assign(starts.data(), starts.data() + n);
        structure::InternalCoordinates values;
        // Returns a flat copy in row order. Width 1 stands for a one-dimensional array of n
        // values, not n rows of one; otherwise column k of residue i is at i * width + k, so the
        // first chi of residue 2 is element 8.
        const auto copy = [n](py::handle value, const char* name, py::ssize_t width) {
          const auto array =
              Exactly<double>(value, name, width == 1 ? std::vector{n} : std::vector{n, width});
          return std::vector<double>(array.data(), array.data() + array.size());
        };
        values.phi = copy(phiValue, "phi", 1);
        values.psi = copy(psiValue, "psi", 1);
        values.omega = copy(omegaValue, "omega", 1);
        values.chi = copy(chiValue, "chi", 4);
        const std::vector<double> geometry =
            copy(geometryValue, "geometry", static_cast<py::ssize_t>(kGeometryColumns));
        // Undoes the field-by-field writing in InternalArrays, with the same table deciding which
        // column goes to which member.
        values.geometry.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < values.geometry.size(); ++i) {
          for (std::size_t k = 0; k < kGeometryColumns; ++k)
            values.geometry[i].*kGeometryFields[k].value = geometry[i * kGeometryColumns + k];
        }
        const auto frames = Exactly<double>(frameValue, "frames", {n, 3, 3});
        const auto backbone = Exactly<std::int64_t>(backboneValue, "backbone", {n, 3});
        values.frames.resize(static_cast<std::size_t>(n));
        values.backbone.resize(static_cast<std::size_t>(n));
        for (py::ssize_t i = 0; i < n; ++i) {
          structure::SegmentFrame& frame = values.frames[static_cast<std::size_t>(i)];
          Vec3* points[3] = {&frame.n, &frame.ca, &frame.c};
          // Starts as true and is cleared by the first non-finite number, so a single NaN among
          // the nine leaves the whole frame unplaced.
          frame.placed = true;
          for (int k = 0; k < 3; ++k) {
            *points[k] = {frames.at(i, k, 0), frames.at(i, k, 1), frames.at(i, k, 2)};
            frame.placed = frame.placed && std::isfinite(points[k]->x) &&
                           std::isfinite(points[k]->y) && std::isfinite(points[k]->z);
            const std::int64_t atom = backbone.at(i, k);
            // The index is checked while still 64 bits wide, before it is narrowed to int and used
            // to mark placed atoms below.
            if (atom < 0 || atom >= atoms) throw py::value_error("backbone: not an atom index");
            values.backbone[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                static_cast<int>(atom);
          }
        }
        const auto references = Exactly<std::int64_t>(referenceValue, "references", {atoms, 3});
        const auto bonds = Exactly<double>(bondValue, "bonds", {atoms});
        const auto angles = Exactly<double>(angleValue, "angles", {atoms});
        const auto torsions = Exactly<double>(torsionValue, "torsions", {atoms});
        const auto about = Exactly<std::int8_t>(aboutValue, "torsion_about", {atoms});
        // The length of order is not known beforehand, since it depends on how many distinct atoms
        // the backbone names, so Exactly does not fit. The loop and the search after it establish
        // that the contents are complete.
        const auto orderArray =
            py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(
                orderValue);
        if (!orderArray || orderArray.ndim() != 1) throw py::value_error("order: a 1-D array");
        // Each atom placed from atoms placed before it: the backbone's, or
        // ones earlier in the order.
        std::vector<bool> placed(static_cast<std::size_t>(atoms), false);
        // Backbone atoms count as present from the start. With five atoms and backbone 0, 1, 2, an
        // order of 4, 3 lets atom 4 refer to 0, 1 and 2 only, while atom 3 may refer to 4 as well.
        for (const auto& atomsOf : values.backbone)
          for (const int a : atomsOf) placed[static_cast<std::size_t>(a)] = true;
        values.atoms.resize(static_cast<std::size_t>(atoms));
        for (py::ssize_t k = 0; k < orderArray.shape(0); ++k) {
          const std::int64_t a = orderArray.at(k);
          // An atom already marked is either a backbone atom or a repeat, and neither may be
          // listed. The range test has to come first, as it guards the lookup.
          if (a < 0 || a >= atoms || placed[static_cast<std::size_t>(a)])
            throw py::value_error("order: every other atom once");
          structure::AtomPlacement& atom = values.atoms[static_cast<std::size_t>(a)];
          for (int j = 0; j < 3; ++j) {
            const std::int64_t ref = references.at(a, j);
            // The atom itself is marked only at the end of this pass, so a reference to itself is
            // refused like one to a later atom. This rules out cycles, and placing atoms in this
            // order finds each reference already there.
            if (ref < 0 || ref >= atoms || !placed[static_cast<std::size_t>(ref)]) {
              throw py::value_error("references: atom " + std::to_string(a) +
                                    " refers to an atom not placed before it");
            }
            atom.ref[static_cast<std::size_t>(j)] = static_cast<int>(ref);
          }
          atom.bond = bonds.at(a);
          atom.angle = angles.at(a);
          atom.torsion = torsions.at(a);
          atom.about = about.at(a);
          // The range test relies on the codes being consecutive, from kOwnTorsion at the bottom
          // to kFromPsi at the top.
          if (atom.about < structure::kOwnTorsion || atom.about > structure::kFromPsi)
            throw py::value_error("torsion_about: -1, 0 to 3 (chi1 to chi4) or 4 (psi)");
          values.order.push_back(static_cast<int>(a));
          placed[static_cast<std::size_t>(a)] = true;
        }
        // Repeats were refused in the loop, so what can still be wrong is an atom left out. After
        // this, each atom is either in the backbone or listed exactly once.
        if (std::find(placed.begin(), placed.end(), false) != placed.end())
          throw py::value_error("order: every other atom once");
        // The result array is created while the interpreter lock is still held, because allocating
        // it is a Python operation.
        py::array_t<double> coordinates({atoms, py::ssize_t{3}});
        {
          py::gil_scoped_release released;
          // The atoms are written straight into the array's memory, viewed as a span of Vec3, so
          // no copy is needed afterwards.
          structure::PlaceInternalCoordinates(residues, values,
                                              {reinterpret_cast<Vec3*>(coordinates.mutable_data()),
                                               static_cast<std::size_t>(atoms)});
        }
        return coordinates;
      },
      py::arg("residue_names"), py::arg("chain_ids"), py::arg("segment_starts"),
      py::arg("atom_residues"), py::arg("backbone"), py::arg("phi"), py::arg("psi"),
      py::arg("omega"), py::arg("chi"), py::arg("geometry"), py::arg("frames"),
      py::arg("references"), py::arg("bonds"), py::arg("angles"), py::arg("torsions"),
      py::arg("torsion_about"), py::arg("order"), py::arg("residue_numbers") = std::vector<int>(),
      py::arg("insertion_codes") = std::vector<std::string>(),
      "The coordinates (atoms, 3) of a structure from its internal coordinates.");
}

}  // namespace pepchain::python
