/*
 * Holds the out-of-line destructor of the forwarding stream buffer base.
 */
#include "common/utils/lazystreambuf.h"

LazilyBoundStreambuf::~LazilyBoundStreambuf() = default;
