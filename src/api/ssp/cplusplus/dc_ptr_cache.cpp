#include "api/ssp/cplusplus/dc_ptr_cache.h"

#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

bool DC_MemberCache::get(const RString& name, SSP_ValuePtr& out) const {
    int index = 0;
    if (!values_.find(name, index)) return false;
    out = values_[index].value;
    return true;
}

bool DC_MemberCache::contains(const RString& name) const {
    return values_.contains(name);
}

void DC_MemberCache::set(const RString& name, const SSP_ValuePtr& value) {
    QD_VERBOSE_LINE("DC_MemberCache::set(): name: \"%s\"", name.c_str());
    int index = 0;
    if (values_.find(name, index)) {
        const bool hadValue = values_[index].value.ok();
        values_.remove(name);
        if (value.ok() || hadValue) dirty_.insert(name);
    } else if (value.ok()) {
        dirty_.insert(name);
    }
    values_.insert(name, value);
}

bool DC_MemberCache::isDirty(const RString& name) const {
    return dirty_.contains(name);
}

bool DC_MemberCache::anyDirty() const {
    return dirty_.count() != 0;
}

ErrorPrivate DC_MemberCache::resetDirty(const RString& name) {
    if (!dirty_.remove(name)) return ssp_error(50048, 12, name);
    return ErrorPrivate();
}

bool DC_MemberCache::at(int index, RString& name, SSP_ValuePtr& value) const {
    if (index < 0 || index >= values_.count()) return false;
    name = values_[index].key;
    value = values_[index].value;
    return true;
}
