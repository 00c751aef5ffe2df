// The coordinate file writer: asks for the output name and writes one
// 66-character ATOM record per atom.
#pragma once

namespace pepchain {

void WriteCoordinateFile();

}  // namespace pepchain
