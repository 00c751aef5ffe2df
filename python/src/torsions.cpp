// Torsions measured back from coordinates (structure/torsions.hpp), for
// pepchain.torsions.
#include "structure/torsions.hpp"

#include <pybind11/stl.h>

#include "arrays.hpp"
#include "bindings.hpp"
#include "structure/residues.hpp"

namespace pepchain::python {

void BindTorsions(py::module_& module) {
  module.def(
      "measure_torsions",
      [](const std::vector<std::string>& sequence, bool oxt, py::handle coordinateValue) {
        std::vector<const structure::ResidueType*> types;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
          const structure::ResidueType* type = structure::FindResidueType(sequence[i]);
          if (type == nullptr) {
            throw py::value_error("sequence: residue " + std::to_string(i + 1) +
                                  ": unknown residue: " + sequence[i]);
          }
          types.push_back(type);
        }
        const structure::Topology topology = structure::MakeTopology(types, oxt);
        const py::array probe = py::array::ensure(coordinateValue);
        const py::ssize_t models = probe && probe.ndim() == 3 ? probe.shape(0) : 1;
        const py::array_t<double, py::array::c_style> coordinates =
            ShapedArgument(coordinateValue, "coordinates",
                           {models, static_cast<py::ssize_t>(topology.atoms.size()), 3});

        const py::ssize_t residues = static_cast<py::ssize_t>(topology.residues.size());
        py::array_t<double> phi({models, residues});
        py::array_t<double> psi({models, residues});
        py::array_t<double> omega({models, residues});
        py::array_t<double> chi({models, residues, py::ssize_t{4}});
        const std::size_t values = static_cast<std::size_t>(models * residues);
        const structure::MeasuredTorsions out{{phi.mutable_data(), values},
                                              {psi.mutable_data(), values},
                                              {omega.mutable_data(), values},
                                              {chi.mutable_data(), 4 * values}};
        {
          py::gil_scoped_release released;
          structure::MeasureTorsions(topology,
                                     {reinterpret_cast<const structure::Vec3*>(coordinates.data()),
                                      static_cast<std::size_t>(models) * topology.atoms.size()},
                                     static_cast<int>(models), out);
        }
        return py::make_tuple(phi, psi, omega, chi);
      },
      py::arg("sequence"), py::arg("oxt"), py::arg("coordinates"),
      "phi, psi, omega (models, residues) and chi (models, residues, 4), in degrees.");
}

}  // namespace pepchain::python
