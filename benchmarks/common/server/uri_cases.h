/*
 * Supplies constants only: one base URI, relative references to resolve against it, and absolute
 * URIs; being static, they exist separately in each source file that includes the header.
 */
#ifndef QD_BENCHMARKS_COMMON_SERVER_URI_CASES_H
#define QD_BENCHMARKS_COMMON_SERVER_URI_CASES_H

// The lists that bench_uri.cpp and bench_urljoin.py both time; keep the two
// in step.
static const char* const kBase = "http://a/b/c/d;p?q";

// By the standard rules ../g resolves to the path /b/g, whereas ../../../g climbs one level more
// than the base directory /b/c/ has.
static const char* const kReferences[] = {
    "g",     "./g",   "g/",     "/g",      "//g",        "?y",     "g?y",     "#s",      "g#s",
    "g?y#s", ";x",    "g;x",    "g;x?y#s", "",           ".",      "./",      "..",      "../",
    "../g",  "../..", "../../", "../../g", "../../../g", "/./g",   "/../g",   "g.",      ".g",
    "g..",   "..g",   "./../g", "./g/.",   "g/./h",      "g/../h", "g?y/./x", "g#s/./x",
};

static const char* const kAbsolute[] = {
    "http://www.example.com/index.html",
    "http://www.example.com:8080/docs/guide/chapter1.html?lang=en#intro",
    "https://secure.example.org/account/login?next=%2Fhome",
    "http://10.0.0.1/a/b/c/../d/./e.html",
    "http://server.example.net/0x00001234",
    "http://host/path%20with%20blanks/file.txt",
    "http://docs.example.com/~user/pub/paper.pdf",
    "http://a.b.c.d.example/very/deep/path/to/some/resource.html?x=1&y=2",
};

#endif
