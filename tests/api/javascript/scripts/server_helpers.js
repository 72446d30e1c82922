// Helpers of the scripts run against the test server over both protocols:
// failures collect in `failures`; the test defines `protocol`.

var failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}
function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function succeeded(result, what) {
    check(result && !result.error.error(), what + ": " + (result ? reasons(result.error) : "no result"));
    return result;
}
// The native client API names objects by their Name, QDTP by their ObjectID.
function idOf(o) {
    return protocol == "QDTP" ? o.ObjectID : o.Name;
}
function object(attributes) {
    var o = new QD_API_Object();
    for (var name in attributes) o[name] = attributes[name];
    return o;
}

// Document classes in JavaScript: a raw (straight to the server) connection
// of the class layer as alice, a class stored in qd_documentclasses, and a
// method of it stored as a JavaScript document.
function classServer(port) {
    var s = new QD_DC_API_Server({host: "127.0.0.1", port: port});
    succeeded(s.identify({username: "alice", password: "secret"}), "identify");
    s.raw = true;
    return s;
}
function storeClass(s, name, members) {
    var attributes = {Name: name, ContainerType: "class", QD_DC_ClassName: name,
                      QD_DC_SuperClass: "Collection"};
    if (members.length) attributes.QD_DC_Member = members;
    succeeded(s.insertCollection({object: object(attributes), parentidentifier: "qd_documentclasses"}),
              "store the class " + name);
}
function storeMethod(s, className, name, body, parameters, more) {
    var attributes = {
        Name: name + ".js", DocumentType: "Generic",
        MimeType: "application/vnd.quendle-method-javascript",
        QD_DC_MethodName: name, QD_DC_Access: "public",
        QD_ExecutionLanguage: "JavaScript", QD_ExecutionFunction: name
    };
    if (parameters.length) attributes.QD_ExecutionParameter = parameters;
    for (var key in more || {}) attributes[key] = more[key];
    succeeded(s.insertDocument({object: object(attributes), parentidentifier: className,
                                content: new QD_API_Content(body)}), "store method " + name);
}
