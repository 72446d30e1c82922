#ifndef QD_API_SSP_CPLUSPLUS_GUI_HINTS_H
#define QD_API_SSP_CPLUSPLUS_GUI_HINTS_H

#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/builtin_methods.h"

// "qd_gui_hints": how a user interface presents one method, as attributes
// of an object: "Visibility" (enabled or grayed, for an instance only),
// "UIHint" reload, "UITarget" mainwindow and "UI" partial. Base has an
// instance variant, which consults the instance's server object and its
// show and edit methods, and a class variant (static), which only knows
// whether the method is a constructor.
class DC_Base_guiHints : public SSP_Function {
  public:
    DC_Base_guiHints(const SSP_FunctionDefinitionPtr& definition, bool isStatic)
        : SSP_Function(definition), isStatic_(isStatic) {}

    // "grayed" when the server object does not allow the method now,
    // "enabled" otherwise; by the method's name alone.
    static QD_API_String visibility_(const QD_API_String& method, const QD_API_Object& object);

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override;

  private:
    bool isStatic_;
};

#endif
