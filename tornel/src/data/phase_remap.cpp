/*
 * Two failure helpers: check throws an InternalError that names the operation, testing the
 * extended header before the sine data, while reportOffset only prints to stderr and returns, so
 * its caller carries on.
 */
#include "tornel/data/phase_remap.h"

#include <cstdio>
#include <string>

#include "tornel/util/TRNError.h"

namespace trn_internal {
namespace remap_detail {

void check(const char *operation, bool hasExt, bool sinEmpty)
{
  if (!hasExt)
    throw trn_2_103_6::InternalError(
        std::string(operation) +
            ":: DataFrameAna without extended frame header should not be possible",
        -1);
  if (sinEmpty)
    throw trn_2_103_6::InternalError(std::string(operation) + ":: mvOriCplx_Sin is empty.", -1);
}

void reportOffset(const char *prefix, long target, int size)
{
  std::fprintf(stderr, "%s%ld exceeds size %d\n", prefix, target, size);
}

} // namespace remap_detail
} // namespace trn_internal
