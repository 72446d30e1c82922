#include "api/javascript/qdjsregistry.h"

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsregistry.h"
#include "api/javascript/qdjsargs.h"
#include "api/javascript/qdjsattribute.h"
#include "api/javascript/qdjscommonfunctions.h"
#include "api/javascript/qdjscontent.h"
#include "api/javascript/qdjscrypt.h"
#include "api/javascript/qdjsdap.h"
#include "api/javascript/qdjsdcserver.h"
#include "api/javascript/qdjsdcvalueclasses.h"
#include "api/javascript/qdjsdirectory.h"
#include "api/javascript/qdjsdocumentbuilder.h"
#include "api/javascript/qdjsenviron.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjsfile.h"
#include "api/javascript/qdjshtmljsparser.h"
#include "api/javascript/qdjskeyvalue.h"
#include "api/javascript/qdjsmail.h"
#include "api/javascript/qdjsobject.h"
#include "api/javascript/qdjsobjectarray.h"
#include "api/javascript/qdjsqueryparser.h"
#include "api/javascript/qdjsresource.h"
#include "api/javascript/qdjsserver.h"
#include "api/javascript/qdjsshell.h"
#include "api/javascript/qdjssocket.h"

namespace {

using Scope = QDJS_Registry::Scope;

const jse::Registration registrations[] = {
    {"standard classes", jse::initStandardClasses, nullptr, Scope::EVERY_GLOBAL},
    jse::functionTable("common functions", QDJS_CommonFunctions::functions, Scope::EVERY_GLOBAL),
    jse::functionTable("crypt", QDJS_Crypt::functions, Scope::EVERY_GLOBAL),
    jse::functionTable("resource functions", QDJS_Res::functions, Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Directory>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_File>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_HTMLParser>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Mail>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QueryParser>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Environ>(Scope::PROGRAM_GLOBAL),
    jse::functionTable("shell functions", QDJS_Shell::functions, Scope::PROGRAM_GLOBAL),
    jse::scriptClass<QDJS_Optionparser>(Scope::PROGRAM_GLOBAL),
    jse::scriptClass<QDJS_Attribute>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Content>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Error>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Object>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_ObjectArray>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Reason>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_KeyValue>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_KeyValueField>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_LanguageString>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_Socket>(Scope::PROGRAM_GLOBAL),
    jse::scriptClass<QDJS_Server>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_DCServer>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_DAP>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_DocumentBuilder>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_EnumSpec>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_ParamSpec>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_ParamSpecs>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_MemberSpec>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_MemberSpecArray>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_Method>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_MethodArray>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_ClassDefinition>(Scope::EVERY_GLOBAL),
    jse::scriptClass<QDJS_QD_DC_API_Pointer>(Scope::EVERY_GLOBAL),
};

}  // namespace

bool QDJS_Registry::install(JSContext* cx, JS::HandleObject global, unsigned scopes,
                            const char*& failed) {
    return jse::installRegistrations(cx, global, registrations, scopes, failed);
}
