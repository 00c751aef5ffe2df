// Printing to file channels: the statement's target becomes an output
// channel, with no line width, an 8-bit column and CR LF line ends.
#pragma once

namespace pepchain::textio {

// Directs the rest of the print statement to that channel: raises 52 for a
// number outside 1 to 255 or without a channel, 54 for an input channel.
void SelectOutputChannel(int fileNumber);

}  // namespace pepchain::textio
