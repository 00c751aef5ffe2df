// Standard files: the structure library's PDB and mmCIF writers and its
// model reader, with pepchain-batch's whole-or-nothing output and its
// formats by name (.cif, .mmcif, .gz), so that a file written from Python has
// the bytes pepchain-batch writes.
#include <pybind11/stl.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "arrays.hpp"
#include "bindings.hpp"
#include "files/gzip_output.hpp"
#include "files/model_input.hpp"
#include "files/output_file.hpp"
#include "files/shown_text.hpp"
#include "structure/file_format.hpp"
#include "structure/hydrogens.hpp"
#include "structure/model_reader.hpp"
#include "structure/program_info.hpp"
#include "structure/residues.hpp"
#include "structure/structure_error.hpp"
#include "structure/structure_writer.hpp"

namespace pepchain::python {
namespace {

// The residues of a str of one-letter codes, or of a sequence of names.
std::vector<const structure::ResidueType*> TypesOfCodes(py::handle sequence) {
  std::vector<std::string> codes;
  if (py::isinstance<py::str>(sequence)) {
    for (const char code : sequence.cast<std::string>()) codes.emplace_back(1, code);
  } else {
    codes = sequence.cast<std::vector<std::string>>();
  }
  std::vector<const structure::ResidueType*> types;
  types.reserve(codes.size());
  for (const std::string& code : codes) {
    const structure::ResidueType* type = structure::FindResidueType(code);
    if (type == nullptr) throw py::value_error("unknown residue: " + code);
    types.push_back(type);
  }
  return types;
}

// Writes `models` models of `topology` to `path` whole or not at all, in
// the format its name asks for, as pepchain-batch writes them.
void WriteFile(const std::string& path, const structure::Topology& topology,
               std::span<const structure::Vec3> values, int models) {
  // A NaN or infinite coordinate (an edit gone wrong) would be written as
  // "nan" into an mmCIF file that no reader takes.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const structure::Vec3& p = values[i];
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) continue;
    const std::size_t atom = i % topology.atoms.size();
    throw py::value_error("coordinates: " +
                          (models > 1
                               ? "model " + std::to_string(i / topology.atoms.size() + 1) + ", "
                               : std::string()) +
                          "atom " + std::to_string(atom) + " (" +
                          std::string(topology.atoms[atom].name) + "): not a finite number");
  }
  const structure::WriteOptions options{structure::kStandardFilesProgram, models};
  std::optional<files::OutputFailure> hostFailure;
  {
    py::gil_scoped_release released;
    try {
      const structure::NamedFormat named = structure::FormatOfName(path);
      const std::string bytes = structure::StructureText(named.format, topology, values, options);
      files::WholeOutput output(path);
      files::GzipStage stage(output, named.gzip);
      stage.Write(bytes);
      stage.Finish();
      output.Commit();
    } catch (const structure::StructureError& error) {
      // The file's name first, as pepchain-batch names it.
      structure::ErrorPlace where = error.Where();
      where.file = path;
      throw structure::StructureError(error.Kind(), path + ": " + error.what(), where);
    } catch (const files::OutputFailure& host) {
      hostFailure = host;
    }
  }
  if (hostFailure) RaiseHostFailure(hostFailure->error, files::FailureText(*hostFailure), path);
}

}  // namespace

void ReadInput(const std::string& path, const std::function<void(const std::string&)>& read) {
  std::string failure;
  int hostError = 0;
  {
    py::gil_scoped_release released;
    try {
      read(files::ReadModelInput(path));
    } catch (const structure::StructureError& error) {
      failure = files::ShownText(error.Text());
    } catch (const files::OutputFailure& host) {
      // A limit or damaged gzip data is the input's fault, not the host's.
      if (host.text.empty()) {
        hostError = host.error;
      } else {
        failure = files::ShownText(path) + ": " + host.text;
      }
    }
  }
  if (hostError != 0) RaiseHostFailure(hostError, "", path);
  RaiseIfFailed(failure);
}

