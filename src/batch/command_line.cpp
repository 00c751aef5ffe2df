// The command line of pepchain-batch.
#include "batch/command_line.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "extract/structure_file.hpp"
#include "files/shown_text.hpp"
#include "pepchain_version.hpp"
#include "structure/secondary_structure.hpp"

namespace pepchain::batch {
namespace {

// What the options of a command line said, before they are checked together.
struct GivenOptions {
  std::optional<std::string> directory;
  std::optional<std::string> output;  // -o
  std::optional<std::string> geometry;
  std::optional<std::string> sequence;
  std::optional<std::string> ss;
  std::optional<std::string> caps;
  std::optional<structure::FileFormat> forced;  // --cif, --pdb
  bool gzip = false;
  bool classic = false;
  bool noOxt = false;
  bool lenient = false;
  bool nullLines = false;
  bool sync = false;
  bool check = false;
  bool hydrogens = false;
  bool extract = false;
};

// One option: how it is spelled, what it does, and its lines of the help.
// It does one of four things: sets a value (`value`, the option takes an
// `argument`), sets a switch (`flag`), forces a format, or ends the reading
// with an action (--help).
struct Option {
  char letter = 0;                 // 'd' for -d, 0 when it has no short form
  std::string_view name = {};      // "--directory"
  std::string_view argument = {};  // "DIR" when it takes one, else ""
  std::string_view help = {};      // its help, '\n' between the lines
  std::optional<std::string> GivenOptions::*value = nullptr;
  bool GivenOptions::*flag = nullptr;
  std::optional<structure::FileFormat> format = std::nullopt;
  std::optional<BatchCommand::Action> action = std::nullopt;
};

using Action = BatchCommand::Action;

// The options in the order the help lists them.
constexpr Option kOptions[] = {
    {.letter = 'd',
     .name = "--directory",
     .argument = "DIR",
     .help = "write each MODEL's file into DIR, one after the other",
     .value = &GivenOptions::directory},
    {.letter = 'o',
     .name = "--output",
     .argument = "FILE",
     .help = "write the models of every MODEL into FILE (MODEL/ENDMDL\n"
             "blocks of a PDB file, or models of one mmCIF file)",
     .value = &GivenOptions::output},
    {.name = "--cif",
     .help = "write PDBx/mmCIF (what an OUTPUT ending in .cif or .mmcif\n"
             "gets)",
     .format = structure::FileFormat::kMmCif},
    {.name = "--pdb",
     .help = "write PDB, whatever OUTPUT's name",
     .format = structure::FileFormat::kPdb},
    {.name = "--gzip",
     .help = "compress every OUTPUT with gzip (what an OUTPUT ending in\n"
             ".gz gets); with -d, DIR/NAME.pdb.gz or DIR/NAME.cif.gz\n"
             "(DIR/NAME.tsv.gz for the tables of --extract)",
     .flag = &GivenOptions::gzip},
    {.name = "--geometry",
     .argument = "SET",
     .help = "bond lengths and angles: standard (Engh & Huber, the\n"
             "default) or classic (pepchain's)",
     .value = &GivenOptions::geometry},
    {.name = "--no-oxt", .help = "no OXT atom on the last residue", .flag = &GivenOptions::noOxt},
    {.name = "--sequence",
     .argument = "SEQ",
     .help = "the residues of each classic model (or table without a\n"
             "residue column), one-letter codes, one per residue:\n"
             "--sequence ACDEFGHIKLMNPQRSTVWY, or names and states\n"
             "separated by commas: --sequence GLY,HID,GLY",
     .value = &GivenOptions::sequence},
    {.name = "--ss",
     .argument = "STRING",
     .help = "build one model instead of reading MODELs: one\n"
             "secondary-structure letter a residue gives its phi\n"
             "and psi: H alpha helix, G 3-10 helix, I pi helix,\n"
             "E strand, P polyproline II, L left-handed alpha\n"
             "helix; with --sequence for the residues (glycine\n"
             "without): --sequence AAAAA --ss HHHHH h.pdb",
     .value = &GivenOptions::ss},
    {.name = "--check",
     .help = "print each model's clashes on standard error: heavy\n"
             "atoms closer than 2.2 A that are neither bonded nor\n"
             "bonded to a common atom, both atoms named (never a\n"
             "hydrogen)",
     .flag = &GivenOptions::check},
    {.name = "--hydrogens",
     .help = "write every hydrogen too, named as the PDB names them,\n"
             "with a charged amine and carboxylate at the termini",
     .flag = &GivenOptions::hydrogens},
    {.name = "--caps",
     .argument = "CAPS",
     .help = "cap the chain: ACE (acetyl) on the N terminus, NME\n"
             "(N-methylamide) or NH2 (amide) on the C terminus, one\n"
             "or both: --caps ACE,NME; a capped C terminus has no OXT",
     .value = &GivenOptions::caps},
    {.name = "--templates",
     .help = "print the side-chain templates (internal coordinates\n"
             "of every residue type) as a table and exit; with\n"
             "--hydrogens, then a blank line and the hydrogens'\n"
             "table",
     .action = Action::kTemplates},
    {.name = "--extract",
     .help = "read each STRUCTURE (a PDB or PDBx/mmCIF file, .gz too)\n"
             "and write the table that rebuilds it: its chains,\n"
             "numbers, residues, torsions, chi, puckers, states,\n"
             "backbone geometry and placement; what it leaves out\n"
             "goes to standard error",
     .flag = &GivenOptions::extract},
    {.name = "--classic",
     .help = "pepchain's own 66-column records (or its mmCIF for\n"
             ".cif), CR LF, one classic model a file; no tables, -o,\n"
             "--geometry, --no-oxt, --sequence, --ss, --check,\n"
             "--gzip, --hydrogens, --caps, or OUTPUT ending in .gz\n"
             "or .mmcif",
     .flag = &GivenOptions::classic},
    {.name = "--lenient",
     .help = "with --classic, read a model's items exactly as pepchain\n"
             "does: a text that is no number is 0, a tab is part of\n"
             "an item, rows after the announced count are ignored",
     .flag = &GivenOptions::lenient},
    {.name = "--null",
     .help = "end each result line with a null byte instead of a\n"
             "line feed, and show the MODEL's name unescaped",
     .flag = &GivenOptions::nullLines},
    {.name = "--sync",
     .help = "put each OUTPUT on the disk before its result line",
     .flag = &GivenOptions::sync},
    {.letter = 'h', .name = "--help", .help = "show this help and exit", .action = Action::kHelp},
    {.name = "--version", .help = "show the version and exit", .action = Action::kVersion},
};

// The help before and after the options.
constexpr std::string_view kUsageBeforeOptions =
    "Usage: pepchain-batch [OPTIONS] MODEL OUTPUT\n"
    "  or:  pepchain-batch [OPTIONS] -d DIR MODEL...\n"
    "  or:  pepchain-batch [OPTIONS] -o FILE MODEL...\n"
    "  or:  pepchain-batch [OPTIONS] --ss STRING OUTPUT\n"
    "  or:  pepchain-batch --extract [--gzip] STRUCTURE TABLE\n"
    "  or:  pepchain-batch --extract [--gzip] -d DIR STRUCTURE...\n"
    "Build the chain of each model (a classic model file or a table of torsions):\n"
    "its backbone and its residues' side chains. Write its atoms to OUTPUT, with -d\n"
    "to DIR/NAME.pdb for each MODEL named NAME.EXT, or with -o every model of every\n"
    "MODEL into FILE, in order.\n"
    "\n"
    "Since version 2.0 the files are standard PDB or PDBx/mmCIF files (HEADER,\n"
    "chain A, element column, OXT, TER, END; LF line ends) built with the standard\n"
    "geometry. --classic writes the bytes of pepchain and of version 1.\n"
    "\n";
constexpr std::string_view kUsageAfterOptions =
    "\n"
    "A MODEL of - is read from standard input, an OUTPUT of - is standard output.\n"
    "An OUTPUT (or FILE) ending in .cif or .mmcif gets mmCIF, one ending in .gz is\n"
    "compressed with gzip (x.pdb.gz, x.cif.gz, x.mmcif.gz; x.gz is PDB), and any\n"
    "other name gets PDB, uncompressed (x.pdb, x.txt, x, -).\n"
    "A table's first line names its columns (phi and psi, or ss, and optionally\n"
    "residue, omega, model, chi1 to chi4, pucker, chain, number, the backbone\n"
    "geometry C-N to N-CA-C-OXT and a frame N_x to C_z), tab- or comma-separated;\n"
    "an ss cell holds one letter of --ss for the row's phi and psi, or is empty\n"
    "where the row gives them; a pucker cell is endo or exo for a proline's ring, or\n"
    "empty for the ring that fits its phi; rows with the same model value in a row\n"
    "are one model; a row with a frame starts a segment placed there. Model lines\n"
    "may end in CR LF, CR or LF. An OUTPUT that is a file appears complete or not\n"
    "at all (one failing model fails its whole file); standard output, a pipe or a\n"
    "device gets the models as they are built.\n"
    "An OUTPUT that is one of the MODELs, by any name or link, is a usage error.\n"
    "Each model written prints its MODEL (with :NAME for a table's model column), a\n"
    "tab and the distance from the first N to the last residue's O in Angstrom on\n"
    "standard output (standard error when OUTPUT is standard output by any name: -,\n"
    "/dev/stdout, the file it is on), once its file is complete; each failure\n"
    "prints one line on standard error.\n"
    "Control characters and bytes that are not UTF-8 in names are shown escaped\n"
    "(\\t, \\n, \\x1b).\n"
    "Residues take their states at pH 7: ASP, GLU, LYS and ARG charged, HIS as HIE\n"
    "(Nepsilon2-H), CYS neutral; a residue column or --sequence names the others:\n"
    "HID, HIP, ASH, GLH, LYN, CYM (the files name them HIS, ASP, ...: their\n"
    "hydrogens tell the state).\n"
    "--extract reads a STRUCTURE (PDB or PDBx/mmCIF, .gz too, - for standard input)\n"
    "and writes its TABLE (- for standard output; .gz or --gzip compressed), with -d\n"
    "each one as DIR/NAME.tsv (NAME.tsv.gz with --gzip): the first model and\n"
    "alternative location, chains and numbers as the authors give them, a segment\n"
    "for each run of residues whose C(i)-N(i+1) is within 2.0 A, each segment\n"
    "placed where it was. What it leaves out (waters, hetero groups, nucleic acids,\n"
    "residues other than the twenty or without N, CA and C) goes to standard error;\n"
    "a STRUCTURE that does not read or has no amino-acid chain writes nothing.\n"
    "`pepchain-batch TABLE OUTPUT` rebuilds it; of the other options only -d and\n"
    "--gzip go with --extract.\n"
    "\n"
    "Exit status: 0 when every model was written, 1 when a model failed (with -d\n"
    "the others are still written), 2 for a usage error.\n";

// The column where an option's help starts, and the room its spelling has
// before it ("  -d, --directory=DIR" and two blanks).
constexpr std::size_t kHelpColumn = 23;

// Every option's spelling leaves two blanks before its help's column.
constexpr bool SpellingsFit() {
  for (const Option& option : kOptions) {
    const std::size_t argument = option.argument.empty() ? 0 : option.argument.size() + 1;
    if (6 + option.name.size() + argument + 2 > kHelpColumn) return false;
  }
  return true;
}
static_assert(SpellingsFit(), "an option's spelling reaches into the column of the help");

// The options' lines of the help: "  -d, --directory=DIR  write each ...",
// the help's further lines indented to its column.
std::string OptionLines() {
  std::string lines;
  for (const Option& option : kOptions) {
    std::string spelling =
        option.letter != 0 ? std::string("  -") + option.letter + ", " : "      ";
    spelling += option.name;
    if (!option.argument.empty()) (spelling += '=') += option.argument;
    lines += spelling;
    lines.append(kHelpColumn - spelling.size(), ' ');
    for (const char c : option.help) {
      lines += c;
      if (c == '\n') lines.append(kHelpColumn, ' ');
    }
    lines += '\n';
  }
  return lines;
}

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const Option* FindLetter(char letter) {
  for (const Option& option : kOptions) {
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

// Puts what `option` says into `given`, with its argument `value`; the action
// that ends the reading, if it has one.
std::optional<Action> Apply(const Option& option, std::string value, GivenOptions& given) {
  if (option.value != nullptr) given.*option.value = std::move(value);
  if (option.flag != nullptr) given.*option.flag = true;
  if (option.format) given.forced = option.format;
  return option.action;
}

BatchCommand UsageError(std::string text) {
  BatchCommand command;
  command.action = BatchCommand::Action::kUsageError;
  command.usageError = std::move(text);
  return command;
}

BatchCommand ActionOnly(BatchCommand::Action action) {
  BatchCommand command;
  command.action = action;
  return command;
}

// The text between quotes, escaped as every name shown is: an argument may
// hold a line end or a terminal's control sequence.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(files::ShownText(text));
  quoted.push_back('\'');
  return quoted;
}

// A job writing to `output` in the format its name asks for, or the format
// of --cif or --pdb; compressed when the name or --gzip asks.
ModelJob NamedJob(const std::string& output, std::optional<structure::FileFormat> forced,
                  bool gzip) {
  const structure::NamedFormat named = structure::FormatOfName(output);
  ModelJob job;
  job.output = output;
  job.format = forced.value_or(named.format);
  job.gzip = gzip || named.gzip;
  return job;
}

// --ss: the one model of the presets, to -o FILE or to the one OUTPUT operand.
BatchCommand PresetCommand(BatchCommand command, const std::string& ss,
                           const std::optional<std::string>& output,
                           const std::optional<std::string>& directory,
                           std::optional<structure::FileFormat> forced, bool gzip,
                           const std::vector<std::string>& operands) {
  if (ss.empty()) return UsageError("the string of '--ss' is empty");
  for (const char letter : ss) {
    if (!structure::PresetOf(letter)) {
      return UsageError("invalid secondary structure " + Quoted(std::string(1, letter)) +
                        " in '--ss' (" + std::string(structure::kPresetLetters) +
                        ", one a residue)");
    }
  }
  if (!command.sequence.empty() && command.sequence.size() != ss.size()) {
    return UsageError("'--ss' has " + std::to_string(ss.size()) + " residues and '--sequence' " +
                      std::to_string(command.sequence.size()));
  }
  if (directory) return UsageError("'--ss' builds one model, without '-d'");
  std::string target;
  if (output) {
    if (output->empty()) return UsageError("the output name is empty");
    if (!operands.empty()) {
      return UsageError("extra operand " + Quoted(operands[0]) + " ('--ss' gives the model)");
    }
    target = *output;
  } else {
    if (operands.empty()) return UsageError("missing OUTPUT operand after '--ss'");
    if (operands.size() > 1) {
      return UsageError("extra operand " + Quoted(operands[1]) +
                        " ('--ss' gives the model, the one operand is OUTPUT)");
    }
    target = operands[0];
  }
  command.jobs.push_back(NamedJob(target, forced, gzip));
  command.jobs.back().model = "--ss";
  command.ss = ss;
  return command;
}

// --extract: a table for each structure file, to the TABLE operand or with
// -d into DIR; no option of the built files goes with it.
BatchCommand ExtractCommand(BatchCommand command, const GivenOptions& given,
                            const std::vector<std::string>& operands) {
  const char* other = given.classic                                    ? "--classic"
                      : given.output                                   ? "-o"
                      : given.ss                                       ? "--ss"
                      : given.sequence                                 ? "--sequence"
                      : given.geometry                                 ? "--geometry"
                      : given.noOxt                                    ? "--no-oxt"
                      : given.check                                    ? "--check"
                      : given.hydrogens                                ? "--hydrogens"
                      : given.caps                                     ? "--caps"
                      : given.lenient                                  ? "--lenient"
                      : given.nullLines                                ? "--null"
                      : given.sync                                     ? "--sync"
                      : !given.forced                                  ? nullptr
                      : *given.forced == structure::FileFormat::kMmCif ? "--cif"
                                                                       : "--pdb";
  if (other != nullptr) {
    return UsageError(std::string("'--extract' writes tables, without ") + Quoted(other));
  }
  if (!extract::StructureReaderBuilt()) {
    return UsageError(
        "'--extract' reads structure files with gemmi's headers, which this build "
        "lacks: install the packages " +
        std::string(extract::kReaderPackages) + " and build again");
  }
  command.extract = true;
  if (given.directory) {
    const std::string& directory = *given.directory;
    if (directory.empty()) return UsageError("the directory name is empty");
    if (operands.empty()) return UsageError("missing STRUCTURE operand");
    for (const std::string& structure : operands) {
      if (structure == "-") {
        return UsageError("standard input ('-') has no file name to name its table in " +
                          Quoted(directory));
      }
      ModelJob job;
      job.model = structure;
      job.output = TableInDirectory(directory, structure);
      if (given.gzip) job.output += ".gz";
      job.gzip = given.gzip;
      command.jobs.push_back(std::move(job));
    }
    command.directory = directory;
    if (const std::string clash = OutputClash(command.jobs); !clash.empty()) {
      return UsageError(clash);
    }
    return command;
  }
  if (operands.empty()) return UsageError("missing STRUCTURE operand after '--extract'");
  if (operands.size() == 1) return UsageError("missing TABLE operand after " + Quoted(operands[0]));
  if (operands.size() > 2) {
    return UsageError("extra operand " + Quoted(operands[2]) +
                      " ('--extract' writes one TABLE; with '-d DIR', a table for each "
                      "STRUCTURE)");
  }
  ModelJob job;
  job.model = operands[0];
  job.output = operands[1];
  // A TABLE ending in .gz is compressed, as the readers take it, and so is
  // every TABLE with --gzip.
  job.gzip = given.gzip || structure::FormatOfName(job.output).gzip;
  command.jobs.push_back(std::move(job));
  return command;
}

}  // namespace

std::string TableInDirectory(const std::string& directory, const std::string& structure) {
  const std::size_t slash = structure.rfind('/');
  std::string name = slash == std::string::npos ? structure : structure.substr(slash + 1);
  if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += ".tsv";
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string OutputClash(const std::vector<ModelJob>& jobs) {
  std::unordered_map<std::string_view, const ModelJob*> writers;
  writers.reserve(jobs.size());
  for (const ModelJob& job : jobs) {
    if (job.output == "-") continue;
    const auto [found, added] = writers.try_emplace(job.output, &job);
    if (added || found->second->model == job.model) continue;
    return Quoted(found->second->model) + " and " + Quoted(job.model) + " would both write " +
           Quoted(job.output);
  }
  return {};
}

std::string OutputInDirectory(const std::string& directory, const std::string& model,
                              structure::FileFormat format, bool gzip) {
  const std::size_t slash = model.rfind('/');
  std::string name = slash == std::string::npos ? model : model.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += format == structure::FileFormat::kMmCif ? ".cif" : ".pdb";
  if (gzip) name += ".gz";
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

BatchCommand ParseCommandLine(const std::vector<std::string>& arguments) {
  GivenOptions given;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      // "--name", "--name=VALUE", or "--name VALUE" for one that takes a value.
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      const Option* option = FindOption(name);
      if (option == nullptr) return UsageError("unrecognized option " + Quoted(argument));
      std::string value;
      if (option->argument.empty()) {
        if (equals != std::string::npos)
          return UsageError("option " + Quoted(name) + " doesn't allow an argument");
      } else if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return UsageError("option " + Quoted(name) + " requires an argument");
      }
      if (const std::optional<Action> action = Apply(*option, std::move(value), given)) {
        BatchCommand command = ActionOnly(*action);
        // --templates with --hydrogens anywhere on the line: the hydrogens' table too.
        command.hydrogens =
            *action == Action::kTemplates &&
            std::find(arguments.begin(), arguments.end(), "--hydrogens") != arguments.end();
        return command;
      }
    } else {
      // A cluster of short options: "-h", "-d DIR", "-dDIR", "-hd DIR".
      for (std::size_t j = 1; j < argument.size(); ++j) {
        const char letter = argument[j];
        const Option* option = FindLetter(letter);
        if (option == nullptr) return UsageError("invalid option -- " + Quoted({&letter, 1}));
        std::string value;
        const bool takesValue = !option->argument.empty();
        if (takesValue && j + 1 < argument.size()) {
          value = argument.substr(j + 1);
        } else if (takesValue && i + 1 < arguments.size()) {
          value = arguments[++i];
        } else if (takesValue) {
          return UsageError("option requires an argument -- " + Quoted({&letter, 1}));
        }
        if (const std::optional<Action> action = Apply(*option, std::move(value), given))
          return ActionOnly(*action);
        if (takesValue) break;
      }
    }
  }

