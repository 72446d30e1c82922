#include "api/ssp/cplusplus/read_classdef.h"

#include <string>

#include "api/ssp/cplusplus/attribute_text.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/read_memberspec.h"
#include "api/ssp/cplusplus/read_scalars.h"
#include "api/ssp/cplusplus/read_valuespecs.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

namespace {

typedef DC_ClassDefinitionReader Reader;

// A type attribute that must hold one word, compared after lower-casing:
// reason missing when absent, wrong when it differs.
ErrorPrivate checkType(const Attributes& attributes, const RString& attribute, const char* expected,
                       int missing, int wrong, const RString& name) {
    RString value;
    if (!ssp_firstValue(attributes, attribute, value)) {
        QD_VERBOSE_TEXT(std::string("DC_ClassDefinitionReader::read(): no \"") + attribute.c_str() +
                        "\" attribute given");
        return ssp_error(Reader::kModule, missing, name);
    }
    if (!(ssp_lowered(value) == expected)) {
        QD_VERBOSE_TEXT(std::string("DC_ClassDefinitionReader::read(): not \"") +
                        attribute.c_str() + "=" + expected +
                        "\" (was: " + ssp_lowered(value).c_str() + ")");
        return ssp_error(Reader::kModule, wrong, expected, name);
    }
    return ErrorPrivate();
}

}  // namespace

ErrorPrivate DC_ClassDefinitionReader::read(const Attributes& attributes) {
    ErrorPrivate error = checkType(attributes, dc_DocumentType, dc_collection, 1, 2, name_);
    if (error.error()) return error;
    error = checkType(attributes, dc_ContainerType, dc_class, 3, 4, name_);
    if (error.error()) return error;

    DC_MemberSpecArray members;
    if (const AttributeEntry* entry = attributes.get(dc_QD_DC_Member)) {
        for (int i = 0; i < entry->count(); ++i) {
            DC_MemberSpec member;
            QDParseStream stream(entry->value(i));
            ErrorPrivate read = DC_MemberSpecReader(member).read(stream);
            if (read.error()) {
                QD_VERBOSE_TEXT(
                    std::string("DC_ClassDefinitionReader::read(): error in <member-spec> \"") +
                    entry->value(i).c_str() + "\"");
                error.add(read);
                error.add(ssp_reason(kModule, 6, entry->value(i)));
                return error;
            }
            members.append(member);
        }
    }

    bool derivable = true;
    RString value;
    if (ssp_firstValue(attributes, dc_QD_DC_Derivable, value)) {
        QDParseStream stream(value);
        ErrorPrivate read = QDBooleanReader(derivable).read(stream);
        if (read.error()) return read;
    }

    if (ssp_firstValue(attributes, dc_QD_DC_ClassName, value)) {
        if (name_.length() == 0) {
            name_ = value;
        } else if (!(value == name_)) {
            QD_VERBOSE_TEXT(std::string("DC_ClassDefinitionReader::read(): class name attribute "
                                        "(\"") +
                            value.c_str() + "\") does not match search criterion (\"" +
                            name_.c_str() + "\")");
            return ssp_error(kModule, 5, value + "/" + name_);
        }
    }

    RString tag;
    QDParseStream nameStream(name_);
    ErrorPrivate nameCheck = QDTagReader(tag).read(nameStream);
    if (nameCheck.error()) {
        error.add(nameCheck);
        error.add(ssp_reason(kModule, 8, name_));
        return error;
    }

    DC_ClassDefinitionPtr definition = new DC_ClassDefinition(name_);
    definition->derivable(derivable);
    *out_ = definition;
    for (int i = 0; i < members.count(); ++i) definition->add(members[i]);

    if (const AttributeEntry* entry = attributes.get(dc_QD_DC_SuperClass)) {
        QD_VERBOSE_LINE("DC_ClassDefinitionReader::read(): found %d superclasses", entry->count());
        for (int i = 0; i < entry->count(); ++i) superclassNames_->append(entry->value(i));
    }

    const RString caption = attributes.value(dc_QD_DC_Caption);
    if (caption.length() != 0) {
        QD_VERBOSE_LINE("DC_ClassDefinitionReader::read(): reading caption");
        SSP_CaptionSpec captions;
        ErrorPrivate read = ssp_readCaptionText(caption, kModule, 7, captions);
        if (read.error()) return read;
        definition->captions(captions);
    }
    return error;
}
