// One extraction of pepchain-batch --extract: a structure file read (PDB or
// PDBx/mmCIF, gzip or not, from a file or standard input) and measured into
// the table that rebuilds it (extract/extract_structure.hpp), written whole
// or not at all (gzip-compressed for a name ending in .gz). What the extraction leaves out is said,
// one line each, after the structure's name; a structure that does not read, or has no amino-acid
// chain, writes nothing.
#pragma once

#include <string>
#include <vector>

#include "batch/command_line.hpp"

namespace pepchain::batch {

struct ExtractReport {
  // The lines on standard error, without "pepchain-batch: " and line end:
  // "1abc.pdb: chain A: 120 waters skipped".
  std::vector<std::string> messages;
  bool written = false;
};

// Extracts the structure `job.model` into the table `job.output`.
ExtractReport RunExtraction(const ModelJob& job);

}  // namespace pepchain::batch
