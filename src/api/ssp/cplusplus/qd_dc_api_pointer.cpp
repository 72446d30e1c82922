/*
 * Answers questions about the instance a handle refers to, checking the handle first so that an
 * empty one yields empty results.
 */
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"

QD_DC_API_ClassDefinition QD_DC_API_Pointer::classDefinition() const {
    return model_.ok() ? QD_DC_API_ClassDefinition(model_->classdef())
                       : QD_DC_API_ClassDefinition();
}

QD_API_String QD_DC_API_Pointer::objectIdentifier() const {
    return model_.ok() ? model_->goid() : QD_API_String();
}

QD_API_Object QD_DC_API_Pointer::object() const {
    return model_.ok() ? model_->object() : QD_API_Object();
}
