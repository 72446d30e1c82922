#ifndef QD_COMMON_DOCCACHE_COMMON_DCCONNFACTORY_H
#define QD_COMMON_DOCCACHE_COMMON_DCCONNFACTORY_H

#include <map>

#include "common/Dispatch/tioinetattr.h"
#include "common/Dispatch/tioinetsrc_a.h"
#include "common/doccache/common/dcconn.h"

class DcConnectionFactory;

// Receives the outcome of a non-blocking make: a NEGOTIATED connection or one
// in MYOWNERROR.  The connection goes when the call returns unless the user
// keeps a pointer to it.
class DcConnectionFactoryUser {
  public:
    virtual int dcConnectionMade(DcConnectionPtr& connection, DcConnectionFactory* factory) = 0;

  protected:
    ~DcConnectionFactoryUser() = default;
};

// Makes negotiated connections to a document cache endpoint.  One per
// process.  Pending non-blocking requests are kept per user (at most one
// each), keyed by the user's full address.
class DcConnectionFactory : public DcConnectionUser, public TIOSourceActive_INETUser {
  public:
    static DcConnectionFactory* instance();

    // Nil user: connect and negotiate before returning; the result is
    // NEGOTIATED or MYOWNERROR.  Otherwise nil is returned and the user is
    // called later, unless the connect failed at once: then the failed
    // connection is returned and the user is never called.
    DcConnectionPtr make(const TIOINETAttributes& target, DcConnectionFactoryUser* user);
    // Drops the user's pending request; the user is not called.
    void cancel(DcConnectionFactoryUser* user);
    int pending() const { return int(connecting_.size() + negotiating_.size()); }

    int negotiatedDcConnection(DcConnection* connection) override;
    int errorDcConnection(DcConnection* connection) override;
    void tioSrcAINETReady(TIOSourceActive_INET* source, const TransparentIOPtr& io,
                          const TIOINETEndpoints& endpoints) override;
    void tioSrcAINETError(TIOSourceActive_INET* source) override;

    DcConnectionFactory() = default;
    DcConnectionFactory(const DcConnectionFactory&) = delete;
    DcConnectionFactory& operator=(const DcConnectionFactory&) = delete;
    virtual ~DcConnectionFactory();

  private:
    typedef SmartPtr<TIOSourceActive_INET> SourcePtr;

    DcConnectionPtr makeBlocking_(const TIOINETAttributes& target);
    DcConnectionPtr makeNonBlocking_(const TIOINETAttributes& target,
                                     DcConnectionFactoryUser* user);
    void startNegotiation_(DcConnectionFactoryUser* user, const TransparentIOPtr& io,
                           const TIOINETEndpoints& endpoints);
    DcConnectionFactoryUser* takeSource_(TIOSourceActive_INET* source, const char* failure);
    int hand_(DcConnection* connection, const char* failure);

    std::map<DcConnectionFactoryUser*, SourcePtr> connecting_;
    std::map<DcConnectionFactoryUser*, DcConnectionPtr> negotiating_;
};

#endif
