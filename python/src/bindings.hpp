// The areas of the module pepchain._pepchain, one source file each.
#pragma once

#include <pybind11/pybind11.h>

namespace pepchain::python {

void BindClassic(pybind11::module_& module);
void BindFiles(pybind11::module_& module);
void BindStandard(pybind11::module_& module);
void BindStructures(pybind11::module_& module);
void BindTorsions(pybind11::module_& module);

}  // namespace pepchain::python
