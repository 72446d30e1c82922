#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_H

#include "api/cplusplus/public/qd_api.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "common/utils/smartptr.h"

struct QD_DC_API_call_In;
struct QD_DC_API_call_Out;
struct QD_DC_API_construct_In;
struct QD_DC_API_construct_Out;
struct QD_DC_API_construct_super_In;
struct QD_DC_API_construct_super_Out;
struct QD_DC_API_classDefinition_In;
struct QD_DC_API_classDefinition_Out;
struct QD_DC_API_methodBySignature_In;
struct QD_DC_API_methodBySignature_Out;
struct QD_DC_API_read_In;
struct QD_DC_API_read_Out;

// A client API connection in front of a real one that lets document classes
// take part in the operations on their instances: unless it is raw, the
// operations that act on one object (and insert) run the "qd_api_<op>"
// method of the target object's class, so a class that overrides one
// changes what the operation does; every other operation goes straight to
// the real connection. It also calls methods, constructs and reads
// instances and fetches classes and methods.
//
// The layer works through an engine (DC_API_Private) that holds the real
// connection and the class cache. A layer made over a connection owns its
// engine; the script interpreter and the instance storage bind layers to an
// engine they do not own with setPriv.
class QD_DC_API : public QD_API {
  public:
    // Over a real connection. With ownsConnection false the connection stays
    // the caller's and outlives the layer; otherwise the engine deletes it
    // with its last reference.
    QD_DC_API(QD_API* connection, bool raw, bool ownsConnection);
    // Without engine: bind one with setPriv before any other operation.
    QD_DC_API();
    ~QD_DC_API() override;

    QD_DC_API(const QD_DC_API&) = delete;
    QD_DC_API& operator=(const QD_DC_API&) = delete;

    // Binds the layer to an engine; with owns the layer keeps it alive (and
    // drops it with itself), otherwise the caller does.
    void setPriv(DC_API_Private* engine, bool owns);
    DC_API_Private* priv() const { return engine_; }

    // Raw: every operation goes to the real connection. Read by each
    // operation as it starts.
    bool rawMode() const { return raw_; }
    void setRawMode(bool raw) { raw_ = raw; }

    // Forgets the classes read so far; the next look-up reads them again.
    void clearCache();

    // Once per process, before any script runs: every later call looks
    // methods up in the language "JavaScript" 1.3 and this context (an empty
    // one is "core") unless its record names a context. Never an error.
    static QD_API_Error init(const QD_API_String& context);

    QD_API_OPERATIONS(QD_API_OVERRIDE_IMPLEMENTED)

    // The document-class operations; they ignore the raw flag.
    virtual QD_DC_API_construct_Out construct(const QD_DC_API_construct_In& in);
    virtual QD_DC_API_call_Out call(const QD_DC_API_call_In& in);
    virtual QD_DC_API_construct_super_Out construct_super(const QD_DC_API_construct_super_In& in);
    virtual QD_DC_API_classDefinition_Out classDefinition(const QD_DC_API_classDefinition_In& in);
    virtual QD_DC_API_methodBySignature_Out methodBySignature(
        const QD_DC_API_methodBySignature_In& in);
    virtual QD_DC_API_read_Out read(const QD_DC_API_read_In& in);

  protected:
    // The out and inout parameters of params, as the method declares them,
    // sorted by their Order: a new list sharing the values.
    static SSP_ParametersPtr make_out_params(const SSP_ParametersPtr& params,
                                             const DC_MethodPtr& method);

  private:
    // The engine; a layer without one is a fatal assertion.
    DC_API_Private& context_() const;
    // The real connection behind the engine.
    QD_API& connection_() const;

    DC_API_Private* engine_ = nullptr;
    SmartPtr<DC_API_Private> ownedEngine_;
    bool raw_ = false;
};

#endif
