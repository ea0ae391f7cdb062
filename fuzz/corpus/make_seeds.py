#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

A target reads its input front to back as a stream of small decisions
(fuzz/support/byte_reader.h); each seed below spells out those decisions for
one typical or edge-case session, so the fuzzer starts from deep paths. Run
it after changing what a target reads, and check a seed's story with
KORVALIN_FUZZ_VERBOSE=1 build-fuzz/fuzz_<target> fuzz/corpus/<target>/<seed>.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The tables of ByteReader, in order.
INTERESTING_INTS = [0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, -2, -10, 15, 16, 24, 29, 30, 31, 32, 33, 100, 127, 128, 129,
                    255, 1023, 1024, 32767, 32768, 65535, 65536, -32768, -32769, 2147483647, -2147483648]
DOUBLES = ['0.0', '-0.0', '1.0', '-1.0', '0.5', '0.1', '2.0', '3.0', '4294967296.0', '-4294967296.0',
           '2147483647.0', '2147483648.0', '-2147483648.0', '-2147483649.0', '1e10', '1e300', '-1e300',
           '5200229.0', '5200229.000000001', '1/3', '101.0', '101.9', '104.0', '117.0', '126.0', '133.0', '134.0',
           '1e-300', '4.9e-324', '3.4e38', '3.5e38']


class Seed:
    """The bytes that make ByteReader give the chosen answers."""

    def __init__(self):
        self.data = bytearray()

    def u8(self, value):
        self.data.append(value & 0xFF)
        return self

    def flag(self, on):
        return self.u8(1 if on else 0)

    def pick(self, n, choice):
        assert 0 <= choice < n <= 256
        return self.u8(choice)

    def u16(self, value):
        self.data += struct.pack('<H', value & 0xFFFF)
        return self

    def i32(self, value):
        self.data += struct.pack('<i', value)
        return self

    def f64(self, value):
        self.data += struct.pack('<d', value)
        return self

    def small_or_any(self, value):
        if -8 <= value <= 7:
            return self.u8(value + 8)
        if value in INTERESTING_INTS:
            return self.u8(0xE0).u8(INTERESTING_INTS.index(value))
        return self.u8(0xF0).i32(value)

    def double(self, text):
        """A double by its entry in the table, or 'nan', 'inf', '-inf', an integer, or any value."""
        if text in DOUBLES:
            return self.u8(DOUBLES.index(text))
        if text == 'nan':
            return self.u8(0x60)
        if text == 'inf':
            return self.u8(0x70)
        if text == '-inf':
            return self.u8(0x78)
        value = float(text)
        if value == int(value) and -2**31 <= value < 2**31:
            return self.u8(0x80).small_or_any(int(value))
        return self.u8(0xC0).f64(value)

    def text(self, value, max_length):
        assert len(value) <= max_length and '\0' not in value
        self.u8(len(value))
        self.data += value.encode('latin-1')
        return self

    def raw(self, data):
        self.data += data
        return self


def write(target, name, seed):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as out:
        out.write(bytes(seed.data))


# ---- entry_point -----------------------------------------------------------------

def context(seed, params=6, model_name=3, registered_fraction_lengths=(24,), override=0):
    seed.pick(9, params).u8(0).pick(4, override)
    seed.pick(3, len(registered_fraction_lengths))
    for fraction_length in registered_fraction_lengths:
        seed.pick(33, fraction_length)
    seed.pick(5, model_name).pick(5, 3)  # model name, block path "model/PID"
    for value in ['0.5', '0.5', '0.0', '0.0', '-1.0', '1.0'][:params]:
        seed.flag(False).double(value)


def scalar(seed, value):
    seed.pick(4, 0).double(value)


def marker(seed, version=True, address='0.0'):
    """address 0 is taken for the real context's; one where no context can be stays."""
    seed.pick(4, 1).pick(3, 0).double(address).double('0.0').pick(4, 1 if version else 0)


def sizes_call(seed, nlhs_index, arguments, nrhs_choice=3):
    """arguments: callables that each write one argument."""
    seed.pick(3, 0).pick(8, nlhs_index).pick(13, len(arguments))
    for argument in arguments:
        argument(seed)
    seed.pick(8, nrhs_choice)


def flag_call(seed, flag, port=0, value=0, dims=None, fraction=False):
    """dims: a list of sizes (a 1-D or 2-D record) or None for a record without sizes."""
    seed.pick(3, 1).pick(6, 0).pick(13, 4)
    for _ in range(4):
        scalar(seed, '0.0')
    seed.pick(8, 3)
    seed.pick(4, 1).pick(45, flag - 95).pick(8, 0 if fraction else 1).pick(16, 1)
    sizes = dims or []
    width = 1
    for size in sizes:
        width *= size
    seed.pick(8, 1).small_or_any(width if dims else -1).pick(6, len(sizes) + 1).pick(8, 1)
    if sizes:
        seed.pick(8, 1)
        for size in sizes:
            seed.small_or_any(size)
    seed.small_or_any(port).small_or_any(value).double('0.0').double('0.0')


