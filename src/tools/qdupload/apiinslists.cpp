#include "tools/qdupload/apiinslists.h"

#include "tools/qdupload/apiconvert.h"

void APIInsLists::addList(Attributes& to, const Attributes& list) {
    for (int i = 0; i < list.count(); ++i) to.insert(list.entry(i));
}

void APIInsLists::addAttributes(const RString& record) {
    addRecordLines(attributes_, record);
}

void APIInsLists::addSideAttributes(const RString& record) {
    addRecordLines(side_, record);
}

void APIInsLists::addOverrideAttributes(const RString& record) {
    addRecordLines(override_, record);
}

RString APIInsLists::userName() const {
    QD_API_user_In in;
    QD_API_user_Out result = connection_->user(in);
    if (result.error.error()) return RString();
    return objectValue(result.object, "UName");
}

void APIInsLists::setTitle(const RString& title) {
    attributes_.add("Title", titleWithLanguage(title, language_));
}
