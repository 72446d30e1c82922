#include "common/utils/environ.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/utils/mutexlock.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// Process-wide values, each made on first use and never freed, so that they
// are valid whatever the order of static initialisation and no program pays
// for a look-up it does not need: the host's address may wait for the
// resolver, which must not happen before main.
QDMutexLock& environmentLock() {
    static QDMutexLock* lock = new QDMutexLock;
    return *lock;
}
QDMutexLock& timeLock() {
    static QDMutexLock* lock = new QDMutexLock;
    return *lock;
}
// The "name=value" texts handed to putenv; kept reachable for ever because
// the environment refers to them.
std::vector<char*>& environmentTexts() {
    static std::vector<char*>* texts = new std::vector<char*>;
    return *texts;
}

const uint32_t kInstantBit = 0x80000000u;
const uint32_t kLastDayBefore1970 = 2147483647u;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int monthLength(int year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Days from 1 January of the year 1970 - k to 1 January 1970.
long daysBefore1970(long k) {
    return 365 * k + (k + 2) / 4 - (k + 30) / 100 + (k + 30) / 400;
}

void verboseText(const std::string& text) {
    if (!verboseFlag) return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// The fields of a date text; those after the point where parsing stopped
// keep their start values.
struct DateFields {
    int year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Reads the year and the fields after it; false when the year is unreadable.
bool readDateFields(const char* text, DateFields& fields) {
    int digits = 0;
    while (digits < 4 && isDigit(text[digits])) ++digits;
    if (digits != 2 && digits != 4) return false;
    int year = 0;
    for (int i = 0; i < digits; ++i) year = year * 10 + (text[i] - '0');
    fields.year = digits == 2 ? 1900 + year : year;

    // Before 1970 only the month and the day are read.
    const int fieldCount = fields.year < 1970 ? 2 : 5;
    static const char separators[5] = {'/', '/', ' ', ':', ':'};
    int* targets[5] = {&fields.month, &fields.day, &fields.hour, &fields.minute, &fields.second};
    const char* at = text + digits;
    for (int f = 0; f < fieldCount; ++f) {
        if (at[0] != separators[f] || !isDigit(at[1])) break;
        int value = 10 * (at[1] - '0');
        if (!isDigit(at[2])) {
            // A lone digit counts as tens, and parsing ends after it.
            *targets[f] = value;
            break;
        }
        *targets[f] = value + (at[2] - '0');
        at += 3;
    }
    return true;
}

DateValue instantValue(const DateFields& fields, bool local) {
    struct tm broken;
    std::memset(&broken, 0, sizeof broken);
    broken.tm_year = fields.year - 1900;
    broken.tm_mon = fields.month - 1;
    broken.tm_mday = fields.day;
    broken.tm_hour = fields.hour;
    broken.tm_min = fields.minute;
    broken.tm_sec = fields.second;
    time_t seconds;
    if (local) {
        broken.tm_isdst = -1;
        QDMutexGuard guard(&timeLock());
        seconds = std::mktime(&broken);
    } else {
        // Universal texts are converted without the zone: an offset taken
        // once would be wrong in zones whose standard offset has changed.
        seconds = timegm(&broken);
    }
    // Instants before 1970 or beyond the 31-bit range count as 0.
    if (seconds < 0 || seconds > time_t(INT32_MAX)) seconds = 0;
    return uint32_t(seconds) | kInstantBit;
}

DateValue dayValue(const DateFields& fields) {
    int month = fields.month < 1 ? 1 : fields.month > 12 ? 12 : fields.month;
    int day = fields.day < 1 ? 1 : fields.day;
    if (day > monthLength(fields.year, month)) day = monthLength(fields.year, month);
    long daysBeforeMonth = 0;
    for (int m = 1; m < month; ++m) daysBeforeMonth += monthLength(fields.year, m);
    return DateValue(long(kLastDayBefore1970) - daysBefore1970(1970 - fields.year) +
                     daysBeforeMonth + day);
}

char* environmentText(const char* name, const char* value) {
    size_t size = std::strlen(name) + std::strlen(value) + 2;
    char* text = new char[size];
    std::snprintf(text, size, "%s=%s", name, value);
    return text;
}

}  // namespace

int32_t Environ::zoneOffset() {
    static const int32_t offset = [] {
        tzset();
        struct tm secondDay;
        std::memset(&secondDay, 0, sizeof secondDay);
        secondDay.tm_year = 70;
        secondDay.tm_mday = 2;
        secondDay.tm_isdst = 0;
        return int32_t(std::mktime(&secondDay) - 86400);
    }();
    return offset;
}

const RString& Environ::userName() {
    static const RString* name = [] {
        RString* user = new RString;
        RString password;
        getpw(*user, password);
        return user;
    }();
    return *name;
}

const RString& Environ::hostName() {
    static const RString* name = [] {
        // Sized for the longest name the system allows.
        char text[HOST_NAME_MAX + 1];
        if (::gethostname(text, sizeof text) < 0) {
            std::perror("gethostname()");
            QD_FAIL("Environ::hostName(): ::gethostname() failed");
        }
        text[HOST_NAME_MAX] = '\0';
        return new RString(text);
    }();
    return *name;
}

const RString& Environ::hostAddress() {
    static const RString* address = [] {
        RString* dotted = new RString;
        Environ::hostAddress(hostName(), *dotted);
        return dotted;
    }();
    return *address;
}

bool Environ::getenv(const char* name, RString& value) {
    const char* text;
    {
        QDMutexGuard guard(&environmentLock());
        text = std::getenv(name);
    }
    if (text == nullptr) return false;
    value = text;
    return true;
}

bool Environ::getenv(const char* name, std::string& value) {
    QDMutexGuard guard(&environmentLock());
    const char* text = std::getenv(name);
    if (text == nullptr) return false;
    value.assign(text);
    return true;
}

bool Environ::getenv(const char* name, int& value) {
    RString text;
    if (!getenv(name, text)) return false;
    value = int(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool Environ::getenv(const char* name, bool& value) {
    RString text;
    if (!getenv(name, text)) return false;
    value = text == "true" || text == "1";
    return true;
}

void Environ::setenv(const char* name, const char* value) {
    char* text = environmentText(name, value);
    QDMutexGuard guard(&environmentLock());
    environmentTexts().push_back(text);
    ::putenv(text);
}

void Environ::setenv(const char* name, const RString& value) {
    setenv(name, value.c_str());
}

void Environ::setenv(const char* name, int value) {
    setenv(name, std::to_string(value).c_str());
}

void Environ::setenv(const char* name, bool value) {
    setenv(name, value ? "true" : "false");
}

// A user id without an entry is no failure of the system (getpwuid then
// leaves errno at 0, which perror would print as "Success"): the caller
// goes on without a login name and says so where that matters, so nothing
// is printed here.
bool Environ::getpw(RString& name, RString& password) {
    errno = 0;
    struct passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr) {
        const int lookUpError = errno;
        verboseText("Environ::getpw(): no password-database entry for user id " +
                    std::to_string(::getuid()) +
                    (lookUpError != 0 ? std::string(": ") + std::strerror(lookUpError) : "") +
                    "\n");
        name = "";
        password = "";
        return false;
    }
    name = entry->pw_name;
    password = entry->pw_passwd;
    return true;
}

bool Environ::hostAddress(const RString& host, RString& address) {
    verboseText("Environ::hostAddress() entering\n");
    in_addr dotted;
    dotted.s_addr = ::inet_addr(host.c_str());
    if (host == ::inet_ntoa(dotted)) {
        address = host;
        return true;
    }
    ::sethostent(0);
    hostent* entry = ::gethostbyname(host.c_str());
    int lookUpError = h_errno;
    verboseText("Environ::hostAddress() will leave soon\n");
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) {
        verboseText(
            "Environ::hostAddress(const RString&,RString&): gethostbyname() failed, h_errno was: " +
            std::to_string(lookUpError) + "\n");
        return false;
    }
    in_addr first;
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    const char* text = ::inet_ntoa(first);
    if (text == nullptr) {
        verboseText(
            "Environ::hostAddress(const RString&,RString&): inet_ntoa() on the returned address "
            "failed (?)\n");
        return false;
    }
    address = text;
    return true;
}

bool Environ::hostName(const RString& address, RString& name) {
    in_addr_t binary = ::inet_addr(address.c_str());
    if (binary == INADDR_NONE) {
        verboseText(std::string("Environ::hostName(const RString&,RString&): bad address: ") +
                    address.c_str() + "\n");
        return false;
    }
    hostent* entry = ::gethostbyaddr(&binary, sizeof binary, AF_INET);
    int lookUpError = h_errno;
    if (entry == nullptr) {
        verboseText(
            std::string(
                "Environ::hostName(const RString&,RString&): gethostbyaddr() failed, addr was: ") +
            address.c_str() + ", h_errno was: " + std::to_string(lookUpError) + "\n");
        return false;
    }
    name = entry->h_name;
    return true;
}

RString Environ::errorString(int code) {
    return RString(std::strerror(code));
}

RString Environ::timeString(time_t t, bool local) {
    struct tm broken;
    bool converted =
        local ? ::localtime_r(&t, &broken) != nullptr : ::gmtime_r(&t, &broken) != nullptr;
    if (!converted) {
        verboseText("Environ::timeString(): time function failed, error was: " +
                    std::to_string(errno) + "\n");
        return RString();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", broken.tm_year + 1900,
                  broken.tm_mon + 1, broken.tm_mday, broken.tm_hour, broken.tm_min, broken.tm_sec);
    return RString(text);
}

RString Environ::timeString() {
    return timeString(::time(nullptr), false);
}

DateValue Environ::parseDate(const char* text, bool local) {
    DateFields fields;
    if (!readDateFields(text, fields)) return kUnreadableDate;
    return fields.year >= 1970 ? instantValue(fields, local) : dayValue(fields);
}

RString Environ::dateString(uint32_t value, bool local) {
    if (value & kInstantBit) return timeString(time_t(value & ~kInstantBit), local);

    // A day before 1970: find the year, then walk its months.
    const long n = 2147483648L - long(value);
    long k = n / 366 - 1;
    if (k < 0) k = 0;
    while (daysBefore1970(k) < n) ++k;
    const int year = int(1970 - k);
    long dayOfYear = daysBefore1970(k) - n + 1;
    int month = 1;
    while (month < 12 && dayOfYear > monthLength(year, month)) {
        dayOfYear -= monthLength(year, month);
        ++month;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d 00:00:00", year, month, int(dayOfYear));
    return RString(text);
}

RString Environ::localToUTC(const char* text) {
    return dateString(parseDate(text, true), false);
}

RString Environ::utcToLocal(const char* text) {
    return dateString(parseDate(text, false), true);
}