def inputs(seed, elements):
    """ExactBuffers filling both inputs: a pattern byte and the leading bytes of each.
    elements: the width of both inputs, or a pair of widths."""
    widths = elements if isinstance(elements, tuple) else (elements, elements)
    for port in range(2):
        seed.u8(0x11 * (port + 1))
        for i in range(min(widths[port] * 4, 64)):
            seed.u8((0x10 + 3 * i + port) & 0xFF)


def entry_point_seeds():
    # Registration with the marker, then the host's whole session through
    # flag calls: dimensions, data type, work widths, start, two steps.
    s = Seed()
    context(s)
    sizes_call(s, 1, [lambda x: scalar(x, '0.0'), marker, lambda x: scalar(x, '0.0'), lambda x: scalar(x, '0.0')])
    flag_call(s, 126, port=0, dims=[2])
    flag_call(s, 126, port=1, dims=[2])
    flag_call(s, 128, port=0, value=0)
    flag_call(s, 113, port=0, value=9)
    inputs(s, 2)
    flag_call(s, 101)
    inputs(s, 2)
    flag_call(s, 111)
    inputs(s, 2)
    flag_call(s, 117)
    inputs(s, 2)
    flag_call(s, 104)
    inputs(s, 2)
    flag_call(s, 104, port=-2)
    inputs(s, 2)
    write('entry_point', 'registration-and-session', s)

    # The command-line sizes call: no marker, FLAG 0, six dialog parameters.
    s = Seed()
    context(s, params=0)
    sizes_call(s, 1, [lambda x: scalar(x, '0.0')] * 4 + [lambda x: scalar(x, '1.0')] * 6)
    write('entry_point', 'command-line-sizes-call', s)

    # Refused sizes calls: 3 arguments, FLAG 0.5, FLAG 3, FLAG NaN, two left-hand results.
    s = Seed()
    context(s)
    sizes_call(s, 1, [lambda x: scalar(x, '0.0')] * 3)
    sizes_call(s, 1, [lambda x: scalar(x, '0.0')] * 3 + [lambda x: scalar(x, '0.5')])
    sizes_call(s, 1, [lambda x: scalar(x, '0.0')] * 3 + [lambda x: scalar(x, '3.0')])
    sizes_call(s, 1, [lambda x: scalar(x, '0.0')] * 3 + [lambda x: scalar(x, 'nan')])
    sizes_call(s, 4, [lambda x: scalar(x, '0.0')] * 4)
    write('entry_point', 'refused-sizes-calls', s)

    # A registration from a host that loaded the module under another name.
    s = Seed()
    context(s, model_name=0)
    sizes_call(s, 1, [lambda x: scalar(x, '0.0'), marker, lambda x: scalar(x, '0.0'), lambda x: scalar(x, '0.0')])
    write('entry_point', 'name-mismatch', s)

    # Registration markers whose addresses can be no context: each call is refused.
    s = Seed()
    context(s)
    for address in ['-1.0', 'nan', 'inf', '0.5', '1e300']:
        sizes_call(s, 1, [lambda x: scalar(x, '0.0'), lambda x, a=address: marker(x, address=a),
                          lambda x: scalar(x, '0.0'), lambda x: scalar(x, '0.0')])
    write('entry_point', 'impossible-marker-addresses', s)

    # Flag calls before registration and invalid ones: 100, 102, 103, 107, 108, 115, 134.
    s = Seed()
    context(s)
    for flag in [100, 102, 103, 107, 108, 115, 134, 101]:
        flag_call(s, flag)
    flag_call(s, 126, dims=[3], fraction=True)
    write('entry_point', 'flags-without-registration', s)


# ---- data_types ------------------------------------------------------------------

KNOWN_WORD_LENGTHS = [32, 32, 2, 128, 1, 129, 0, -8, 16]


def data_types_setup(seed, path_length=None, path_text='m/PID', mode=2, override=2, edges=()):
    """mode: 0 per query, 1 per id, 2 the table; override: the model's Data Type Override."""
    if path_length is None:
        seed.pick(4, 0).text(path_text, 60)
    else:
        seed.pick(4, 2).pick(7, path_length - FITTING_PATH + 3)
        seed.pick(4, len(edges))
        for edge in edges:
            seed.pick(3, edge)
    seed.pick(3, mode).pick(4, override).pick(4, 1)  # no subsystem setting
    seed.pick(4, 1).pick(4, 1)  # the size operation, 4 bytes
    seed.pick(8, 1)  # the property query
    seed.pick(2, 1).pick(2, 1).pick(2, 1)  # every port connected


# The longest block path whose warning still fits 1023 characters.
FITTING_PATH = 1023 - (len("Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. "
                           "Therefore, the Data Type Override setting of the Fixed-Point Settings interface has been "
                           "ignored for block '") +
                       len("'. In order for this block to obey the Data Type Override setting, place a Data Type "
                           "Conversion block before the input to the first block in the subsystem. Set the output data "
                           "type of the Data Type Conversion block to the input data type of the subsystem."))


def host_registers_sfix32(seed, fraction_length):
    # op 9: word length 32, exponent -fraction_length, slope 1, bias 0, signed.
    seed.pick(11, 9).pick(7, 0).pick(4, 1).pick(33, fraction_length).pick(4, 1).pick(4, 1).pick(4, 1)


