#ifndef QD_API_SSP_CPLUSPLUS_BUILTIN_DOCUMENT_H
#define QD_API_SSP_CPLUSPLUS_BUILTIN_DOCUMENT_H

#include "api/ssp/cplusplus/classdef.h"

// Document, the built-in class of content-bearing objects (below Base):
// two constructors, one over a ready attribute object and content, the
// default one over parent, title, MIME type and content. Everything else
// is Base's. Made and committed on first use.
class DC_DocumentClassDefinition : public DC_ClassDefinition {
  public:
    static const DC_ClassDefinitionPtr& instance();

  private:
    DC_DocumentClassDefinition();
};

#endif
