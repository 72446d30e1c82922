/*
 * Checks the error values that pack a class and a code into one int, the texts looked up for them,
 * and their form on the RPC stream. A value is split into class and code by arithmetic alone,
 * while names and descriptions come from the object that Error::use() entered for the class.
 * DcError is the variant tied to class 4, whose values start at 1024. Registered classes and
 * verboseFlag are process-wide, so one test can affect the next. Misuse ends the process with a
 * message, which is why those cases are death tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ordale/dcerror.h"
#include "common/utils/verbose.h"

// An unset value is -1, whose second byte is 0xff. That lies outside the valid classes, so it
// reads as class 5, just as 0x7f00 does in the next test. The class text and the description then
// give the same fixed wording instead of a null pointer.
TEST(ErrorValue, DefaultMeansNoValueSetAndIsNotASuccess) {
    Error none;
    EXPECT_EQ(none.value(), -1);
    EXPECT_EQ(none.classId(), 5);
    EXPECT_FALSE(none.ok());
    EXPECT_STREQ(none.className(), "not a valid error class");
    EXPECT_STREQ(none.description(0), "not a valid error class");
}

// The low byte is the code and bits 8 to 15 are the class. For 0x04ff that gives class 4 and code
// 255. A class byte outside the range collapses to class 5 with code 0, and this is why ok()
// cannot look at the code alone: 0x0500 has code 0 and still is no success.
TEST(ErrorValue, ClassAndCodeComeFromTheTwoLowBytes) {
    struct Case {
        int32_t value;
        int classId;
        int code;
        bool ok;
    } cases[] = {
        {0x0000, 0, 0, true},  {0x0300, 3, 0, true},    {0x0301, 3, 1, false},
        {0x0400, 4, 0, true},  {0x04ff, 4, 255, false}, {0x0500, 5, 0, false},
        {0x7f00, 5, 0, false}, {0x10400, 4, 0, true},  // bits above 15 carry nothing
    };
    for (const Case& c : cases) {
        Error e(c.value);
        // The static form takes a raw int and must agree with the member, so a value can be
        // classified without building an Error.
        EXPECT_EQ(Error::classId(c.value), c.classId) << c.value;
        EXPECT_EQ(e.classId(), c.classId) << c.value;
        EXPECT_EQ(e.code(), c.code) << c.value;
        EXPECT_EQ(e.ok(), c.ok) << c.value;
    }
}

// Success is decided from the number, so class 3 with code 0 is ok although nobody registered it.
// The texts need a registered object and fall back to a fixed wording. The test holds as long as
// no test in this process registers class 3.
TEST(ErrorValue, UnregisteredValidClassIsNotUsed) {
    Error e(0x0300);
    EXPECT_TRUE(e.ok());
    EXPECT_STREQ(e.className(), "not a used error class");
    EXPECT_STREQ(e.description(0), "not a used error class");
}

TEST(ErrorValue, OkTracesTheClassNameWhenVerbose) {
    // The flag is global and has to go back to 0, or ok() calls in later tests would write traces
    // as well.
    verboseFlag = 1;
    testing::internal::CaptureStderr();
    // The result is dropped because the trace is what counts here. The value is a success, so the
    // class name is traced for successes too.
    Error(0x0300).ok();
    std::string traced = testing::internal::GetCapturedStderr();
    verboseFlag = 0;
    EXPECT_EQ(traced, "Error::ok(): class not a used error class\n");
}

TEST(ErrorRegistryDeathTest, RefusesClassesWithoutZeroOkCodeOrOutOfRange) {
    // Each of the two structs overrides a single virtual method, so each breaks exactly one
    // registration rule and the message shows which check refused it.
    struct BadOk : DcErrorBase {
        int okCode() const override { return 1; }
    };
    struct BadClass : DcErrorBase {
        int classId() const override { return 5; }
    };
    BadOk badOk;
    BadClass badClass;
    // EXPECT_DEATH runs its statement in a child process, so these attempts leave the registry of
    // the test process as it was. The expected text is a regular expression, hence the escaped
    // parentheses.
    EXPECT_DEATH(Error::use(&badOk),
                 "Error::use\\(\\): OK is not zero; file: .*src/common/ordale/ordale_error");
    EXPECT_DEATH(Error::use(&badClass), "Error::use\\(\\): not a valid error class");
}

TEST(ErrorRegistry, RegisteredClassNamesAndDescribesItsValues) {
    DcErrorBase dc;
    Error::use(&dc);
    // 1024 is class 4 shifted up by eight bits. Write error is code 10 in the table below, so the
    // value is 1034: its high byte finds the registered object and its low byte the text. Language
    // 1 is German.
    Error e(1024 + DcErrorBase::DC_WRITE_ERROR);
    EXPECT_STREQ(e.className(), "Document Cache Error");
    EXPECT_STREQ(e.description(1), "Fehler beim Schreiben");
}

// The whole catalogue in both filled languages.
TEST(DcErrorCatalogue, EveryCodeInEnglishAndGerman) {
    // The row number is the error code, column 0 is English and column 1 German. A row put in the
    // middle shifts every code behind it, so the order here must match the enum.
    const char* const texts[][2] = {
        {"No Error", "Kein Fehler"},
        {"Request pending", "Anfrage ausstaendig"},
        {"No connection to document server", "Keine Verbindung zum Document Server"},
        {"Wrong version", "Falsche Version"},
        {"Not initialized", "Nicht initialisiert"},
        {"Bad request", "Nix verstehen"},
        {"Bad document number", "Falsche Dokumentnummer"},
        {"Cannot write to local store", "Schreiben in den lokalen Speicher nicht moeglich"},
        {"Cannot read from local store", "Lesen vom lokalen Speicher nicht moeglich"},
        {"Store read error", "Fehler beim Lesen vom Speicher"},
        {"Write error", "Fehler beim Schreiben"},
        {"Close error", "Fehler beim Schliessen"},
        {"Bad path", "Ungueltiger Pfad"},
        {"No path", "Kein Pfad"},
        {"Cannot open file", "Datei kann nicht geoeffnet werden"},
        {"Cannot read from file", "Datei kann nicht gelesen werden"},
        {"Cannot write to file", "Datei kann nicht geschrieben werden"},
        {"Could not connect to client", "Client nicht erreichbar"},
        {"Could not accept connection", "Verbindung kann nicht angenommen werden"},
        {"Could not read from socket", "Lesen vom Socket nicht moeglich"},
        {"Could not write to socket", "Schreiben aufs Socket nicht moeglich"},
        {"No document header sent", "Kein Header vorm Dokument gefunden"},
        {"Received too much data", "Zu viele Daten empfangen"},
        {"Received too few data", "Zu wenig Daten empfangen"},
        {"Document server did not respond", "Doc. Server hat nicht geantwortet"},
        {"Not implemented", "Nicht implementiert"},
        {"User break", "Verbindung abgebrochen"},
        {"Internal error", "Interner Fehler"},
        {"Invalid object", "Ungueltiges Objekt"},
        {"Job timed out", "Job gestorben weil nix getan"},
        {"Cannot open port", "Kann keinen weiteren Port oeffnen"},
        {"Received no data", "Keine Daten empfangen"},
        {"No port to handle this request", "Kein Port fuer diesen Auftrag vorhanden"},
        {"Document not cached", "Dokument nicht gecached"},
        {"Bad cache type", "Kein gueltiger Cachetyp"},
        {"Cannot write to cache", "Schreiben in den Cache nicht moeglich"},
        {"Cannot read from cache", "Lesen vom Cache nicht moeglich"},
        {"Do not know what to read", ""},
        {"Could not insert into cache", "Konnte nicht in den Cache einfuegen"},
        {"Could not connect to remote server",
         "Konnte keine Verbindung zum fremden Server herstellen"},
        {"Lock refused", "Lock verweigert"},
        {"Could not create local store", "Konnte lokalen Speicher nicht anlegen"},
        {"Could not create cache store", "Konnte Cachespeicher nicht anlegen"},
        {"Could not connect", "Konnte Verbindung nicht herstellen"},
        {"Invalid address", "Ungueltige Adresse"},
        {"Ain't no children", "Kann keine Kinder haben"},
        {"Ain't no data", "Habe keine Daten"},
        {"Lock deleted by someone else", "Lock vom jemand anders geloescht"},
        {"No lock set", "Kein Lock gesetzt"},
        {"Freeze lock set on local store, cannot insert",
         "Freeze lock am Lokalen Speicher gesetzt, kann nicht einfuegen"},
        {"Invalid host name", "Ungueltiger Hostname"},
        {"Remote server talking strange", "Fremder Server spricht so komisch"},
        {"No more document insertions permitted", "Darf keine Dokumente mehr einfuegen"},
        {"Document size unknown", "Dokumentgroesse unbekannt"},
        {"No such gateway", "Kein solches Gateway"},
        {"No space left", "Kein Platz mehr"},
        {"Cannot insert null length document", "Kein kein leeres Dokument einfuegen"},
        {"Bad byte range", "Bad byte range"},
        {"No decription available", "Keine Beschreibung vorhanden"},
    };
    // An ASSERT and not an EXPECT, because the loop below indexes rows 0 to 58 and would read past
    // the array if rows were missing.
    ASSERT_EQ(sizeof texts / sizeof texts[0], 59u);
    for (int code = 0; code < 59; ++code) {
        // Building from the enum adds the class, so code 13 becomes 1037.
        DcError e(static_cast<DcErrorBase::DcCode>(code));
        EXPECT_EQ(e.value(), 1024 + code);
        EXPECT_STREQ(e.description(0), texts[code][0]) << code;
        EXPECT_STREQ(e.description(1), texts[code][1]) << code;
        // The other seven columns fall back to English.
        for (int language = 2; language <= 8; ++language)
            EXPECT_STREQ(e.description(language), texts[code][0]) << code << " " << language;
    }
}

TEST(DcError, SuccessIsCodeZeroOfTheCacheClass) {
    // An int must already carry class 4, and 1024 is that class with code 0. The enum form further
    // down takes the bare code.
    DcError none(1024);
    EXPECT_TRUE(none.ok());
    EXPECT_TRUE(none.isOk());
    EXPECT_FALSE(none.failed());
    EXPECT_STREQ(none.description(0), "No Error");
    EXPECT_STREQ(none.description(1), "Kein Fehler");
    EXPECT_STREQ(none.className(), "Document Cache Error");
    EXPECT_EQ(none.classId(), 4);

    DcError refused(DcErrorBase::DC_LOCK_REFUSED);
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused == DcErrorBase::DC_LOCK_REFUSED);
    EXPECT_TRUE(refused != DcErrorBase::DC_NO_LOCK);
}

TEST(DcError, CodesBeyondTheCatalogueReadAsNoDescription) {
    DcError strange(1024 + 100);
    // 1124 holds code 100, but the catalogue ends at 58. dcCode() maps such codes to 58, while
    // value() keeps the number as it came.
    EXPECT_EQ(strange.dcCode(), 58);
    EXPECT_EQ(strange.value(), 1124);
    EXPECT_STREQ(strange.description(0), "No decription available");
    // Comparison goes by the mapped code and not by the stored one. The value therefore equals
    // DC_NO_DESCRIPTION and differs from 100, even though 100 is its low byte.
    EXPECT_TRUE(strange == DcErrorBase::DC_NO_DESCRIPTION);
    EXPECT_FALSE(strange == static_cast<DcErrorBase::DcCode>(100));
    EXPECT_TRUE(strange != static_cast<DcErrorBase::DcCode>(100));
}

// Valid languages run from 0 to 8, so 9 and -1 sit just outside both ends.
TEST(DcErrorDeathTest, ProgrammingErrorsEndTheProcess) {
    DcError e(DcErrorBase::DC_NO_PATH);
    EXPECT_DEATH(
        e.description(9),
        "DcErrorBase::getDescription\\(\\): invalid language; file: .*src/common/ordale/dcerror");
    EXPECT_DEATH(e.description(-1), "invalid language");
    // The message names operator=(int), so the int constructor has the same class check as an
    // assignment. 0x0301 belongs to class 3.
    EXPECT_DEATH(DcError(0x0301), "DcError::operator=\\(int\\): classid != DC");
    // 256 does not fit into the low byte and would carry into the class: 1024 + 256 is 0x0500,
    // which is class 5.
    EXPECT_DEATH(DcError(static_cast<DcErrorBase::DcCode>(256)), "code too large");
    EXPECT_DEATH((void)(e == static_cast<DcErrorBase::DcCode>(300)),
                 "DcError::operator==\\(DcErrorBase::DcCode\\): code too large");
    EXPECT_DEATH(DcErrorBase::dcCode(0x0300), "error class of code not DC");
    DcErrorBase base;
    EXPECT_DEATH(base.getDescription(0x0300, 0), "error class not DC");
}

#include <sstream>

#include "common/Dispatch/iostreamb.h"

// Writer and reader must be set to the same mode, since the bytes themselves do not say which one
// was used.
TEST(ErrorValue, TravelsAsOneIntOnTheRpcStream) {
    for (bool binary : {false, true}) {
        std::stringbuf buffer;
        ostreamb out(&buffer);
        out.binary(binary);
        out << Error(1024 + DcErrorBase::DC_NO_PATH) << Error();
        // Two ints of four bytes make 8. The text form puts a space behind each number and here
        // comes to 8 characters as well.
        EXPECT_EQ(buffer.str().size(), binary ? 8u : std::string("1037 -1 ").size());
        istreamb in(&buffer);
        in.binary(binary);
        // b starts at 7 so that reading -1 has to change it; a default Error would already hold
        // -1.
        Error a, b(7);
        in >> a >> b;
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(a.value(), 1037);
        EXPECT_EQ(b.value(), -1);
        Error untouched(5);
        in >> untouched;  // nothing left: the value stays
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(untouched.value(), 5);
    }
}