def registration(seed, output, port=0, word_length=32, fraction_length=24, signed=True):
    seed.pick(11, 4 if output else 3).pick(4, port + 1)
    seed.pick(4, 1).pick(len(KNOWN_WORD_LENGTHS), KNOWN_WORD_LENGTHS.index(word_length))
    seed.small_or_any(fraction_length)
    seed.pick(4, 1 if signed else 0)
    if not signed:
        seed.small_or_any(2)


def data_types_seeds():
    # The table answers; the host proposes sfix32 Q24 on input 0 under True Doubles.
    s = Seed()
    data_types_setup(s)
    host_registers_sfix32(s, 24)
    s.pick(11, 5).pick(4, 1).pick(4, 1).pick(8, 0)  # mdlSetInputPortDataType(0, 9)
    s.pick(11, 6).pick(3, 1).pick(4, 1).pick(8, 0)  # mdlSetOutputPortDataType(0, 9)
    s.pick(11, 0).pick(4, 1).pick(8, 0).pick(4, 1).pick(4, 1).pick(15, 11)  # isInputSignedPow2FixedPoint
    write('data_types', 'propose-sfix32-true-doubles', s)

    # Warnings around the buffer's limit: 1023 and 1024 characters, newlines at both ends.
    for length, name in [(FITTING_PATH, 'path-that-just-fits'), (FITTING_PATH + 1, 'path-one-too-long')]:
        s = Seed()
        data_types_setup(s, path_length=length, override=3, edges=(0, 1))
        registration(s, output=False, port=1)
        registration(s, output=True)
        write('data_types', name, s)

    # Records from the input, query by query: every query of the family on id 9.
    s = Seed()
    data_types_setup(s, mode=0, override=0)
    # How often each query asks the host about a registered fixed-point id;
    # the ports still hold -1, for which nobody is asked.
    property_queries = [1, 2, 2, 2, 7, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0]
    for which in range(15):
        s.pick(11, 0).pick(4, 1).pick(8, 0).pick(4, 1).pick(4, 1).pick(15, which)
        # Each property query: answered, a signed class-0 record, 32 bits, exponent -15, slope 1, bias 0.
        for _ in range(property_queries[which]):
            s.pick(6, 1).pick(4, 1).pick(9, 0).pick(4, 1).pick(4, 1).pick(11, 0).pick(4, 1).pick(10, 1)
            s.double('0.0').double('0.0').pick(8, 0).pick(6, 0)
    write('data_types', 'queries-per-query-records', s)

    # Scripted library outcomes: refused with a text, then no id, then a
    # second call refused; word lengths 1 and 129; a sizes-only context.
    s = Seed()
    data_types_setup(s, override=2)
    s.pick(11, 8).pick(2, 1).pick(3, 1).pick(2, 0).pick(3, 2).pick(2, 0)
    registration(s, output=False, port=1)
    registration(s, output=True)
    s.pick(11, 8).pick(2, 1).pick(3, 0).pick(2, 0).pick(3, 1).pick(2, 0)
    registration(s, output=True)
    registration(s, output=False, word_length=1)
    registration(s, output=False, word_length=129)
    s.pick(11, 7).pick(4, 0)
    registration(s, output=True, word_length=129)
    write('data_types', 'scripted-library-outcomes', s)


# ---- propagation_run -------------------------------------------------------------

def propagation_setup(seed, gains=(32, 16, 8, 4, -64, 64)):
    """Six parameters as multiples of 1/64; default host; use-local."""
    seed.pick(8, 1).pick(4, 1)
    for gain in gains:
        seed.pick(4, 2).u8(gain & 0xFF)
    seed.pick(4, 0)


def propagation_op(seed, kind, port=0):
    seed.pick(8, 1).pick(8, 1).pick(2, port).pick(5, kind)


def dims(seed, sizes):
    counts = [1, 1, 1, 2, 2, 0, 3, 4, -1]
    seed.pick(9, counts.index(len(sizes)))
    for size in sizes:
        seed.pick(8, 1).pick(9, size)
    seed.pick(6, 1)  # the width is the product of the sizes


def sfix32(seed, fraction_length):
    seed.pick(6, 0).pick(8, 1).pick(34, fraction_length + 2)


def run_part(seed, elements, steps, refills=True):
    inputs(seed, elements)
    seed.pick(6, steps - 1)
    for step in range(steps):
        if step > 0 and refills:
            inputs(seed, elements)
        seed.pick(3, 2)  # task index 0


