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

// In the order the classes are installed: a class whose prototype inherits
// from another's comes after it (QD_DC_API_Server after QD_API_Server).
const jse::Registration registrations[] = {
    {"standard classes", jse::initStandardClasses, nullptr, Scope::HARMLESS},
    jse::functionTable("common functions", QDJS_CommonFunctions::functions, Scope::HARMLESS),
    jse::functionTable("crypt", QDJS_Crypt::functions, Scope::HARMLESS),
    jse::functionTable("resource functions", QDJS_Res::functions, Scope::LOCAL),
    jse::scriptClass<QDJS_Directory>(Scope::LOCAL),
    jse::scriptClass<QDJS_File>(Scope::LOCAL),
    jse::scriptClass<QDJS_HTMLParser>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Mail>(Scope::LOCAL),
    jse::scriptClass<QDJS_QueryParser>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Environ>(Scope::PROGRAM),
    jse::functionTable("output functions", QDJS_Shell::outputFunctions, Scope::OUTPUT),
    jse::functionTable("shell functions", QDJS_Shell::machineFunctions, Scope::PROGRAM),
    jse::scriptClass<QDJS_Optionparser>(Scope::PROGRAM),
    jse::scriptClass<QDJS_Attribute>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Content>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Error>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Object>(Scope::HARMLESS),
    jse::scriptClass<QDJS_ObjectArray>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Reason>(Scope::HARMLESS),
    jse::scriptClass<QDJS_KeyValue>(Scope::HARMLESS),
    jse::scriptClass<QDJS_KeyValueField>(Scope::HARMLESS),
    jse::scriptClass<QDJS_LanguageString>(Scope::HARMLESS),
    jse::scriptClass<QDJS_Socket>(Scope::PROGRAM),
    jse::scriptClass<QDJS_Server>(Scope::LOCAL),
    jse::scriptClass<QDJS_DCServer>(Scope::LOCAL),
    jse::prototypeOnly<QDJS_Server>(Scope::SERVER_PROTOTYPES),
    jse::prototypeOnly<QDJS_DCServer>(Scope::SERVER_PROTOTYPES),
    jse::scriptClass<QDJS_DAP>(Scope::LOCAL),
    jse::scriptClass<QDJS_DocumentBuilder>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_EnumSpec>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_ParamSpec>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_ParamSpecs>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_MemberSpec>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_MemberSpecArray>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_Method>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_MethodArray>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_ClassDefinition>(Scope::HARMLESS),
    jse::scriptClass<QDJS_QD_DC_API_Pointer>(Scope::HARMLESS),
    // Last, where the script's global had it when it was defined after the
    // classes, with the Array class it makes; data alone, no native for the
    // stop thread to watch.
    {"argv", QDJS_Client::installArgv, nullptr, Scope::SCRIPT, "argv", nullptr, false, "Array"},
};

}  // namespace

bool QDJS_Registry::install(JSContext* cx, JS::HandleObject global, unsigned scopes,
                            const char*& failed) {
    return jse::installRegistrations(cx, global, registrations, scopes, failed);
}
