// InputItem: stores the next value of the input statement in progress into a
// variable. A string comes from the values held from the accepted keyboard
// line; an Int16 or a Real is read from the statement's file channel.
#pragma once

#include <string>

#include "textio/arithmetic.hpp"

namespace pepchain::textio {

void InputItem(std::string& variable);  // keyboard (prompted input)
void InputItem(Real& variable);         // file channel (numeric items)
void InputItem(Int16& variable);        // file channel (numeric items)

}  // namespace pepchain::textio
