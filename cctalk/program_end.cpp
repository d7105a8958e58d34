/*
 * Closes the bus port before telling the operator's side to end.
 */
#include "program_end.h"

namespace tellaro {

void EndProgram(Cct& cct) {
    cct.env.link->CloseCCTComPort();
    cct.env.op->endProgram();
}

} // namespace tellaro
