"""The RPC stream protocol module of the loopback test server.

After the negotiation every request is handed to the service chosen with
--service.  The echo service answers each request with a request of the same
number and type, except for the message types below, which make it compute
something or misbehave on purpose:

  100 ADD           int a, int b      -> reply int a+b
  101 CLOSE_MID     (any)             -> half of an echo reply, then close
  102 OVERSIZED     (any)             -> a length field of 0x7ffffff0, a few bytes, stay open
  103 STALL         int milliseconds  -> wait, then echo
  104 TWO_REPLIES   (any)             -> echo replies numbered n and n+1 in one send
  105 ZERO_LENGTH   (any)             -> a length field of 0 and a few bytes, stay open
  106 CLOSE         (any)             -> close without reply
  107 NO_NUL        (any)             -> reply whose string argument lacks its NUL
  108 BULK          int n             -> reply with a string of n bytes 'x'
  109 UNDERSIZED    (any)             -> a length field smaller than the header, stay open
  110 SPLIT         (any)             -> echo reply sent in two pieces 200 ms apart
"""

import time

from rpcstream import (Decoder, Encoder, Mode, ProtocolError, encode_length, frame,
                       order_letter, order_of_letter, split_request)

ADD = 100
CLOSE_MID = 101
OVERSIZED = 102
STALL = 103
TWO_REPLIES = 104
ZERO_LENGTH = 105
CLOSE = 106
NO_NUL = 107
BULK = 108
UNDERSIZED = 109
SPLIT = 110


def add_arguments(parser):
    group = parser.add_argument_group("rpc")
    group.add_argument("--mode", choices=["T", "F"], default="T",
                       help="the mode letter this side sends: T binary wanted, F text")
    group.add_argument("--order", choices=["l", "B"], default="l",
                       help="the byte order this side claims and reads integers in")
    group.add_argument("--mode-byte", help="send this byte instead of the mode letter")
    group.add_argument("--order-byte", help="send this byte instead of the order letter")
    group.add_argument("--service", choices=sorted(SERVICES), default="echo")


class Connection:
    """A socket with a receive buffer."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()

    def read_byte(self):
        while not self.buffer:
            if not self.fill():
                return None
        value = bytes(self.buffer[:1])
        del self.buffer[:1]
        return value

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            return False
        self.buffer += data
        return True

    def send(self, data):
        self.sock.sendall(data)


def negotiate(connection, arguments, log):
    """Both sides send their letter first, then read the other's."""
    own_mode = (arguments.mode_byte or arguments.mode).encode("latin-1")[:1]
    connection.send(own_mode)
    peer_mode = connection.read_byte()
    log.write(event="mode", sent=own_mode.decode("latin-1"),
              received=peer_mode.decode("latin-1") if peer_mode else None)
    if peer_mode not in (b"T", b"F"):
        raise ProtocolError("bad mode letter %r" % peer_mode)
    if own_mode not in (b"T", b"F"):
        raise ProtocolError("this side sent a bad mode letter on purpose")
    if not (own_mode == b"T" and peer_mode == b"T"):
        return Mode(binary=False)

    own_order = order_of_letter(arguments.order.encode())
    own_letter = (arguments.order_byte or arguments.order).encode("latin-1")[:1]
    connection.send(own_letter)
    peer_letter = connection.read_byte()
    log.write(event="order", sent=own_letter.decode("latin-1"),
              received=peer_letter.decode("latin-1") if peer_letter else None)
    peer_order = order_of_letter(peer_letter)
    if peer_order is None:
        raise ProtocolError("bad byte-order letter %r" % peer_letter)
    if own_letter != order_letter(own_order):
        raise ProtocolError("this side sent a bad byte-order letter on purpose")
    return Mode(binary=True, own_order=own_order, write_order=peer_order)


def serve(sock, arguments, log):
    connection = Connection(sock)
    try:
        mode = negotiate(connection, arguments, log)
    except ProtocolError as error:
        log.write(event="error", text=str(error))
        linger(connection)
        return
    log.write(event="negotiated", mode=mode.describe())
    service = SERVICES[arguments.service](connection, mode, log)
    while True:
        try:
            request, rest = split_request(mode, connection.buffer)
        except ProtocolError as error:
            log.write(event="error", text=str(error))
            return
        if request is None:
            if not connection.fill():
                return
            continue
        connection.buffer = bytearray(rest)
        log.write(event="request", number=request.number, type=request.type,
                  raw=request.raw.hex(), arguments=request.arguments.hex())
        if not service.handle(request):
            return


def linger(connection):
    """Waits briefly for the peer to give up, so it sees our bytes before the close."""
    connection.sock.settimeout(2.0)
    try:
        while connection.fill():
            pass
    except OSError:
        pass


class EchoService:
    def __init__(self, connection, mode, log):
        self.connection = connection
        self.mode = mode
        self.log = log

    def reply(self, number, msg_type, arguments=b""):
        return frame(self.mode, number, msg_type, arguments)

    def echo(self, request, number=None):
        return self.reply(request.number if number is None else number, request.type,
                          request.arguments)

    def handle(self, request):
        """Answers one request; False ends the connection."""
        kind = request.type
        send = self.connection.send
        if kind == ADD:
            decoder = Decoder(self.mode, request.arguments)
            total = decoder.int32() + decoder.int32()
            send(self.reply(request.number, ADD, Encoder(self.mode).int32(total).bytes()))
        elif kind == CLOSE_MID:
            reply = self.echo(request)
            send(reply[:max(1, len(reply) // 2)])
            return False
        elif kind == OVERSIZED:
            send(encode_length(self.mode, 0x7FFFFFF0) + b"garbage")
            linger(self.connection)
            return False
        elif kind == STALL:
            time.sleep(Decoder(self.mode, request.arguments).int32() / 1000.0)
            send(self.echo(request))
        elif kind == TWO_REPLIES:
            send(self.echo(request) + self.echo(request, request.number + 1))
        elif kind == ZERO_LENGTH:
            send(encode_length(self.mode, 0) + b"garbage")
            linger(self.connection)
            return False
        elif kind == CLOSE:
            return False
        elif kind == NO_NUL:
            send(self.reply(request.number, NO_NUL, b"abc"))
        elif kind == BULK:
            size = Decoder(self.mode, request.arguments).int32()
            send(self.reply(request.number, BULK, Encoder(self.mode).string(b"x" * size).bytes()))
        elif kind == UNDERSIZED:
            send(encode_length(self.mode, 3) + b"garbage")
            linger(self.connection)
            return False
        elif kind == SPLIT:
            reply = self.echo(request)
            send(reply[:len(reply) // 2])
            time.sleep(0.2)
            send(reply[len(reply) // 2:])
        else:
            send(self.echo(request))
        return True


SERVICES = {
    "echo": EchoService,
}
