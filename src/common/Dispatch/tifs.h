#ifndef QD_COMMON_DISPATCH_TIFS_H
#define QD_COMMON_DISPATCH_TIFS_H

#include <vector>

#include "common/Dispatch/tif.h"

// The process-wide chain of connection factories: each request is offered to
// the factories in order until one takes it.  The default chain holds the
// direct factory alone.
class TIOINETFactories : public TIOINETFactory {
  public:
    static TIOINETFactories* instance();
    // Replaces the process-wide chain (the old one is stopped and destroyed);
    // the new one is not started.
    static void instance(TIOINETFactories* chain);

    TIOINETFactories() = default;
    ~TIOINETFactories() override;

    void append(const SmartPtr<TIOINETFactory>& factory) { factories_.push_back(factory); }
    bool running() const { return running_; }

    void start() override;
    void stop() override;
    TIOINETResponsePtr connect(const TIOINETRequestPtr& request) override;
    void do_cancel_(TIOINETRequest* request) override;

  private:
    void checkElement_(size_t index, const char* operation) const;

    std::vector<SmartPtr<TIOINETFactory>> factories_;
    bool running_ = false;
};

#endif
