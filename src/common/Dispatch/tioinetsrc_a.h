#ifndef QD_COMMON_DISPATCH_TIOINETSRC_A_H
#define QD_COMMON_DISPATCH_TIOINETSRC_A_H

#include <vector>

#include "common/Dispatch/tif.h"
#include "common/Dispatch/tiosrc_a.h"

class TIOSourceActive_INET;

// A user of an INET source that also wants both ends of the connection.
class TIOSourceActive_INETUser {
  public:
    virtual void tioSrcAINETReady(TIOSourceActive_INET* source, const TransparentIOPtr& io,
                                  const TIOINETEndpoints& endpoints) = 0;
    virtual void tioSrcAINETError(TIOSourceActive_INET* source) = 0;

  protected:
    ~TIOSourceActive_INETUser() = default;
};

// Connections to one TCP target through the process-wide factory chain.
class TIOSourceActive_INET : public TIOSourceActive, public TIOINETRequestUser {
  public:
    TIOSourceActive_INET(const TIOINETAttributes& target, int value);
    // Pending users hear of an error, and their requests are cancelled.
    ~TIOSourceActive_INET() override;

    int make(TransparentIOPtr& io, TIOSourceActiveUser* user) override;
    void cancel(TIOSourceActiveUser* user) override;
    virtual int make(TransparentIOPtr& io, TIOINETEndpoints& endpoints, TIOSourceActiveUser* user,
                     TIOSourceActive_INETUser* inetUser);
    virtual void cancel(TIOSourceActive_INETUser* inetUser);

    void tioInetResponse(const TIOINETResponsePtr& response) override;

    int pending() const { return int(pending_.size()); }
    // The int the source was made with (kept for its creator).
    int value() const { return value_; }

  protected:
    int make_(TransparentIOPtr& io, TIOINETEndpoints& endpoints, TIOSourceActiveUser* user,
              TIOSourceActive_INETUser* inetUser);
    void cancel_(TIOSourceActiveUser* user, TIOSourceActive_INETUser* inetUser);

  private:
    struct Pending {
        TIOINETRequestPtr request;
        TIOSourceActiveUser* user;
        TIOSourceActive_INETUser* inetUser;
    };

    TIOINETAttributes target_;
    int value_;
    std::vector<Pending> pending_;
};

#endif
