// The state of the statement in progress, shared by print and input
// statements: the output target, whether a format is in force, where the next
// input value comes from, and the values held from an accepted keyboard line.
// EndStatement resets all of it.
#pragma once

#include <string>
#include <vector>

#include "textio/console.hpp"
#include "textio/output_target.hpp"

namespace pepchain::textio {

struct FileChannel;

enum class InputSourceKind { kNone, kKeyboard, kFileChannel };

struct InputSource {
  InputSourceKind kind = InputSourceKind::kNone;
  int fileNumber = 0;              // for kFileChannel
  FileChannel* channel = nullptr;  // for kFileChannel: its channel, found when it was selected
};

struct StatementState {
  OutputTarget* target = nullptr;  // nullptr: the console
  bool formatActive = false;
  InputSource inputSource;
  std::vector<std::string> heldValues;  // keyboard values not yet stored
  std::size_t nextHeldValue = 0;
};

namespace detail {
// The one statement state, constant-initialized; reached through Statement().
extern StatementState theStatement;
}  // namespace detail

inline StatementState& Statement() {
  return detail::theStatement;
}

// The statement's output target: the console unless a channel was selected.
inline OutputTarget& CurrentTarget() {
  OutputTarget* target = Statement().target;
  return target != nullptr ? *target : Console();
}

// Ends the current statement: the target's end-of-statement step, the console
// becomes the target again, the format is dropped, the input source becomes
// none and held values are dropped. Writes nothing itself.
void EndStatement();

// Drops the statement in progress without the target's end-of-statement step
// (a run-time error abandons it).
void AbandonStatement();

}  // namespace pepchain::textio