def propagation_seeds():
    # The shape of the two-element, three-step example at Q24: inherited frames resolved to 0.
    s = Seed()
    propagation_setup(s)
    propagation_op(s, 0, port=0)
    dims(s, [2])
    propagation_op(s, 0, port=1)
    dims(s, [2])
    propagation_op(s, 2, port=0)
    s.pick(4, 1).pick(4, 1)  # frame data 0
    propagation_op(s, 3, port=0)
    sfix32(s, 24)
    s.pick(8, 0)
    run_part(s, 2, 3)
    write('propagation_run', 'two-elements-q24-shape', s)

    # A 2-by-3 input completing the sizing; the output takes it.
    s = Seed()
    propagation_setup(s)
    propagation_op(s, 3, port=1)
    sfix32(s, 12)
    propagation_op(s, 0, port=1)
    dims(s, [2, 3])
    propagation_op(s, 0, port=0)
    dims(s, [2, 3])
    s.pick(8, 0)
    run_part(s, 6, 2)
    write('propagation_run', 'matrix-input', s)

    # Inputs of widths 2 and 3: the work widths refuse the model.
    s = Seed()
    propagation_setup(s)
    propagation_op(s, 0, port=0)
    dims(s, [2])
    propagation_op(s, 0, port=1)
    dims(s, [3])
    propagation_op(s, 3, port=0)
    sfix32(s, 24)
    s.pick(8, 0)
    run_part(s, (2, 3), 1)
    write('propagation_run', 'unequal-widths', s)

    # The output proposed first, as the built-in int32 (fraction length 0).
    s = Seed()
    propagation_setup(s)
    propagation_op(s, 4, port=0)
    s.pick(8, 1).pick(6, 4).pick(12, 8)  # output port 0, built-in id 6
    propagation_op(s, 0, port=0)
    dims(s, [4])
    propagation_op(s, 0, port=1)
    dims(s, [4])
    s.pick(8, 0)
    run_part(s, 4, 2)
    write('propagation_run', 'output-int32-first', s)


# ---- sim_input -------------------------------------------------------------------

SIM_OPTIONS = ["--kp", "--ki", "--ksat", "--kd", "--out-low", "--out-high", "--fraction-length", "--input", "--raw",
               "--plant", "--reference", "--step", "--steps", "--width", "--output", "--state", "--plot",
               "--data-type-override", "--dispatch", "--block-path", "--module", "--kp=0.5", "--steps=3", "-x", "--",
               "--bogus", "--width=0", "--fraction-length=-3"]
SIM_VALUES = ["1", "0", "-1", "+1", "-0", "0.5", ".5", "5.", "1e-400", "1e400", "1e308", "nan", "inf", "-inf",
              "0x1p3", "1e", "", " 1", "+", "+-1", "24", "29", "30", "31", "32", "2147483647", "2147483648",
              "-2147483649", "9223372036854775807", "9223372036854775808", "3", "64", "first-order:gain=1,tau=10",
              "first-order:gain=2,tau=0.5", "first-order:tau=3,gain=-1", "first-order:gain=1",
              "first-order:gain=1,tau=1,tau=2", "second-order:gain=1,wn=0.5,zeta=0.7",
              "second-order:gain=1,wn=4,zeta=0", "second-order:gain=1,wn=0,zeta=1",
              "second-order:gain=1e13,wn=1,zeta=1", "second-order:gain=1,wn=3.141592653589793,zeta=1000",
              "first-order:", "third-order", "0:1@10", "0:1@-1", "1:2@", ":@", "0:1@0", "use-local", "force-off",
              "true-doubles", "true-singles", "direct", "flags", "a/b\nc", "PID"]


def command_line(seed, words):
    seed.pick(12, len(words))
    for word in words:
        if word in SIM_OPTIONS:
            seed.pick(5, 0).pick(len(SIM_OPTIONS), SIM_OPTIONS.index(word))
        else:
            seed.pick(5, 2).pick(len(SIM_VALUES), SIM_VALUES.index(word))


def csv(seed, header, rows, tail=b'', big=None):
    """header: index of the header table; rows: lists of indexes of the field table; big: (piece, count,
    rows after it) as indexes of the target's tables of large runs."""
    seed.pick(9, header).pick(4, len(rows))
    for row in rows:
        seed.pick(5, len(row))
        for field in row:
            seed.pick(16, field)
        seed.flag(True)
    if big is None:
        seed.pick(64, 1)
    else:
        piece, count, rows_after = big
        seed.pick(64, 0).pick(7, piece).pick(4, count).flag(rows_after)
    # The target takes half of what remains as further CSV bytes.
    seed.raw(tail + bytes(len(tail)))


# The target's pool of file names for whole runs.
POOL = ["output", "plot", "input", "module", "./output", "sub/../plot", "link-out", "link-in", "hard-in", "full.svg",
        "new.svg", "missing/out"]
LIMITS = [None, 0, 1, 100, 4096, 1 << 16]


def run(seed, words, output=None, module=None, plot=False, input=False, rows=None, limit=None):
    """A whole run: file names from the pool when any is given by name, CSV rows, a file size limit."""
    pooled = any(isinstance(name, str) for name in (output, module, plot, input))
    seed.pick(3, 2)
    command_line(seed, words)
    seed.pick(3, 0 if pooled else 1)
    if pooled:
        seed.pick(12, POOL.index(output or "output"))
        seed.pick(4, 0 if module else 1)
        if module:
            seed.pick(12, POOL.index(module))
    seed.pick(3, 0 if plot else 1)
    if plot and pooled:
        seed.pick(12, POOL.index(plot if isinstance(plot, str) else "plot"))
    seed.flag(bool(input))
    if input and pooled:
        seed.flag(isinstance(input, str))
        if isinstance(input, str):
            seed.pick(12, POOL.index(input))
    csv(seed, 0, rows or [])
    # The CSV takes half of what remains: as many blank lines as the bytes after it.
    after = [7, 0, LIMITS.index(limit)] if limit is not None else [7, 1]
    seed.raw(b'\n' * len(after))
    seed.raw(bytes(after))


