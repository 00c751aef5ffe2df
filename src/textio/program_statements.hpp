// The numbered lines of the program's statements that can raise a run-time
// error, each named once. A statement names its line before it runs
// (SetStatementLine), an error report shows it, the report's address is
// looked up by it (errors.cpp), and pepchain-batch says by it which item or
// file an error belongs to. Renumbering a statement is a change here only.
#pragma once

namespace pepchain::textio::lines {

// The normal end: every channel closed.
inline constexpr int kEnd = 300;

// Reading the model file (model_reader.cpp).
inline constexpr int kModelFilePrompt = 605;  // "MODEL FILE? "
inline constexpr int kOpenModelFile = 620;
inline constexpr int kFirstMarker = 630;
inline constexpr int kResidueCount = 635;
inline constexpr int kSecondMarker = 638;
inline constexpr int kResidueLabel = 645;
inline constexpr int kPhi = 650;
inline constexpr int kPsi = 652;
inline constexpr int kCloseModelFile = 660;

// Building the chain (chain_builder.cpp, fast_chain.cpp): a step's cosines
// and sines, refused for a torsion beyond 2^31 radians.
inline constexpr int kStepRotation = 2115;

// Writing the coordinate file (coordinate_writer.cpp, pdb_records.cpp,
// mmcif_writer.cpp).
inline constexpr int kOutputFilePrompt = 2610;  // "FILENAME FOR SAVING COORDINATES? "
inline constexpr int kOpenOutputFile = 2615;
inline constexpr int kAtomLabel = 2635;        // a record's serial and atom name
inline constexpr int kAtomCoordinates = 2638;  // a record's coordinates
inline constexpr int kRecordEnd = 2645;        // a record's occupancy, factor and line end
inline constexpr int kCloseOutputFile = 2650;

}  // namespace pepchain::textio::lines
