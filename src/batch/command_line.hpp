// The command line of pepchain-batch: options and operands in the GNU manner
// (options before, among or after the operands, "--" ends the options), and
// the list of models to run that it stands for.
//
//   pepchain-batch [OPTIONS] MODEL OUTPUT
//   pepchain-batch [OPTIONS] -d DIR MODEL...
//   pepchain-batch [OPTIONS] -o FILE MODEL...
//   pepchain-batch [OPTIONS] --ss STRING OUTPUT
//   pepchain-batch --extract [--gzip] STRUCTURE TABLE
//   pepchain-batch --extract [--gzip] -d DIR STRUCTURE...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosted/model_job.hpp"
#include "structure/builder.hpp"
#include "structure/caps.hpp"
#include "structure/file_format.hpp"
#include "structure/residues.hpp"

namespace pepchain::batch {

// One model to run (hosted/model_job.hpp): the batch program's jobs are
// those of the classic stages.
using hosted::ModelJob;

struct BatchCommand {
  enum class Action { kRun, kHelp, kVersion, kTemplates, kUsageError };
  Action action = Action::kRun;
  std::string usageError;  // for kUsageError: "missing operand", "unrecognized option '--x'"
  std::vector<ModelJob> jobs;
  // --classic: each job as pepchain runs it, to the byte. Otherwise each job
  // writes a standard file, or with -o (`oneFile`) all of them together put
  // their models into the one output.
  bool classic = false;
  bool oneFile = false;
  // For standard files: --geometry and --no-oxt.
  structure::GeometryPreset geometry = structure::GeometryPreset::kStandard;
  bool oxt = true;
  // -d DIR: the directory every output goes into ("" without -d).
  std::string directory;
  // --null: each result line ends with a null byte and shows the model's
  // name as it is, instead of a line feed after the name with its control
  // characters escaped.
  bool nullLines = false;
  // --sync: every output is on the disk before its result line is printed.
  bool sync = false;
  // --sequence: the residues of every model that does not name its own
  // (classic models, tables without a residue column); empty without it.
  std::vector<const structure::ResidueType*> sequence;
  // --ss: the one model of the run, its residues' secondary-structure
  // presets (H, G, I, E, P or L, structure/secondary_structure.hpp) instead
  // of a file; its one job's model is "--ss", as the result line names it.
  std::string ss;
  // --check: each model's heavy-atom clashes on standard error.
  bool check = false;
  // --hydrogens: the standard files with every hydrogen.
  bool hydrogens = false;
  // --caps: an acetyl on the N terminus, an N-methylamide or amide on the C
  // terminus (which then has no OXT).
  structure::Caps caps;
  // --extract: each job's model is a structure file (PDB or PDBx/mmCIF) and
  // its output the table that rebuilds it (with -d, DIR/NAME.tsv).
  bool extract = false;
};

// Reads the arguments after the program name. --help and --version act where
// they stand; the first fault is a usage error.
//   {"-d", "out", "a.mod", "b/c.model"} -> jobs a.mod -> out/a.pdb, b/c.model -> out/c.pdb
//   {"--cif", "m.mod", "-"}             -> one job, mmCIF on standard output
//   {"m.mod"}                           -> usage error "missing OUTPUT operand after 'm.mod'"
//   {"-o", "all.cif", "a.mod", "b.tsv"} -> jobs a.mod -> all.cif, b.tsv -> all.cif
//   {"--sequence", "AAA", "--ss", "HHH", "h.pdb"} -> one job of three helical alanines
//   {"--ss", "HHH", "-o", "h.cif"}      -> the same, glycines, to h.cif
//   {"--extract", "-d", "t", "1abc.cif.gz"} -> one extraction, 1abc.cif.gz -> t/1abc.tsv
BatchCommand ParseCommandLine(const std::vector<std::string>& arguments);

// The output name of a model under -d: its file name with the extension
// replaced, and .gz after it when compressed. ("out", "models/helix.mod",
// kMmCif) -> "out/helix.cif"; ("out/", ".hidden", kPdb, gzip) ->
// "out/.hidden.pdb.gz".
std::string OutputInDirectory(const std::string& directory, const std::string& model,
                              structure::FileFormat format, bool gzip = false);

// The table of a structure file under -d: its name without .gz and its
// extension, and .tsv. ("t", "in/1abc.pdb.gz") -> "t/1abc.tsv"
std::string TableInDirectory(const std::string& directory, const std::string& structure);

// When two jobs of different models would write the same output: the usage
// error that names both ("'a/x.mod' and 'b/x.mod' would both write
// 'out/x.pdb'"), else "". The same model given twice is one model run twice.
// Standard output ("-") is never a clash.
std::string OutputClash(const std::vector<ModelJob>& jobs);

// The --help text, its options' lines made from the same table the parser
// reads them with.
std::string_view UsageText();
// What a usage error prints on standard error: its line, and where the help
// is. "missing operand" -> "pepchain-batch: missing operand\nTry
// 'pepchain-batch --help' for more information.\n"
std::string UsageErrorText(std::string_view line);
// The --version text: "pepchain-batch 2.0\n", with the project's version.
std::string_view VersionText();

}  // namespace pepchain::batch
