/*
 * Keeps the defaulted constructor and destructor out of line here.
 */
#include "tornel/envelope/EstimGCIData.h"

namespace trn_internal {

EstimGCIData::EstimGCIData() = default;
EstimGCIData::~EstimGCIData() = default;

} // namespace trn_internal
