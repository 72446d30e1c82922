#include "api/cplusplus/private/objectfield_private.h"

#include <ostream>
#include <sstream>
#include <vector>

QD_Private_SortParams QD_Private_SortParams::effective(const QD_Private_SortParams& user) const {
    QD_Private_SortParams chosen(*this);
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

namespace {

// Top-down merge sort that takes the second half's object on equal keys
// (stored orders depend on this exact arrangement of equal keys).
void mergeSort(QD_Private_Object* list, int n) {
    if (n < 2) return;
    if (n == 2) {
        if (list[1] < list[0]) std::swap(list[0], list[1]);
        return;
    }
    std::vector<QD_Private_Object> work(list, list + n);
    const int firstCount = (n + 1) / 2;
    const int secondCount = n - firstCount;
    QD_Private_Object* first = work.data();
    QD_Private_Object* second = work.data() + firstCount;
    mergeSort(first, firstCount);
    mergeSort(second, secondCount);
    int i = 0, j = 0, k = 0;
    while (i < firstCount && j < secondCount) {
        if (first[i] < second[j]) {
            list[k++] = first[i++];
        } else {
            list[k++] = second[j++];
        }
    }
    while (i < firstCount) list[k++] = first[i++];
    while (j < secondCount) list[k++] = second[j++];
}

}  // namespace

bool QD_Private_ObjectField::sort(const QD_Private_SortParams& user) {
    const QD_Private_SortParams use = params.effective(user);
    for (QD_Private_Object& object : objects) {
        object.MainKey(use.sortOrder(), use.languages(), use.typeInfo());
    }
    bool increasing = true;
    for (int i = 1; i < objects.count() && increasing; ++i) {
        increasing = objects[i - 1] < objects[i];
    }
    if (!increasing) mergeSort(objects.begin(), objects.count());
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

void QD_Private_ObjectField::print(FILE* out) const {
    std::ostringstream text;
    print(text);
    fputs(text.str().c_str(), out);
    fflush(out);
}
