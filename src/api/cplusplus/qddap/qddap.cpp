#include "api/cplusplus/qddap/qddap.h"

#include "common/utils/qdassert.h"

QD_DAP::~QD_DAP() = default;

void QD_DAP::identify() {
    QD_FAIL("QD_DAP::identify(): not implemented in base!");
}
