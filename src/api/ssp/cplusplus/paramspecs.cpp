#include "api/ssp/cplusplus/paramspecs.h"

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/array.h"
#include "common/utils/sortedmap.h"
#include "common/utils/verbose.h"

struct SSP_ParamSpecs::Lists {
    Array<SSP_ParamSpec> specs;
    SortedMap<RString, SSP_ParamSpec> byName;
};

namespace {
QD_API_Error publicError(const ErrorPrivate& error) {
    return QD_API_Error::fromPrivate_(error);
}
}  // namespace

SSP_ParamSpecs::SSP_ParamSpecs() : lists_(new Lists) {}
SSP_ParamSpecs::SSP_ParamSpecs(const SSP_ParamSpecs& other) : lists_(new Lists(*other.lists_)) {}
SSP_ParamSpecs::~SSP_ParamSpecs() = default;

SSP_ParamSpecs& SSP_ParamSpecs::operator=(const SSP_ParamSpecs& other) {
    if (&other != this) lists_.reset(new Lists(*other.lists_));
    return *this;
}

int SSP_ParamSpecs::count() const {
    return lists_->specs.count();
}

bool SSP_ParamSpecs::get(int index, SSP_ParamSpec& out) const {
    if (index < 0 || index >= lists_->specs.count()) return false;
    out = lists_->specs[index];
    return true;
}

bool SSP_ParamSpecs::get(const RString& name, SSP_ParamSpec& out) const {
    int index;
    if (!lists_->byName.find(name, index)) return false;
    out = lists_->byName[index].value;
    return true;
}

bool SSP_ParamSpecs::contains(const RString& name) const {
    return lists_->byName.contains(name);
}

QD_API_Error SSP_ParamSpecs::add(const SSP_ParamSpec& spec) {
    if (lists_->byName.contains(spec.name())) {
        QD_VERBOSE_LINE("SSP_ParamSpecs::add(): multiple <param-spec>s with name \"%s\"",
                        spec.name().c_str());
        return publicError(ssp_error(SSP_ERR_PARAMSPECS, 1, spec.name()));
    }
    lists_->byName.insert(spec.name(), spec);
    lists_->specs.append(spec);
    return publicError(ssp_no_error());
}

void SSP_ParamSpecs::sort() {
    lists_->specs.sort();
}

ErrorPrivate SSP_ParamSpecs::unknownArguments_(const SSP_Parameters& in) const {
    ErrorPrivate result;
    RString name;
    SSP_ValuePtr ignored;
    for (int i = 0; in.get(i, name, ignored); ++i)
        if (!contains(name)) result.add(ssp_error(SSP_ERR_PARAMSPECS, 2, name));
    return result;
}

QD_API_Error SSP_ParamSpecs::check(const SSP_Parameters& in) const {
    ErrorPrivate result = unknownArguments_(in);
    if (result.error()) return publicError(result);
    for (const SSP_ParamSpec& spec : lists_->specs) {
        result.add(spec.check(in));
        if (result.error()) break;
    }
    return publicError(result);
}

QD_API_Error SSP_ParamSpecs::check(SSP_Parameters& in, SSP_Parameters& out) const {
    ErrorPrivate result = unknownArguments_(in);
    for (const SSP_ParamSpec& spec : lists_->specs) {
        result.add(spec.check(in, out));
        if (result.error()) break;
    }
    out.sort();
    return publicError(result);
}

QD_API_Error SSP_ParamSpecs::match(const SSP_ParamSpecs& other) const {
    ErrorPrivate result;
    if (count() != other.count()) {
        result.add(ssp_error(SSP_ERR_PARAMSPECS, 3));
        return publicError(result);
    }
    for (const SSP_ParamSpec& spec : lists_->specs) {
        SSP_ParamSpec counterpart;
        if (!other.get(spec.name(), counterpart)) {
            result.add(ssp_error(SSP_ERR_PARAMSPECS, 3));
            return publicError(result);
        }
        result.add(SSP_ParamSpec::match(spec, counterpart));
        if (result.error()) {
            result.add(ssp_error(SSP_ERR_PARAMSPECS, 3));
            return publicError(result);
        }
    }
    return publicError(result);
}

bool SSP_ParamSpecs::remove(const RString& name) {
    if (!lists_->byName.remove(name)) return false;
    lists_->specs.clear();
    for (const auto& entry : lists_->byName) lists_->specs.append(entry.value);
    return true;
}
