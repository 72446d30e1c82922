// Every malformed call of QD_DC_API_Server and QD_DC_API_Pointer is a script
// error with its message, hostile ones included; none reaches the server.
// The test defines port (the loopback test server). The script's value is
// "ok" or the list of what went wrong.

var failures = [];
var s = new QD_DC_API_Server("127.0.0.1", port);
var plain = new QD_API_Server("127.0.0.1", port);
var proto = QD_DC_API_Server.prototype;

function throwing(text) {
    return {get: function () { throw new Error(text); }};
}

var cases = [
    ["new QD_DC_API_Server()", "QD_DC_API_Server.constructor(): wrong arguments"],
    ["QD_DC_API_Server(5)", "QD_DC_API_Server.constructor(): wrong arguments"],
    ["new QD_DC_API_Server('127.0.0.1', 99999)",
     "QD_DC_API_Server.constructor(): 99999 is not a port (1 to 65535)"],
    ["new QD_API_Server('127.0.0.1', 0)", "QD_API_Server.constructor(): 0 is not a port (1 to 65535)"],
    ["s.raw = 1", "QD_DC_API_Server.raw: value must be boolean"],
    ["s.raw = 'true'", "QD_DC_API_Server.raw: value must be boolean"],
    ["s.call()", "QD_API_Server.call(): argument must be an Object"],
    ["s.call(null)", "QD_API_Server.call(): argument must be an Object"],
    ["s.call(5)", "QD_API_Server.call(): argument must be an Object"],
    ["s.construct('Folder')", "QD_API_Server.construct(): argument must be an Object"],
    ["s.superConstruct(null)", "QD_API_Server.super(): argument must be an Object"],
    ["s.classDefinition()", "QD_DCAPI_Server.classDefinition(): missing argument"],
    ["s.classDefinition({}, {})", "QD_DCAPI_Server.classDefinition(): too many arguments"],
    ["s.classDefinition('Base')", "QD_DCAPI_Server.classDefinition(): argument type mismatch"],
    ["s.classDefinition(null)", "QD_DCAPI_Server.classDefinition(): argument type mismatch"],
    ["s.methodBySignature()", "QD_API_Server.methodBySignature(): argument must be an object"],
    ["s.methodBySignature('x')", "QD_API_Server.methodBySignature(): argument must be an object"],
    ["s.methodBySignature({})",
     "QD_API_Server.methodBySignature(): argument must have a property \"signature\""],
    ["s.methodBySignature({signature: 5})",
     "QD_API_Server.methodBySignature(): property \"signature\" must be a string"],
    ["s.methodBySignature(Object.defineProperty({}, 'signature', throwing('hidden')))",
     "QD_API_Server.methodBySignature(): property \"signature\" must be a string"],
    ["s.clearClassCache(1)", "QD_API_Server.clearClassCache(): too many arguments"],
    ["s.setRawMode()", "QD_API_Server.setRawMode(): argument must be of type BOOLEAN"],
    ["s.setRawMode(1)", "QD_API_Server.setRawMode(): argument must be of type BOOLEAN"],
    ["s.makePtr()", "QD_API_Server.makePtr(): argument must be an Object"],
    ["s.makePtr({version: '1'})", "QD_API_Server.makePtr(): argument must be an Object"],
    ["s.makePtr({objectidentifier: 5})", "QD_API_Server.makePtr(): argument must be an Object"],
    ["s.set('m')", "QD_API_Server.set(): wrong arguments"],
    ["s.set(1, 2)", "QD_API_Server.set(): wrong arguments"],
    ["s.get()", "QD_API_Server.get(): wrong arguments"],
    ["s.get(5, 'x')", "QD_API_Server.get(): wrong arguments"],
    ["s.setSystem()", "QD_API_Server.setSystem(): wrong arguments"],
    ["s.setSystem({})", "QD_API_Server.setSystem(): wrong arguments"],
    ["s.setSystem(QD_API_Attribute.prototype)", "QD_API_Server.setSystem(): wrong arguments"],
    ["s.getSystem(null)", "QD_API_Server.getSystem(): wrong arguments"],
    // Hostile: another `this`, the prototype, `new` on a method.
    ["proto.call({})", "QD_DC_API_Server.call: this is no QD_DC_API_Server"],
    ["proto.clearClassCache()", "QD_DC_API_Server.clearClassCache: this is no QD_DC_API_Server"],
    ["proto.classDefinition.call(plain, {classname: 'Base'})",
     "QD_DC_API_Server.classDefinition: this is no QD_DC_API_Server"],
    ["s.get.call({}, 'title')", "QD_DC_API_Server.get: this is no QD_DC_API_Server"],
    ["s.makePtr.apply(new QD_DC_API_Pointer(), [{objectidentifier: 'x'}])",
     "QD_DC_API_Server.makePtr: this is no QD_DC_API_Server"],
    ["new s.call({})", "s.call is not a constructor"],
    ["QD_API_Server.prototype.children.call(proto, {objectidentifier: 'x'})",
     "QD_API_Server.children(): this is no QD_API_Server"],
    // A parameter whose getter throws stops the call with its own error.
    ["s.call({methodname: 'm', parameters: Object.defineProperty({}, 'a', " +
     "{enumerable: true, get: function () { throw new Error('parameter a'); }})})", "parameter a"],
    ["new QD_DC_API_Pointer(1)", "QD_DC_API_Pointer.constructor: cannot accept args (yet)"],
    ["QD_DC_API_Pointer({})", "QD_DC_API_Pointer.constructor: cannot accept args (yet)"],
    ["new QD_DC_API_Pointer() * 1", "QD_DC_API_Pointer.convert: can not convert to type number"],
    ["'' + new QD_DC_API_Pointer()", "QD_DC_API_Pointer.convert: can not convert to type undefined"],
    ["Object.getOwnPropertyDescriptor(QD_DC_API_Pointer.prototype, 'object').get.call(s)",
     "QD_DC_API_Pointer.object: this is no QD_DC_API_Pointer"],
];

for (var i = 0; i < cases.length; ++i) {
    var message = "no error";
    try {
        eval(cases[i][0]);
    } catch (e) {
        message = String(e.message);
    }
    if (message != cases[i][1]) failures.push(cases[i][0] + ": " + message);
}

// The prototype reads undefined and takes writes without effect; the class
// inherits every QD_API_Server method.
if (proto.raw !== undefined) failures.push("prototype raw: " + proto.raw);
proto.raw = true;
if (proto.raw !== undefined) failures.push("prototype raw after a write: " + proto.raw);
if (Object.getPrototypeOf(proto) !== QD_API_Server.prototype)
    failures.push("the prototype does not inherit from QD_API_Server's");
if (typeof s.children != "function" || typeof s.identify != "function")
    failures.push("QD_API_Server methods are not inherited");
// Called without new: an instance, and nothing left on the global object.
var bare = QD_DC_API_Server("127.0.0.1", port);
if (!(bare instanceof QD_DC_API_Server)) failures.push("a plain call gives no instance");
if (this.hasOwnProperty("identify") || this.hasOwnProperty("call"))
    failures.push("a plain call left methods on the global object");

failures.length ? failures.join("\n") : "ok";
