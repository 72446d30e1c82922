#include "api/ssp/cplusplus/params.h"

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/array.h"
#include "common/utils/sortedmap.h"
#include "common/utils/verbose.h"

ErrorPrivate SSP_Variable::set(const SSP_Value& v) {
    if (value_.ok()) return value_->set(v);
    value_ = v.copy();
    return ssp_no_error();
}

struct SSP_Parameters::Lists {
    Array<SSP_Variable> positional;
    SortedMap<RString, SSP_Variable> byName;

    // The entry of the name in byName, or null.
    SSP_Variable* find(const RString& name) {
        int index;
        return byName.find(name, index) ? &byName[index].value : nullptr;
    }
    // The positional copy of the name.
    SSP_Variable* findPositional(const RString& name) {
        for (SSP_Variable& v : positional)
            if (v.name() == name) return &v;
        return nullptr;
    }
};

namespace {
ErrorPrivate notFound(const char* operation, const RString& name) {
    QD_VERBOSE_LINE("SSP_Parameters::%s(): name \"%s\" not found", operation, name.c_str());
    return ssp_error(SSP_ERR_PARAMETERS, 2, name);
}
}  // namespace

SSP_Parameters::SSP_Parameters() : lists_(new Lists) {}
SSP_Parameters::~SSP_Parameters() = default;

ErrorPrivate SSP_Parameters::insert(const SSP_Variable& v) {
    int index;
    if (lists_->byName.find(v.name(), index)) {
        QD_VERBOSE_LINE("SSP_Parameters::insert(): name \"%s\" already set", v.name().c_str());
        return ssp_error(SSP_ERR_PARAMETERS, 1, v.name());
    }
    lists_->byName.insert(v.name(), v);
    lists_->positional.append(v);
    return ssp_no_error();
}

ErrorPrivate SSP_Parameters::remove(const RString& name) {
    if (!lists_->byName.remove(name)) return ssp_error(SSP_ERR_PARAMETERS, 2, name);
    lists_->positional.clear();
    for (const auto& entry : lists_->byName) lists_->positional.append(entry.value);
    return ssp_no_error();
}

ErrorPrivate SSP_Parameters::setValue(const RString& name, const SSP_Value& v) {
    SSP_Variable* entry = lists_->find(name);
    if (entry == nullptr) return notFound("setValue", name);
    if (entry->value().ok()) return entry->value()->set(v);
    // No value yet: both copies of the entry get the same fresh copy.
    const SSP_ValuePtr fresh = v.copy();
    entry->value(fresh);
    if (SSP_Variable* positional = lists_->findPositional(name)) positional->value(fresh);
    return ssp_no_error();
}

ErrorPrivate SSP_Parameters::getValue(const RString& name, SSP_Value& out) const {
    SSP_Variable* entry = lists_->find(name);
    if (entry == nullptr) return notFound("getValue", name);
    if (!entry->value().ok()) {
        QD_VERBOSE_LINE("SSP_Parameters::getValue(): value of name \"%s\" not defined",
                        name.c_str());
        return ssp_error(SSP_ERR_PARAMETERS, 3, name);
    }
    return out.set(*entry->value());
}

ErrorPrivate SSP_Parameters::get(const RString& name, SSP_Variable& out) const {
    SSP_Variable* entry = lists_->find(name);
    if (entry == nullptr) return notFound("get", name);
    out = *entry;
    return ssp_no_error();
}

bool SSP_Parameters::get(int index, RString& name, SSP_ValuePtr& value) const {
    if (index < 0 || index >= lists_->positional.count()) return false;
    name = lists_->positional[index].name();
    value = lists_->positional[index].value();
    return true;
}

int SSP_Parameters::count() const {
    return lists_->positional.count();
}

bool SSP_Parameters::contains(const RString& name) const {
    return lists_->find(name) != nullptr;
}

void SSP_Parameters::sort() {
    lists_->positional.sort();
}
