// Printing to file channels: the statement's target becomes an output
// channel, with no line width (255), an 8-bit column and CR LF line ends.
//
// Characters go into the channel's buffer (channels.hpp): a disk file's 512
// bytes are written out when a character arrives and the buffer is full, and
// at the close; a statement never forces a write-out. A character device
// reached through a file name holds one character, passed on at the end of
// every statement. "SCRN:" prints exactly as the console does.
#pragma once

namespace pepchain::textio {

// Directs the rest of the print statement to that channel: raises 52 for a
// number outside 1 to 255 or without a channel, 54 for an input channel,
// before anything is printed.
void SelectOutputChannel(int fileNumber);

}  // namespace pepchain::textio
