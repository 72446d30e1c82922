#include "common/server/changeattr.h"

#include <cstdio>

#include "common/communication/odstub.h"
#include "common/ordale/objectid.h"
#include "common/ordale/objrecord.h"
#include "common/server/secretmask.h"
#include "common/utils/verbose.h"

namespace {

const RStringConstant NAME("Name");
const RStringConstant PATH("Path");
const RStringConstant AUTHOR("Author");

// The first protocol version that knows the versioned and the time-keeping
// modify requests.
constexpr int FIRST_VERSIONED_CHANGE = 721;

RString lines(const Attributes& list, const char* verb, bool names, bool allowPath,
              bool allowAuthor) {
    RString out;
    for (int i = 0; i < list.count(); ++i) {
        const AttributeEntry& entry = list.entry(i);
        const bool isName = entry.name() == NAME;
        if (names != isName) continue;
        if (!names) {
            if (entry.isSystem()) continue;
            if (entry.name() == AUTHOR && !allowAuthor) continue;
            if (entry.name() == PATH && !allowPath) continue;
        }
        for (int v = 0; v < entry.count(); ++v) {
            out += verb;
            out += entry.name();
            out += "=";
            out += entry.value(v);
        }
    }
    return out;
}

bool debugOn() {
    Verbose& verbose = Verbose::instance();
    return !verbose.quiet() && verbose.isOn("DEB_CHANGEATTR", verboseFlag != 0);
}

RString transliterated(RString text) {
    text.transliterate();
    return text;
}

// Whether an added name equals a present one apart from case and accents.
bool renameCollides(const Attributes& add, const RString& record) {
    const AttributeEntry* added = add.get(NAME);
    if (added == nullptr) return false;
    const Attributes presentList = Attributes::parse(record);
    const AttributeEntry* present = presentList.get(NAME);
    if (present == nullptr) return false;
    for (int i = 0; i < added->count(); ++i) {
        const RString wanted = transliterated(added->value(i));
        for (int j = 0; j < present->count(); ++j)
            if (transliterated(present->value(j)) == wanted) return true;
    }
    return false;
}

bool send(OdStub& stub, const ObjectID& id, const RString& command, bool keepTime) {
    if (stub.version() < FIRST_VERSIONED_CHANGE) return stub.changeObject(id, command);
    if (keepTime) return stub.changeObjectKeepTime(id, command);
    return stub.changeObjectVersioned(id, command);
}

// A rename that ended between its two commands left the object its
// temporary name: an update that gives it a name of its own ends that
// rename, and the temporary name goes.
void dropTemporaryName(Attributes& target, const RString& record) {
    const RString temporary = ChangeAttr::heldTemporaryName(record);
    const AttributeEntry* names = target.get(NAME);
    if (temporary.isEmpty() || names == nullptr || names->count() < 2) return;
    const SortedArray<RString> values = names->values();
    target.remove(NAME);
    for (const RString& value : values)
        if (!(value == temporary)) target.add(NAME, value);
}

}  // namespace

RString Attributes::addLines(bool allowPath, bool allowAuthor) const {
    return lines(*this, "\nadd ", false, allowPath, allowAuthor);
}

RString Attributes::remLines(bool allowPath, bool allowAuthor) const {
    return lines(*this, "\nrem ", false, allowPath, allowAuthor);
}

RString Attributes::addNameLines() const {
    return lines(*this, "\nadd ", true, false, false);
}

RString Attributes::remNameLines() const {
    return lines(*this, "\nrem ", true, false, false);
}

bool Attributes::updateAttributes(OdStub& stub, const RString& record, const Attributes& wanted,
                                  const SortedArray<RString>& excluded, bool keepPath,
                                  bool replaceValues, bool keepAuthor, bool authorMayChange,
                                  bool keepTime) {
    Attributes current = Attributes::parse(record);
    Attributes target = wanted;
    // The modification time is the server's: never part of an update.
    current.filterForUpdate(excluded, keepPath, keepAuthor, authorMayChange, false);
    target.filterForUpdate(excluded, keepPath, keepAuthor, authorMayChange, false);
    target.mergeForUpdate(current, replaceValues);
    dropTemporaryName(target, record);
    const Attributes add = Attributes::difference(current, target);
    const Attributes rem = Attributes::difference(target, current);
    if (verboseFlag) {
        std::fprintf(stderr, "Attributes::updateAttributes - add: %s\n",
                     maskSecrets(add.toRecord()).c_str());
        std::fflush(stderr);
        std::fprintf(stderr, "Attributes::updateAttributes - rem: %s\n",
                     maskSecrets(rem.toRecord()).c_str());
        std::fflush(stderr);
    }
    return ChangeAttr::changeAttributes(stub, add, rem, record, keepTime);
}

