// Numbered file channels. (Being built: only the closing of channels exists
// so far.)
#pragma once

namespace pepchain::textio {

// Closes every open channel.
void CloseAllFiles();

}  // namespace pepchain::textio
