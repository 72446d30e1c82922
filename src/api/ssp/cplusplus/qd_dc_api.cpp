/*
 * Puts document classes between a caller and a real connection. A routed operation packs its
 * record into a parameter list, goes through call(), and unpacks the out parameters into its own
 * result record; insert does the same by hand for the parent object. call() picks one of several
 * engine look-ups from the fields that are filled in, and make_out_params then reduces the
 * argument list to what the method gives back. The engine must be bound before operations that use
 * it, and the default language is shared by the whole process.
 */
#include "api/ssp/cplusplus/qd_dc_api.h"

#include "api/ssp/cplusplus/dc_converters.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_typeconverter.h"
#include "api/ssp/cplusplus/parsestream.h"
#include "api/ssp/cplusplus/qd_dc_api_records.h"
#include "api/ssp/cplusplus/signature_text.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {
const char kTrace[] = "DEB_DC_API";
// The reason of the layer's own operations (module 70015) for a class that
// no repository knows and none reported.
enum { kNoClass = 1 };

// The process-wide default language with the record's context, when it
// names one.
SSP_LanguageProps languageFor(const QD_API_String& context) {
    SSP_LanguageProps language = DC_API_Private::defaultLanguage();
    // An empty context leaves the default's own context in place. The change is made to a local
    // copy, so one call's context does not carry over to the next.
    if (context.length() != 0) language.setContext(context.impl_());
    return language;
}

// An operation on one object: unless the layer is raw, it runs the
// "qd_api_<name>" method of the object's class with the record's fields as
// parameters, and the method's out parameters become the results. It never
// falls back to the real connection.
template <class In, class Out>
Out routed(QD_DC_API& layer, QD_API& real, const char* name, const In& in,
           Out (QD_API::*operation)(const In&)) {
    // The flag has to be tested here because call() ignores it. This direct path skips the
    // parameter list and the class look-up altogether.
    if (layer.rawMode()) return (real.*operation)(in);
    SSP_ParametersPtr params;
    in2params(in, params);
    QD_DC_API_call_In call;
    call.parameters = QD_DC_API_Parameters(params);
    // The object's identifier selects the class. The record's class name stays unset, so call()
    // takes its branch for a method on an instance.
    call.objectidentifier = in.objectIdentifier;
    call.methodname = QD_API_String(dc_qd_api_) + name;
    const QD_DC_API_call_Out result = layer.call(call);
    Out out;
    out.error = result.error;
    // Results are unpacked only after success. On an error the caller gets the error and otherwise
    // a default-constructed record.
    if (!out.error.error()) params2out(result.parameters.impl_(), out);
    return out;
}

DC_MethodSignature emptySignature() {
    return DC_MethodSignature("", "", SSP_LanguageProps(), SSP_ParamSpecs());
}

// A signature text into signature, which changes only on success.
ErrorPrivate readSignature(const QD_API_String& text, DC_MethodSignature& signature) {
    QDParseStream stream(text.impl_());
    return DC_MethodSignatureReader(signature).read(stream);
}

// The parent an insert names: "Parent", else "Doc"; empty when neither.
QD_API_String insertTarget(const QD_API_Object& parameters) {
    QD_API_String target;
    if (!parameters.value("Parent", target)) parameters.value("Doc", target);
    return target;
}
}  // namespace

QD_DC_API::QD_DC_API(QD_API* connection, bool raw, bool ownsConnection) : raw_(raw) {
    // The ownership flag travels with the connection into the holder, and the engine gets the
    // holder. The layer keeps no connection pointer of its own and asks the engine through
    // connection_() whenever it needs one.
    const QD_APIHolderPtr holder = new QD_APIHolder(connection, ownsConnection);
    setPriv(new DC_API_Private(holder), true);
}

QD_DC_API::QD_DC_API() = default;

QD_DC_API::~QD_DC_API() = default;

void QD_DC_API::setPriv(DC_API_Private* engine, bool owns) {
    // Take the new reference before dropping the old one: the two may be
    // the same engine.
    SmartPtr<DC_API_Private> kept = owns ? engine : nullptr;
    // With owns false, kept is empty, so this assignment also releases the layer's reference to an
    // engine it owned before.
    ownedEngine_ = kept;
    engine_ = engine;
}

void QD_DC_API::clearCache() {
    context_().clearCache();
}

