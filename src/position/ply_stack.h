// The ply stack's rebuild, the last step of every set-up.
#pragma once

namespace brevola {

// Zero plies 0..63 and the move stack, fill the template plies and derive
// every ply from the history plies; set horizonPly from iterationDepth.
void rebuildPlyStack();

} // namespace brevola