  if (given.extract) return ExtractCommand(BatchCommand(), given, operands);
  BatchCommand command;
  command.nullLines = given.nullLines;
  command.sync = given.sync;
  command.classic = given.classic;
  command.oxt = !given.noOxt;
  if (given.geometry) {
    if (*given.geometry == "standard") {
      command.geometry = structure::GeometryPreset::kStandard;
    } else if (*given.geometry == "classic") {
      command.geometry = structure::GeometryPreset::kClassic;
    } else {
      return UsageError("invalid argument " + Quoted(*given.geometry) +
                        " for '--geometry' (standard or classic)");
    }
  }
  if (given.classic) {
    // The classic program writes one classic model a file, with its own geometry.
    const char* other = given.output      ? "-o"
                        : given.noOxt     ? "--no-oxt"
                        : given.geometry  ? "--geometry"
                        : given.sequence  ? "--sequence"
                        : given.ss        ? "--ss"
                        : given.check     ? "--check"
                        : given.gzip      ? "--gzip"
                        : given.hydrogens ? "--hydrogens"
                        : given.caps      ? "--caps"
                                          : nullptr;
    if (other != nullptr) {
      return UsageError(std::string("'--classic' writes pepchain's files, without ") +
                        Quoted(other));
    }
  }
  if (given.sequence) {
    if (given.sequence->empty()) return UsageError("the sequence of '--sequence' is empty");
    // One-letter codes, or names separated by commas ("G,HID,G").
    std::vector<std::string_view> codes;
    const std::string_view text = *given.sequence;
    if (text.find(',') == std::string_view::npos) {
      for (std::size_t k = 0; k < text.size(); ++k) codes.push_back(text.substr(k, 1));
    } else {
      for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        codes.push_back(text.substr(from, comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
    }
    for (const std::string_view code : codes) {
      const structure::ResidueType* type = structure::FindResidueType(code);
      if (type == nullptr) {
        return UsageError(
            "invalid residue code " + Quoted(std::string(code)) + " in '--sequence' (" +
            (codes.size() == text.size() ? "the one-letter codes of the twenty amino acids)"
                                         : "the codes or names of the twenty amino acids, or "
                                           "HID, HIE, HIP, ASH, GLH, LYN, CYM)"));
      }
      command.sequence.push_back(type);
    }
  }
  command.check = given.check;
  command.hydrogens = given.hydrogens;
  if (given.caps) {
    std::string error;
    const std::optional<structure::Caps> caps = structure::ParseCaps(*given.caps, error);
    if (!caps) {
      return UsageError(error + " in '--caps' " + Quoted(*given.caps) +
                        " (ACE for the N terminus, NME or NH2 for the C terminus: --caps "
                        "ACE,NME)");
    }
    command.caps = *caps;
  }
  if (given.lenient && !given.classic) {
    // The standard files read every model strictly.
    return UsageError("'--lenient' reads models as pepchain does, for '--classic' only");
  }
  if (given.ss) {
    return PresetCommand(std::move(command), *given.ss, given.output, given.directory, given.forced,
                         given.gzip, operands);
  }
  if (given.output) {
    if (given.directory) return UsageError("'-o' and '-d' do not go together");
    if (given.output->empty()) return UsageError("the output name is empty");
    if (operands.empty()) return UsageError("missing MODEL operand");
    const ModelJob named = NamedJob(*given.output, given.forced, given.gzip);
    for (const std::string& model : operands) {
      command.jobs.push_back(named);
      command.jobs.back().model = model;
    }
    command.oneFile = true;
    return command;
  }
  if (given.directory) {
    const std::string& directory = *given.directory;
    if (directory.empty()) return UsageError("the directory name is empty");
    if (operands.empty()) return UsageError("missing MODEL operand");
    const structure::FileFormat format = given.forced.value_or(structure::FileFormat::kPdb);
    for (const std::string& model : operands) {
      if (model == "-") {
        return UsageError("standard input ('-') has no file name to name its output in " +
                          Quoted(directory));
      }
      command.jobs.push_back(
          {model, OutputInDirectory(directory, model, format, given.gzip), format, given.gzip});
    }
    command.directory = directory;
    for (ModelJob& job : command.jobs) job.lenient = given.lenient;
    if (const std::string clash = OutputClash(command.jobs); !clash.empty()) {
      return UsageError(clash);
    }
    return command;
  }
  if (operands.empty()) return UsageError("missing operand");
  if (operands.size() == 1)
    return UsageError("missing OUTPUT operand after " + Quoted(operands[0]));
  if (operands.size() > 2) return UsageError("extra operand " + Quoted(operands[2]));
  if (given.classic && structure::NameNeedsStandardFile(operands[1])) {
    // Its records would be neither compressed nor what the name promises.
    return UsageError("'--classic' writes pepchain's files, records or .cif: not " +
                      Quoted(operands[1]) + " (.gz and .mmcif are for the standard files)");
  }
  command.jobs.push_back(NamedJob(operands[1], given.forced, given.gzip));
  command.jobs.back().model = operands[0];
  for (ModelJob& job : command.jobs) job.lenient = given.lenient;
  return command;
}

std::string_view UsageText() {
  static const std::string text =
      std::string(kUsageBeforeOptions) + OptionLines() + std::string(kUsageAfterOptions);
  return text;
}

std::string UsageErrorText(std::string_view line) {
  return "pepchain-batch: " + std::string(line) +
         "\nTry 'pepchain-batch --help' for more information.\n";
}

std::string_view VersionText() {
  static const std::string text = "pepchain-batch " + std::string(kVersion) + "\n";
  return text;
}

}  // namespace pepchain::batch
