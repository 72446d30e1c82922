/*
 * Expands %name% variables by walking a text once, character by character, through a small state
 * machine. The scan in substituteVariables leaves finding a value to the virtual lookup_, which
 * the map-backed class answers from varmap_. An unknown name does not stop the scan: its warning
 * is gathered in the returned ErrorPrivate while the text goes on into coll.
 */
#include "common/resrep/res_variables.h"

#include "common/resrep/res_errors.h"
#include "common/utils/verbose.h"

VariableObjectBase::VariableObjectBase() {
    QD_TRACE("DEB_QD_RESCALLVAR", "VariableObjectBase::VariableObjectBase() called");
}

VariableObjectBase::~VariableObjectBase() {
    QD_TRACE("DEB_QD_RESCALLVAR", "VariableObjectBase::~VariableObjectBase() called");
}

ErrorPrivate VariableObjectBase::substituteVariables(const RString& text_with_vars, RString& coll) {
    QDMutexGuard guard(&lock_);
    QD_TRACE("DEB_QD_RESCALL",
             "ErrorPrivate VariableObjectBase::substituteVariables(const RString& text_with_vars, "
             "RString& coll)");
    QD_TRACE("DEB_QD_RES",
             "VariableObjectBase::substituteVariables: text_with_vars: '" << text_with_vars << "'");
    // PLAIN copies characters, ESCAPE holds one backslash back until the next character decides
    // what becomes of it, and NAME gathers characters up to the closing percent sign.
    enum State { PLAIN, ESCAPE, NAME };
    ErrorPrivate result;
    State state = PLAIN;
    RString name;
    RString value;
    for (int i = 0; i < text_with_vars.length(); ++i) {
        char c = text_with_vars[i];
        switch (state) {
            case PLAIN:
                if (c == '%') {
                    name = RString();
                    state = NAME;
                } else if (c == '\\') {
                    state = ESCAPE;
                } else {
                    coll += c;
                }
                break;
            case ESCAPE:
                if (c == '%' || c == '"') {
                    coll += c;
                    state = PLAIN;
                } else if (c == '\\') {
                    // The state stays ESCAPE, so two backslashes followed by a percent sign come
                    // out as one backslash and a literal percent sign.
                    coll += c;  // and the next character is escaped as well
                } else {
                    coll += '\\';
                    coll += c;
                    state = PLAIN;
                }
                break;
            case NAME:
                // A backslash has no special meaning inside a name; it becomes part of the name
                // that is looked up.
                if (c != '%') {
                    name += c;
                    break;
                }
                // Two percent signs in a row look up the empty name. The call is made with lock_
                // held.
                if (lookup_(name, value)) {
                    // The value is appended as it is and not scanned again, so a percent sign
                    // inside it starts no further variable.
                    coll += value;
                } else {
                    result.add(resReason(RES_ERR_VARIABLES, 4, UniversalErrorEntry::WARNING));
                    coll += '%';
                    coll += name;
                    coll += '%';
                }
                state = PLAIN;
                break;
        }
    }
    return result;
}

VariableObjectJS::VariableObjectJS() {
    QD_TRACE("DEB_QD_RESCALL", "VariableObjectJS::VariableObjectJS() called");
}

VariableObjectJS::VariableObjectJS(const RString2RStringMap& varmap) : varmap_(varmap) {
    QD_TRACE("DEB_QD_RESCALL",
             "VariableObjectJS::VariableObjectJS(RString2RStringMap& varmap) called");
}

VariableObjectJS::~VariableObjectJS() {
    QD_TRACE("DEB_QD_RESCALL", "VariableObjectJS::~VariableObjectJS() called");
}

void VariableObjectJS::setVarmap(const RString2RStringMap& varmap) {
    QD_TRACE("DEB_QD_RESCALL",
             "const VariableObjectJS::setVarmap (const RString2RStringMap& varmap) called");
    if (&varmap != &varmap_) varmap_ = varmap;
}

bool VariableObjectJS::lookup_(const RString& varin, RString& varout) {
    QD_TRACE("DEB_QD_RESCALL",
             "bool VariableObjectJS::lookup_(const RString& varin, RString& varout) called");
    int index;
    // The index is used only after a hit; on a miss varout keeps what it held before.
    if (!varmap_.find(varin, index)) return false;
    varout = varmap_[index].value;
    return true;
}

void VariableObjectJS::displayMap() const {
    if (varmap_.count() == 0) QD_TRACE("DEB_QD_RES", "No variables specified!");
    for (const auto& entry : varmap_)
        QD_TRACE("DEB_QD_RES",
                 "VariableObjectJS::displayMap(): From " << entry.key << " to: " << entry.value);
}
