// The result words of the pad_quarter guest program.
#pragma once

#define PQ_FRAMES 0     // frames the program has counted
#define PQ_CHANGES 1    // changes logged so far
#define PQ_LOG 2        // then pairs: the frame a change was read in, the keys read
#define PQ_LOG_PAIRS 30
