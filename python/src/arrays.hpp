// The boundary between numpy and the libraries: arguments checked for shape,
// dtype and finite values, with messages that name the argument, and results
// handed over without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "structure/caps.hpp"

namespace pepchain::python {

namespace py = pybind11;

// A torsion argument: 1-D (residues) for one chain or 2-D (models, residues)
// for many, as contiguous float64 (integers and floats of every width are
// converted; other kinds are refused), with at least one residue and model.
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
//   "phi: expected at least 1 residue, got shape (0,)"
TorsionTable TorsionArgument(py::handle value, const char* name);

// `value` as a float64 array of exactly `shape`, contiguous; ValueError
// naming `name` otherwise ("chi: expected shape (2, 18, 4), got (2, 18)").
py::array_t<double, py::array::c_style> ShapedArgument(py::handle value, const char* name,
                                                       const std::vector<py::ssize_t>& shape);
// The same for an argument that may take one of several shapes
// ("chi: expected shape (18, 4) or (2, 18, 4), got (2, 18)").
py::array_t<double, py::array::c_style> ShapedArgument(
    py::handle value, const char* name, std::initializer_list<std::vector<py::ssize_t>> shapes);

// The residue whose value of a torsion no chain uses: the first phi, the
// last omega. There NaN (what pepchain.torsions gives for it) is taken.
enum class UnusedResidue { kNone, kFirst, kLast };

// Throws ValueError when `table` holds a value that is not finite:
// "phi: model 1, residue 3: not a number: nan", as pepchain-batch says it of a
// model's item; models are numbered from `firstModel` (a part of a larger
// set names the set's numbers).
void RequireFinite(const TorsionTable& table, const char* name,
                   UnusedResidue unused = UnusedResidue::kNone, std::size_t firstModel = 1);

// Throws ValueError unless `other` has the shape of `first`, or, when it
// `broadcasts`, is the 1-D row of a 2-D `first` that every model shares:
// "psi: shape (2, 5) does not match phi's (2, 4)".
void RequireSameShape(const TorsionTable& first, const char* firstName, const TorsionTable& other,
                      const char* otherName, bool broadcasts = false);

// Throws ValueError for a path with a NUL byte, which the host would cut
// there, as Python's own open does: "embedded null byte".
void RequirePlainPath(const std::string& path);

// The caps of names separated by commas ("ACE,NME"; "" none). Throws
// ValueError: "caps: invalid cap in 'ACE,XYZ' (ACE for the N terminus, NME or
// NH2 for the C terminus)".
structure::Caps CapsArgument(const std::string& text);

// A new, owned float64 array of (models, atoms, 3), not yet filled.
py::array_t<double> NewCoordinates(std::size_t models, std::size_t atoms);

// Reads `path` as pepchain-batch reads a model or structure file (whole,
// gzip told by its first bytes, bounded) and hands its text to `read`,
// both without the GIL. Raises what fails as pepchain-batch says it: the
// library's StructureError and a damaged or oversized input as ValueError,
// the host's failure to open or read as its OSError.
void ReadInput(const std::string& path, const std::function<void(const std::string&)>& read);

// Raises the library's ValueError-type failures: an empty text is success.
inline void RaiseIfFailed(const std::string& failure) {
  if (!failure.empty()) throw py::value_error(failure);
}

// Raises a failure of the file system as Python's OSError of that code
// (FileNotFoundError, IsADirectoryError, ...), with `text` as its strerror
// (the host's text for the code when empty) and `path` as its filename:
//   (ENOENT, "", "a/x.pdb") -> FileNotFoundError(2, "No such file or directory", "a/x.pdb")
[[noreturn]] void RaiseHostFailure(int error, const std::string& text, const std::string& path);

// "(2, 18)": a shape as Python prints it.
std::string ShapeText(const py::array& array);

}  // namespace pepchain::python