def sim_seeds():
    s = Seed()
    s.pick(3, 0).flag(False).pick(10, 0).pick(4, 1)
    csv(s, 1, [[2, 5], [1, 3], [9, 1]])
    write('sim_input', 'csv-rows-and-an-empty-field', s)

    s = Seed()
    s.pick(3, 0).flag(True).pick(10, 0).pick(4, 1)
    csv(s, 2, [[10, 11, 12, 0]], tail=b'2147483647,-2147483648,0,2147483648\n')
    write('sim_input', 'csv-raw-two-elements', s)

    s = Seed()
    s.pick(3, 1)
    command_line(s, ["--plant", "second-order:gain=1,wn=0.5,zeta=0.7", "--step", "0:1@10", "--kp", "0.5",
                     "--data-type-override", "true-doubles"])
    write('sim_input', 'options-second-order-step', s)

    s = Seed()
    run(s, ["--steps", "3", "--kp", "0.5", "--state", "--dispatch", "flags"], plot=True)
    write('sim_input', 'closed-loop-run-with-plot', s)

    s = Seed()
    run(s, ["--raw", "--fraction-length", "24"], input=True, rows=[[1, 2], [11, 12]])
    write('sim_input', 'open-loop-raw-run', s)

    s = Seed()
    run(s, ["--steps", "3"], output="sub/../plot", plot="plot")
    write('sim_input', 'output-and-plot-one-file', s)

    s = Seed()
    run(s, ["--raw"], output="link-in", input="input", rows=[[1, 2]])
    write('sim_input', 'output-a-link-to-the-input', s)

    s = Seed()
    run(s, ["--steps", "3"], output="module")
    write('sim_input', 'output-over-the-module', s)

    s = Seed()
    run(s, ["--steps", "64", "--width", "3"], output="output", plot="full.svg")
    write('sim_input', 'plot-into-a-full-device', s)

    s = Seed()
    run(s, ["--steps", "64", "--state"], plot=True, limit=100)
    write('sim_input', 'file-size-limit', s)

    s = Seed()
    s.pick(3, 0).flag(False).pick(10, 0).pick(4, 1)
    csv(s, 8, [], big=(0, 2, True))
    write('sim_input', 'header-of-commas', s)

    s = Seed()
    s.pick(3, 0).flag(False).pick(10, 0).pick(4, 1)
    csv(s, 8, [], big=(1, 0, True))
    write('sim_input', 'header-of-a-repeated-column', s)


# ---- text_parsers ----------------------------------------------------------------

TEXT_CASES = ['numbers', 'quoting', 'scenario-words', 'grid-values', 'shard', 'plant', 'csv-header', 'csv-rows',
              'disturbance', 'sensor', 'interval']


def pieces(seed, texts, max_pieces=12):
    """composedText: each text as a raw piece of at most 16 bytes."""
    chunks = [text[i:i + 16] for text in texts for i in range(0, max(len(text), 1), 16)]
    seed.pick(max_pieces + 1, len(chunks))
    for chunk in chunks:
        seed.pick(8, 1).u8(len(chunk)).raw(chunk.encode('latin-1'))
    return seed


def arguments(seed, words):
    """readArguments: every word as raw text of at most 64 bytes."""
    seed.pick(14, len(words))
    for word in words:
        assert len(word) <= 64
        seed.pick(6, 5).u8(len(word)).raw(word.encode('latin-1'))
    return seed


