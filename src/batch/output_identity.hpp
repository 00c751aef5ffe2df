// Outputs told apart by the files they are, not by their names: an OUTPUT
// that is one of the run's MODELs, which writing it would destroy.
#pragma once

#include <span>
#include <string>

#include "batch/command_line.hpp"
#include "platform/file_system.hpp"

namespace pepchain::batch {

// The usage error when an OUTPUT of `jobs` is the same file (device and
// inode, whatever links or names reach it) as one of their MODELs, else "".
// "-" is the file of standard input for a MODEL, of standard output for an
// OUTPUT. A character device (a terminal, the null device) or a directory is
// never such a clash: nothing is replaced there.
//   {"in.tsv" -> "in.tsv"}        -> "OUTPUT 'in.tsv' is the same file as MODEL 'in.tsv'"
//   {"a.mod" -> "link-to-a.mod"}  -> "OUTPUT 'link-to-a.mod' is the same file as MODEL 'a.mod'"
// With `extracting` (--extract) the operands are named as its usage names
// them: "TABLE 'x.pdb' is the same file as STRUCTURE 'x.pdb'".
std::string OutputOverModel(std::span<const ModelJob> jobs, platform::FileSystem& files,
                            bool extracting = false);

}  // namespace pepchain::batch
