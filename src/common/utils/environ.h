#ifndef QD_COMMON_UTILS_ENVIRON_H
#define QD_COMMON_UTILS_ENVIRON_H

#include <cstdint>
#include <ctime>
#include <string>

#include "common/utils/str.h"

// A date as an unsigned 32-bit number. With bit 31 set, the low 31 bits are
// seconds since 1970-01-01 00:00:00 UTC. With bit 31 clear it is a day before
// 1970: 2147483647 is 1969-12-31, every earlier day one less; the time of day
// is not held.
typedef uint32_t DateValue;

// Static operations around the process and its host: environment variables,
// the user's login name and the host's name and address (each looked up once,
// on first use, never before main: a resolver that does not answer must not
// delay every program start), host look-ups, error texts, and time and date
// texts.
class Environ {
  public:
    // The marker of a text whose year cannot be read (also the day value of
    // 0000-01-01).
    static const DateValue kUnreadableDate = 2146764120u;

    // False when the variable is not set; the value is then left unchanged.
    static bool getenv(const char* name, RString& value);
    // The same into a standard string: a short value stays in the string's
    // own room, for settings read on every request.
    static bool getenv(const char* name, std::string& value);
    // The text read with strtol in base 10.
    static bool getenv(const char* name, int& value);
    // True only for exactly "true" or "1".
    static bool getenv(const char* name, bool& value);

    // The "name=value" text handed to putenv stays part of the environment.
    static void setenv(const char* name, const RString& value);
    static void setenv(const char* name, const char* value);
    static void setenv(const char* name, int value);
    static void setenv(const char* name, bool value);

    static const RString& userName();
    static const RString& hostName();
    // Empty when the host name does not resolve.
    static const RString& hostAddress();

    // The password-database entry of the real user id; false, both texts
    // empty and nothing printed, when it has none.
    static bool getpw(RString& name, RString& password);
    // The dotted address of a host name; a dotted address in canonical form
    // is returned as it is, without a look-up.
    static bool hostAddress(const RString& host, RString& address);
    // The official name of a dotted address.
    static bool hostName(const RString& address, RString& name);

    static RString errorString(int code);

    // "YYYY/MM/DD hh:mm:ss" in local or universal time; empty when the
    // instant cannot be converted.
    static RString timeString(time_t t, bool local);
    // The current time in universal time.
    static RString timeString();

    // Reads a text of the shape of timeString (every part after the year may
    // be missing) as local or universal time.
    static DateValue parseDate(const char* text, bool local);
    static DateValue parseDate(const char* text) { return parseDate(text, false); }
    static DateValue parseLocalDate(const char* text) { return parseDate(text, true); }

    static RString dateString(uint32_t value, bool local);
    static RString dateString(uint32_t value) { return dateString(value, false); }
    static RString localDateString(uint32_t value) { return dateString(value, true); }

    // Converts a date text between local and universal time.
    static RString localToUTC(const char* text);
    static RString utcToLocal(const char* text);

    // Seconds local standard time lies west of universal time, as TZ gave it
    // at the first call.
    static int32_t zoneOffset();
};

#endif
