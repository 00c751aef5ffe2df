// The program driver: the geometry constants, then the three phases in order
// (read the model file, build the chain, write the coordinate file), then the
// normal end.
#pragma once

namespace pepchain {

// The whole run, exactly one pass. Ends through one of the three endings.
void RunProgram();

// pi = atan(1) * 4, then thetaC, thetaCA, thetaN (66, 70, 57 times pi over
// 180), then omega (180 times pi over 180), each rounded to a Real.
void ComputeGeometryConstants();

}  // namespace pepchain
