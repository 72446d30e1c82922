// Prints what the server holds of the named objects, one line each, so that
// two stores compare as text: the name, the type, for a page over the native
// protocol its anchors (their number and a checksum of their positions and
// Hints), for a page or a document its content's length and checksum.
//   qdjs upload_ends_readback.js -port P [-qdtp] NAME...
var port = 418, qdtp = false, names = [];
for (var i = 1; i < argv.length; ++i) {
    if (argv[i] == "-port") port = parseInt(argv[++i], 10);
    else if (argv[i] == "-qdtp") qdtp = true;
    else names.push(argv[i]);
}
var server = qdtp ? new QD_API_Server({host: "127.0.0.1", port: port, protocol: "QDTP"})
                  : new QD_API_Server("127.0.0.1", port);

// FNV-1a over the bytes of a text.
function checksum(bytes) {
    var h = 2166136261;
    for (var i = 0; i < bytes.length; ++i) {
        h ^= bytes.charCodeAt(i);
        h = Math.imul(h, 16777619) >>> 0;
    }
    return h.toString(16);
}

function anchorsOf(name) {
    var found = server.srcAnchors({objectidentifier: name});
    if (found.error.error()) return " no-anchors";
    var list = [];
    for (var k = 0; k < found.objects.length; ++k)
        list.push(found.objects[k].Position + ">" + found.objects[k].Hint);
    list.sort();
    return " anchors=" + list.length + ":" + checksum(list.join("|"));
}

function contentOf(name) {
    var found = server.content({objectidentifier: name});
    if (found.error.error()) return " no-content";
    var bytes = found.content.read(-1);
    if (!found.content.ok()) return " content-failed-after=" + bytes.length;
    return " bytes=" + bytes.length + ":" + checksum(bytes);
}

for (var n = 0; n < names.length; ++n) {
    var name = names[n];
    var found = server.object({objectidentifier: name});
    if (found.error.error()) {
        print(name + " missing");
        continue;
    }
    var type = found.object.DocumentType;
    var line = name + " " + type;
    if (type != "collection") {
        // Over QDTP the server makes a page's anchors itself, which the
        // loopback test server does not.
        if (!qdtp && /\.html$/.test(name)) line += anchorsOf(name);
        line += contentOf(name);
    }
    print(line);
}
