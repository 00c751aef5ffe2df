// Argument checks at the boundary (arrays.hpp).
#include "arrays.hpp"

#include <cmath>

namespace pepchain::python {
namespace {

std::string ShapeText(const std::vector<py::ssize_t>& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  if (shape.size() == 1) text += ",";
  return text + ")";
}

// `value` as an array of real numbers, converted to contiguous float64.
py::array_t<double, py::array::c_style> RealArray(py::handle value, const char* name) {
  py::array given = py::array::ensure(value);
  if (!given) throw py::value_error(std::string(name) + ": expected an array of real numbers");
  const char kind = given.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::value_error(std::string(name) + ": expected real numbers, got dtype " +
                          std::string(py::str(given.dtype())));
  }
  return py::array_t<double, py::array::c_style>::ensure(given);
}

}  // namespace

std::string ShapeText(const py::array& array) {
  return ShapeText(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()));
}

TorsionTable TorsionArgument(py::handle value, const char* name) {
  TorsionTable table;
  table.array = RealArray(value, name);
  const py::ssize_t dimensions = table.array.ndim();
  if (dimensions == 1) {
    table.models = 1;
    table.residues = static_cast<std::size_t>(table.array.shape(0));
  } else if (dimensions == 2) {
    table.manyModels = true;
    table.models = static_cast<std::size_t>(table.array.shape(0));
    table.residues = static_cast<std::size_t>(table.array.shape(1));
  } else {
    throw py::value_error(std::string(name) +
                          ": expected a 1-D (residues) or 2-D (models, residues) array, got " +
                          std::to_string(dimensions) + "-D");
  }
  return table;
}

py::array_t<double, py::array::c_style> ShapedArgument(py::handle value, const char* name,
                                                       const std::vector<py::ssize_t>& shape) {
  py::array_t<double, py::array::c_style> array = RealArray(value, name);
  const std::vector<py::ssize_t> given(array.shape(), array.shape() + array.ndim());
  if (given != shape) {
    throw py::value_error(std::string(name) + ": expected shape " + ShapeText(shape) + ", got " +
                          ShapeText(given));
  }
  return array;
}

void RequireFinite(const TorsionTable& table, const char* name) {
  const std::span<const double> values = table.Values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isfinite(values[i])) continue;
    const std::size_t model = i / table.residues;
    const std::size_t residue = i % table.residues;
    const std::string fault = std::isnan(values[i]) ? "not a number: nan"
                              : values[i] > 0       ? "not a finite number: inf"
                                                    : "not a finite number: -inf";
    throw py::value_error(std::string(name) + ": model " + std::to_string(model + 1) +
                          ", residue " + std::to_string(residue + 1) + ": " + fault);
  }
}

void RequireSameShape(const TorsionTable& first, const char* firstName, const TorsionTable& other,
                      const char* otherName) {
  if (first.array.ndim() == other.array.ndim() && first.models == other.models &&
      first.residues == other.residues) {
    return;
  }
  throw py::value_error(std::string(otherName) + ": shape " + ShapeText(other.array) +
                        " does not match " + firstName + "'s " + ShapeText(first.array));
}

py::array_t<double> NewCoordinates(std::size_t models, std::size_t atoms) {
  return py::array_t<double>({static_cast<py::ssize_t>(models), static_cast<py::ssize_t>(atoms),
                              static_cast<py::ssize_t>(3)});
}

}  // namespace pepchain::python
