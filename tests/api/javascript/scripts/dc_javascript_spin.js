// A static method stored on the server that loops forever once it has said
// "spinning". Arguments: the server's port. Only Ctrl-C ends the script:
// neither its catch nor the lines after the call may run.

var port = parseInt(argv[1], 10);
include("server_helpers.js");

var s = new QD_DC_API_Server({host: "127.0.0.1", port: port});
succeeded(s.identify({username: "alice", password: "secret"}), "identify");
s.raw = true;
succeeded(s.insertCollection({
    object: object({Name: "Spinner", ContainerType: "class", QD_DC_ClassName: "Spinner",
                    QD_DC_SuperClass: "Collection"}),
    parentidentifier: "qd_documentclasses"}), "store the class");
succeeded(s.insertDocument({
    object: object({Name: "spin.js", DocumentType: "Generic",
                    MimeType: "application/vnd.quendle-method-javascript",
                    QD_DC_MethodName: "spin", QD_DC_Access: "public", QD_DC_Static: "true",
                    QD_ExecutionLanguage: "JavaScript", QD_ExecutionFunction: "spin"}),
    parentidentifier: "Spinner",
    content: new QD_API_Content("function spin(server, a) { print('spinning'); while (true) {} }\n")}),
    "store the method");
if (failures.length) print(failures.join("\n"));

s.raw = false;
try {
    var r = s.call({classname: "Spinner", methodname: "spin"});
    print("the call returned: " + reasons(r.error));
} catch (e) {
    print("caught " + e);
}
print("after the call");
