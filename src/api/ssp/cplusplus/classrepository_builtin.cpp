#include "api/ssp/cplusplus/classrepository_builtin.h"

#include <string>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/verbose.h"

DC_ClassRepository_Builtin::DC_ClassRepository_Builtin()
    : classes_(new Array<DC_ClassDefinitionPtr>) {
    classes_->append(DC_BaseClassDefinition::instance());
    classes_->append(DC_ObjectClassDefinition::instance());
    classes_->append(DC_DocumentClassDefinition::instance());
    classes_->append(DC_CollectionClassDefinition::instance());
}

DC_ClassRepository_Builtin::~DC_ClassRepository_Builtin() = default;

ErrorPrivate DC_ClassRepository_Builtin::findClass(const RString& name,
                                                   DC_ClassDefinitionPtr& result,
                                                   DC_ClassRepository*) {
    const std::string head = std::string("DC_ClassRepository_Builtin::findClass(\"") + name.c_str();
    QD_VERBOSE_TEXT(head + "\")");
    result = DC_ClassDefinitionPtr();
    for (int i = 0; i < classes_->count(); ++i) {
        const DC_ClassDefinitionPtr& candidate = (*classes_)[i];
        if (!candidate.ok() || !(candidate->name() == name)) continue;
        QD_VERBOSE_TEXT(head + "\"): found");
        result = candidate;
        break;
    }
    return ErrorPrivate();
}

ErrorPrivate DC_ClassRepository_Builtin::visibleClasses(SortedArray<RString>& names) {
    names.insert(dc_Collection);
    names.insert(dc_Document);
    return ErrorPrivate();
}
