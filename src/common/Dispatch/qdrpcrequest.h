#ifndef QD_COMMON_DISPATCH_QDRPCREQUEST_H
#define QD_COMMON_DISPATCH_QDRPCREQUEST_H

#include "common/utils/buffer.h"
#include "common/utils/smartptr.h"

// A received request kept as data: two numbers and a shared object.
class QDRpcIRequest : public RefCountedMTSafe {
  public:
    ~QDRpcIRequest() override = default;
    void set(int first, int second, const SmartPtr<RefCountedMTSafe>& object) {
        first_ = first;
        second_ = second;
        object_ = object;
    }
    int first() const { return first_; }
    int second() const { return second_; }
    const SmartPtr<RefCountedMTSafe>& object() const { return object_; }

  private:
    int first_ = 0;
    int second_ = 0;
    SmartPtr<RefCountedMTSafe> object_;
};

// A request to send kept as its encoded bytes, read out piece by piece.
class QDRpcORequest : public RefCountedMTSafe {
  public:
    ~QDRpcORequest() override = default;
    OBuffer& buffer() { return buffer_; }
    // The next read starts offset bytes into the encoded request.
    void reset(int offset);
    // Copies up to max bytes from the read position on; 0 when none are left.
    int read(char* into, int max);

  private:
    OBuffer buffer_;
    int position_ = 0;
};

#endif
