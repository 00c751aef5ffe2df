// The boundary between numpy and the libraries: arguments checked for shape,
// dtype and finite values, with messages that name the argument, and results
// handed over without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace pepchain::python {

namespace py = pybind11;

// A torsion argument: 1-D (residues) for one chain or 2-D (models, residues)
// for many, as contiguous float64 (integers and float32 are converted; other
// kinds are refused).
struct TorsionTable {
  py::array_t<double, py::array::c_style> array;
  std::size_t models = 0;
  std::size_t residues = 0;
  bool manyModels = false;  // given 2-D

  std::span<const double> Values() const { return {array.data(), models * residues}; }
};

// `value` as a torsion table. Throws ValueError naming `name`:
//   "phi: expected a 1-D (residues) or 2-D (models, residues) array, got 3-D"
//   "psi: expected real numbers, got <U1"
TorsionTable TorsionArgument(py::handle value, const char* name);

// `value` as a float64 array of exactly `shape`, contiguous; ValueError
// naming `name` otherwise ("chi: expected shape (2, 18, 4), got (2, 18)").
py::array_t<double, py::array::c_style> ShapedArgument(py::handle value, const char* name,
                                                       const std::vector<py::ssize_t>& shape);

// Throws ValueError when `table` holds a value that is not finite:
// "phi: model 1, residue 3: not a number: nan", as pepchain-batch says it of a
// model's item.
void RequireFinite(const TorsionTable& table, const char* name);

// Throws ValueError unless `other` has the shape of `first`:
// "psi: shape (2, 5) does not match phi's (2, 4)".
void RequireSameShape(const TorsionTable& first, const char* firstName, const TorsionTable& other,
                      const char* otherName);

// A new, owned float64 array of (models, atoms, 3), not yet filled.
py::array_t<double> NewCoordinates(std::size_t models, std::size_t atoms);

// Runs the library's ValueError-type failures: an empty text is success.
inline void RaiseIfFailed(const std::string& failure) {
  if (!failure.empty()) throw py::value_error(failure);
}

// "(2, 18)": a shape as Python prints it.
std::string ShapeText(const py::array& array);

}  // namespace pepchain::python
