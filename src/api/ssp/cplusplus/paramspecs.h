#ifndef QD_API_SSP_CPLUSPLUS_PARAMSPECS_H
#define QD_API_SSP_CPLUSPLUS_PARAMSPECS_H

#include <memory>

#include "api/cplusplus/public/qd_api_error.h"
#include "api/ssp/cplusplus/params.h"
#include "api/ssp/cplusplus/paramspec.h"

// The parameters of one function in declaration order, each also
// reachable by name. Copies are deep.
class SSP_ParamSpecs {
  public:
    SSP_ParamSpecs();
    SSP_ParamSpecs(const SSP_ParamSpecs& other);
    SSP_ParamSpecs& operator=(const SSP_ParamSpecs& other);
    ~SSP_ParamSpecs();

    int count() const;
    // False, out untouched, outside 0..count()-1 or for an unknown name.
    bool get(int index, SSP_ParamSpec& out) const;
    bool get(const RString& name, SSP_ParamSpec& out) const;
    bool contains(const RString& name) const;

    // 50018/1 (quote: the name) for a second parameter of the same name.
    QD_API_Error add(const SSP_ParamSpec& spec);
    // Orders by order value unless already strictly ascending.
    void sort();
    // 50018/2 for every argument without a parameter; then each parameter's check.
    QD_API_Error check(const SSP_Parameters& in) const;
    // The same, filling the list the function body receives (sorted).
    QD_API_Error check(SSP_Parameters& in, SSP_Parameters& out) const;
    // Same count and pairwise matching parameters by name; 50018/3 otherwise.
    QD_API_Error match(const SSP_ParamSpecs& other) const;
    // Afterwards the parameters are in name order; false when the name is absent.
    bool remove(const RString& name);

  private:
    ErrorPrivate unknownArguments_(const SSP_Parameters& in) const;

    struct Lists;
    std::unique_ptr<Lists> lists_;
};

#endif
