#ifndef QD_API_SSP_CPLUSPLUS_READ_CLASSDEF_H
#define QD_API_SSP_CPLUSPLUS_READ_CLASSDEF_H

#include "api/ssp/cplusplus/classdef.h"
#include "common/server/attributes.h"
#include "common/utils/array.h"

// Turns the attributes of one class collection into a new, uncommitted
// class definition (name, derivable flag, members, captions) and hands the
// stored superclass names back; methods and superclasses are the caller's.
// Reasons of module 50034.
class DC_ClassDefinitionReader {
  public:
    enum { kModule = 50034 };
    // An empty name takes the name from the object.
    DC_ClassDefinitionReader(const RString& name, DC_ClassDefinitionPtr* out,
                             Array<RString>* superclassNames)
        : name_(name), out_(out), superclassNames_(superclassNames) {}

    // Once per reader. On failure before the class is made nothing of the
    // caller's is touched; a caption failure comes after *out and the names
    // were set, and the caller drops both.
    ErrorPrivate read(const Attributes& attributes);

  private:
    RString name_;
    DC_ClassDefinitionPtr* out_;
    Array<RString>* superclassNames_;
};

#endif
