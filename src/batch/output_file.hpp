// An output of pepchain-batch's standard files, written whole or not at all:
// the bytes go to a temporary file in the output's directory, which is put
// on disk and renamed over the output when complete, and removed otherwise.
// Standard output ("-"), a device and a pipe are written as they are; a
// symbolic link stays one (the file it leads to is replaced), and an existing
// file that this user may not write is refused and kept, as for the classic
// files (model_job.cpp).
#pragma once

#include <string>
#include <string_view>

namespace pepchain::batch {

// A host failure: its code (errno), whose text platform::HostErrorText gives.
struct OutputFailure {
  int error;
};

class WholeOutput {
 public:
  // Opens `output` ("-" for standard output). Throws OutputFailure.
  explicit WholeOutput(const std::string& output);
  WholeOutput(const WholeOutput&) = delete;
  WholeOutput& operator=(const WholeOutput&) = delete;
  // Removes the temporary file unless Commit has put it in place.
  ~WholeOutput();

  // Writes every byte. Throws OutputFailure.
  void Write(std::string_view bytes);
  // Puts the complete file in place. Throws OutputFailure.
  void Commit();
  // Whether bytes written go to a temporary file first; when not (standard
  // output, a device, a pipe), what is written cannot be taken back.
  bool Replaces() const { return !temporary_.empty(); }

 private:
  long handle_ = -1;
  bool closesHandle_ = false;
  std::string temporary_;  // empty when the output is written as it is
  std::string target_;
};

// The whole of a model file, or of standard input for "-". Throws OutputFailure.
std::string ReadWholeInput(const std::string& model);

}  // namespace pepchain::batch
