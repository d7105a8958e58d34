// The end of the program after a device was told to take a new configuration
// that it uses only once it has been powered off and on again.
#pragma once

#include "state.h"

namespace tellaro {

// Closes the serial port, then asks the operator's side to quit at once.
void EndProgram(Cct& cct);

} // namespace tellaro
