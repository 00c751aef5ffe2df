// Whole outputs and whole inputs of the standard files (output_file.hpp).
#include "batch/output_file.hpp"

#include <cerrno>

#include "platform/platform.hpp"

namespace pepchain::batch {
namespace {

constexpr long kStandardInput = 0;
constexpr long kStandardOutput = 1;

platform::FileSystem& Files() {
  return *platform::Current().files;
}

// The directory that holds `path`: "out/a.pdb" -> "out", "a.pdb" -> ".", "/a" -> "/".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

WholeOutput::WholeOutput(const std::string& output) {
  if (output == "-") {
    handle_ = kStandardOutput;
    return;
  }
  target_ = Files().LinkTarget(output);
  const platform::NodeInfo node = Files().KindOf(target_);
  if (node.kind == platform::NodeKind::kDirectory) throw OutputFailure{EISDIR};
  if (node.kind == platform::NodeKind::kCharacterDevice ||
      node.kind == platform::NodeKind::kOther) {
    const platform::HostResult opened = Files().OpenForWriting(target_);
    if (opened.error != 0) throw OutputFailure{opened.error};
    handle_ = opened.value;
    closesHandle_ = true;
    return;
  }
  if (node.kind == platform::NodeKind::kFile) {
    if (const int refused = Files().WriteAccess(target_); refused != 0) {
      throw OutputFailure{refused};
    }
  }
  const platform::HostResult created =
      Files().CreateTemporaryFile(DirectoryOf(target_), temporary_);
  if (created.error != 0) throw OutputFailure{created.error};
  handle_ = created.value;
  closesHandle_ = true;
}

WholeOutput::~WholeOutput() {
  if (closesHandle_) Files().Close(handle_);
  if (!temporary_.empty()) Files().RemoveFile(temporary_);
}

void WholeOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const platform::HostResult written = Files().Write(handle_, bytes.data(), bytes.size());
    if (written.error != 0) throw OutputFailure{written.error};
    // A write that takes nothing is a full disk.
    if (written.value <= 0) throw OutputFailure{ENOSPC};
    bytes.remove_prefix(static_cast<std::size_t>(written.value));
  }
}

void WholeOutput::Commit() {
  if (!temporary_.empty()) {
    if (const int failed = Files().SyncFile(handle_); failed != 0) throw OutputFailure{failed};
  }
  if (closesHandle_) {
    closesHandle_ = false;
    if (const int failed = Files().Close(handle_); failed != 0) throw OutputFailure{failed};
  }
  if (!temporary_.empty()) {
    if (const int failed = Files().Rename(temporary_, target_); failed != 0) {
      throw OutputFailure{failed};
    }
    temporary_.clear();
  }
}

std::string ReadWholeInput(const std::string& model) {
  long handle = kStandardInput;
  if (model != "-") {
    const platform::HostResult opened = Files().OpenForReading(model);
    if (opened.error != 0) throw OutputFailure{opened.error};
    handle = opened.value;
  }
  std::string text;
  char block[65536];
  for (;;) {
    const platform::HostResult got = Files().Read(handle, block, sizeof block);
    if (got.error != 0) {
      if (model != "-") Files().Close(handle);
      throw OutputFailure{got.error};
    }
    if (got.value == 0) break;
    text.append(block, static_cast<std::size_t>(got.value));
  }
  if (model != "-") Files().Close(handle);
  return text;
}

}  // namespace pepchain::batch
