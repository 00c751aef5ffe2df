// The platform the run uses: one terminal and one file system, installed at
// start-up (the host's in main, fakes in tests).
#pragma once

#include "platform/file_system.hpp"
#include "platform/terminal.hpp"

namespace pepchain::platform {

struct Platform {
  Terminal* terminal = nullptr;
  FileSystem* files = nullptr;
};

// The installed platform. Installing replaces the previous one.
Platform& Current();
void Install(Terminal* terminal, FileSystem* files);

// The host's own services, created on first use.
Terminal& HostTerminal();
FileSystem& HostFileSystem();

}  // namespace pepchain::platform
