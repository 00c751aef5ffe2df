// One model of pepchain-batch, from its file to its coordinates: the reader,
// the builder and the writers of pepchain, without prompts or console text,
// on host paths as given. The output appears whole or not at all: it is
// written to a temporary file in its directory, put on disk and renamed over
// OUTPUT; after a failure the temporary file is removed and OUTPUT is as it was.
#pragma once

#include <string>
#include <vector>

#include "batch/command_line.hpp"
#include "textio/arithmetic.hpp"

namespace pepchain::batch {

// Where a run's lines go.
struct JobReport {
  // "-\t3.494035" for a model written, without the line end; the model's
  // name is shown escaped (shown_text.hpp).
  std::string resultLine;
  // The distance of a model written: "3.494035".
  std::string distance;
  // The lines on standard error, without "pepchain-batch: " and line end:
  // "helix.mod: residue 3 of 10, phi: Input past end of file". A warning
  // (a wrong marker) does not make the job fail.
  std::vector<std::string> messages;
  bool written = false;
};

// Runs one model. The program's data, channels and statement state start
// afresh, so jobs run one after the other in one process do not see each
// other. Example: {"helix.mod", "helix.pdb"} writes helix.pdb and gives the
// result line "helix.mod\t6.799784".
JobReport RunModelJob(const ModelJob& job);

// 0 when `directory` is a directory this process may create files in, else
// the host's code (ENOENT, ENOTDIR, EACCES, ...).
int DirectoryRefusal(const std::string& directory);

// The digits pepchain prints for a distance, without the sign blank:
// 3.494035 -> "3.494035", 0.5 -> ".5", 0 -> "0".
std::string DistanceDigits(Real distance);

}  // namespace pepchain::batch
