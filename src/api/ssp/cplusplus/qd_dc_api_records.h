#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_RECORDS_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_RECORDS_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/qd_dc_api_classes.h"
#include "api/ssp/cplusplus/qd_dc_api_parameters.h"
#include "api/ssp/cplusplus/qd_dc_api_pointer.h"

// The argument and result records of the document-class operations of
// QD_DC_API, in the pattern of the client API's records. Copies share what
// their members share: a copied record's parameter list is the same list.

// Bit 0 of QD_DC_API_call_In::mode: call by signature.
enum { QD_DC_API_CALL_BY_SIGNATURE = 1 };

struct QD_DC_API_call_In {
    // The object the method runs on; empty: a static call, a construction
    // or a call in the context of the method running.
    QD_API_String objectidentifier;
    // Empty: the instance's own class (or the running method's); "SUPER":
    // the superclass of the running method's class.
    QD_API_String classname;
    // "constructor" with a class and no object constructs an instance.
    QD_API_String methodname;
    // Empty: the default context.
    QD_API_String context;
    // The arguments; the method's out values land in this very list.
    QD_DC_API_Parameters parameters;
    // Bit 0 set: by signature (classname, methodname and context unused);
    // the other bits are ignored.
    int mode = 0;
    QD_API_String signature;
};

struct QD_DC_API_call_Out {
    // The method's out and inout parameters in declaration order; empty
    // after an error.
    QD_DC_API_Parameters parameters;
    QD_API_Error error;
};

struct QD_DC_API_construct_In {
    QD_API_String classname;
    QD_DC_API_Parameters parameters;
    QD_API_String context;
};

struct QD_DC_API_construct_Out {
    // The new instance; empty after an error.
    QD_DC_API_Pointer pointer;
    // The constructor's out parameters.
    QD_DC_API_Parameters parameters;
    QD_API_Error error;

    // The new instance's "GOid"; empty when there is none.
    QD_API_String objectidentifier() const;
};

struct QD_DC_API_construct_super_In {
    QD_DC_API_Parameters parameters;
    QD_API_String context;
};

struct QD_DC_API_construct_super_Out {
    QD_DC_API_Parameters parameters;
    QD_API_Error error;
};

struct QD_DC_API_classDefinition_In {
    QD_API_String classname;
};

struct QD_DC_API_classDefinition_Out {
    QD_DC_API_ClassDefinition classdefinition;
    QD_API_Error error;
};

struct QD_DC_API_methodBySignature_In {
    QD_API_String signature;
};

struct QD_DC_API_methodBySignature_Out {
    QD_DC_API_Method method;
    QD_API_Error error;
};

struct QD_DC_API_read_In {
    QD_API_String objectidentifier;
    // Empty: the current version.
    QD_API_String version;
};

struct QD_DC_API_read_Out {
    QD_DC_API_Pointer pointer;
    QD_API_Error error;
};

#endif
