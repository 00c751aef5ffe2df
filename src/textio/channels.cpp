// Numbered file channels. (Being built: no channel can be opened yet.)
#include "textio/channels.hpp"

#include "textio/errors.hpp"

namespace pepchain::textio {

void OpenFile(std::string_view, int, std::string_view) {
  RaiseError(53);
}
FileChannel* FindChannel(int) {
  return nullptr;
}
void FlushChannel(FileChannel&) {}
void CloseFile(int) {}
void CloseAllFiles() {}
int PeekDataByte(FileChannel&) {
  return -1;
}
void ConsumeDataByte(FileChannel&) {}
void PutOutputByte(FileChannel&, unsigned char) {}

}  // namespace pepchain::textio
