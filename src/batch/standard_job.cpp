// One standard file of pepchain-batch (standard_job.hpp).
#include "batch/standard_job.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#include "files/gzip_output.hpp"
#include "files/model_input.hpp"
#include "files/output_file.hpp"
#include "files/shown_text.hpp"
#include "platform/platform.hpp"
#include "structure/caps.hpp"
#include "structure/chain_pipeline.hpp"
#include "structure/clashes.hpp"
#include "structure/decimal_text.hpp"
#include "structure/hydrogens.hpp"
#include "structure/model_reader.hpp"
#include "structure/residues.hpp"
#include "structure/secondary_structure.hpp"
#include "structure/structure_error.hpp"
#include "structure/structure_writer.hpp"

namespace pepchain::batch {
namespace {

using structure::ModelSet;
using structure::StructureError;
using structure::Topology;
using structure::Vec3;

// Bytes gathered before they are handed to the file.
constexpr std::size_t kWriteBlock = 1 << 18;
// Atoms built at a time: many short models go to the builder together.
constexpr std::size_t kAtomsPerBuild = 1 << 16;

// The distance from the first N to the last residue's O, with three decimals
// as the file's coordinates have them: "7.102".
std::string DistanceText(const Topology& topology, std::span<const Vec3> model) {
  const Vec3& first = model[structure::kAtomN];
  const Vec3& last =
      model[static_cast<std::size_t>(topology.residues.back().firstAtom + structure::kAtomO)];
  const double dx = last.x - first.x, dy = last.y - first.y, dz = last.z - first.z;
  char text[structure::kFixed3MaxChars];
  return std::string(text, structure::LayFixed3(text, std::sqrt(dx * dx + dy * dy + dz * dz)));
}

// The messages of one file: held until its models are checked (so that a
// usage error found before can stop the run with its one line), then handed
// to the sink as they come.
class FileMessages {
 public:
  FileMessages(StandardFileReport& report, const MessageSink& sink)
      : report_(report), sink_(sink) {}

  void Say(std::string message) {
    if (streaming_) {
      sink_(message);
    } else {
      report_.messages.push_back(std::move(message));
    }
  }
  // From now on each message goes out at once, after those held.
  void StartStreaming() {
    if (!sink_ || streaming_) return;
    for (const std::string& message : report_.messages) sink_(message);
    report_.messages.clear();
    streaming_ = true;
  }

