#ifndef QD_TESTS_API_CPLUSPLUS_UNIMPLEMENTED_API_H
#define QD_TESTS_API_CPLUSPLUS_UNIMPLEMENTED_API_H

#include <string>
#include <vector>

#include "api/cplusplus/public/qd_api.h"

// A connection whose every required operation fails with an error naming it
// and is recorded in calls; tests override the operations they need.
class UnimplementedAPI : public QD_API {
  public:
    std::vector<std::string> calls;

#define UNIMPLEMENTED_REFUSE_(name, kind) UNIMPLEMENTED_REFUSE_##kind##_(name)
#define UNIMPLEMENTED_REFUSE_REQUIRED_(name)        \
    QD_API_SIGNATURE(name) override {               \
        return refused<QD_API_##name##_Out>(#name); \
    }
#define UNIMPLEMENTED_REFUSE_DERIVED_(name)
#define UNIMPLEMENTED_REFUSE_OPTIONAL_(name)
    QD_API_OPERATIONS(UNIMPLEMENTED_REFUSE_)
#undef UNIMPLEMENTED_REFUSE_
#undef UNIMPLEMENTED_REFUSE_REQUIRED_
#undef UNIMPLEMENTED_REFUSE_DERIVED_
#undef UNIMPLEMENTED_REFUSE_OPTIONAL_

  protected:
    template <class Out>
    Out refused(const char* operation) {
        calls.push_back(operation);
        Out out;
        out.error =
            QD_API_Error(QD_API_String((std::string("not implemented: ") + operation).c_str()));
        return out;
    }
};

#endif
