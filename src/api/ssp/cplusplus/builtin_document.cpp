/*
 * Assembles the Document class once, on the first call of instance(): Base as superclass, two
 * constructors, then the commit.
 */
#include "api/ssp/cplusplus/builtin_document.h"

#include "api/ssp/cplusplus/builtin_base.h"
#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_ctors.h"
#include "api/ssp/cplusplus/builtin_methods.h"

using namespace dc_row;

const DC_ClassDefinitionPtr& DC_DocumentClassDefinition::instance() {
    static const DC_ClassDefinitionPtr made = new DC_DocumentClassDefinition;
    return made;
}

DC_DocumentClassDefinition::DC_DocumentClassDefinition() : DC_ClassDefinition(dc_Document) {
    add(DC_BaseClassDefinition::instance());
    // Both forms require "content". Only the default form takes a "MimeType", from which
    // dc_documentConstructorList works out the DocumentType.
    dc_addBuiltinConstructors<DC_DocumentConstructor>(
        *this, "Document", {{"content", kContent, IN, REQ}},
        {{"MimeType", kString, IN, REQ}, {"content", kContent, IN, REQ, DC_CAPTION_FILE}});
    dc_commitBuiltinClass(*this, "DC_DocumentClassDefinition::DC_DocumentClassDefinition");
}