bool ChangeAttr::pathMayChange(const RString& record) {
    RString type;
    if (!findValue(record, DOCUMENTTYPE_KEY, type)) return false;
    return type == "CGI" || type == "Remote";
}

RString ChangeAttr::temporaryName(const RString& record) {
    RString suffix;
    findValue(record, "GOid", suffix);
    if (suffix.isEmpty()) findValue(record, "ObjectID", suffix);
    suffix.replace('=', '_');
    suffix.replace(' ', '_');
    RString name("QD_TempName");
    name += suffix;
    return name;
}

RString ChangeAttr::heldTemporaryName(const RString& record) {
    SortedArray<RString> names;
    if (findAllValues(record, "Name=", names) == 0) return RString();
    for (const char* key : {"GOid", "ObjectID"}) {
        RString value;
        if (!findValue(record, key, value)) continue;
        const RString temporary = temporaryName(RString(key) + value);
        if (names.contains(temporary)) return temporary;
    }
    return RString();
}

int ChangeAttr::soleHeldTemporaryName(const Array<RString>& records, bool collection) {
    int sole = -1;
    for (int i = 0; i < records.count(); ++i) {
        const RString& record = records[i];
        if ((recordValue(record, "DocumentType=") == "collection") != collection) continue;
        if (heldTemporaryName(record).isEmpty()) continue;
        if (sole >= 0) return -1;
        sole = i;
    }
    return sole;
}

RString ChangeAttr::changeAttributesString(const Attributes& add, const Attributes& rem,
                                           const RString& record) {
    const bool allowPath = pathMayChange(record);
    RString command = rem.remLines(allowPath, true);
    command += add.addNameLines();
    command += add.addLines(allowPath, true);
    command += rem.remNameLines();
    return command;
}

bool ChangeAttr::changeAttributesString2(const Attributes& add, const Attributes& rem,
                                         const RString& record, RString& first, RString& second) {
    if (!renameCollides(add, record)) {
        second = changeAttributesString(add, rem, record);
        return false;
    }
    const bool allowPath = pathMayChange(record);
    const RString temporary = temporaryName(record);
    RString tempAdd("\nadd Name=");
    tempAdd += temporary;
    first = tempAdd;
    first += rem.remLines(allowPath, true);
    first += rem.remNameLines();
    second = add.addNameLines();
    second += add.addLines(allowPath, true);
    second += "\nrem Name=";
    second += temporary;
    const RString suffix = temporary.substring(int(sizeof("QD_TempName")) - 1);
    if (debugOn()) {
        RString line("ChangeAttr::changeAttributesString2(): tempNameToAdd: ");
        line += tempAdd;
        line += ", GOid: ";
        line += suffix;
        Verbose::instance().writeLine(line.c_str());
    }
    if (verboseFlag) {
        std::fprintf(stderr, "ChangeAttr::changeAttributesString2(): tempNameToAdd: %s, GOid: %s\n",
                     tempAdd.c_str(), suffix.c_str());
        std::fflush(stderr);
    }
    return true;
}

bool ChangeAttr::changeAttributes(OdStub& stub, const Attributes& add, const Attributes& rem,
                                  const RString& record, bool keepTime) {
    RString first, second;
    const bool twoSteps = changeAttributesString2(add, rem, record, first, second);
    if (debugOn()) {
        RString line("ChangeAttr::changeAttributes(): change command: \n@");
        line += maskSecrets(first);
        line += "step2: ";
        line += maskSecrets(second);
        line += "@";
        Verbose::instance().writeLine(line.c_str());
    }
    if (second.isEmpty()) return true;
    ObjectID id;
    findObjectID(record, id);
    if (twoSteps && !send(stub, id, first, keepTime)) return false;
    return send(stub, id, second, keepTime);
}

bool ChangeAttr::changeRecords(OdStub& stub, const RString& newRecord, const RString& record) {
    const Attributes wanted = Attributes::parse(newRecord);
    const Attributes present = Attributes::parse(record);
    return changeAttributes(stub, Attributes::difference(present, wanted),
                            Attributes::difference(wanted, present), record, false);
}
