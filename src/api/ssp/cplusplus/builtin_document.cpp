#include "api/ssp/cplusplus/builtin_document.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"
#include "common/utils/qdassert.h"

using namespace dc_row;

const DC_ClassDefinitionPtr& DC_DocumentClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_DocumentClassDefinition;
    return made;
}

DC_DocumentClassDefinition::DC_DocumentClassDefinition() : DC_ClassDefinition(dc_Document) {
    add(DC_BaseClassDefinition::instance());
    add(dc_builtinConstructor<DC_DocumentConstructor>("Document",
                                                      {{"qd_this", kThis, INOUT, REQ},
                                                       {"object", kObject, IN, REQ},
                                                       {"content", kContent, IN, REQ},
                                                       {"parameters", kObject, IN, OPT},
                                                       {"mode", kInteger, IN, OPT},
                                                       {"qd_requiredattributes", kObject, IN, REQ}},
                                                      false));
    add(dc_builtinConstructor<DC_DocumentConstructor>(
        "Document",
        {{"qd_this", kThis, INOUT, REQ},
         {"parentidentifier", kString, IN, REQ, DC_CAPTION_INTO_COLLECTION, 1000},
         {"Title", kTitle, IN, OPT, DC_CAPTION_TITLE, -1},
         {"MimeType", kString, IN, REQ},
         {"content", kContent, IN, REQ, DC_CAPTION_FILE},
         {"qd_requiredattributes", kObject, IN, REQ}},
        true));
    const ErrorPrivate& committed = commit();
    QD_ASSERT(!committed.error(),
              "DC_DocumentClassDefinition::DC_DocumentClassDefinition(): not know how make a "
              "classdef?");
}
