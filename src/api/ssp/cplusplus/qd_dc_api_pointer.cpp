#include "api/ssp/cplusplus/qd_dc_api_pointer.h"

QD_DC_API_ClassDefinition QD_DC_API_Pointer::classDefinition() const {
    return pointer_.ok() ? QD_DC_API_ClassDefinition(pointer_->classdef())
                         : QD_DC_API_ClassDefinition();
}
