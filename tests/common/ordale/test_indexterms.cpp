/*
 * Checks how attribute values turn into sorted sets of index terms. indexPrepValue() finds the
 * field type of an attribute in a registry built on first use; the type cuts the value into words,
 * runs filters over them, may add a prefix and inserts the result. The sets are sorted by byte
 * value and hold a term once, so expected lists stand in that order and not in the order of the
 * input. The thread test has to stay first, since any earlier use would build the registry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/ordale/indexterms.h"

namespace {

// Starts with a fresh set on each call, so results of one case cannot leak into the next.
std::vector<std::string> termsOf(const char* attribute, const char* value) {
    SortedArray<RString> terms;
    indexPrepValue(attribute, value, terms);
    std::vector<std::string> out;
    for (int i = 0; i < terms.count(); ++i) out.push_back(terms[i].c_str());
    return out;
}

using Terms = std::vector<std::string>;

}  // namespace

// The first test of the file, so that its two threads make the first use of
// the registry and of the language filters, which are built then.
TEST(IndexTerms, RegistryBuiltOnFirstUseFromTwoThreadsIsOne) {
    const IndexRegistry* seen[2] = {nullptr, nullptr};
    std::vector<std::string> titles[2];
    std::atomic<int> ready{0};
    auto use = [&](int i) {
        ++ready;
        // Each thread spins until the other has arrived, which makes both first calls overlap as
        // closely as possible.
        while (ready.load() < 2) {
        }
        // Each thread writes only the slot of its own index, so no lock is needed, and join()
        // makes the results visible to the checks.
        seen[i] = &indexRegistry();
        SortedArray<RString> terms;
        indexPrepValue("Title", "ge:Haus Stadt", terms);
        for (int k = 0; k < terms.count(); ++k) titles[i].push_back(terms[k].c_str());
    };
    std::thread first(use, 0);
    std::thread second(use, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &indexRegistry());
    EXPECT_EQ(seen[0]->attributes.count(), 15);
    EXPECT_EQ(seen[0]->types.count(), 15);
    EXPECT_EQ(titles[0], (Terms{"gehaus", "gestadt"}));
    EXPECT_EQ(titles[1], titles[0]);
}

// A word is lowered only if it is pure ASCII, so the last E of the second word stays a capital.
// Runs of white space shrink to one blank and vanish at the ends. The literals are split because E
// would otherwise be read as another hex digit.
TEST(FieldFilters, AsciiLowerKeepsNonAsciiWords) {
    ASCIILowerFilter filter;
    RString out;
    EXPECT_TRUE(
        filter.doIt("HELLO\t  Gr\xFC\xDF"
                    "E\n",
                    out));
    EXPECT_EQ(out,
              "hello Gr\xFC\xDF"
              "E");
    EXPECT_TRUE(filter.doIt("   ", out));
    EXPECT_EQ(out, "");
}

TEST(FieldFilters, ListsChainAndSkipNullEntries) {
    FieldFilterList list;
    // Order matters: the entity is decoded first, and the lower-case filter then works on its
    // output.
    list.append(FieldFilterPtr(new SGMLToISOFilter));
    list.append(FieldFilterPtr());
    list.append(FieldFilterPtr(new ASCIILowerFilter));
    RString out("old");
    EXPECT_TRUE(list.doIt("WORD caf&eacute;", out));
    EXPECT_EQ(out, "word caf\xE9");

    // An empty list copies the input through. A list holding nothing but null entries also returns
    // true but leaves the output untouched, as the next case shows.
    FieldFilterList empty;
    EXPECT_TRUE(empty.doIt("As Is", out));
    EXPECT_EQ(out, "As Is");

    FieldFilterList nulls;
    nulls.append(FieldFilterPtr());
    RString kept("kept");
    EXPECT_TRUE(nulls.doIt("ignored", kept));
    EXPECT_EQ(kept, "kept");
}

TEST(MultiLanguageText, PrefixSelectsTheFilterList) {
    EXPECT_EQ(termsOf("Title", "abc"), Terms{});
    // Without a prefix the text counts as English. The language code is put in front of each term,
    // which keeps equal words of different languages apart.
    EXPECT_EQ(termsOf("Title", "Big-House"), (Terms{"enbig", "enhouse"}));
    EXPECT_EQ(termsOf("Title", "EN:Big Dog"), (Terms{"enbig", "endog"}));
    EXPECT_EQ(termsOf("Title",
                      "ge:Gro\xDF"
                      "e Stadt"),
              (Terms{"gegrosse", "gestadt"}));
    // The entity is decoded to an ampersand, which sorts before the letters, so the second word
    // comes first.
    EXPECT_EQ(termsOf("Description", "jp:ABC &amp;x"), (Terms{"jp&x", "jpabc"}));
    EXPECT_EQ(termsOf("Title", "ja:Word"), (Terms{"jaword"}));  // ISO code: English list
    EXPECT_EQ(termsOf("Title", "kr:Word"), (Terms{"krWord"}));  // no lower-casing
}

TEST(IndexTerms, RegistryHoldsFifteenAttributesInByteOrder) {
    const IndexRegistry& registry = indexRegistry();
    ASSERT_EQ(registry.attributes.count(), 15);
    ASSERT_EQ(registry.types.count(), 15);
    EXPECT_EQ(registry.attributes[0], "Author");
    EXPECT_EQ(registry.attributes[14], "UServer");
    // The two arrays run in parallel: the type at an index belongs to the attribute at the same
    // index.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(registry.types[i].type->name(), registry.attributes[i]);
    EXPECT_EQ(fieldTypeOf("TimeModified")->indexName(), "TimeCreated");
    // Six attributes share one index. Their terms stay distinct through the first letter, as in
    // Ujane, Gstaff and Hjane in the next test.
    for (const char* name : {"UName", "UGroup", "UServer", "Group", "Host", "RemoteID"})
        EXPECT_EQ(fieldTypeOf(name)->indexName(), "UName") << name;
    EXPECT_EQ(fieldTypeOf("Path"), nullptr);
}

TEST(IndexTerms, TermsPerFieldType) {
    // Author, UName and Name use just the first word, and Host stops at the @. Hint skips its
    // first word when others follow, and a language prefix there comes out in capitals. RemoteID
    // joins two eight-digit numbers and yields nothing if a character trails.
    struct Case {
        const char* attribute;
        const char* value;
        Terms terms;
    } cases[] = {
        {"Path", "a b", {}},
        {"Keyword", "", {}},
        {"Keyword", "Apple,PEAR", {"apple", "pear"}},
        {"Author", "SYSTEM", {}},
        {"Author", "Jane Doe", {"jane"}},
        {"UName", "  Jane Doe", {"Ujane"}},
        {"UGroup", "Staff", {"Gstaff"}},
        {"UServer", "Main", {"Wmain"}},
        {"Group", "Staff", {"Sstaff"}},
        {"Host", "jane@example.org", {"Hjane"}},
        {"Name", "Index.HTML x", {"index.html"}},
        {"TimeCreated", "1999/03/04 17:05:09", {"1999/03/04 17:05:09"}},
        {"Repl", "Any Thing", {"Any Thing"}},
        {"RemoteID", "0x0000000a 0x0000000B", {"R0000000a0000000B"}},
        {"RemoteID", "0x0000000a 0x0000000bX", {}},
        {"Hint", "Word", {"word"}},
        {"Hint", "Word the Big dog", {"big", "dog", "the"}},
        {"Hint",
         "Word ge:Gro\xDF"
         "e-Stadt",
         {"GEgrosse", "GEstadt"}},
        {"Hint", "Word kr:A&amp;B", {"KRA&B"}},
        {"Hint", "Word jp:plain ascii", {"JPascii", "JPplain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(termsOf(c.attribute, c.value), c.terms) << c.attribute << " " << c.value;
}

TEST(IndexTerms, QueryFormOfRemoteIds) {
    const FieldType* remote = fieldTypeOf("RemoteID");
    SortedArray<RString> terms;
    // The query form is looser than the index form: it keeps the trailing X and also takes a
    // single number. 0x1 is too short and adds nothing. The calls add to the same set, hence two
    // terms.
    remote->QueryPrepValue("0x0000000a 0x0000000bX", terms);
    remote->QueryPrepValue("0x12345678", terms);
    remote->QueryPrepValue("0x1", terms);
    ASSERT_EQ(terms.count(), 2);
    EXPECT_EQ(terms[0], "R0000000a0000000bX");
    EXPECT_EQ(terms[1], "R12345678");
}

TEST(IndexTerms, ValuesReplaceTheSetsContents) {
    SortedArray<RString> terms;
    // The old entry must be gone afterwards, because the set is emptied before the new values go
    // in. pear occurs in two values but counts once, which gives 3.
    terms.insert("stale");
    Array<RString> values;
    values.append("Apple pear");
    values.append("");
    values.append("pear plum");
    EXPECT_EQ(indexPrepValues("Keyword", values, terms), 3);
    EXPECT_EQ(terms[0], "apple");
    EXPECT_EQ(terms[2], "plum");
    // An attribute without a field type still empties the set.
    EXPECT_EQ(indexPrepValues("Path", values, terms), 0);
    EXPECT_EQ(terms.count(), 0);
}

TEST(AttributeNames, ConstantsWithTheirTexts) {
    EXPECT_EQ(*NAME_DOCUMENTTYPE, "DocumentType");
    EXPECT_EQ(NAME_DOCUMENTTYPE->length(), 12);
    EXPECT_EQ(*NAME_SYSTEM, "system");
    EXPECT_EQ(*KEYWORD_EQ, "Keyword=");
    EXPECT_EQ(*NAME_ANCHOR, "Anchor");  // the first of the list
    EXPECT_EQ(*NAME_SIZE, "Size");      // the last name before the "=" forms

    std::vector<std::string> words;
    // A tab is not among the delimiters, so d and e stay together in one word.
    forEachWord("a.b,c;d\te", [&](const RString& w) { words.push_back(w.c_str()); });
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c", "d\te"}));
    EXPECT_EQ(std::string(WORD_DELIMITERS).size(), 22u);
}
