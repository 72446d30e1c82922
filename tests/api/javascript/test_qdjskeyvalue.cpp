// KeyValue and KeyValueField: one header field, a field list with names
// compared without regard to case, and URL form data read as Python's
// urllib.parse.parse_qsl reads it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/javascript/qdjskeyvalue.h"
#include "support/peerprocess.h"
#include "valueclass_fixture.h"

namespace {

class KeyValueTest : public qdtest::ValueClassTest {};

TEST_F(KeyValueTest, OneFieldWithItsValues) {
    EXPECT_EQ(evalBytes("var kv = new KeyValue('Accept', ['text/html', 'text/plain']);"
                        " [kv.key, kv.value, kv.values.length, kv.values[1]].join()"),
              "Accept,text/html,2,text/plain");
    EXPECT_EQ(evalBytes("kv.value = 5; [kv.values.length, kv.values[0], typeof kv.values[0]]"
                        ".join()"),
              "1,5,string");
    EXPECT_EQ(evalBytes("kv.values = [2, 'b']; kv.key = 'Other'; [kv.key, kv.values.join('|')]"
                        ".join()"),
              "Accept,2|b");
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"KeyValue('a')", "KeyValue.constructor: must have 2 arguments"},
        {"KeyValue('a', 'b', 'c')", "KeyValue.constructor: must have 2 arguments"},
        {"KeyValue(1, 'b')",
         "KeyValue.constructor: argument 2 must be either an array of String objects or a String "
         "object"},
        {"KeyValue('a', [])",
         "KeyValue.constructor: argument 2 must be either an array of String objects or a String "
         "object"},
        {"KeyValue('a', null)",
         "KeyValue.constructor: argument 2 must be either an array of String objects or a String "
         "object"},
        {"KeyValue('a', ['x', 1])",
         "KeyValue.constructor: argument 2 must be either an array of String objects or a String "
         "object"},
        {"kv.values = 'x'", "QD_API_Header.values: argument 2 must be an array of String objects"},
        {"kv.values = []", "QD_API_Header.values: argument must be an array of String objects"},
        {"kv + ''", "KeyValue.convert: can not convert to type undefined"},
        // No field set by a script can break the header block it goes into.
        {"KeyValue('a\\r\\nX-Injected', 'b')",
         "KeyValue.constructor: a field name or value must not hold CR or LF"},
        {"KeyValue('a', ['ok', 'b\\nc'])",
         "KeyValue.constructor: a field name or value must not hold CR or LF"},
        {"kv.value = 'x\\r'", "KeyValue.value: a field name or value must not hold CR or LF"},
        {"kv.values = ['\\n']",
         "QD_API_Header.values: a field name or value must not hold CR or LF"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    EXPECT_EQ(evalBytes("kv.values.join('|')"), "2|b");
}

TEST_F(KeyValueTest, FieldListIgnoresLetterCase) {
    ASSERT_TRUE(
        run("var f = new KeyValueField(KeyValue('Content-Type', 'text/html'),"
            " KeyValue('b', 'x'), null, 7, {}, KeyValue('B', 'y'));"));
    EXPECT_EQ(evalBytes("[f.length, f.count, f['content-type'], f.keyvalue('CONTENT-TYPE').key,"
                        " f.keyvalue('b').values.join('|'), f.keyvalue(0).key, f[0], f[1]].join()"),
              "2,2,text/html,Content-Type,x|y,b,x,text/html");
    EXPECT_EQ(evalBytes("[f.keyvalue(-1), f.keyvalue(2), f.keyvalue('nope'), f.keyvalue(true)]"
                        ".map(x => typeof x).join()"),
              "undefined,undefined,undefined,undefined");
    EXPECT_EQ(evalBytes("var kv = f.keyvalue(0); kv.value = 'changed'; f.b"), "x");
    EXPECT_EQ(evalBytes("f.insert(KeyValue('CONTENT-type', 'text/plain'));"
                        " f.keyvalue('content-type').values.join('|') + ' ' +"
                        " f.keyvalue(1).key"),
              "text/html|text/plain Content-Type");
    EXPECT_EQ(evalBytes("var ks = []; for (var k in f) ks.push(k); ks.join()"), "b,Content-Type");
    EXPECT_EQ(evalBytes("f.X = ['1', '2']; [f.length, f.X, f.keyvalue('x').values.join('|')]"
                        ".join()"),
              "3,1,1|2");
    EXPECT_EQ(evalBytes("delete f.x; [f.length, typeof f.keyvalue('X')].join()"), "2,undefined");
    EXPECT_EQ(evalBytes("f.length = 7; f.length"), "2");
    EXPECT_EQ(evalBytes("KeyValueField(null, 7, {}).length"), "0");
    struct Case {
        const char* statements;
        const char* message;
    } cases[] = {
        {"f.y = 5",
         "KeyValueField.setProperty: argument must be either a String object or array of String "
         "objects"},
        {"f[0] = 'x'", "KeyValueField.setProperty: property name must be a string"},
        {"f.y = []", "KeyValueField.setProperty: all array elements must be a String objects"},
        {"f.y = ['a', 2]",
         "KeyValueField.setProperty: all array elements must be a String objects"},
        {"f.y = 'a\\nb'",
         "KeyValueField.setProperty: a field name or value must not hold CR or LF"},
        {"f['y\\r'] = 'a'",
         "KeyValueField.setProperty: a field name or value must not hold CR or LF"},
        {"f.keyvalue()", "KeyValueField.keyvalue(): must have one argument (which keyvalue)"},
        {"f.insert()", "QD_API_KeyValueField.insert: Must have 1 argument (KeyValue)"},
        {"f.insert({})", "QD_API_KeyValueField.insert: Argument must be of type KeyValue"},
        {"f.insert(null)", "QD_API_KeyValueField.insert: Argument must be of type KeyValue"},
        {"f.insert(KeyValue.prototype)",
         "QD_API_KeyValueField.insert: Argument must be of type KeyValue"},
        {"String(f)", "KeyValueField.convert: can not convert to type string"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown(c.statements), c.message) << c.statements;
    EXPECT_EQ(evalBytes("[f.length, typeof f.y].join()"), "2,undefined");
}

// Python's reading of each text: name -> values, names grouped without
// regard to letter case under the first spelling, "name=v1|v2" lines.
std::vector<std::string> pythonFormFields(const std::vector<std::string>& texts) {
    const char* program =
        "import sys, urllib.parse\n"
        "for arg in sys.argv[1:]:\n"
        "    text = bytes.fromhex(arg).decode('latin-1')\n"
        "    fields = {}\n"
        "    for name, value in urllib.parse.parse_qsl(text, keep_blank_values=True,\n"
        "                                              encoding='latin-1'):\n"
        "        key = next((k for k in fields if k.lower() == name.lower()), name)\n"
        "        fields.setdefault(key, []).append(value)\n"
        "    out = ' '.join(k.encode('latin-1').hex() + '=' +\n"
        "                   ','.join(v.encode('latin-1').hex() for v in vs)\n"
        "                   for k, vs in sorted(fields.items(), key=lambda i: i[0].lower()))\n"
        "    print(out, flush=True)\n";
    std::vector<std::string> argv = {"-c", program};
    for (const std::string& text : texts) argv.push_back(TestServer::hex(text));
    PeerProcess python(PeerProcess::python(argv));
    std::vector<std::string> lines;
    for (size_t i = 0; i < texts.size(); ++i) lines.push_back(python.readLine());
    EXPECT_EQ(python.wait(), 0);
    return lines;
}

TEST_F(KeyValueTest, FormDataAsPythonReadsIt) {
    const std::vector<std::string> texts = {
        "a=1&b=2+3&a=4",
        "name=J%C3%BCrgen+M%FCller&x=%41%42%3d%26&y=",
        "Same=1&same=2&SAME=3",
        "empty=&plus=+++&tail=%7E",
        "one=1",
        "k=v=w&z=%2B",
        "",
    };
    std::vector<std::string> expected = pythonFormFields(texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        JS::RootedString text(cx, JS_NewStringCopyN(cx, texts[i].data(), texts[i].size()));
        JS::RootedValue v(cx, JS::StringValue(text));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "text", v));
        // The same "name=v1,v2" form, names in list order (case folded).
        std::string got = evalBytes(
            "var f = new KeyValueField(text), parts = [];"
            "function hex(s) { return Array.from(s, c => c.charCodeAt(0).toString(16)"
            ".padStart(2, '0')).join(''); }"
            "for (var i = 0; i < f.length; i++) { var kv = f.keyvalue(i);"
            " parts.push(hex(kv.key) + '=' + kv.values.map(hex).join(',')); }"
            "parts.join(' ')");
        EXPECT_EQ(got, expected[i]) << "form data: " << texts[i];
    }
    // A pair without a name is left out (Python keeps it under "").
    EXPECT_EQ(evalBytes("var g = KeyValueField('=x&a=1'); [g.length, g.a].join()"), "1,1");
    // Decoded form data keeps its bytes, line ends included.
    EXPECT_EQ(evalBytes("KeyValueField('v=a%0D%0Ab').v"), "a\r\nb");
}

}  // namespace
