"""rpc: the RPC stream (mode and byte-order negotiation, then requests).

After the negotiation every request is answered with a request of the same
number, type and arguments (an echo), except that requests of the type given
with --sum-type are answered with the sum of their two integers.  Besides the
generic faults, this protocol has:

  length=N        answer with a length field of N and a few bytes, then wait
                  for the peer to close
  no-nul          the answer's arguments are "abc" without their NUL
  two-replies     answer with two echoes, numbered n and n+1, in one send
  mode-letter=X   send X instead of this side's mode letter
  order-letter=X  send X instead of this side's byte-order letter
  silent-negotiation  send no letter: stay silent until the client closes
"""

from rpcstream import (Decoder, Encoder, Mode, ProtocolError, encode_length, frame,
                       order_letter, order_of_letter, split_request)

FAULTS = {
    "length": "=N: answer with a length field of N and a few bytes, then wait for the close",
    "no-nul": "the answer's arguments are \"abc\" without their NUL",
    "two-replies": "answer with two echoes, numbered n and n+1, in one send",
    "mode-letter": "=X: send X instead of this side's mode letter",
    "order-letter": "=X: send X instead of this side's byte-order letter",
}
# The faults of the negotiation, which every protocol on the RPC stream has.
NEGOTIATION_FAULTS = {
    "silent-negotiation": "send no letter: stay silent until the client closes",
}
FAULTS.update(NEGOTIATION_FAULTS)


def add_arguments(parser):
    parser.add_argument("--mode", choices=["T", "F"], default="T",
                        help="the mode letter this side sends: T binary wanted, F text")
    parser.add_argument("--order", choices=["l", "B"], default="l",
                        help="the byte order this side claims and reads integers in")
    parser.add_argument("--sum-type", type=int, metavar="TYPE",
                        help="answer requests of this type with the sum of their two integers")


def negotiate(connection, arguments, log):
    """Both sides send their letter first, then read the other's."""
    faults = arguments.faults
    if faults.get("silent-negotiation") is not None:
        log.write(event="fault", name="silent-negotiation", request=0)
        connection.linger()
        raise ProtocolError("the negotiation was left silent on purpose")
    own_mode = (faults.get("mode-letter") or arguments.mode).encode("latin-1")[:1]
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
    own_letter = (faults.get("order-letter") or arguments.order).encode("latin-1")[:1]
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


def serve_requests(connection, arguments, log, start):
    """Negotiates, then reads the requests one by one and logs each before
    the answerer answers it: start(mode) makes it once the mode is agreed,
    and answerer(request, index) answers. The connection ends when it returns
    False, when it or the framing raises ProtocolError, or when the peer
    closes."""
    try:
        mode = negotiate(connection, arguments, log)
    except ProtocolError as error:
        log.write(event="error", text=str(error))
        connection.linger()
        return
    log.write(event="negotiated", mode=mode.describe())
    handle = start(mode)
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
        index = connection.next_request()
        log.write(event="request", index=index, number=request.number, type=request.type,
                  raw=request.raw.hex(), arguments=request.arguments.hex())
        if connection.lost_at(index):
            return
        try:
            if not handle(request, index):
                return
        except ProtocolError as error:
            log.write(event="error", text=str(error))
            return


def serve(connection, arguments, log):
    def start(mode):
        return lambda request, index: answer(connection, mode, arguments, request, index)

    serve_requests(connection, arguments, log, start)


def answer(connection, mode, arguments, request, index):
    """Answers one request; False ends the connection."""
    faults = arguments.faults
    length = faults.number("length", index)
    if length is not None:
        connection.fault("length", index)
        if connection.answer(encode_length(mode, length) + b"garbage", index):
            connection.linger()
        return False

    arguments_out = request.arguments
    if arguments.sum_type is not None and request.type == arguments.sum_type:
        decoder = Decoder(mode, request.arguments)
        arguments_out = Encoder(mode).int32(decoder.int32() + decoder.int32()).bytes()
    if faults.get("no-nul", index) is not None:
        connection.fault("no-nul", index)
        arguments_out = b"abc"
    data = frame(mode, request.number, request.type, arguments_out)
    if faults.get("two-replies", index) is not None:
        connection.fault("two-replies", index)
        data += frame(mode, request.number + 1, request.type, arguments_out)
    return connection.answer(data, index)
