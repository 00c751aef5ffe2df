// Outputs told apart by the files they are (output_identity.hpp).
#include "batch/output_identity.hpp"

#include <map>
#include <optional>
#include <utility>

#include "files/shown_text.hpp"

namespace pepchain::batch {
namespace {

constexpr long kStandardInput = 0;
constexpr long kStandardOutput = 1;

// The file an operand names, when it is one that writing could destroy.
std::optional<platform::FileIdentity> FileOf(const std::string& operand, long standardHandle,
                                             platform::FileSystem& files) {
  const std::optional<platform::FileIdentity> identity =
      operand == "-" ? files.IdentityOfHandle(standardHandle) : files.IdentityOf(operand);
  if (!identity || identity->kind == platform::NodeKind::kCharacterDevice ||
      identity->kind == platform::NodeKind::kDirectory) {
    return std::nullopt;
  }
  return identity;
}

// "MODEL 'a.mod'", "standard input", "OUTPUT 'o.pdb'", "standard output";
// "STRUCTURE 'x.pdb'" and "TABLE 'x.tsv'" when `extracting`.
std::string Operand(const std::string& name, bool input, bool extracting) {
  if (name == "-") return files::NameOf(name, input);
  const char* word =
      input ? (extracting ? "STRUCTURE '" : "MODEL '") : (extracting ? "TABLE '" : "OUTPUT '");
  return word + files::ShownText(name) + "'";
}

}  // namespace

std::string OutputOverModel(std::span<const ModelJob> jobs, platform::FileSystem& files,
                            bool extracting) {
  using Key = std::pair<unsigned long long, unsigned long long>;
  std::map<Key, const std::string*> models;
  for (const ModelJob& job : jobs) {
    if (const auto model = FileOf(job.model, kStandardInput, files))
      models.try_emplace(Key{model->device, model->inode}, &job.model);
  }
  if (models.empty()) return {};
  const std::string* previous = nullptr;  // -o: one output for every job
  for (const ModelJob& job : jobs) {
    if (previous != nullptr && *previous == job.output) continue;
    previous = &job.output;
    const auto output = FileOf(job.output, kStandardOutput, files);
    if (!output) continue;
    const auto found = models.find(Key{output->device, output->inode});
    if (found != models.end()) {
      return Operand(job.output, false, extracting) + " is the same file as " +
             Operand(*found->second, true, extracting);
    }
  }
  return {};
}

}  // namespace pepchain::batch