 private:
  StandardFileReport& report_;
  const MessageSink& sink_;
  bool streaming_ = false;
};

// The one model of --ss: glycines (until --sequence names the residues),
// each with its preset's phi and psi and a trans peptide bond.
ModelSet PresetModel(const std::string& ss) {
  ModelSet set;
  set.names.emplace_back();
  for (const char letter : ss) {
    // The command line has refused every letter that is no preset.
    const structure::PresetTorsions preset = structure::PresetOf(letter).value();
    set.sequence.push_back(&structure::Glycine());
    set.phi.push_back(preset.phi);
    set.psi.push_back(preset.psi);
    set.omega.push_back(180);
  }
  return set;
}

// Reads every model file of the output, each once; false, with the
// messages, when one fails. The reader's texts name the model as given and
// are escaped here whole.
bool ReadInputs(std::span<const ModelJob> jobs, const std::string& ss, std::vector<ModelSet>& sets,
                FileMessages& messages) {
  bool allRead = true;
  for (const ModelJob& job : jobs) {
    const std::string name = files::NameOf(job.model, true);
    if (!ss.empty()) {
      // The one job of --ss.
      sets.push_back(PresetModel(ss));
      continue;
    }
    try {
      const std::string text = files::ReadModelInput(job.model);
      sets.push_back(structure::ReadModels(text, job.model == "-" ? "standard input" : job.model));
      const ModelSet& set = sets.back();
      for (const std::string& warning : set.warnings) messages.Say(name + ": " + warning);
    } catch (const files::OutputFailure& failure) {
      messages.Say(name + ": " + files::FailureText(failure));
      allRead = false;
    } catch (const StructureError& error) {
      messages.Say(files::ShownText(error.Text()));
      allRead = false;
    } catch (const std::bad_alloc&) {
      messages.Say(name + ": Out of memory");
      allRead = false;
    }
  }
  return allRead;
}

// The models of every file have the residues of the first file's; the message
// of the first that has not, or nothing.
std::optional<std::string> ResidueMismatch(std::span<const ModelJob> jobs,
                                           const std::vector<ModelSet>& sets) {
  for (std::size_t i = 1; i < sets.size(); ++i) {
    if (sets[i].sequence == sets[0].sequence && sets[i].chains != sets[0].chains) {
      return files::NameOf(jobs[i].model, true) + ": its chains differ from those of " +
             files::NameOf(jobs[0].model, true) +
             ", and the models of one file must have the same chains";
    }
    if (sets[i].sequence == sets[0].sequence && sets[i].numbers != sets[0].numbers) {
      return files::NameOf(jobs[i].model, true) + ": its residue numbers differ from those of " +
             files::NameOf(jobs[0].model, true) +
             ", and the models of one file must have the same residue numbers";
    }
    if (sets[i].sequence == sets[0].sequence) continue;
    const std::string count = sets[i].Residues() == sets[0].Residues()
                                  ? ""
                                  : " (" + std::to_string(sets[i].Residues()) + " against " +
                                        std::to_string(sets[0].Residues()) + ")";
    return files::NameOf(jobs[i].model, true) + ": its residues differ from those of " +
           files::NameOf(jobs[0].model, true) + count +
           ", and the models of one file must have the same residues";
  }
  return std::nullopt;
}

// --sequence: the residues of every model file that names none. A table
// with a residue column is a usage error; a model of another length fails.
bool ApplySequence(std::span<const ModelJob> jobs,
                   const std::vector<const structure::ResidueType*>& sequence,
                   std::vector<ModelSet>& sets, StandardFileReport& report) {
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::string name = files::NameOf(jobs[i].model, true);
    if (sets[i].hasResidueColumn) {
      report.messages.push_back(name + ": a table with a residue column takes no '--sequence'");
      report.usageError = true;
      return false;
    }
    if (sets[i].sequence.size() != sequence.size()) {
      report.messages.push_back(name + ": '--sequence' has " + std::to_string(sequence.size()) +
                                " residues and the model " +
                                std::to_string(sets[i].sequence.size()));
      return false;
    }
    sets[i].sequence = sequence;
  }
  return true;
}

// The name of model `m` of a file as the result lines give it.
std::string ModelName(const ModelJob& job, const ModelSet& set, std::size_t m) {
  std::string name = job.model;
  if (set.hasModelColumn) name += ":" + set.names[m];
  return name;
}

// A chain's first phi and last psi as its caps take them: an empty phi
// (NaN) the segment's unused one, an empty psi that of the O's torsion.
double UsedPhi(const ModelSet& set, std::size_t at) {
  return std::isnan(set.phi[at]) ? structure::kUnusedPhi : set.phi[at];
}
double UsedPsi(const ModelSet& set, std::size_t at) {
  return std::isnan(set.psi[at]) && !set.geometry.empty() ? set.geometry[at].torsionO - 180
                                                          : set.psi[at];
}

// The torsions of `count` models of a file from its model `first`.
structure::ChainTorsions TorsionsOf(const ModelSet& set, std::size_t first, std::size_t count) {
  const std::size_t residues = set.sequence.size();
  const std::size_t from = first * residues, size = count * residues;
  // The reader has refused every chi that a residue does not have.
  const std::span<const double> chi =
      set.chi.empty() ? std::span<const double>() : std::span(set.chi).subspan(from * 4, size * 4);
  // Puckers, geometry and frames: one per residue and model, or none.
  const auto part = [from, size](const auto& values) {
    return values.empty() ? std::span(values) : std::span(values).subspan(from, size);
  };
  return {{std::span(set.phi).subspan(from, size), std::span(set.psi).subspan(from, size),
           std::span(set.omega).subspan(from, size)},
          chi,
          static_cast<int>(count),
          part(set.puckers),
          part(set.geometry),
          part(set.frames)};
}

// The warnings of every model (prolines whose phi strains their ring, with
// the residues that --sequence gives): written, with a warning each, named
// as the result lines name the model.
void WarnOfModels(std::span<const ModelJob> jobs, const std::vector<ModelSet>& sets,
                  const Topology& topology, FileMessages& messages) {
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const ModelSet& set = sets[s];
    for (std::size_t m = 0; m < static_cast<std::size_t>(set.Models()); ++m) {
      for (const std::string& warning : structure::CheckChains(topology, TorsionsOf(set, m, 1)))
        messages.Say(files::ShownText(ModelName(jobs[s], set, m)) + ": " + warning);
    }
  }
}

