// Numeric items read from text files: the item text between its delimiters
// and its conversion to an Int16 or a Real.
#pragma once

namespace pepchain::textio {

// Starts a file input statement on that channel: raises 52 for a number
// outside 1 to 255 or without a channel, 62 for a channel open for output.
void SelectInputChannel(int fileNumber);

}  // namespace pepchain::textio
