"""The RPC stream as a peer sees it: mode and byte-order negotiation, values
and request framing.

Right after connecting, each side sends 'T' (binary wanted) or 'F' (text) and
reads the other's letter; binary is used only when both sent 'T'.  In binary
mode each side then sends 'l' (least significant byte first) or 'B' and reads
the other's.  When the letters differ, each side writes integers in the
other's order and reads them in its own.

A request: a length (text: 11 bytes, the number right-aligned in 10 columns and
a blank; binary: 4 bytes) counting the whole request, then the request number,
the message type and the arguments.  Text integers are decimal followed by one
blank; binary integers are 4 (or 2) raw bytes.  Strings are their bytes and a
NUL in both modes.
"""

import struct

TEXT_LENGTH_WIDTH = 11
BINARY_LENGTH_WIDTH = 4


class ProtocolError(Exception):
    """The peer broke the framing or the negotiation."""


class Mode:
    """The outcome of a negotiation, seen from one side.

    own_order is the byte order this side reads integers in ('<' or '>');
    write_order is the order it writes them in (the peer's when they differ).
    """

    def __init__(self, binary, own_order="<", write_order="<"):
        self.binary = binary
        self.own_order = own_order
        self.write_order = write_order

    @property
    def length_width(self):
        return BINARY_LENGTH_WIDTH if self.binary else TEXT_LENGTH_WIDTH

    def describe(self):
        if not self.binary:
            return "text"
        letter = "l" if self.own_order == "<" else "B"
        swapped = self.own_order != self.write_order
        return "binary-%s%s" % (letter, "-swapped" if swapped else "")


def order_letter(order):
    return b"l" if order == "<" else b"B"


def order_of_letter(letter):
    return {b"l": "<", b"B": ">"}.get(letter)


class Encoder:
    """Writes values in a negotiated mode."""

    def __init__(self, mode):
        self.mode = mode
        self.parts = []

    def _number(self, fmt, value):
        """One number: packed in the write order, or decimal and a blank."""
        if self.mode.binary:
            self.parts.append(struct.pack(self.mode.write_order + fmt, value))
        else:
            self.parts.append(b"%d " % value)
        return self

    def int32(self, value):
        return self._number("i", value)

    def uint32(self, value):
        return self._number("I", value & 0xFFFFFFFF)

    def int16(self, value):
        return self._number("h", value)

    def string(self, value):
        if isinstance(value, str):
            value = value.encode("latin-1")
        self.parts.append(value + b"\0")
        return self

    def raw(self, data):
        self.parts.append(bytes(data))
        return self

    def bytes(self):
        return b"".join(self.parts)


def encode_length(mode, length):
    if mode.binary:
        return struct.pack(mode.write_order + "i", length)
    return b"%10d " % length


def frame(mode, number, msg_type, arguments=b""):
    """A whole request: length, number, type, arguments."""
    body = Encoder(mode).uint32(number).int32(msg_type).raw(arguments).bytes()
    total = mode.length_width + len(body)
    return encode_length(mode, total) + body


class Decoder:
    """Reads values from the argument bytes of one request."""

    def __init__(self, mode, data):
        self.mode = mode
        self.data = data
        self.pos = 0

    def remaining(self):
        return len(self.data) - self.pos

    def _binary(self, fmt, size):
        if self.remaining() < size:
            raise ProtocolError("argument runs past the request")
        (value,) = struct.unpack_from(self.mode.own_order + fmt, self.data, self.pos)
        self.pos += size
        return value

    def _text_number(self):
        end = self.data.find(b" ", self.pos)
        if end < 0:
            raise ProtocolError("text number without separator")
        token = self.data[self.pos:end].strip()
        self.pos = end + 1
        try:
            return int(token)
        except ValueError:
            raise ProtocolError("bad text number %r" % token)

    def int32(self):
        return self._binary("i", 4) if self.mode.binary else self._text_number()

    def uint32(self):
        return self._binary("I", 4) if self.mode.binary else self._text_number()

    def int16(self):
        return self._binary("h", 2) if self.mode.binary else self._text_number()

    def string(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise ProtocolError("string without NUL inside the request")
        value = self.data[self.pos:end]
        self.pos = end + 1
        return value

    def rest(self):
        value = self.data[self.pos:]
        self.pos = len(self.data)
        return value


class Request:
    def __init__(self, raw, number, msg_type, arguments):
        self.raw = raw
        self.number = number
        self.type = msg_type
        self.arguments = arguments


def split_request(mode, buffer):
    """Takes one complete request off the front of buffer.

    Returns (request, rest) or (None, buffer) while the request is incomplete.
    A length that is smaller than the header or absurdly large is an error.
    """
    width = mode.length_width
    if len(buffer) < width:
        return None, buffer
    if mode.binary:
        length = Decoder(mode, bytes(buffer[:width])).int32()
    else:
        length = _text_length(bytes(buffer[:width]))
    if length < width or length > 64 * 1024 * 1024:
        raise ProtocolError("bad request length %d" % length)
    if len(buffer) < length:
        return None, buffer
    raw = bytes(buffer[:length])
    decoder = Decoder(mode, raw[width:])
    number = decoder.uint32()
    msg_type = decoder.int32()
    return Request(raw, number, msg_type, decoder.rest()), buffer[length:]


def _text_length(field):
    if field[-1:] != b" ":
        raise ProtocolError("text length field without its blank")
    try:
        return int(field[:-1].strip())
    except ValueError:
        raise ProtocolError("bad text length field %r" % field)