// --check: the number of clashes of one model, then each clash.
void ReportClashes(const std::string& model, const Topology& topology,
                   std::span<const Vec3> coordinates, FileMessages& messages) {
  structure::VisitClashes(
      topology, coordinates,
      [&](std::size_t count) {
        messages.Say(model + ": " + std::to_string(count) + (count == 1 ? " clash" : " clashes") +
                     " below 2.2 A");
      },
      [&](const structure::Clash& clash) {
        messages.Say(model + ": " + structure::DescribeClash(topology, clash));
      });
}

// The space between one chain and the next along x, in angstroms: far
// beyond the 2.2 A of a clash.
constexpr double kChainMargin = 10.0;

// One chain of a file as it is built: its heavy atoms, with --caps the caps'
// around them and with --hydrogens those with their hydrogens.
struct ChainBuild {
  structure::ChainRange range;
  Topology heavy;
  std::optional<structure::CappedChain> capped;
  std::optional<structure::HydrogenChain> hydrogens;
  std::vector<Vec3> withCaps, withHydrogens;
  bool framed = false;  // a residue of the chain has a frame: placed there, not shifted

  const Topology& WithCaps() const { return capped ? capped->topology : heavy; }
  const Topology& Written() const { return hydrogens ? hydrogens->topology : WithCaps(); }
};

ChainBuild BuildOfChain(const ModelSet& set, const structure::ChainRange& range,
                        const BatchCommand& command) {
  ChainBuild chain;
  chain.range = range;
  const auto first = static_cast<std::size_t>(range.firstResidue);
  const auto count = static_cast<std::size_t>(range.residueCount);
  // A capped C terminus has no OXT: the cap's N takes its place. A table
  // with a C-OXT column gives the last residue OXT where that cell does,
  // and with --hydrogens always: the charged carboxylate needs both oxygens
  // (an empty cell, as a structure without OXT gives it, takes the preset's).
  const bool tableOxt = set.geometry.empty() || set.geometryWithoutOxt || command.hydrogens ||
                        !std::isnan(set.geometry[first + count - 1].bondCOXT);
  chain.heavy = structure::MakeTopology(std::span(set.sequence).subspan(first, count),
                                        command.oxt && !command.caps.CappedC() && tableOxt);
  for (std::size_t i = first; i < first + count && !set.frames.empty(); ++i)
    chain.framed = chain.framed || set.frames[i].placed;
  if (!set.numbers.empty())
    structure::Renumber(chain.heavy, std::span(set.numbers).subspan(first, count));
  chain.range.hasOxt = chain.heavy.hasOxt;
  if (command.caps.Any())
    chain.capped = structure::AddCaps(chain.heavy, command.caps, command.geometry);
  chain.withCaps.resize(chain.capped ? chain.WithCaps().atoms.size() : 0);
  if (command.hydrogens) {
    chain.hydrogens = structure::AddHydrogens(chain.WithCaps());
    // A segment that starts inside the chain (model 0's) has an N with one H.
    std::vector<int> starts;
    const int capOffset = command.caps.n != structure::NCap::kNone ? 1 : 0;
    for (std::size_t i = first + 1; i < first + count && !set.frames.empty(); ++i)
      if (set.frames[i].placed) starts.push_back(static_cast<int>(i - first) + capOffset);
    structure::DetachSegmentStarts(*chain.hydrogens, chain.WithCaps(), starts);
  }
  chain.withHydrogens.resize(chain.hydrogens ? chain.Written().atoms.size() : 0);
  return chain;
}

