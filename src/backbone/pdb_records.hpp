// The ATOM records of the coordinate file: one record per atom of the
// AtomTable, made of five formatted print statements and one plain one on
// file 3.
//
// WritePdbRecords lays each record out whole and hands it to the channel in
// one piece; WritePdbRecordsByStatements runs the six statements. Both give
// the same bytes, raise the same errors in the same lines and leave the same
// blocks in the file when a write-out fails.
#pragma once

#include "textio/arithmetic.hpp"

namespace pepchain {

// Writes atoms 1 to `atoms` of the AtomTable (none when `atoms` is below 1)
// as ATOM records on file 3, which is open for output. A coordinate that
// "####.###" cannot hold raises "Overflow" in line 2638 before any byte of
// its record is written.
void WritePdbRecords(int atoms);

// The same through the print statements, six per record.
void WritePdbRecordsByStatements(int atoms);

}  // namespace pepchain
