#include "api/cplusplus/odcsp/odcsp_texts.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "api/cplusplus/private/object_private.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

const char kRequestPending[] = "ERROR:Request pending";
const char kMessagePrefix[] = "QD_Message";
const char kErrorPrefix[] = "QD_Error";
const char kProgressCategory[] = "DEB_API_PROGRESS";

std::vector<std::string> blank_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && line[position] == ' ') ++position;
        if (position >= line.size()) break;
        size_t end = position;
        while (end < line.size() && line[end] != ' ') ++end;
        fields.push_back(line.substr(position, end - position));
        position = end;
    }
    return fields;
}

RString field_text(const std::vector<std::string>& fields, size_t index) {
    return index < fields.size() ? RString(fields[index].c_str()) : RString();
}

QD_Private_Object user_object(std::string line) {
    Attributes attributes;
    if (!line.empty() && line[0] == '*') {
        attributes.add("Self", "true");
        line.erase(0, 1);
    }
    // Carriage returns are dropped before splitting so that a CRLF line
    // does not leave one in its last field.
    std::string kept;
    for (char c : line)
        if (c != '\r') kept += c;
    const std::vector<std::string> fields = blank_fields(kept);
    attributes.add("Id", field_text(fields, 0));
    attributes.add("Username", field_text(fields, 1));
    attributes.add("Hostname", field_text(fields, 2));
    attributes.add("Logintime", field_text(fields, 3) + " " + field_text(fields, 4));
    attributes.add("Idletime", field_text(fields, 5));
    attributes.add("Client", field_text(fields, 6));
    attributes.add("ClientVersion", field_text(fields, 7));
    return QD_Private_Object(attributes.toRecord(), true);
}

bool has_field(const std::string& line) {
    for (char c : line)
        if (c != ' ' && c != '\r' && c != '*') return true;
    return false;
}

int32_t number_of(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

void add_entries(Attributes& status, const char* prefix, const ErrorPrivate& list, bool traced) {
    if (!list.error()) return;
    const UniversalError& reasons = list.reasons();
    for (int i = 0; i < reasons.count(); ++i) {
        const RString name = RString(prefix) + decimal_text(i);
        const RString value = progress_entry(reasons[i]);
        status.add(name, value);
        if (traced)
            QD_TRACE(kProgressCategory, "QD_API_ODCSP::setProgress(): " << name << "=" << value);
    }
}

UniversalError take_entries(Attributes& status, const char* prefix, const char* found,
                            bool messages) {
    UniversalError reasons;
    for (int i = 0;; ++i) {
        const RString name = RString(prefix) + decimal_text(i);
        if (messages) QD_TRACE(kProgressCategory, "QD_API_ODCSP::getProgress(): Key: " << name);
        AttributeEntry entry;
        if (!status.lookup(name, entry)) break;
        const RString value = entry.firstValue();
        status.remove(name);
        QD_TRACE(kProgressCategory, "QD_API_ODCSP::getProgress(): " << found << value);
        const UniversalErrorEntry reason = read_progress_entry(value);
        QD_TRACE(kProgressCategory, "QD_API_ODCSP::getProgress(): Source: " << reason.source());
        QD_TRACE(kProgressCategory, "QD_API_ODCSP::getProgress(): Code: " << reason.code());
        QD_TRACE(kProgressCategory, "QD_API_ODCSP::getProgress(): Quote: " << reason.quote());
        reasons.append(reason);
    }
    return reasons;
}

}  // namespace

bool is_request_pending_reply(const RString& reply) {
    return reply == kRequestPending;
}

void parse_user_list(const RString& reply, QD_Private_ObjectField& users) {
    const std::string text(reply.c_str(), static_cast<size_t>(reply.length()));
    const size_t header = text.find("\n\n");
    size_t position = header == std::string::npos ? 0 : header + 2;
    while (position < text.size()) {
        while (position < text.size() && text[position] == '\n') ++position;
        if (position >= text.size()) break;
        size_t end = text.find('\n', position);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(position, end - position);
        if (has_field(line)) users.objects.append(user_object(line));
        position = end;
    }
}

RString progress_entry(const UniversalErrorEntry& reason) {
    return decimal_text(reason.source()) + ";" + decimal_text(reason.code()) + ";" + reason.quote();
}

UniversalErrorEntry read_progress_entry(const RString& entry) {
    const std::string text(entry.c_str(), static_cast<size_t>(entry.length()));
    UniversalErrorEntry reason;
    reason.setType(UniversalErrorEntry::ERROR);
    const size_t first = text.find(';');
    reason.setSource(number_of(text.substr(0, first)));
    if (first == std::string::npos) return reason;
    const size_t second = text.find(';', first + 1);
    reason.setCode(number_of(text.substr(first + 1, second - first - 1)));
    if (second != std::string::npos) {
        const std::string quote = text.substr(second + 1);
        reason.setQuote(RString(quote.data(), static_cast<int>(quote.size())));
    }
    return reason;
}

RString progress_status(const Attributes& progress, const ErrorPrivate& messages,
                        const ErrorPrivate& errors) {
    Attributes status(progress);
    if (messages.error())
        QD_TRACE(kProgressCategory, "QD_API_ODCSP::setProgress(): Progress message set");
    add_entries(status, kMessagePrefix, messages, true);
    add_entries(status, kErrorPrefix, errors, false);
    const RString text = status.toRecord();
    QD_TRACE(kProgressCategory, "QD_API_ODCSP::setProgress(): Progress object: " << text);
    return text;
}

ProgressStatus read_progress_status(const RString& status) {
    ProgressStatus out;
    out.progress = Attributes::parse(status);
    QD_TRACE(kProgressCategory,
             "QD_API_ODCSP::getProgress(): Progress object: " << out.progress.toRecord());
    out.messages = take_entries(out.progress, kMessagePrefix, "Message found: ", true);
    out.errors = take_entries(out.progress, kErrorPrefix, "Error found: ", false);
    return out;
}
