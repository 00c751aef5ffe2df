// The program driver.
#include "backbone/driver.hpp"

#include <cmath>

#include "backbone/chain_builder.hpp"
#include "backbone/coordinate_writer.hpp"
#include "backbone/model_reader.hpp"
#include "backbone/program_data.hpp"
#include "textio/endings.hpp"

namespace pepchain {
namespace {

// degrees * pi / 180 in that operand order, rounded to a Real.
Real DegreesTimesPi(int degrees, Real pi) {
  return StoreReal(static_cast<Extended>(degrees) * pi / 180);
}

}  // namespace

void ComputeGeometryConstants() {
  GeometryConstants& c = Program().constants;
  c.pi = StoreReal(std::atan(1.0L) * 4.0L);
  c.thetaC = DegreesTimesPi(66, c.pi);
  c.thetaCA = DegreesTimesPi(70, c.pi);
  c.thetaN = DegreesTimesPi(57, c.pi);
  c.omega = DegreesTimesPi(180, c.pi);
}

void RunProgram() {
  ComputeGeometryConstants();
  ReadModelFile();
  BuildChain();
  WriteCoordinateFile();
  textio::EndProgram();
}

}  // namespace pepchain
