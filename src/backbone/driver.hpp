// The program driver: the geometry constants, then the three phases in order
// (read the model file, build the chain, write the coordinate file), then the
// normal end.
#pragma once

namespace pepchain {

// The whole run, exactly one pass. Ends through one of the three endings.
void RunProgram();

// Starts a run afresh, as a new process would: the text runtime's state
// (textio::ResetRunState: channels, statement, console), then the program's
// data (empty tables) and its geometry constants. pepchain-batch calls it
// before and after each model; the tests' fixture (tests/support/fresh_run.hpp)
// before and after each test. Writes nothing to the console.
void ResetRun();

// pi = atan(1) * 4, then thetaC, thetaCA, thetaN (66, 70, 57 times pi over
// 180), then omega (180 times pi over 180), each rounded to a Real.
void ComputeGeometryConstants();

}  // namespace pepchain
