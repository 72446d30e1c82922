#include "common/ordale/dcerror.h"

#include "common/ordale/langnames.h"
#include "common/utils/qdassert.h"

namespace {

struct CatalogueRow {
    const char* english;
    const char* german;
};

// One row per code; the German text of code 37 is the empty string, which
// counts as present.
const CatalogueRow CATALOGUE[DcErrorBase::DC_NO_DESCRIPTION + 1] = {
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
    {"Could not connect to remote server", "Konnte keine Verbindung zum fremden Server herstellen"},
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

}  // namespace

int DcErrorBase::dcCode(int32_t value) {
    QD_ASSERT(Error::classId(value) == DC_CLASS,
              "DcErrorBase::dcCode(int code): error class of code not DC");
    int code = Error::code(value);
    return code > DC_NO_DESCRIPTION ? DC_NO_DESCRIPTION : code;
}

const char* DcErrorBase::getDescription(int32_t value, int language) const {
    QD_ASSERT(Error::classId(value) == DC_CLASS,
              "DcErrorBase::getDescription(): error class not DC");
    QD_ASSERT(static_cast<unsigned>(language) < LANG_COUNT,
              "DcErrorBase::getDescription(): invalid language");
    const CatalogueRow& row = CATALOGUE[dcCode(value)];
    // Only the English and the German columns are filled.
    return language == 1 ? row.german : row.english;
}

DcError& DcError::operator=(DcCode code) {
    QD_ASSERT(static_cast<unsigned>(code) <= 255,
              "DcError::operator=(DcErrorBase::DcCode): code too large");
    value_ = (DC_CLASS << 8) + code;
    return *this;
}

DcError& DcError::operator=(int32_t value) {
    QD_ASSERT(Error::classId(value) == DC_CLASS, "DcError::operator=(int): classid != DC");
    value_ = value;
    return *this;
}

bool DcError::operator==(DcCode code) const {
    QD_ASSERT(static_cast<unsigned>(code) <= 255,
              "DcError::operator==(DcErrorBase::DcCode): code too large");
    return dcCode() == code;
}

bool DcError::operator!=(DcCode code) const {
    QD_ASSERT(static_cast<unsigned>(code) <= 255,
              "DcError::operator!=(DcErrorBase::DcCode): code too large");
    return dcCode() != code;
}