// The torsions of the residues of `range` in `count` models of a file from
// its model `first`; several models only of a range of every residue.
structure::ChainTorsions TorsionsOf(const ModelSet& set, std::size_t first, std::size_t count,
                                    const structure::ChainRange& range) {
  structure::ChainTorsions torsions = TorsionsOf(set, first, count);
  const auto from = static_cast<std::size_t>(range.firstResidue);
  const auto size = static_cast<std::size_t>(range.residueCount);
  if (size == set.sequence.size()) return torsions;
  torsions.torsions = {torsions.torsions.phi.subspan(from, size),
                       torsions.torsions.psi.subspan(from, size),
                       torsions.torsions.omega.subspan(from, size)};
  if (!torsions.chi.empty()) torsions.chi = torsions.chi.subspan(from * 4, size * 4);
  if (!torsions.puckers.empty()) torsions.puckers = torsions.puckers.subspan(from, size);
  if (!torsions.geometry.empty()) torsions.geometry = torsions.geometry.subspan(from, size);
  if (!torsions.frames.empty()) torsions.frames = torsions.frames.subspan(from, size);
  return torsions;
}

void WriteFile(std::span<const ModelJob> jobs, const std::vector<ModelSet>& sets,
               const BatchCommand& command, StandardFileReport& report, FileMessages& messages) {
  // Each chain is built as a chain of its own: its own first phi, OXT, caps
  // and hydrogens. The rest (warnings, --check, the distance) sees the heavy
  // atoms of the chains.
  const std::vector<structure::ChainRange> ranges =
      sets[0].chains.empty()
          ? std::vector<structure::ChainRange>{{"A", 0, sets[0].Residues(), false}}
          : sets[0].chains;
  std::vector<ChainBuild> chains;
  std::vector<Topology> heavyParts, writtenParts;
  std::vector<std::string> ids;
  for (const structure::ChainRange& range : ranges) {
    chains.push_back(BuildOfChain(sets[0], range, command));
    heavyParts.push_back(chains.back().heavy);
    writtenParts.push_back(chains.back().Written());
    ids.push_back(range.id);
  }
  const Topology topology = structure::JoinChains(heavyParts, ids);
  const Topology written = structure::JoinChains(writtenParts, ids);
  messages.StartStreaming();
  WarnOfModels(jobs, sets, topology, messages);
  const std::size_t atoms = topology.atoms.size();
  std::size_t models = 0;
  for (const ModelSet& set : sets) models += static_cast<std::size_t>(set.Models());

  const std::unique_ptr<structure::StructureWriter> writer = structure::MakeStructureWriter(
      jobs[0].format, written, {structure::kStandardFilesProgram, static_cast<int>(models)});
  files::WholeOutput output(jobs[0].output);
  files::GzipStage stage(output, jobs[0].gzip);
  std::string bytes;
  bytes.reserve(kWriteBlock + kWriteBlock / 4);
  writer->Begin(bytes);
  // The bytes go out as the models are built, a block at a time: to the
  // temporary file of a replaced file, or as they are to standard output, a
  // device or a pipe, which keep what came before an error.
  const structure::StructureWriter::Spill spill = [&stage](std::string& out) {
    stage.Write(out);
    out.clear();
  };

  const structure::ChainSettings settings{command.geometry, 0};
  // Several chains are built a model at a time, each chain of it on its own.
  const bool oneChain = chains.size() == 1;
  const std::size_t chunkModels = oneChain ? std::max<std::size_t>(1, kAtomsPerBuild / atoms) : 1;
  std::vector<Vec3> coordinates, chainHeavy, joinedHeavy(oneChain ? 0 : atoms),
      joinedWritten(oneChain ? 0 : written.atoms.size());
  std::vector<StandardFileReport::Result> results;
  results.reserve(models);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const ModelSet& set = sets[s];
    const std::size_t setModels = static_cast<std::size_t>(set.Models());
    for (std::size_t first = 0; first < setModels; first += chunkModels) {
      const std::size_t count = std::min(chunkModels, setModels - first);
      if (oneChain) {
        coordinates.assign(count * atoms, Vec3{});
        structure::PlaceChains(topology, TorsionsOf(set, first, count), settings, coordinates);
      }
      for (std::size_t m = 0; m < count; ++m) {
        std::span<const Vec3> heavyModel, writtenModel;
        std::size_t heavyAt = 0, writtenAt = 0;
        double extent = 0;  // the largest x of the chains placed
        for (std::size_t c = 0; c < chains.size(); ++c) {
          ChainBuild& chain = chains[c];
          const std::size_t chainAtoms = chain.heavy.atoms.size();
          std::span<const Vec3> own;
          if (oneChain) {
            own = std::span(coordinates).subspan(m * atoms, atoms);
          } else {
            chainHeavy.assign(chainAtoms, Vec3{});
            structure::PlaceChains(chain.heavy, TorsionsOf(set, first + m, 1, chain.range),
                                   settings, chainHeavy);
            own = chainHeavy;
          }
          std::span<const Vec3> all = own;
          if (chain.capped) {
            const std::size_t at = (first + m) * set.sequence.size() +
                                   static_cast<std::size_t>(chain.range.firstResidue);
            const std::size_t last = at + static_cast<std::size_t>(chain.range.residueCount) - 1;
            structure::PlaceCaps(*chain.capped, UsedPhi(set, at), UsedPsi(set, last), own,
                                 chain.withCaps);
            all = chain.withCaps;
          }
          if (chain.hydrogens) {
            structure::PlaceHydrogens(*chain.hydrogens, all, chain.withHydrogens);
            all = chain.withHydrogens;
          }
          if (oneChain) {
            heavyModel = own;
            writtenModel = all;
            continue;
          }
          // Each later chain beside the ones before it along x.
          double low = 0, high = 0;
          for (std::size_t i = 0; i < all.size(); ++i) {
            low = i == 0 ? all[i].x : std::min(low, all[i].x);
            high = i == 0 ? all[i].x : std::max(high, all[i].x);
          }
          // A chain placed by its frames stays where they put it.
          const bool stays = c == 0 || chain.framed;
          const double shift = stays ? 0 : extent + kChainMargin - low;
          extent = c == 0 ? high : std::max(extent, high + shift);
          // The first chain as it was built (x + 0 would make -0 into 0).
          const auto moved = [stays, shift](const Vec3& p) {
            return stays ? p : Vec3{p.x + shift, p.y, p.z};
          };
          for (const Vec3& p : own) joinedHeavy[heavyAt++] = moved(p);
          for (const Vec3& p : all) joinedWritten[writtenAt++] = moved(p);
        }
        if (!oneChain) {
          heavyModel = joinedHeavy;
          writtenModel = joinedWritten;
        }
        writer->AppendModel(bytes, writtenModel, spill);
        std::string name = ModelName(jobs[s], set, first + m);
        if (command.check) ReportClashes(files::ShownText(name), topology, heavyModel, messages);
        results.push_back({std::move(name), DistanceText(topology, heavyModel)});
        if (bytes.size() >= kWriteBlock) spill(bytes);
      }
    }
  }
  writer->End(bytes);
  stage.Write(bytes);
  stage.Finish();
  output.Commit(command.sync ? &report.pending : nullptr);
  report.results = std::move(results);
  report.written = true;
}

}  // namespace

StandardFileReport RunStandardFile(std::span<const ModelJob> jobs, const BatchCommand& command,
                                   const MessageSink& sink) {
  StandardFileReport report;
  if (jobs.empty()) return report;
  FileMessages messages(report, sink);
  const std::string outputName = files::NameOf(jobs[0].output, false);
  try {
    std::vector<ModelSet> sets;
    if (!ReadInputs(jobs, command.ss, sets, messages)) return report;
    if (!command.sequence.empty() && !ApplySequence(jobs, command.sequence, sets, report)) {
      return report;
    }
    if (const std::optional<std::string> mismatch = ResidueMismatch(jobs, sets)) {
      report.messages.push_back(*mismatch);
      return report;
    }
    WriteFile(jobs, sets, command, report, messages);
  } catch (const StructureError& error) {
    report.messages.push_back(outputName + ": " + error.what());
  } catch (const files::OutputFailure& failure) {
    report.messages.push_back(outputName + ": " + files::FailureText(failure));
  } catch (const std::bad_alloc&) {
    report.messages.push_back(outputName + ": Out of memory");
  }
  return report;
}

}  // namespace pepchain::batch
