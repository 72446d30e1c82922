#include "api/ssp/cplusplus/gui_types.h"

#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/gui_frame.h"
#include "api/ssp/cplusplus/value_objects.h"

// Only a collection accepts members; what it accepts is whatever the
// repositories offer for creation, the same for every collection.
ErrorPrivate DC_Base_insertableTypes::execute_(DC_API_Private& context,
                                               SSP_ParametersPtr& arguments) {
    dc_guiRequireParameters(arguments, "DC_Base_insertableTypes");
    DC_PtrPtr instance;
    ErrorPrivate result = dc_guiInstance(arguments, instance);
    if (result.error()) return result;
    QD_API_StringArray types;
    if (dc_guiClassOf(instance)->isa(dc_Collection)) {
        SortedArray<RString> visible;
        result.add(context.classes().visibleClasses(visible));
        if (result.error()) return result;
        types = QD_API_StringArray(visible);
    }
    result.add(arguments->setValue(dc_types, SSP_Value_QD_API_StringArray(types)));
    return result;
}

// A committed class holds at most one default constructor of its own;
// inherited ones do not create an instance of this class.
ErrorPrivate DC_Base_creators::execute_(DC_API_Private&, SSP_ParametersPtr& arguments) {
    return dc_guiAnswerForClass(
        arguments, "DC_Base_creators", dc_methods, [](const DC_ClassDefinition& clasS) {
            DC_MethodArray constructors;
            clasS.methodsByName(dc_constructor, constructors, false);
            DC_MethodArray defaults;
            for (int i = 0; i < constructors.count(); ++i)
                if (constructors[i]->isDefault()) defaults.append(constructors[i]);
            return SSP_Value_QD_DC_API_MethodArray(QD_DC_API_MethodArray(defaults));
        });
}
