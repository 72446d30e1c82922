// The built-in classes as definitions: method tables, class properties and
// the standard captions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_captions.h"
#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/classrepository_builtin.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "builtin_util.h"

namespace {

const char kShow[] = "-- qd_show [de=Member anzeigen|en=Show Members] qd_this:12:i:r";
const char kEdit[] = "-- qd_edit [de=Member bearbeiten|en=Edit Members] qd_this:12:i:r";

const std::vector<std::string> kBase = {
    "S- constructor qd_this:12:b:r object:5:i:r content:7:i:o parameters:5:i:o mode:2:i:o "
    "qd_requiredattributes:5:i:r",
    "-- qd_getSystem qd_this:12:i:r name:1:i:r attribute:10:o:r",
    "-- qd_setSystem qd_this:12:i:r attribute:10:i:r",
    "-- qd_api_insert qd_this:12:i:r object:5:b:r content:7:i:o parameters:5:i:o mode:2:i:o "
    "error:9:o:u",
    "-- qd_api_parents qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "-- qd_api_move qd_this:12:i:r sourceparentidentifier:1:i:r error:9:o:r "
    "destinationparentidentifier:1:i:r",
    "-- qd_api_link qd_this:12:i:r destinationparentidentifier:1:i:r error:9:o:r",
    "-- qd_api_copy qd_this:12:i:r destinationparentidentifier:1:i:r error:9:o:r object:5:o:r",
    "-- qd_api_remove qd_this:12:i:r parentidentifier:1:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r",
    "-- qd_api_srcAnchors qd_this:12:i:r attributeselector:8:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r objects:6:o:r",
    "-- qd_api_dstAnchors qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "-- qd_api_content qd_this:12:i:r parameters:5:i:o mode:2:i:o error:9:o:r content:7:o:r",
    "-- qd_api_lock qd_this:12:i:r mode:2:i:o objectquery:1:i:o error:9:o:r",
    "-- qd_api_unlock qd_this:12:i:r mode:2:i:o objectquery:1:i:o error:9:o:r",
    "-- qd_api_checkIn qd_this:12:i:r version:1:i:o comment:1:i:o mode:2:i:o objectquery:1:i:o "
    "error:9:o:r",
    "-- qd_api_checkOut qd_this:12:i:r mode:2:i:o objectquery:1:i:o version:1:i:o error:9:o:r",
    "-- qd_api_revert qd_this:12:i:r version:1:i:o mode:2:i:o objectquery:1:i:o error:9:o:r",
    "-- qd_api_history qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "-- qd_api_linkVersion qd_this:12:i:r destinationparentidentifier:1:i:r version:1:i:r "
    "error:9:o:r",
    "-- qd_api_insertVersion qd_this:12:i:r version:1:i:r object:5:b:r content:7:i:o "
    "parameters:5:i:o comment:1:i:o attributeselector:8:i:o mode:2:i:o error:9:o:r",
    "-- qd_api_removeVersion qd_this:12:i:r version:1:i:r mode:2:i:o error:9:o:r",
    "-- qd_api_freeVersion qd_this:12:i:r version:1:i:r attributeselector:8:i:o object:5:o:r "
    "error:9:o:r",
    "-- qd_api_setCommittedVersion qd_this:12:i:r version:1:i:r attributeselector:8:i:o "
    "object:5:o:r error:9:o:r",
    "-- qd_api_dstOfSrcAnchor qd_this:12:i:r attributeselector:8:i:o error:9:o:r object:5:o:r",
    "-- qd_api_srcsOfDst qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o error:9:o:r "
    "objects:6:o:r",
    "-- qd_api_objectByAnchor qd_this:12:i:r attributeselector:8:i:o error:9:o:r object:5:o:r",
    "-- qd_gui_hints qd_this:12:i:r method:15:i:r hints:5:o:u",
    "S- qd_gui_hints qd_class:13:i:r method:15:i:r hints:5:o:u",
    "-- qd_gui_insertableTypes qd_this:12:i:r types:8:o:u",
    "S- qd_gui_creators qd_class:13:i:r methods:16:o:u",
    "-- qd_gui_show qd_this:12:i:r method:15:o:u",
    "-- qd_gui_edit qd_this:12:i:r method:15:o:u",
    "S- qd_methods qd_class:13:i:r methods:16:o:u",
    "-- qd_gui_methods qd_this:12:i:r methods:16:o:u",
    "S- qd_gui_publicMembers qd_class:13:i:r members:14:o:u",
    "-- qd_gui_icon qd_this:12:i:r size:2:i:o=0 objectidentifier:1:o:u",
    kShow,
    kEdit,
};

const std::vector<std::string> kCollection = {
    "S- constructor [en=Collection] qd_this:12:b:r object:5:i:r parameters:5:i:o mode:2:i:o "
    "qd_requiredattributes:5:i:r",
    "SD constructor [en=Collection] qd_this:12:b:r "
    "parentidentifier:1:i:r@1000~de=In Collection|en=Into Collection "
    "Title:11:i:o@-1~de=Titel|en=Title Name:1:i:r~de=Name (URL)|en=Name (URL) "
    "qd_requiredattributes:5:i:r",
    "-- qd_notify_pre_addChild qd_this:12:i:r mode:1:i:r{link,move,copy} object:5:i:r",
    "-- qd_notify_post_addChild qd_this:12:i:r mode:1:i:r{link,move,copy} object:5:i:r",
    "-- qd_notify_pre_removeChild qd_this:12:i:r mode:1:i:r{remove,move} object:5:i:r",
    "-- qd_notify_post_removeChild qd_this:12:i:r mode:1:i:r{remove,move} object:5:i:r",
    "-- qd_api_children qd_this:12:i:r attributeselector:8:i:o objectquery:1:i:o "
    "parameters:5:i:o error:9:o:r objects:6:o:r",
    "-- qd_api_configurationHistory qd_this:12:i:r error:9:o:r objects:6:o:r",
    "-- qd_api_saveConfiguration qd_this:12:i:r version:1:i:o comment:1:i:o "
    "attributeselector:8:i:o mode:2:i:o error:9:o:r progressidentifier:1:o:r object:5:o:r",
    "-- qd_api_restoreConfiguration qd_this:12:i:r version:1:i:o mode:2:i:o error:9:o:r "
    "progressidentifier:1:o:r",
    "-- qd_api_mergeConfiguration qd_this:12:i:r version:1:i:o mode:2:i:o error:9:o:r "
    "progressidentifier:1:o:r",
    "-- qd_api_removeConfiguration qd_this:12:i:r version:1:i:o error:9:o:r",
    kShow,
    kEdit,
};

const std::vector<std::string> kDocument = {
    "S- constructor [en=Document] qd_this:12:b:r object:5:i:r content:7:i:r parameters:5:i:o "
    "mode:2:i:o qd_requiredattributes:5:i:r",
    "SD constructor [en=Document] qd_this:12:b:r "
    "parentidentifier:1:i:r@1000~de=In Collection|en=Into Collection "
    "Title:11:i:o@-1~de=Titel|en=Title MimeType:1:i:r content:7:i:r~de=Datei|en=File "
    "qd_requiredattributes:5:i:r",
    kShow,
    kEdit,
};

const std::vector<std::string> kObject = {
    "S- constructor [en=Object] qd_this:12:b:r object:5:i:r parameters:5:i:o mode:2:i:o "
    "qd_requiredattributes:5:i:r",
    "SD constructor [en=Object] qd_this:12:b:r "
    "parentidentifier:1:i:r@1000~de=In Collection|en=Into Collection "
    "Title:11:i:o@-1~de=Titel|en=Title qd_requiredattributes:5:i:r",
    kShow,
    kEdit,
};

struct BuiltinCase {
    const char* name;
    const DC_ClassDefinitionPtr& (*instance)();
    const std::vector<std::string>* rows;
};

const BuiltinCase kClasses[] = {
    {"Base", &DC_BaseClassDefinition::instance, &kBase},
    {"Collection", &DC_CollectionClassDefinition::instance, &kCollection},
    {"Document", &DC_DocumentClassDefinition::instance, &kDocument},
    {"Object", &DC_ObjectClassDefinition::instance, &kObject},
};

TEST(BuiltinClasses, OwnMethodsAreTheTablesInOrderWithEveryColumn) {
    for (const BuiltinCase& c : kClasses) {
        const DC_ClassDefinition& cls = *c.instance();
        const std::vector<std::string> rows = methodRows(cls);
        ASSERT_EQ(c.rows->size(), rows.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ((*c.rows)[i], rows[i]) << c.name << " #" << i + 1;
    }
}

TEST(BuiltinClasses, EveryMethodIsPublicBuiltinCoreWithoutVersion) {
    for (const BuiltinCase& c : kClasses) {
        const DC_MethodArray& methods = c.instance()->ownMethods();
        for (int i = 0; i < methods.count(); ++i) {
            const DC_Method& method = *methods[i];
            const SSP_LanguageProps& language = method.function()->definition()->language();
            EXPECT_EQ(DC_AccessSpec::PUBLIC, method.access()) << c.name << " " << method.name();
            EXPECT_EQ(dc_builtin, language.language()) << c.name << " " << method.name();
            EXPECT_EQ(RString(), language.version()) << c.name << " " << method.name();
            EXPECT_EQ(dc_core, language.context()) << c.name << " " << method.name();
            EXPECT_EQ(c.instance().get(), &method.clasS()) << c.name << " " << method.name();
        }
    }
}

TEST(BuiltinClasses, ClassPropertiesAndSharedInstances) {
    const DC_ClassDefinitionPtr& base = DC_BaseClassDefinition::instance();
    for (const BuiltinCase& c : kClasses) {
        const DC_ClassDefinitionPtr& first = c.instance();
        EXPECT_EQ(first.get(), c.instance().get()) << c.name;
        EXPECT_EQ(DC_ClassDefinition::COMMITTED, first->state()) << c.name;
        EXPECT_EQ(RString(c.name), first->name());
        EXPECT_TRUE(first->derivable()) << c.name;
        EXPECT_EQ(0, first->members().count()) << c.name;
        EXPECT_EQ(0, first->captions().count()) << c.name;
        const bool isBase = first.get() == base.get();
        EXPECT_EQ(isBase, first->builtin()) << c.name;
        EXPECT_EQ(isBase ? nullptr : base.get(), first->superclass().get()) << c.name;
        EXPECT_EQ(isBase ? 0 : 1, first->superclasses().count()) << c.name;
    }
    // The repository offers these very definitions.
    DC_ClassRepository_Builtin repository;
    for (const BuiltinCase& c : kClasses) {
        DC_ClassDefinitionPtr found;
        EXPECT_FALSE(repository.findClass(c.name, found, nullptr).error());
        EXPECT_EQ(c.instance().get(), found.get()) << c.name;
    }
}

// Only Base may do without a superclass; any other class without one fails.
TEST(BuiltinClasses, OnlyBaseCommitsWithoutSuperclass) {
    DC_ClassDefinitionPtr orphan = new DC_ClassDefinition("Orphan");
    const ErrorPrivate& committed = orphan->commit();
    ASSERT_EQ(1, committed.reasons().count());
    EXPECT_EQ(50035, committed.reasons()[0].source());
    EXPECT_EQ(3, committed.reasons()[0].code());
}

TEST(BuiltinClasses, SubclassesInheritEveryBaseMethodAfterTheirOwn) {
    DC_MethodArray all;
    DC_CollectionClassDefinition::instance()->methods(all, true);
    ASSERT_EQ(14 + 38, all.count());
    EXPECT_EQ(DC_BaseClassDefinition::instance()->ownMethods()[0].get(), all[14].get());
    DC_MethodArray found;
    DC_DocumentClassDefinition::instance()->methodsByName(dc_qd_api_insert, found, true);
    ASSERT_EQ(1, found.count());
    EXPECT_EQ(&*DC_BaseClassDefinition::instance(), &found[0]->clasS());
}

struct CaptionCase {
    const SSP_CaptionSpec& (*constant)();
    const char* expected;
};

TEST(StandardCaptions, EachHasGermanThenEnglish) {
    const CaptionCase cases[] = {
        {DC_CAPTION_SHOW_MEMBERS, "de=Member anzeigen|en=Show Members"},
        {DC_CAPTION_EDIT_MEMBERS, "de=Member bearbeiten|en=Edit Members"},
        {DC_CAPTION_INTO_COLLECTION, "de=In Collection|en=Into Collection"},
        {DC_CAPTION_TITLE, "de=Titel|en=Title"},
        {DC_CAPTION_NAME_URL, "de=Name (URL)|en=Name (URL)"},
        {DC_CAPTION_FILE, "de=Datei|en=File"},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(2, c.constant().count());
        EXPECT_EQ(c.expected, captionsOf(c.constant()));
        EXPECT_EQ(&c.constant(), &c.constant());
    }
    SSP_Caption german;
    ASSERT_TRUE(DC_CAPTION_NAME_URL().get(QDLanguage("de"), german));
    EXPECT_EQ(RString("Name (URL)"), german.text);
}

TEST(StandardCaptions, ParameterSpecsHoldCopies) {
    SSP_ParamSpec title;
    const DC_MethodPtr& byDefault = DC_ObjectClassDefinition::instance()->ownMethods()[1];
    ASSERT_TRUE(byDefault->function()->definition()->paramSpecs().get(dc_Title, title));
    SSP_CaptionSpec copy = title.captions();
    EXPECT_FALSE(copy.add(SSP_Caption(QDLanguage("fr"), "Titre")).error());
    EXPECT_EQ(3, copy.count());
    EXPECT_EQ("de=Titel|en=Title", captionsOf(DC_CAPTION_TITLE()));
}

}  // namespace
