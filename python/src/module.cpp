// pepchain._pepchain: the compiled half of the Python package pepchain. The
// package (python/pepchain/) gives the documented API; this module converts
// arrays, checks them and releases the GIL around the libraries' work.
#include <pybind11/pybind11.h>

#include <string>

#include "bindings.hpp"
#include "files/output_file.hpp"
#include "pepchain_version.hpp"
#include "structure/structure_error.hpp"

PYBIND11_MODULE(_pepchain, module) {
  module.doc() = "The compiled part of pepchain; use the package pepchain.";
  module.attr("__version__") = std::string(pepchain::kVersion);
  // The classic program's channels open host paths through the host's file
  // system, as in pepchain-batch, which keeps the host's reason for a failed
  // write; there is no terminal to speak of.
  pepchain::files::InstallHostFileSystem();
  // The structure library's one error is a ValueError: the input, the
  // format or the values passed do not fit (the host's files raise OSError).
  pybind11::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const pepchain::structure::StructureError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    }
  });
  pepchain::python::BindClassic(module);
  pepchain::python::BindFiles(module);
  pepchain::python::BindStandard(module);
  pepchain::python::BindStructures(module);
  pepchain::python::BindTorsions(module);
}
