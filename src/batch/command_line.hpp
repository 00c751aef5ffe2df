// The command line of pepchain-batch: options and operands in the GNU manner
// (options before, among or after the operands, "--" ends the options), and
// the list of models to run that it stands for.
//
//   pepchain-batch [OPTIONS] MODEL OUTPUT
//   pepchain-batch [OPTIONS] -d DIR MODEL...
//   pepchain-batch [OPTIONS] -o FILE MODEL...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backbone/coordinate_writer.hpp"
#include "structure/builder.hpp"

namespace pepchain::batch {

// One model to run: its file ("-" for standard input), where its coordinates
// go ("-" for standard output) and in which format.
struct ModelJob {
  std::string model;
  std::string output;
  CoordinateFormat format = CoordinateFormat::kPdbRecords;
};

struct BatchCommand {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string usageError;  // for kUsageError: "missing operand", "unrecognized option '--x'"
  std::vector<ModelJob> jobs;
  // --classic: each job as pepchain runs it, to the byte. Otherwise the jobs
  // write standard files, and consecutive jobs with the same output (all of
  // them with -o FILE) put their models into that one file.
  bool classic = false;
  // For standard files: --geometry and --no-oxt.
  structure::GeometryPreset geometry = structure::GeometryPreset::kStandard;
  bool oxt = true;
};

// Reads the arguments after the program name. --help and --version act where
// they stand; the first fault is a usage error.
//   {"-d", "out", "a.mod", "b/c.model"} -> jobs a.mod -> out/a.pdb, b/c.model -> out/c.pdb
//   {"--cif", "m.mod", "-"}             -> one job, mmCIF on standard output
//   {"m.mod"}                           -> usage error "missing OUTPUT operand after 'm.mod'"
//   {"-o", "all.cif", "a.mod", "b.tsv"} -> jobs a.mod -> all.cif, b.tsv -> all.cif
BatchCommand ParseCommandLine(const std::vector<std::string>& arguments);

// The output name of a model under -d: its file name with the extension
// replaced. ("out", "models/helix.mod", kMmCif) -> "out/helix.cif";
// ("out/", ".hidden", kPdbRecords) -> "out/.hidden.pdb".
std::string OutputInDirectory(const std::string& directory, const std::string& model,
                              CoordinateFormat format);

// The format an output name asks for: mmCIF when it ends in ".cif" in any
// letter case ("x.CIF"), else records.
CoordinateFormat FormatOfName(std::string_view output);

// The --help text.
std::string_view UsageText();
// The --version text.
std::string_view VersionText();

}  // namespace pepchain::batch