DC_API_Private& QD_DC_API::context_() const {
    // Operations reach the engine through this one check, including those that only want the real
    // connection, since connection_() calls it too. A layer made with the default constructor
    // stops here until setPriv has run.
    QD_ASSERT(engine_ != nullptr, "QD_DC_API: operation on a layer without engine");
    return *engine_;
}

QD_API& QD_DC_API::connection_() const {
    return context_().connection();
}

QD_API_Error QD_DC_API::init(const QD_API_String& context) {
    SSP_LanguageProps language("JavaScript");
    language.setVersion("1.3");
    language.setContext(context.impl_());
    // This replaces the process-wide default that languageFor reads at the start of a look-up, so
    // it affects layers that exist already as well as later ones.
    DC_API_Private::setDefaultLanguage(language);
    return QD_API_Error();
}

// --- the client API operations -------------------------------------------

#define QD_DC_API_FORWARDED_(name)       \
    QD_API_DEFINITION(QD_DC_API, name) { \
        return connection_().name(in);   \
    }
// These operations go to the real connection whatever the raw flag says; no class method is looked
// up for them.
QD_DC_API_FORWARDED_(identify)
QD_DC_API_FORWARDED_(user)
QD_DC_API_FORWARDED_(object)
QD_DC_API_FORWARDED_(replace)
QD_DC_API_FORWARDED_(replaceVersion)
QD_DC_API_FORWARDED_(find)
QD_DC_API_FORWARDED_(info)
QD_DC_API_FORWARDED_(qdStat)
QD_DC_API_FORWARDED_(dcStat)
QD_DC_API_FORWARDED_(dbStat)
QD_DC_API_FORWARDED_(ftStat)
QD_DC_API_FORWARDED_(userlist)
QD_DC_API_FORWARDED_(startProgress)
QD_DC_API_FORWARDED_(endProgress)
QD_DC_API_FORWARDED_(setProgress)
QD_DC_API_FORWARDED_(getProgress)
QD_DC_API_FORWARDED_(qddap)
QD_DC_API_FORWARDED_(serverList)
#undef QD_DC_API_FORWARDED_

