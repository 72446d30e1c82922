/*
 * Checks Environ: typed access to environment variables, user and host look-ups, and the
 * conversion between date texts and DateValue numbers. Expected dates come from the system's date
 * program through runDate(). Tests that depend on process-wide state run in children of this same
 * program: the zone tests are started again with their own TZ, and the name tests run with an
 * isolated hosts file. In an ordinary run those child tests skip themselves, and the parent test
 * judges them by the child's exit status.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/utils/environ.h"
#include "common/utils/verbose.h"
#include "support/bytes.h"
#include "support/isolatednames.h"

namespace {

// Switches the global flag on for one scope, so it is off again even when an assertion leaves the
// test early. The destructor sets 0 and does not restore an earlier value.
struct VerboseOn {
    VerboseOn() { verboseFlag = 1; }
    ~VerboseOn() { verboseFlag = 0; }
};

// Runs the system's date program once over many input lines (date -f) and
// returns its output lines.
std::vector<std::string> runDate(const std::string& options,
                                 const std::vector<std::string>& inputs) {
    char path[] = "/tmp/qd_dates_XXXXXX";
    // mkstemp() creates the file and fills in its name; the text is written through a separate
    // stream. The inner block closes that stream, which flushes the lines before date reads them.
    int fd = ::mkstemp(path);
    {
        std::ofstream out(path);
        for (const std::string& line : inputs) out << line << "\n";
    }
    ::close(fd);
    std::vector<std::string> lines;
    // The command passes through a shell, so a caller has to quote a format that contains blanks.
    FILE* pipe = ::popen(("date " + options + " -f " + path).c_str(), "r");
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    if (pipe) ::pclose(pipe);
    ::unlink(path);
    // date prints nothing on its output for a line it cannot read, so callers compare the number
    // of lines before they pair results with inputs.
    return lines;
}

std::string isoDate(const std::string& slashed) {
    std::string iso = slashed;
    // Stops after the ten characters of the date, so "1969/12/31" becomes "1969-12-31" and
    // whatever follows stays as it is.
    for (size_t i = 0; i < 10 && i < iso.size(); ++i)
        if (iso[i] == '/') iso[i] = '-';
    return iso;
}

}  // namespace

TEST(EnvironTest, GetenvReadsTextIntegersAndBooleans) {
    ::setenv("QD_TEST_VALUE", "12abc", 1);
    RString value("before");
    EXPECT_TRUE(Environ::getenv("QD_TEST_VALUE", value));
    EXPECT_EQ(str(value), "12abc");
    int number = 0;
    EXPECT_TRUE(Environ::getenv("QD_TEST_VALUE", number));
    // The number ends at the first character that is not a digit, so "12abc" gives 12 and still
    // counts as success.
    EXPECT_EQ(number, 12);

    struct BoolCase {
        const char* text;
        bool expected;
    };
    // Exactly "true" and "1" mean true; capitals or a trailing blank make the value false. An
    // unusual text is not an error, for the call returns true whenever the variable is set.
    for (const BoolCase& c :
         {BoolCase{"TRUE", false}, BoolCase{"true", true}, BoolCase{"1", true},
          BoolCase{"yes", false}, BoolCase{"", false}, BoolCase{"true ", false}}) {
        ::setenv("QD_TEST_VALUE", c.text, 1);
        // Starting from the opposite value proves that the call really wrote the flag.
        bool flag = !c.expected;
        EXPECT_TRUE(Environ::getenv("QD_TEST_VALUE", flag)) << c.text;
        EXPECT_EQ(flag, c.expected) << c.text;
    }
    struct IntCase {
        const char* text;
        int expected;
    };
    // Leading blanks and a sign are accepted. A text without digits gives 0, which a caller cannot
    // tell from a real 0.
    for (const IntCase& c :
         {IntCase{"  -7", -7}, IntCase{"+42x", 42}, IntCase{"abc", 0}, IntCase{"", 0}}) {
        ::setenv("QD_TEST_VALUE", c.text, 1);
        int n = 999;
        EXPECT_TRUE(Environ::getenv("QD_TEST_VALUE", n));
        EXPECT_EQ(n, c.expected) << c.text;
    }

    ::unsetenv("QD_TEST_VALUE");
    value = "kept";
    bool flag = true;
    number = 5;
    // An unset variable differs from an empty one: the call returns false and leaves the output
    // alone, so a caller can put a default there beforehand.
    EXPECT_FALSE(Environ::getenv("QD_TEST_VALUE", value));
    EXPECT_FALSE(Environ::getenv("QD_TEST_VALUE", flag));
    EXPECT_FALSE(Environ::getenv("QD_TEST_VALUE", number));
    EXPECT_EQ(str(value), "kept");
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 5);
}

TEST(EnvironTest, SetenvForms) {
    Environ::setenv("QD_TEST_SET", RString("from string"));
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "from string");
    // A string literal converts to bool more readily than to a class such as RString. If this call
    // picked the bool form, the variable would read "true". The equals sign inside the value must
    // survive as well.
    Environ::setenv("QD_TEST_SET", "a=b");
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "a=b");
    Environ::setenv("QD_TEST_SET", -123);
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "-123");
    Environ::setenv("QD_TEST_SET", true);
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "true");
    Environ::setenv("QD_TEST_SET", false);
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "false");
    // A default-constructed RString sets the variable to an empty text; it does not remove it.
    Environ::setenv("QD_TEST_SET", RString());
    EXPECT_STREQ(std::getenv("QD_TEST_SET"), "");
}

TEST(EnvironTest, ValuesDescribeThisProcessAndHost) {
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(str(Environ::userName()), entry->pw_name);
    RString name, password;
    EXPECT_TRUE(Environ::getpw(name, password));
    EXPECT_EQ(str(name), entry->pw_name);

    // The array is zeroed and one byte is held back from gethostname(), so the name is terminated
    // even if it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(str(Environ::hostName()), host);
    RString address;
    // A machine may be unable to resolve its own name, so the addresses are compared only when the
    // look-up succeeds.
    if (Environ::hostAddress(Environ::hostName(), address)) {
        EXPECT_EQ(str(Environ::hostAddress()), str(address));
    }
}

// The files the user and host look-ups read (or the resolver they ask) that
// this test program opened, traced by strace while it ran only the tests
// the filter selects.
std::vector<std::string> lookUpFilesOpened(const std::string& filter) {
    char trace[] = "/tmp/qd_environ_trace_XXXXXX";
    // The file is merely reserved here; strace opens it by name and writes the trace.
    const int fd = ::mkstemp(trace);
    if (fd >= 0) ::close(fd);
    // The leak checker cannot work under a tracer.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,open,socket,connect -o " +
        std::string(trace) + " /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_filter=" + filter + " > /dev/null 2>&1";
    // The command names this program by process id, because /proc/self would mean whichever
    // process of the command resolves it. Status 0 requires that strace can run and that the
    // selected tests pass.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> found;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        for (const char* marker : {"/etc/passwd", "/etc/hosts", "/etc/resolv.conf",
                                   "/etc/nsswitch.conf", "socket(AF_INET", "socket(AF_UNIX"}) {
            // A line holding two markers is added twice, which does no harm because the callers
            // only ask whether there are any.
            if (line.find(marker) != std::string::npos) found.push_back(line);
        }
    }
    ::unlink(trace);
    return found;
}

// A program start looks nothing up: a resolver that does not answer must
// not hold up every program. The look-ups happen on first use.
TEST(EnvironTest, NothingIsLookedUpBeforeFirstUse) {
    // The filter matches no test, so the trace shows just the start-up of the program.
    EXPECT_EQ(lookUpFilesOpened("NoSuchTest.None"), std::vector<std::string>());
    // The same trace sees the look-ups once they are used.
    EXPECT_FALSE(lookUpFilesOpened("EnvironTest.ValuesDescribeThisProcessAndHost").empty());
}

// The tests of EnvironNamesChild look names up in a hosts file of their own
// (kIsolatedHosts), without the machine's files or a resolver.
TEST(EnvironTest, NameLookups) {
    EXPECT_EQ(runWithIsolatedNames("EnvironNamesChild.*"), 0);
}

TEST(EnvironNamesChild, HostAddressKeepsCanonicalDottedTextAndLooksUpTheRest) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by EnvironTest.NameLookups";
    RString address;
    {
        // Lives in an inner block so that the look-ups after it run without messages.
        VerboseOn verbose;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Environ::hostAddress(RString("127.0.0.1"), address));
        // An address already in canonical form is kept as it is, which shows in the single
        // message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Environ::hostAddress() entering\n");
        EXPECT_EQ(str(address), "127.0.0.1");

        testing::internal::CaptureStderr();
        // The zero-padded form takes the longer way, recognizable by the second message, and comes
        // out as 127.0.0.1.
        EXPECT_TRUE(Environ::hostAddress(RString("127.000.000.001"), address));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Environ::hostAddress() entering\nEnviron::hostAddress() will leave soon\n"
                  "" + std::string());
    }
    EXPECT_EQ(str(address), "127.0.0.1");
    EXPECT_TRUE(Environ::hostAddress(RString("localhost"), address));
    EXPECT_EQ(str(address), "127.0.0.1");
    EXPECT_TRUE(Environ::hostAddress(RString("qd-test-alias"), address));
    EXPECT_EQ(str(address), "10.11.12.13");
    address = "unchanged";
    // A failed look-up must leave the caller's text untouched.
    EXPECT_FALSE(Environ::hostAddress(RString("no-such-host.invalid"), address));
    EXPECT_EQ(str(address), "unchanged");
}

TEST(EnvironNamesChild, HostNameOfAnAddress) {
    if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by EnvironTest.NameLookups";
    RString name;
    EXPECT_TRUE(Environ::hostName(RString("127.0.0.1"), name));
    EXPECT_EQ(str(name), "localhost");
    EXPECT_TRUE(Environ::hostName(RString("10.11.12.13"), name));
    EXPECT_EQ(str(name), "qd-test-host");
    name = "unchanged";
    EXPECT_FALSE(Environ::hostName(RString("10.11.12.14"), name));
    EXPECT_EQ(str(name), "unchanged");

    VerboseOn verbose;
    testing::internal::CaptureStderr();
    // The text has the form of an address but is refused as a bad one, and the output keeps its
    // value.
    EXPECT_FALSE(Environ::hostName(RString("255.255.255.255"), name));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Environ::hostName(const RString&,RString&): bad address: 255.255.255.255\n");
}

TEST(EnvironTest, ErrorString) {
    std::setlocale(LC_ALL, "C");  // the text compared is the C locale's
    EXPECT_EQ(str(Environ::errorString(ENOENT)), "No such file or directory");
}

// Universal texts read the same in every zone: run in each zone's child.
TEST(EnvironZoneChild, DateValuesOfUniversalTexts) {
    if (std::getenv("QD_ZONE_CHILD") == nullptr)
        GTEST_SKIP() << "run by ZonesAgreeWithTheDateProgram";
    struct Case {
        const char* text;
        DateValue value;
        const char* readBack;
    };
    // A DateValue has two ranges around 2147483648. From there upwards it adds seconds since 1970,
    // so 1999/12/31 23:59:59 is 2147483648 + 946684799 = 3094168447. Below, it counts whole days
    // backwards: 1969/12/31 is one less and 1969/01/01 is 365 less. Before 1970 a month or day out
    // of range is clamped, while later dates carry over, as 2000/13/01 becomes 2001/01/01. A lone
    // digit is read as tens, so hour "1" means 10.
    const Case cases[] = {
        {"1969/12/31", 2147483647u, "1969/12/31 00:00:00"},
        {"1969/01/01", 2147483283u, "1969/01/01 00:00:00"},
        {"69/01/01", 2147483283u, "1969/01/01 00:00:00"},
        {"1900/02/29", 2147458139u, "1900/02/28 00:00:00"},
        {"1896/02/29", 2147456679u, "1896/02/29 00:00:00"},
        {"1969/13/40", 2147483647u, "1969/12/31 00:00:00"},  // month and day clamped
        {"1969/02/00", 2147483314u, "1969/02/01 00:00:00"},
        {"1950/06/15 12:34:56", 2147476508u, "1950/06/15 00:00:00"},  // no time of day
        {"1970/01/01 00:00:00", 2147483648u, "1970/01/01 00:00:00"},
        {"1970", 2147483648u, "1970/01/01 00:00:00"},
        {"1999/12/31 23:59:59", 3094168447u, "1999/12/31 23:59:59"},
        {"99/12/31 23:59:59", 3094168447u, "1999/12/31 23:59:59"},
        {"1999/7", 2147483648u + 1096588800u, "2004/10/01 00:00:00"},  // month 70
        {"2000/01/32", 2147483648u + 949363200u, "2000/02/01 00:00:00"},
        {"2000/13/01", 2147483648u + 978307200u, "2001/01/01 00:00:00"},
        {"2000/01/01 1", 2147483648u + 946684800u + 36000u, "2000/01/01 10:00:00"},
        {"2000/01/01x12", 2147483648u + 946684800u, "2000/01/01 00:00:00"},
        {"2040/01/01", 2147483648u, "1970/01/01 00:00:00"},  // beyond 31 bits
        {"2038/01/19 03:14:07", 4294967295u, "2038/01/19 03:14:07"},
        {"abc", Environ::kUnreadableDate, "0000/01/01 00:00:00"},
        {"123/01/01", Environ::kUnreadableDate, "0000/01/01 00:00:00"},
        {"", Environ::kUnreadableDate, "0000/01/01 00:00:00"},
        {"0000/01/01", Environ::kUnreadableDate, "0000/01/01 00:00:00"},
    };
    for (const Case& c : cases) {
        // Each text is converted and then turned back, so the last column shows what was lost:
        // clamped days, dropped times, or an unreadable text that reads as year 0000.
        DateValue value = Environ::parseDate(c.text);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(str(Environ::dateString(value)), c.readBack) << c.text;
    }
    // 2147570048 is 2147483648 + 86400, exactly one day after the start of 1970.
    EXPECT_EQ(str(Environ::dateString(2147570048u)), "1970/01/02 00:00:00");
    // Days before 1970 have no time of day, so there is nothing for a zone to shift, and both
    // directions give midnight.
    EXPECT_EQ(str(Environ::localToUTC("1950/06/15 12:00:00")), "1950/06/15 00:00:00");
    EXPECT_EQ(str(Environ::utcToLocal("1950/06/15 12:00:00")), "1950/06/15 00:00:00");
}

TEST(EnvironTest, TimeStringOfNowIsUniversalTime) {
    // The clock may tick while the text is made, so the time is taken on both sides and either one
    // is accepted.
    time_t before = ::time(nullptr);
    std::string now = str(Environ::timeString());
    time_t after = ::time(nullptr);
    EXPECT_TRUE(now == str(Environ::timeString(before, false)) ||
                now == str(Environ::timeString(after, false)));
}

// Checks the date texts of one time zone against the system's date program.
// Run by ZonesAgreeWithTheDateProgram in a child process whose TZ is set
// before start-up, since the zone is read once per process.
TEST(EnvironZoneChild, AgreesWithTheDateProgram) {
    if (std::getenv("QD_ZONE_CHILD") == nullptr)
        GTEST_SKIP() << "run by ZonesAgreeWithTheDateProgram";

    const std::vector<long> instants = {0,         1,          86399,      946684799,
                                        951782400, 962409600,  972867600,  972871200,
                                        986000000, 1700000000, 2147483647, 1111111111};
    std::vector<std::string> at;
    // The @ makes date read the number as seconds since 1970, independent of the zone.
    for (long t : instants) at.push_back("@" + std::to_string(t));
    const std::vector<std::string> local = runDate("'+%Y/%m/%d %H:%M:%S'", at);
    const std::vector<std::string> universal = runDate("-u '+%Y/%m/%d %H:%M:%S'", at);
    // Results are matched to instants by index, so a dropped line would shift every comparison
    // after it.
    ASSERT_EQ(local.size(), instants.size());
    ASSERT_EQ(universal.size(), instants.size());
    for (size_t i = 0; i < instants.size(); ++i) {
        EXPECT_EQ(str(Environ::timeString(time_t(instants[i]), true)), local[i]) << instants[i];
        EXPECT_EQ(str(Environ::timeString(time_t(instants[i]), false)), universal[i])
            << instants[i];
        // Setting the top bit is the same as adding 2147483648 here, since no instant exceeds 31
        // bits.
        DateValue value = uint32_t(instants[i]) | 0x80000000u;
        EXPECT_EQ(str(Environ::dateString(value, true)), local[i]);
        // Reading the texts back gives the instants again, except for local
        // texts in the hour repeated by the autumn change and local texts
        // before 1970 (those read as days).
        EXPECT_EQ(Environ::parseDate(universal[i].c_str(), false), value) << universal[i];
        EXPECT_EQ(str(Environ::utcToLocal(universal[i].c_str())), local[i]);
        // The comparison of texts works because the year comes first with four digits. West of
        // universal time instant 0 reads 1969/12/31 and is left out, as its time of day would be
        // lost.
        bool readsBack = instants[i] != 972867600 && instants[i] != 972871200 && local[i] >= "1970";
        if (readsBack) {
            EXPECT_EQ(Environ::parseDate(local[i].c_str(), true), value) << local[i];
            EXPECT_EQ(str(Environ::localToUTC(local[i].c_str())), universal[i]);
        }
    }

    // Texts with missing parts, read as local time.
    const std::vector<std::string> texts = {"1999/07/01 12:00:00", "1999/01/15", "2001/03/25 12",
                                            "1985/11/30 23:59"};
    // The same times written out for date, index by index: absent hours, minutes and seconds count
    // as 0. The months fall in both summer and winter, so a zone with a clock change is tested
    // with both of its offsets.
    const std::vector<std::string> completed = {"1999-07-01 12:00:00", "1999-01-15 00:00:00",
                                                "2001-03-25 12:00:00", "1985-11-30 23:59:00"};
    const std::vector<std::string> localSeconds = runDate("+%s", completed);
    const std::vector<std::string> universalSeconds = runDate("-u +%s", completed);
    ASSERT_EQ(localSeconds.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Environ::parseLocalDate(texts[i].c_str()),
                  uint32_t(std::stol(localSeconds[i])) | 0x80000000u)
            << texts[i];
        EXPECT_EQ(Environ::parseDate(texts[i].c_str()),
                  uint32_t(std::stol(universalSeconds[i])) | 0x80000000u)
            << texts[i];
    }

    // Days before 1970 in the proleptic Gregorian calendar: the value is
    // 2^31 plus the (negative) day number since 1970-01-01.
    const std::vector<std::string> days = {"1969/12/31", "1969/03/01", "1968/02/29", "1900/02/28",
                                           "1900/03/01", "1896/02/29", "1800/12/31", "1600/02/29",
                                           "1583/10/15", "1000/06/30", "0999/01/01"};
    std::vector<std::string> isoDays;
    for (const std::string& d : days) isoDays.push_back(isoDate(d));
    const std::vector<std::string> daySeconds = runDate("-u +%s", isoDays);
    ASSERT_EQ(daySeconds.size(), days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        // The inputs are midnights in universal time, so the division leaves no remainder and
        // negative values are not rounded. For 1969/12/31, -86400 / 86400 gives -1 and the
        // expected value is 2147483647.
        long dayNumber = std::stol(daySeconds[i]) / 86400;
        DateValue expected = DateValue(2147483648L + dayNumber);
        EXPECT_EQ(Environ::parseDate(days[i].c_str()), expected) << days[i];
        // The local reading gives the same number, because a day count is not moved by the zone.
        EXPECT_EQ(Environ::parseLocalDate(days[i].c_str()), expected) << days[i];
        EXPECT_EQ(str(Environ::dateString(expected, true)), days[i] + " 00:00:00");
    }
}

TEST(EnvironTest, ZonesAgreeWithTheDateProgram) {
    // The zone is read once per process: each runs in a child started with
    // its TZ, which also gets the offset west of universal time it must find.
    const struct {
        const char* zone;
        int offset;
    } zones[] = {{"UTC0", 0},
                 {"CET-1CEST,M3.5.0,M10.5.0/3", -3600},
                 {"EST5EDT,M4.1.0,M10.5.0", 5 * 3600},
                 // +5:30 in 1970 and +5:45 since 1986: universal texts must not
                 // depend on the offset of 1970.
                 {"Asia/Kathmandu", -(5 * 3600 + 30 * 60)}};
    for (const auto& z : zones) {
        const std::string offset = std::to_string(z.offset);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child replaces itself with a new run of this program, since a plain fork would
        // inherit a zone that may already have been read. The filter selects the zone tests alone,
        // so the child does not start further children. Exit code 127 remains for a failed
        // execl().
        if (child == 0) {
            ::setenv("TZ", z.zone, 1);
            ::setenv("QD_ZONE_CHILD", offset.c_str(), 1);
            ::execl("/proc/self/exe", "test_environ", "--gtest_filter=EnvironZoneChild.*", nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that ends by a signal counts as failed too, because the exit status is
        // meaningful only after WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "zone " << z.zone;
    }
}

TEST(EnvironZoneChild, ZoneOffsetIsWestOfUniversalTime) {
    // The variable serves two purposes: its presence marks the child process, and its text is the
    // expected offset in seconds, such as "-19800" for Asia/Kathmandu.
    const char* expected = std::getenv("QD_ZONE_CHILD");
    if (expected == nullptr) GTEST_SKIP() << "run by ZonesAgreeWithTheDateProgram";
    EXPECT_EQ(Environ::zoneOffset(), std::atoi(expected)) << std::getenv("TZ");
}
