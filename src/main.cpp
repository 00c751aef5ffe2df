// pepchain: builds a polyglycine backbone from a model file of torsion angles
// and writes its atoms as PDB ATOM records.
#include <csignal>

#include "backbone/driver.hpp"
#include "platform/platform.hpp"
#include "textio/console.hpp"
#include "textio/endings.hpp"

int main() {
  using namespace pepchain;
  // The break key is the program's own (read by the line editor); a closed
  // pipe on standard output is ignored; a file-size limit gives "Disk full".
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  platform::Install(&platform::HostTerminal(), &platform::HostFileSystem());
  textio::Console().Reset();
  return textio::RunWithEndings(RunProgram);
}