#define QD_DC_API_ROUTED_(name)                                        \
    QD_API_DEFINITION(QD_DC_API, name) {                               \
        return routed(*this, connection_(), #name, in, &QD_API::name); \
    }
DC_ROUTED_OPERATIONS(QD_DC_API_ROUTED_)
#undef QD_DC_API_ROUTED_

QD_API_insert_Out QD_DC_API::insert(const QD_API_insert_In& in) {
    if (raw_) return connection_().insert(in);
    const QD_API_String target = insertTarget(in.parameters);
    // Without a parent there is no class to ask, so the real connection does the insert with the
    // caller's parameters as they came.
    if (target.length() == 0) return connection_().insert(in);

    // The parent's class decides; its qd_api_insert puts the parent
    // reference back, so the parameters go without "Parent" and "Doc" (a
    // second copy would reach the server as a second value).
    QD_API_Object parameters(in.parameters);
    // The removals work on a local copy because the input record is const and stays as the caller
    // passed it.
    parameters.remove("Parent");
    parameters.remove("Doc");
    QD_DC_API_call_In request;
    request.objectidentifier = target;
    request.methodname = QD_API_String(dc_qd_api_insert);
    // The new request's own list is filled in place through this reference, so nothing has to be
    // assigned back before call().
    SSP_Parameters& list = *request.parameters.impl_();
    list.insert(SSP_Variable(dc_object, new SSP_Value_QD_API_Object(in.object)));
    list.insert(SSP_Variable(dc_content, new SSP_Value_QD_API_Content(in.content)));
    list.insert(SSP_Variable(dc_parameters, new SSP_Value_QD_API_Object(parameters)));
    list.insert(SSP_Variable(dc_mode, new SSP_Value_Integer(in.mode)));
    const QD_DC_API_call_Out result = call(request);

    QD_API_insert_Out out;
    out.error = result.error;
    SSP_Value_QD_API_Object object;
    // The object comes back only if the class's method declares it as out or inout, because
    // make_out_params drops plain in parameters. When it cannot be read, out.object keeps its
    // default value and the insert still reports success.
    if (!out.error.error() && !result.parameters.impl_()->getValue(dc_object, object).error())
        out.object = object.value();
    return out;
}

QD_API_clone_Out QD_DC_API::clone(const QD_API_clone_In& in) {
    // A layer is never duplicated; the caller gets the base's refusal.
    return QD_API::clone(in);
}

// --- the document-class operations --------------------------------------

SSP_ParametersPtr QD_DC_API::make_out_params(const SSP_ParametersPtr& params,
                                             const DC_MethodPtr& method) {
    SSP_ParametersPtr out = new SSP_Parameters;
    // Nothing ran (the constructor chain of a root class): no out values.
    if (!params.ok() || !method.ok()) return out;
    const SSP_ParamSpecs& specs = method->function()->definition()->paramSpecs();
    RString name;
    SSP_ValuePtr value;
    // The loop walks the arguments, not the declared parameters, so a declared out parameter that
    // is absent from params does not appear in the result.
    for (int i = 0; params->get(i, name, value); ++i) {
        SSP_ParamSpec spec;
        // Arguments the method does not declare were refused by the
        // parameter check; one left in the caller's list is no out value.
        if (!specs.get(name, spec)) continue;
        QD_TRACE(kTrace, "QD_DC_API::make_out_params() copying out param: " << name.c_str());
        // With a declared as in, b as inout and c as out, only b and c pass this line.
        if (spec.inout().direction == SSP_InOutSpec::S_IN) continue;
        SSP_Variable variable(name, value);
        // The order comes from the method's declaration, not from the caller's list. If the caller
        // passed c (order 3) before b (order 2), the sort below still returns b, then c.
        variable.order(spec.order());
        out->insert(variable);
    }
    out->sort();
    return out;
}

QD_DC_API_call_Out QD_DC_API::call(const QD_DC_API_call_In& in) {
    QD_TRACE(kTrace, "QD_DC_API::call()");
    QD_DC_API_call_Out out;
    ErrorPrivate errors;
    SSP_Value_Ptr instance;
    DC_MethodPtr method;
    // used is the list handed to the engine and read again by make_out_params at the end. It
    // starts as the caller's list; the signature branch replaces it with a converted one.
    SSP_ParametersPtr used = in.parameters.impl_();

    if (in.objectidentifier.length() != 0) {
        // The instance is read before the branches part because both of them can pass it on. A
        // failed read ends the call before any method is looked up. Without an identifier,
        // instance stays unset.
        errors.add(context_().read(in.objectidentifier.impl_(), RString(), instance));
        if (errors.error()) {
            out.error = QD_API_Error::fromPrivate_(errors);
            return out;
        }
    }

    // The mode is tested as a bit, so other bits in it do not influence the choice between name
    // and signature.
    if ((in.mode & QD_DC_API_CALL_BY_SIGNATURE) == 0) {
        const RString& className = in.classname.impl_();
        const RString& methodName = in.methodname.impl_();
        QD_TRACE(kTrace,
                 "QD_DC_API::call(): calling " << className.c_str() << "." << methodName.c_str());
        const SSP_LanguageProps language = languageFor(in.context);
        // The filled fields choose the call: neither identifier nor class means the current
        // context, a class alone means a static method or a constructor, and an identifier means a
        // method on that instance. In the last case the class name is still passed along, and it
        // may be empty.
        if (in.objectidentifier.length() == 0 && className.length() == 0) {
            QD_TRACE(kTrace, "QD_DC_API::call(): calling in current context");
            errors.add(context_().call(methodName, used, language, method));
        } else if (in.objectidentifier.length() == 0) {
            QD_TRACE(kTrace,
                     "QD_DC_API::call(): calling static method of class " << className.c_str());
            // A constructor called by name makes an instance, but this result record has no field
            // for it: created ends with this block and only the out parameters are returned.
            // construct() is the operation that also returns the pointer.
            if (methodName == dc_constructor) {
                QD_TRACE(kTrace, "QD_DC_API::call(): constructing via call");
                SSP_Value_Ptr created;
                errors.add(context_().construct(className, used, language, created, method));
            } else {
                errors.add(context_().call(className, methodName, used, language, method));
            }
        } else {
            QD_TRACE(kTrace, "QD_DC_API::call(): calling nonstatic method on id "
                                 << in.objectidentifier.string());
            errors.add(context_().call(className, instance, methodName, used, language, method));
        }
    } else {
        QD_TRACE(kTrace, "QD_DC_API::call(): calling by signature");
        DC_MethodSignature signature = emptySignature();
        // A signature carries its own language, so in.context is not read on this path. A text
        // that cannot be parsed returns here, before the arguments are touched.
        errors.add(readSignature(in.signature, signature));
        if (errors.error()) {
            out.error = QD_API_Error::fromPrivate_(errors);
            return out;
        }
        QD_TRACE(kTrace, "DC_API_Private::call_by_signature(): trying to call "
                             << signature.className().c_str() << "."
                             << signature.methodName().c_str());
        SSP_ParametersPtr converted;
        // The arguments are converted against the parameters named in the signature, since the
        // call below expects them in that form. used is replaced only once the conversion has
        // succeeded.
        errors.add(DC_TypeConverter::convert(context_(), signature.paramSpecs(), used, converted));
        if (errors.error()) {
            out.error = QD_API_Error::fromPrivate_(errors);
            return out;
        }
        used = converted;
        errors.add(context_().call_by_signature(signature, instance, used, method));
    }

    out.error = QD_API_Error::fromPrivate_(errors);
    // Out parameters are collected only after success; after an error, method may be unset and the
    // list may be only partly processed.
    if (!errors.error()) {
        QD_TRACE(kTrace, "QD_DC_API::call(): setting out parameters");
        out.parameters = QD_DC_API_Parameters(make_out_params(used, method));
        QD_TRACE(kTrace, "QD_DC_API::call(): setting out parameters done");
    }
    return out;
}

QD_DC_API_construct_Out QD_DC_API::construct(const QD_DC_API_construct_In& in) {
    SSP_ParametersPtr params = in.parameters.impl_();
    SSP_Value_Ptr created;
    DC_MethodPtr constructor;
    // params and constructor are handed to the engine and then read by make_out_params, so the out
    // values must be taken after this call.
    const ErrorPrivate error = context_().construct(in.classname.impl_(), params,
                                                    languageFor(in.context), created, constructor);
    QD_DC_API_construct_Out out;
    out.error = QD_API_Error::fromPrivate_(error);
    if (!error.error()) {
        out.pointer = QD_DC_API_Pointer(created.value());
        out.parameters = QD_DC_API_Parameters(make_out_params(params, constructor));
    }
    return out;
}

QD_DC_API_construct_super_Out QD_DC_API::construct_super(const QD_DC_API_construct_super_In& in) {
    SSP_ParametersPtr params = in.parameters.impl_();
    DC_MethodPtr constructor;
    const ErrorPrivate error =
        context_().construct_super(params, languageFor(in.context), constructor);
    QD_DC_API_construct_super_Out out;
    out.error = QD_API_Error::fromPrivate_(error);
    if (!error.error()) out.parameters = QD_DC_API_Parameters(make_out_params(params, constructor));
    return out;
}

QD_DC_API_classDefinition_Out QD_DC_API::classDefinition(const QD_DC_API_classDefinition_In& in) {
    DC_ClassDefinitionPtr definition;
    ErrorPrivate error = context_().findClass(in.classname.impl_(), definition);
    // A look-up can end without an error and still find nothing. This turns that case into an
    // error quoting the class name, so a caller need not test for an empty handle after success.
    if (!error.error() && !definition.ok())
        error.add(ssp_error(70015, kNoClass, in.classname.impl_()));
    QD_DC_API_classDefinition_Out out;
    out.classdefinition = QD_DC_API_ClassDefinition(definition);
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_DC_API_methodBySignature_Out QD_DC_API::methodBySignature(
    const QD_DC_API_methodBySignature_In& in) {
    DC_MethodSignature signature = emptySignature();
    ErrorPrivate errors = readSignature(in.signature, signature);
    DC_MethodPtr method;
    // The look-up runs only for a signature that was parsed; otherwise the result holds an empty
    // method handle beside the parse error.
    if (!errors.error()) errors.add(context_().methodBySignature(signature, method));
    QD_DC_API_methodBySignature_Out out;
    out.method = QD_DC_API_Method(method);
    out.error = QD_API_Error::fromPrivate_(errors);
    return out;
}

QD_DC_API_read_Out QD_DC_API::read(const QD_DC_API_read_In& in) {
    SSP_Value_Ptr instance;
    const ErrorPrivate error =
        context_().read(in.objectidentifier.impl_(), in.version.impl_(), instance);
    QD_DC_API_read_Out out;
    // The pointer is filled in even when the read failed, so callers must test the error before
    // using it.
    out.pointer = QD_DC_API_Pointer(instance.value());
    out.error = QD_API_Error::fromPrivate_(error);
    return out;
}

QD_API_String QD_DC_API_construct_Out::objectidentifier() const {
    // The identifier is taken from the pointer at each request instead of being stored beside it,
    // so the two cannot disagree.
    return pointer.objectIdentifier();
}
