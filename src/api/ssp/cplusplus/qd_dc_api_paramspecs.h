#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_PARAMSPECS_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_PARAMSPECS_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/qd_dc_api_handle.h"
#include "api/ssp/cplusplus/qd_dc_api_specs.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"

class QD_DC_API;

// The codes of SSP_NecessitySpec and SSP_InOutSpec.
enum QD_DC_API_Necessity { QD_DC_API_REQUIRED = 0, QD_DC_API_OPTIONAL = 1 };
enum QD_DC_API_InOut { QD_DC_API_IN = 0, QD_DC_API_OUT = 1, QD_DC_API_INOUT = 2 };

// One parameter of a method, owning a private copy of its description.
// A default one is an untyped, unnamed, required in parameter with a
// prompt and nothing else.
class QD_DC_API_ParamSpec : public QD_DC_API_Handle<SSP_ParamSpec> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_DC_API_Type type() const { return type2type(model_.type().type()); }
    QD_API_String name() const;
    QD_DC_API_Necessity necessity() const;
    QD_DC_API_InOut inout() const;
    // "required"/"optional" and "in"/"out"/"inout".
    QD_API_String necessityString() const;
    QD_API_String inoutString() const;
    QD_DC_API_DefaultSpec defaultspec() const { return QD_DC_API_DefaultSpec(model_.def()); }
    QD_DC_API_EnumSpec enumspec() const { return QD_DC_API_EnumSpec(model_.values()); }
    QD_DC_API_RangeSpec rangespec() const { return QD_DC_API_RangeSpec(model_.range()); }
    QD_DC_API_CaptionSpec captionspec() const { return QD_DC_API_CaptionSpec(model_.captions()); }
    bool prompt() const { return model_.prompt(); }

    // Becomes the parameter the text describes (exactly one parenthesised
    // parameter, nothing after it). A text that fails to read leaves this
    // parameter as it was, so a caller never holds half of one; warnings
    // may come with success.
    QD_API_Error parse(const QD_API_String& text);
};

// The ordered parameters of a method, owning a private copy.
class QD_DC_API_ParamSpecs : public QD_DC_API_ListHandle<SSP_ParamSpecs> {
  public:
    using QD_DC_API_ListHandle::QD_DC_API_ListHandle;

    // Copies the parameter at index (or of that name) into out; false, out
    // unchanged, outside 0..count()-1 or for a name no parameter has (names
    // are case-sensitive).
    bool paramspec(int index, QD_DC_API_ParamSpec& out) const;
    bool paramspec(const QD_API_String& name, QD_DC_API_ParamSpec& out) const;

    // Becomes the list the texts describe, one parameter a text, read in
    // the array's (byte) order and then sorted by Order. On an error (a text
    // that is no parameter spec, two parameters of one name) the list stays
    // as it was.
    QD_API_Error parse(const QD_API_StringArray& texts);

    // Stores in result a copy of this list whose defaults taken from the
    // instance's members (%%name%%) or system attributes (@@name@@) are
    // replaced by the values the instance objectidentifier has. On an
    // error result stays as it was. result may be this list.
    QD_API_Error filldefaults(const QD_API_String& objectidentifier, QD_DC_API& api,
                              QD_DC_API_ParamSpecs& result) const;
};

#endif
