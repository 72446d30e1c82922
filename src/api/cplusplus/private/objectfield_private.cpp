/*
 * Fills, sorts and prints a list of objects. A sort first merges the caller's parameters into the
 * list's own, then gives every object a key made with the merged set, and only then orders the
 * array, since objects compare by those keys alone.
 */
#include "api/cplusplus/private/objectfield_private.h"

#include <ostream>
#include <sstream>

QD_Private_SortParams QD_Private_SortParams::effective(const QD_Private_SortParams& user) const {
    QD_Private_SortParams chosen(*this);
    // A strong setting yields only to a strong one: a strong own order "A" stays against a weak
    // "B" but gives way to a strong "B". The winner's flag is copied along with its value.
    if (!user.sortOrder_.isEmpty() && (!sortOrderStrong_ || user.sortOrderStrong_)) {
        chosen.setSortOrder(user.sortOrder_, user.sortOrderStrong_);
    }
    if (user.languages_.count() > 0 && (!languagesStrong_ || user.languagesStrong_)) {
        chosen.setLanguages(user.languages_, user.languagesStrong_);
    }
    if (user.typeInfo_.count() > 0 && (!typeInfoStrong_ || user.typeInfoStrong_)) {
        chosen.setTypeInfo(user.typeInfo_, user.typeInfoStrong_);
    }
    return chosen;
}

bool QD_Private_ObjectField::sort(const QD_Private_SortParams& user) {
    const QD_Private_SortParams use = params.effective(user);
    for (QD_Private_Object& object : objects) {
        object.MainKey(use.sortOrder(), use.languages(), use.typeInfo());
    }
    // The array's merge sort takes the second half's object on equal keys:
    // stored orders depend on this exact arrangement of equal keys.
    objects.sort();
    return true;
}

void QD_Private_ObjectField::assignTexts(const Array<RString>& texts) {
    objects.clear();
    for (const RString& text : texts) objects.append(QD_Private_Object(text));
}

void QD_Private_ObjectField::print(std::ostream& out) const {
    for (const QD_Private_Object& object : objects) out << object << ' ';
    out << '\n';
}

// Goes through the stream version so that both outputs have the same form.
void QD_Private_ObjectField::print(FILE* out) const {
    std::ostringstream text;
    print(text);
    fputs(text.str().c_str(), out);
    fflush(out);
}
