// Analysis window types of the descriptor library.
#ifndef NODRA_WINDOWTYPES_H
#define NODRA_WINDOWTYPES_H

namespace quenordescriptor_float {

enum windowTypes { blackman = 0, hamming = 1, hanning = 2, hanning2 = 3, boxcar = 4 };

} // namespace quenordescriptor_float

#endif
