// The four file loops in gjs: gjs gjs.js <loop> <path> <megabytes>.
// Lines go through Gio's buffered data streams; blocks through write_all and
// read_bytes.
const {Gio, GLib} = imports.gi;
const [loop, path, megabytes] = ARGV;
const total = megabytes * 1024 * 1024;
const line = 'x'.repeat(99) + '\n';
const block = new Uint8Array(65536).fill(98);
const file = Gio.File.new_for_path(path);
let bytes = 0, lines = 0;
const start = GLib.get_monotonic_time();
if (loop === 'write-lines') {
    const out = Gio.DataOutputStream.new(Gio.BufferedOutputStream.new_sized(
        file.replace(null, false, Gio.FileCreateFlags.NONE, null), 65536));
    for (; bytes < total; bytes += 100, lines++) out.put_string(line, null);
    out.close(null);
} else if (loop === 'read-lines') {
    const input = Gio.DataInputStream.new(file.read(null));
    input.set_buffer_size(65536);
    for (let got; ([got] = input.read_line_utf8(null)) && got !== null;) {
        bytes += got.length + 1;
        lines++;
    }
    input.close(null);
} else if (loop === 'write-blocks') {
    const out = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
    for (; bytes < total; bytes += block.length) out.write_all(block, null);
    out.close(null);
} else if (loop === 'read-blocks') {
    const input = file.read(null);
    for (let got; (got = input.read_bytes(65536, null)).get_size() > 0;) bytes += got.get_size();
    input.close(null);
} else if (loop === 'read-text-blocks') {
    // Each block becomes a string, as qdjs's read() gives it.
    const ByteArray = imports.byteArray;
    const input = file.read(null);
    for (let got; (got = input.read_bytes(65536, null)).get_size() > 0;)
        bytes += ByteArray.toString(ByteArray.fromGBytes(got), 'latin1').length;
    input.close(null);
}
print((GLib.get_monotonic_time() - start) / 1000, bytes, lines);
