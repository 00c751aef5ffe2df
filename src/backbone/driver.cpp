// The program driver.
#include "backbone/driver.hpp"

#include <cmath>

#include "backbone/chain_builder.hpp"
#include "backbone/coordinate_writer.hpp"
#include "backbone/model_reader.hpp"
#include "backbone/program_data.hpp"
#include "textio/endings.hpp"

namespace pepchain {

void ComputeGeometryConstants() {
  GeometryConstants& c = Program().constants;
  // The angles below use this rounded Real, not the Extended value, so it has to be stored first.
  c.pi = StoreReal(std::atan(1.0L) * 4.0L);
  c.thetaC = DegreesToRadians(66, c.pi);
  c.thetaCA = DegreesToRadians(70, c.pi);
  c.thetaN = DegreesToRadians(57, c.pi);
  c.omega = DegreesToRadians(180, c.pi);
}

void ResetRun() {
  textio::ResetRunState();
  Program() = ProgramData{};
  // Replacing ProgramData discards the earlier constants, so they are computed after it.
  ComputeGeometryConstants();
}

void RunProgram() {
  ComputeGeometryConstants();
  ReadModelFile();
  // Needs the constants and the residue table; the writer then outputs four atoms per residue.
  BuildChain();
  WriteCoordinateFile();
  textio::EndProgram();
}

}  // namespace pepchain