void BindFiles(py::module_& module) {
  module.def(
      "write_standard",
      [](const std::string& path, py::handle sequence, bool oxt, py::handle coordinateValue,
         bool hydrogens, const std::string& capsText) {
        RequirePlainPath(path);
        const structure::Caps caps = CapsArgument(capsText);
        const structure::Topology chain = structure::MakeTopology(TypesOfCodes(sequence), oxt);
        const structure::Topology heavy =
            caps.Any()
                ? structure::AddCaps(chain, caps, structure::GeometryPreset::kStandard).topology
                : chain;
        const structure::Topology topology =
            hydrogens ? structure::AddHydrogens(heavy).topology : heavy;
        const py::array probe = py::array::ensure(coordinateValue);
        const py::ssize_t models = probe && probe.ndim() == 3 ? probe.shape(0) : 1;
        if (models == 0) throw py::value_error("coordinates: no models to write");
        const py::array_t<double, py::array::c_style> coordinates =
            ShapedArgument(coordinateValue, "coordinates",
                           {models, static_cast<py::ssize_t>(topology.atoms.size()), 3});
        const std::span<const structure::Vec3> values(
            reinterpret_cast<const structure::Vec3*>(coordinates.data()),
            static_cast<std::size_t>(models) * topology.atoms.size());
        WriteFile(path, topology, values, static_cast<int>(models));
      },
      py::arg("path"), py::arg("sequence"), py::arg("oxt"), py::arg("coordinates"),
      py::arg("hydrogens") = false, py::arg("caps") = "",
      "Writes standard PDB (mmCIF for .cif or .mmcif, gzip for .gz) of every model, as "
      "pepchain-batch does.");

  module.def(
      "write_structure",
      [](const std::string& path, const std::vector<std::string>& residueNames,
         const std::vector<std::string>& chainIds, const std::vector<int>& numbers,
         const std::vector<std::string>& insertionCodes, const std::vector<std::string>& atomNames,
         const std::vector<std::string>& elements, const std::vector<int>& atomResidues,
         py::handle coordinateValue) {
        RequirePlainPath(path);
        const std::size_t residues = residueNames.size();
        if (chainIds.size() != residues || numbers.size() != residues ||
            insertionCodes.size() != residues)
          throw py::value_error("chain_ids, residue_numbers, insertion_codes: one per residue");
        if (elements.size() != atomNames.size() || atomResidues.size() != atomNames.size())
          throw py::value_error("elements, atom_residues: one per atom");
        // The structure's own atoms and names, as a topology the writers take.
        structure::Topology topology;
        const std::vector<const structure::ResidueType*> types =
            TypesOfCodes(py::cast(residueNames));
        for (std::size_t r = 0; r < residues; ++r) {
          if (insertionCodes[r].size() > 1)
            throw py::value_error("insertion_codes: one letter or none");
          topology.residues.push_back(
              {types[r], numbers[r], 0, 0, insertionCodes[r].empty() ? ' ' : insertionCodes[r][0]});
        }
        for (std::size_t a = 0; a < atomNames.size(); ++a) {
          const int r = atomResidues[a];
          if (r < 0 || static_cast<std::size_t>(r) >= residues ||
              (a > 0 && r != atomResidues[a - 1] && r != atomResidues[a - 1] + 1) ||
              (a == 0 && r != 0))
            throw py::value_error("atom_residues: each residue's atoms together, in order");
          structure::Element element = structure::Element::kH;
          bool known = false;
          for (const structure::Element candidate :
               {structure::Element::kC, structure::Element::kN, structure::Element::kO,
                structure::Element::kS, structure::Element::kH}) {
            if (structure::ElementSymbol(candidate) == elements[a]) {
              element = candidate;
              known = true;
            }
          }
          if (!known) throw py::value_error("elements: not one of C, N, O, S, H: " + elements[a]);
          if (atomNames[a].empty() || atomNames[a].size() > 4)
            throw py::value_error("atom_names: one to four characters: " + atomNames[a]);
          structure::Residue& residue = topology.residues[static_cast<std::size_t>(r)];
          if (residue.atomCount == 0) residue.firstAtom = static_cast<int>(a);
          ++residue.atomCount;
          topology.atoms.push_back({atomNames[a], element, r});
        }
        for (std::size_t r = 0; r < residues; ++r) {
          if (topology.residues[r].atomCount == 0)
            throw py::value_error("atom_residues: every residue needs its atoms");
          if (r == 0 || chainIds[r] != chainIds[r - 1])
            topology.chains.push_back({chainIds[r], static_cast<int>(r), 0, false});
          ++topology.chains.back().residueCount;
        }
        const py::array_t<double, py::array::c_style> coordinates = ShapedArgument(
            coordinateValue, "coordinates", {static_cast<py::ssize_t>(atomNames.size()), 3});
        WriteFile(path, topology,
                  {reinterpret_cast<const structure::Vec3*>(coordinates.data()), atomNames.size()},
                  1);
      },
      py::arg("path"), py::arg("residue_names"), py::arg("chain_ids"), py::arg("residue_numbers"),
      py::arg("insertion_codes"), py::arg("atom_names"), py::arg("elements"),
      py::arg("atom_residues"), py::arg("coordinates"),
      "Writes one model of a structure's own atoms (PDB, mmCIF for .cif or .mmcif, gzip for "
      ".gz), its chains, numbers and atom names as given.");

  module.def(
      "read_standard_model",
      [](const std::string& path) {
        RequirePlainPath(path);
        structure::ModelSet set;
        bool table = false;
        ReadInput(path, [&](const std::string& text) {
          table = structure::IsModelTable(text);
          set = structure::ReadModels(text, path);
        });
        // The package builds one chain numbered 1, 2, 3, ...: a table's chain
        // or number column is refused rather than dropped without a word.
        if (!set.chains.empty() || !set.numbers.empty()) {
          throw py::value_error(files::ShownText(path) + ": a table's " +
                                (set.chains.empty() ? "number" : "chain") +
                                " column, which pepchain-batch takes and the Python package "
                                "does not yet");
        }
        const py::ssize_t models = set.Models();
        const py::ssize_t residues = set.Residues();
        auto table2d = [&](const std::vector<double>& values) {
          return py::array_t<double>({models, residues}, values.data());
        };
        std::string codes;
        for (const structure::ResidueType* type : set.sequence) codes += type->code;
        py::dict read;
        read["phi"] = table2d(set.phi);
        read["psi"] = table2d(set.psi);
        read["omega"] = table2d(set.omega);
        read["chi"] = set.chi.empty() ? py::object(py::none())
                                      : py::object(py::array_t<double>(
                                            {models, residues, py::ssize_t{4}}, set.chi.data()));
        // A table's pucker column: "endo", "exo" or None (the ring that fits
        // phi), models x residues; None without the column.
        if (set.puckers.empty()) {
          read["pucker"] = py::none();
        } else {
          py::list puckers;
          for (py::ssize_t m = 0; m < models; ++m) {
            py::list row;
            for (py::ssize_t r = 0; r < residues; ++r) {
              switch (set.puckers[static_cast<std::size_t>(m * residues + r)]) {
                case structure::Pucker::kEndo:
                  row.append("endo");
                  break;
                case structure::Pucker::kExo:
                  row.append("exo");
                  break;
                case structure::Pucker::kDefault:
                  row.append(py::none());
                  break;
              }
            }
            puckers.append(row);
          }
          read["pucker"] = puckers;
        }
        read["sequence"] = codes;
        read["table"] = table;
        read["model_column"] = set.hasModelColumn;
        read["names"] = set.names;
        read["warnings"] = set.warnings;
        return read;
      },
      py::arg("path"), "The models of a table or classic model file, read as pepchain-batch does.");
}

}  // namespace pepchain::python