def text_seeds():
    def case(name):
        return Seed().pick(len(TEXT_CASES), TEXT_CASES.index(name))

    for i, text in enumerate(['-0.25', '+1e308', '1e-400', '2147483648', '-9223372036854775808', '4.9e-324']):
        write('text_parsers', 'number-%d' % i, pieces(case('numbers'), [text]).double('1/3'))
    for i, text in enumerate(['0.1:0.5:0.1', '1,2:4:1', '1e-30:1e30:1', '5:1:-2', '0:1:1e-7']):
        write('text_parsers', 'real-values-%d' % i, pieces(case('grid-values').flag(False), [text], 10))
    write('text_parsers', 'integer-values', pieces(case('grid-values').flag(True), ['1:2147483647:1073741823'], 10)
          .pick(4, 1))
    for i, text in enumerate(['2/3', '9223372036854775807/9223372036854775807']):
        write('text_parsers', 'shard-%d' % i, pieces(case('shard'), [text]).pick(4, 1).pick(7, 4))
    for i, text in enumerate(['first-order:gain=1,tau=10', 'second-order:zeta=1000,wn=3.141592653589793,gain=1e12',
                              'second-order:gain=1,wn=1,zeta=1,zeta=2']):
        write('text_parsers', 'plant-%d' % i, pieces(case('plant'), [text], 14))
    for i, text in enumerate(['fb1,r0,time,r1,fb0', 'r,fb,r1', ' r0 , fb0 ,t,t', 'r2147483647,fb0']):
        write('text_parsers', 'csv-header-%d' % i, pieces(case('csv-header'), [text], 24))
    s = case('csv-rows').flag(False).pick(12, 0).flag(True).pick(6, 2).flag(True)
    write('text_parsers', 'csv-rows-real', pieces(s, ['1,0.5,-1,0\n', '127.99999994,0,0,1e-400\n'], 40))
    s = case('csv-rows').flag(True).pick(12, 0).flag(True).pick(6, 3).flag(False)
    write('text_parsers', 'csv-rows-raw-time', pieces(s, ['0.5,2147483647,-2147483648\r\n', '1,0\n'], 40))
    for i, text in enumerate(['step:1@10', 'ramp:-0.5@0', 'sine:1@0', 'sine:2@1e308']):
        write('text_parsers', 'disturbance-%d' % i, pieces(case('disturbance'), [text], 10))
    write('text_parsers', 'disturbance-table', pieces(case('disturbance'), ['csv:x'], 10).flag(False).flag(True))
    for i, (adc, text) in enumerate([(False, 'gaussian:0.01'), (False, 'uniform:0'), (True, '12:-1:1'),
                                     (True, '32:0:1e308')]):
        write('text_parsers', 'sensor-%d' % i, pieces(case('sensor').flag(adc), [text], 10).double('0.5'))
    for i, text in enumerate(['0.1..0.5', '1..1', '-1e308..1e308']):
        write('text_parsers', 'interval-%d' % i, pieces(case('interval'), [text], 8))
    write('text_parsers', 'scenario-words', pieces(case('scenario-words'),
                                                   ['--kp 1 \'a b\' "x\\"y" # c'], 16))
    write('text_parsers', 'quoting', case('quoting').flag(False).u8(12).raw(b'a\x1b]0;\x07\xc3\xa9\xe2\x80\xae\'\\'))


# ---- command_lines ---------------------------------------------------------------

COMMAND_CASES = ['sim-options', 'sweep-options', 'design', 'reference-file']


def command_seeds():
    def case(name):
        return Seed().pick(len(COMMAND_CASES), COMMAND_CASES.index(name))

    write('command_lines', 'sim-options-closed-loop', arguments(case('sim-options'), [
        '--plant', 'second-order:gain=1,wn=0.5,zeta=0.7', '--step', '0:1@10', '--kp', '0.5', '--settling-band', '5']))
    write('command_lines', 'sim-options-open-loop', arguments(case('sim-options'), [
        '--input', 'in.csv', '--raw', '--fraction-length', '20', '--dispatch', 'flags']))
    write('command_lines', 'sweep-grid', arguments(case('sweep-options'), [
        '--kp', '0.1:0.5:0.1', '--ki', '0,0.01', '--plant', 'first-order:gain=1,tau=5,10', '--shard', '2/3',
        '--rank-by', 'wraps']).raw(bytes(8)))
    write('command_lines', 'sweep-second-order-grid', arguments(case('sweep-options'), [
        '--plant', 'second-order:gain=1,wn=0.1:0.3:0.1,zeta=0.5', '--width', '1,2', '--format', 'jsonl',
        '--fraction-length', '16:24:4']).raw(bytes(8)))
    s = arguments(case('design'), ['--kp', '0.5,1', '--plant', 'first-order:gain=1,tau=5:15:5']).flag(True).pick(4, 2)
    arguments(s, ['--ki', '0.1', '--steps', '50']).flag(False)
    arguments(s, ['--disturbance', 'step:0.5@20', '--noise', 'gaussian:0.01']).flag(True)
    write('command_lines', 'design-scenarios', s)
    # The profile of three rows per element, its run as long, then with --steps 2 and --width 2.
    s = pieces(case('reference-file').pick(3, 1), [], 20)
    write('command_lines', 'reference-file-per-element', arguments(s, ['--kp', '0.5']).flag(False).flag(False))
    s = pieces(case('reference-file').pick(3, 1), [], 20)
    write('command_lines', 'reference-file-steps-width',
          arguments(s, []).flag(True).pick(6, 2).flag(True).pick(6, 2))


# ---- golden_header ---------------------------------------------------------------

GOLDEN_CASES = ['raw', 'words', 'words', 'verify', 'written']
LOG_CHANGES = ['none', 'value', 'last-step-missing', 'step-added', 'wider', 'step-number', 'empty', 'edited']


def golden_value(seed, value):
    """value(): any 32-bit value, or a small or interesting one."""
    if -8 <= value <= 7 or value in INTERESTING_INTS:
        return seed.u8(1).small_or_any(value)
    return seed.u8(0).i32(value)


