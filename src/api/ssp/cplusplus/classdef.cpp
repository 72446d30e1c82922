#include "api/ssp/cplusplus/classdef.h"

#include "common/utils/qdassert.h"

const RString& DC_ClassDefinition::name() const {
    QD_ASSERT(commitCalled(), "DC_ClassDefinition::name(): not yet commit()ted");
    return name_;
}

bool DC_ClassDefinition::derivable() const {
    QD_ASSERT(commitCalled(), "DC_ClassDefinition::derivable(): not yet commit()ted");
    return derivable_;
}