def golden_run(seed, width, coefficients, rows, origin):
    """inputRun at q = 24: width, coefficients, rows of six values, the origin as raw text."""
    seed.flag(True).pick(4, width - 1)
    for value in coefficients:
        golden_value(seed, value)
    seed.pick(6, len(rows) // width)
    for row in rows:
        for value in row:
            golden_value(seed, value)
    return pieces(seed, [origin], 6)


GOLDEN_TEXT = """/* Golden vectors of korvalin's controller step: korvalin-sim --kp 1
#define KORVALIN_GOLDEN_Q 24
#define KORVALIN_GOLDEN_WIDTH 2
#define KORVALIN_GOLDEN_STEPS 1

static const int32_t korvalin_golden_coefficients[6] = {16777216, 0, 0, 0, (-2147483647 - 1), 2147483647};

static const int32_t korvalin_golden_rows[2][6] = {
  {16777216, 0, 16777216, 16777216, 0, 0}, /* step 0 */
  {-1, 1, 2, 3, 4, 5},
};
"""


def golden_seeds():
    def case(name):
        return Seed().pick(8, GOLDEN_CASES.index(name))

    rows = [(16777216, 0, 16777216, 16777216, 0, 0), (-1, 1, 2, 3, 4, 5),
            (2147483647, -2147483648, 7, -8, 100, 0), (0, 0, 0, 0, 0, 0)]
    coefficients = (16777216, 4194304, 8388608, 0, -2147483648, 2147483647)
    write('golden_header', 'raw-header-two-elements', case('raw').raw(GOLDEN_TEXT.encode()))
    write('golden_header', 'words-defines', pieces(case('words'), [
        '#define KORVALIN_GOLDEN_Q 24\n#define KORVALIN_GOLDEN_WIDTH 1\n#define KORVALIN_GOLDEN_STEPS 1\n'
        'static const int32_t korvalin_golden_coefficients[6] = {0, 0, 0, 0, 0, 0};\n  {1, 2, 3, 4, 5, 6},\n'], 60))
    s = golden_run(case('written'), 2, coefficients, rows, 'korvalin-sim --kp 1 */ # \n')
    # One edit: the byte at 300 replaced by a digit.
    write('golden_header', 'written-two-steps-edited', s.pick(4, 1).u16(300).pick(4, 0).u8(ord('7')))
    write('golden_header', 'written-no-steps', golden_run(case('written'), 3, coefficients, [], '').pick(4, 0))
    for change in ['none', 'value', 'last-step-missing', 'step-added', 'wider', 'step-number']:
        s = golden_run(case('verify'), 2, coefficients, rows, 'verify').flag(True).pick(8, LOG_CHANGES.index(change))
        if change == 'value':
            s.pick(2, 1).pick(8, 5)
        write('golden_header', 'verify-' + change, s)


# ---- reference_file --------------------------------------------------------------

def spaced(seed):
    """spaces() twice: no spaces before and after a field."""
    return seed.u8(1).flag(True).u8(1).flag(True)


def reference_seeds():
    for reader, name, text in [(0, 'reference-words', 't,r\n0,0.5\n\n1, -1 \r\n'),
                               (1, 'disturbance-words', 'd1,d0,time\n1,2,0\n3,4,1'),
                               (0, 'header-only', 'r0,r1\n')]:
        write('reference_file', name, pieces(Seed().pick(2, reader).flag(True), [text], 60))
    # A table per element: columns r0..r2 and a time column first, the order
    # kept, "\r\n", two rows, then one edit that doubles a line.
    s = Seed().pick(2, 0).flag(False).flag(False).pick(5, 2).flag(True).pick(4, 0)
    for k in [4, 3, 2]:
        s.pick(k, k - 1)
    s.flag(True).pick(4, 1)
    for field in range(4):
        spaced(s)
        if field == 0:
            s.flag(False)
    s.pick(6, 2)
    for value in ['0.0', '0.5', '-1.0', '1e300', '1.0', '4.9e-324', '1/3', '2147483648.0']:
        spaced(s.double(value))
    s.pick(6, 1).pick(6, 1)
    write('reference_file', 'table-per-element-edited', s.pick(4, 1).pick(4, 1).u16(20).pick(4, 3))


# ---- journal ---------------------------------------------------------------------

def journal_arguments(seed, words):
    """argumentsOf: each word as raw text of at most 16 bytes."""
    seed.pick(12, len(words))
    for word in words:
        pieces(seed.pick(8, 0), [word], 3)
    return seed


def journal_outcome(seed, metrics):
    for value in metrics:
        seed.double(value)
    seed.flag(False).flag(True).flag(True)
    return pieces(seed, ['0.5,1,2'], 8)


def journal_seeds():
    grid = ['--kp', '0.1:0.5:0.1', '--jobs', '4', '--plant', 'first-order:gain=1,tau=10']
    metrics = ['0.5', 'nan', '1.0', '0.0', '-0.0', '1e300', '4.9e-324', '1/3', '3.0', '2.0', '-1.0', '0.1']
    for tear, name in [(0, 'written-whole'), (1, 'written-torn-in-header'), (2, 'written-torn-in-last-row')]:
        s = journal_arguments(Seed().flag(True), grid).pick(5, 0).pick(1, 0).flag(True).pick(5, 2)
        journal_outcome(s, metrics)
        journal_outcome(s, metrics[::-1])
        s.pick(3, tear)
        if tear:
            s.u16(17)
        write('journal', name, s.pick(4, 1))
    s = journal_arguments(Seed().flag(True), grid).pick(5, 0).pick(1, 0).flag(True).pick(5, 1)
    journal_outcome(s, metrics).pick(3, 0).pick(4, 0)
    write('journal', 'resumed-with-other-options', journal_arguments(s, ['--kp', '0.2']))
    s = journal_arguments(Seed().flag(False), ['--ki', '1,2']).pick(4, 0)
    rows = ['0 0 24 200 - - - - - - - - - - - -\t0.5,1\n', '1 1 24 200 1 2 3 4 5 6 7 8 9 10 11 12\t{}\n']
    write('journal', 'raw-rows', pieces(s, rows, 40).flag(True))


# ---- host_arguments --------------------------------------------------------------

HOST_TEXTS = ['Kp', 'Ki', 'Ksat', 'Kd', 'OutLow', 'OutHigh', 'kp', 'KP', 'Extra', '', 'FractionLength',
              'fractionlength', 'Dispatch', 'DataTypeOverride', 'BlockPath', 'Module', 'Raw', 'raw', 'direct', 'flags',
              'FLAGS', 'use-local', 'force-off', 'true-doubles', 'true-singles', 'untitled/PID', 'korvalin.mex', 'a\nb',
              '\x1b]0;t\x07']
ARRAY_CLASSES = ['double', 'double', 'double', 'sparse', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32',
                 'uint32', 'int64', 'uint64', 'logical', 'char', 'cell', 'struct', 'function', 'void', 'object']


def host_array(seed, kind, dims, values=()):
    """readArgument -> readArray: a full array of the class (each dimension 0 to 3), real, its elements' bytes
    (doubles by their table entry); 'sparse': rows by columns with len(values) stored elements."""
    seed.pick(6, 2).pick(20, ARRAY_CLASSES.index(kind)).pick(5, len(dims))
    for size in dims:
        seed.u8(size)
    seed.flag(False)
    if kind == 'sparse':
        seed.u8(len(values))
    for value in values:
        if kind in ('double', 'sparse'):
            seed.double(value)
        else:
            seed.raw(value)
    return seed


def host_text(seed, text):
    """readArgument -> readCharArray: a text of the table."""
    return seed.pick(6, 0).pick(4, 0).pick(len(HOST_TEXTS), HOST_TEXTS.index(text))


def option_name(seed, text):
    return seed.pick(4, 1).pick(len(HOST_TEXTS) - 10, HOST_TEXTS.index(text) - 10)


def parameters_struct(seed, values):
    """readStruct: the six fields, 1x1, each a double scalar of the table."""
    seed.pick(4, 1).pick(4, 1).pick(3, 0).pick(8, 1).pick(8, 1)
    for value in values:
        seed.pick(8, 1).pick(3, 1).double(value)
    return seed


def host_seeds():
    def case(n):
        return Seed().pick(4, n)

    write('host_arguments', 'params-struct', parameters_struct(case(0).pick(4, 1),
                                                              ['0.5', '0.1', '0.0', '0.0', '-1.0', '1.0']))
    write('host_arguments', 'params-odd-values', parameters_struct(case(0).pick(4, 1),
                                                                  ['nan', 'inf', '-0.0', '1e300', '4.9e-324', '0.5']))
    s = case(1).pick(4, 0).pick(9, 8)
    for name, value in [('FractionLength', lambda x: host_array(x, 'double', [1, 1], ['24'])),
                        ('Dispatch', lambda x: host_text(x, 'flags')),
                        ('Raw', lambda x: host_array(x, 'logical', [1, 1], [b'\x01'])),
                        ('Module', lambda x: host_text(x, 'korvalin.mex'))]:
        option_name(s, name)
        value(s)
    write('host_arguments', 'options', s)
    s = case(1).pick(4, 0).pick(9, 2)
    option_name(s, 'FractionLength')
    host_array(s, 'sparse', [1, 1], ['24'])
    write('host_arguments', 'option-sparse-scalar', s)
    write('host_arguments', 'width-int32', host_array(case(2), 'int32', [1, 1], [b'\x03\x00\x00\x00']))
    write('host_arguments', 'width-sparse-empty', host_array(case(2), 'sparse', [1, 1]))
    write('host_arguments', 'text-function-handle', host_array(case(2), 'function', [1, 1]))
    s = case(3).pick(4, 0).pick(4, 3).pick(4, 2)
    for value in ['0.5', '-128.0', '127.99999994', 'nan', '1e10', '-0.0']:
        s.double(value)
    write('host_arguments', 'signal-doubles', s.flag(False).pick(10, 0))
    write('host_arguments', 'signal-sparse', host_array(case(3).pick(4, 1), 'sparse', [3, 1], ['1.0']).flag(False)
          .pick(10, 0))
    write('host_arguments', 'signal-int32-raw', host_array(case(3).pick(4, 1), 'int32', [2, 1],
                                                           [b'\x01\x00\x00\x00', b'\xff\xff\xff\x7f']).flag(True))


if __name__ == '__main__':
    entry_point_seeds()
    data_types_seeds()
    propagation_seeds()
    sim_seeds()
    text_seeds()
    command_seeds()
    golden_seeds()
    reference_seeds()
    journal_seeds()
    host_seeds()
