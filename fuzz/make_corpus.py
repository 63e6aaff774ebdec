#!/usr/bin/python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<harness>/,
from writers independent of ours: Python's struct for SDIF, mido for MIDI,
json for JSON texts, sox and libsndfile for audio files (struct for their
cue, label and mark chunks), plain texts for the rest. Run once; the campaigns of
scripts/fuzz.sh grow and minimise the corpora from there. With arguments:
only those harnesses' seeds."""
import io
import json
import os
import struct
import sys

import mido

here = os.path.dirname(os.path.abspath(__file__))


def out(harness, name, data):
    if sys.argv[1:] and harness not in sys.argv[1:]:
        return  # only the harnesses named on the command line
    d = os.path.join(here, 'corpus', harness)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('utf-8')
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


# ---- SDIF (big-endian chunks, data padded to 8 bytes)
def pad8(b):
    return b + b'\0' * (-len(b) % 8)


def matrix(sig, dtype, rows, cols, values):
    fmt = {0x0004: 'f', 0x0008: 'd', 0x0104: 'i', 0x0301: 'B'}[dtype]
    body = struct.pack('>%d%s' % (len(values), fmt), *values)
    return sig.encode() + struct.pack('>III', dtype, rows, cols) + pad8(body)


def frame(sig, time, stream, matrices):
    body = struct.pack('>dII', time, stream, len(matrices)) + b''.join(matrices)
    return sig.encode() + struct.pack('>I', len(body)) + body


def text_matrix(sig, text):
    b = text.encode()
    return matrix(sig, 0x0301, len(b), 1, list(b))


header = b'SDIF' + struct.pack('>III', 8, 3, 1)
nvt = frame('1NVT', 0.0, 0xFFFFFFFD, [text_matrix('1NVT', 'creator\tseed\nname\tvalue\n')])
typ = frame('1TYP', 0.0, 0xFFFFFFFE, [text_matrix('1TYP', '1MTD XMAT {A, B}\n1FTD XFRM { XMAT Values; }\n')])
ids = frame('1IDS', 0.0, 0xFFFFFFFE, [text_matrix('1IDS', '1 src:tree way\n')])
fq0 = frame('1FQ0', 0.5, 1, [matrix('1FQ0', 0x0004, 1, 4, [220.0, 1.0, 1.0, 0.5])])
trc = frame('1TRC', 1.0, 2, [matrix('1TRC', 0x0008, 2, 4, [1, 440.0, 0.5, 0.0, 2, 880.0, 0.25, 1.0])])
xfrm = frame('XFRM', 1.5, 1, [matrix('XMAT', 0x0004, 3, 2, [1, 2, 3, 4, 5, 6])])
ints = frame('XFRM', 2.0, 3, [matrix('XINT', 0x0104, 2, 2, [1, -2, 3, -4])])
out('sdif_file', 'types_and_frames', b'\n' + header + nvt + typ + ids + fq0 + trc + xfrm)
out('sdif_file', 'selected_stream', b'#1 :1FQ0\n' + header + fq0 + trc + xfrm + ints)
out('sdif_file', 'selected_time', b'@0.4-1.2 /1-2.2\n' + header + fq0 + trc)
out('sdif_file', 'header_only', b'\n' + header)
out('sdif_file', 'older_layout', b'\n' + header + b'1NVT' + struct.pack('>IdII', 16 + 15, 0.0, 0, 0) + b'{\nname\tvalue\n}\n')

# ---- SDIF text: declarations, types files of the text layout, selections
out('sdif_text', 'declarations', '1MTD 1FQ0 { Extra }\n1MTD XNEW {a, b}\n1FTD XFRM { XNEW Stuff; 1FQ0 Pitch; }\n')
out('sdif_text', 'types_file', 'SDIF\n1TYP\n{\n  1MTD XNEW {a, b}\n  1FTD XFRM { XNEW Stuff; }\n}\n'
    '1IDS\n{\n  1 src:a b;\n}\n1NVT\n{\nname\tvalue;\n}\nENDF\n')
out('sdif_text', 'selection', '#1-3,7 :1FQ0,1TRC/1-2.3 @0.5+0.1')
out('sdif_text', 'selection_names', ':1TRC/Frequency,Amplitude')
out('sdif_text', 'signatures', '1FQ0,1PIC,XNEW')

# ---- MIDI (mido writes the files; the first byte is the harness's selector)
def smf(mid):
    b = io.BytesIO()
    mid.save(file=b)
    return b.getvalue()


m = mido.MidiFile(type=1, ticks_per_beat=96)
t0 = mido.MidiTrack()
t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
t0.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
t0.append(mido.MetaMessage('key_signature', key='D', time=0))
t0.append(mido.MetaMessage('track_name', name='tempo', time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=600000, time=192))
m.tracks.append(t0)
t1 = mido.MidiTrack()
for i, note in enumerate([60, 64, 67]):
    t1.append(mido.Message('note_on', note=note, velocity=90, channel=i, time=48))
    t1.append(mido.Message('note_off', note=note, velocity=0, channel=i, time=48))
t1.append(mido.Message('control_change', control=7, value=100, time=0))
t1.append(mido.Message('program_change', program=5, time=10))
t1.append(mido.Message('pitchwheel', pitch=-2000, time=10))
t1.append(mido.Message('aftertouch', value=30, time=5))
t1.append(mido.Message('polytouch', note=60, value=20, time=5))
t1.append(mido.Message('sysex', data=[1, 2, 3], time=5))
t1.append(mido.MetaMessage('marker', text='here', time=0))
t1.append(mido.MetaMessage('smpte_offset', frame_rate=25, hours=1, minutes=2, seconds=3, frames=4, sub_frames=5, time=0))
m.tracks.append(t1)
out('midi', 'format1_all_tracks', b'\xff' + smf(m))
out('midi', 'format1_track1_channel2', b'\x21' + smf(m))
m0 = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('sequence_number', number=3, time=0))
t.append(mido.Message('note_on', note=69, velocity=64, time=0))
t.append(mido.Message('note_on', note=69, velocity=0, time=480))
m0.tracks.append(t)
out('midi', 'format0', b'\x0f' + smf(m0))

# ---- JSON dictionaries
for name, value in [('flat', {'a': 1, 'b': 2.5, 'c': 'text', 'd': [1, 2, 3]}),
                    ('nested', {'x': {'y': {'z': [1, 'two', 3.0, {'w': None}]}}, 'e': [], 'f': {}}),
                    ('escapes', {'q': 'quote " slash \\ tab \t new\nline \u00e9 \U0001F3B5'}),
                    ('numbers', {'big': 12345678901234, 'neg': -0.0, 'exp': 1.5e300, 'small': 5e-324})]:
    out('json', name, json.dumps(value))
out('json', 'huge_number', '{"a": 1e999, "b": -1e999, "c": null}')

# ---- paths (first byte: destination size)
for name, text in [('absolute', b'\x40/tmp/some/file.txt'), ('volume', b'\x80Macintosh HD:/Users/me/x.sdif'),
                   ('relative', b'\x10data/sub/file.json'), ('windows', b'\xffC:/dir/name.ext'),
                   ('dots', b'\x05..//./a.b.c.')]:
    out('paths', name, text)

# ---- maxhost scripts
out('maxhost_script', 'objects', 'obj b buffer~ snd 100\nsend b size 10\nwait 5\nsend b clear\n# comment\n')
out('maxhost_script', 'errors', 'obj\nconnect a 0 b 0\nsend nobody bang\nwait -1\nwait x\nunknown line\ndsp 1\n')
out('maxhost_script', 'connections', 'obj a buffer~ one\nobj b buffer~ two\nconnect a 0 b 0\nsend a:1 bang\n')
# Box lines: paint, mouse, wheel and view.
out('maxhost_script', 'boxes', 'obj b maxapitest.box\npaint b one.png\npaint b two.png\nview zoom 2\npaint b z.png\nview close\npaint b again.png\n')
out('maxhost_script', 'box_errors', 'obj b buffer~ snd 10\npaint b out.png\npaint\npaint b\nmouse b down 10 12 shift\nmouse nobody up 1 2\nwheel b 1 2 0 -1 command+option\n')
out('maxhost_script', 'awaits', 'obj p maxapi.prepend append 1 1\nsend p list 1 2\nawait p[0] append\nawait p[0] "append 1 1 1" 50\nawait p[1] x\nawait nobody[0] x\nawait\nsend p set\nsend p bang\nsend p foo 3\n')
out('maxhost_script', 'views', 'view zoom 2\nview zoom 0\nview zoom x\nview visible 0\nview visible 1\nview locked 1\nview locked 2\nview close\nview close\nview spin\nview\n')
out('maxhost_script', 'mouse', 'obj b maxapitest.box\nmouse b down 10 12 shift\nsend b dragdelta 1\nmouse b drag 13 12\nmouse b drag 16 14 18\nmouse b up 16 14 left+right\nmouse b click 1 2\nmouse b down 1e999 2\nmouse b move 1 2 hyper\nwheel b 1 2 3\nwheel b 1 2 3 4 5 6\n')

# ---- the container's readers: JSON, text (first line: maxsize rows cols
# varrows timetagged) and container files (".kelo"), with huge dimensions and
# var-rows tracks
def kelo_json(tracks, numBuffers=1):
    return json.dumps({'format': 'kelojson1', 'numBuffers': numBuffers,
                       'numTracks': len(tracks), 'tracks': tracks}, ensure_ascii=False)


def kelo_entry(name, maxSize, rows, cols, buffers, varRows=False, tags=False, nonNum='none'):
    return {'name': name, 'mxCols': cols, 'mxRows': rows, 'hasVarRows': varRows,
            'hasTimeTags': tags, 'nonNumType': nonNum, 'maxSize': maxSize, 'buffers': buffers}


var_rows = kelo_entry('v', 10, 3, 2, [{'maxSize': 10, 'size': 3, 'sampleRate': 100, 'sampleOffset': 0,
                                       'mxRows': 3, 'mxCols': 2, 'mxVarRows': [1, 3, 0],
                                       'mxData': [1, 2, 3, 4, 5, 6, 7, 8], 'timeTags': [0, 10, 20],
                                       'nonNumerics': ['a', 'caf\u00e9', '\U0001F3B5']}],
                      varRows=True, tags=True, nonNum='label')
out('kelo_json', 'var_rows', kelo_json([var_rows]))
out('kelo_json', 'var_rows_escaped', kelo_json([var_rows]).encode('utf-8').decode('utf-8').replace('caf\u00e9', 'caf\\u00e9'))
out('kelo_json', 'ring', kelo_json([kelo_entry('r', 4, 1, 1, [{'maxSize': 4, 'size': 2, 'mxData': [1, 2], 'ringTail': 3}])]))
out('kelo_json', 'huge_wrapping', kelo_json([kelo_entry('w', 2097152, 2097152, 4194304, [{'maxSize': 2097152, 'size': 1, 'mxData': [1]}])]))
out('kelo_json', 'huge_values', kelo_json([kelo_entry('w', 1e300, 1e20, -1e20, [{'maxSize': 1e300, 'size': 1e300}])]))
out('kelo_json', 'huge_int_max', kelo_json([kelo_entry('w', 2147483647, 2147483647, 2147483647, [{'maxSize': 2147483647, 'size': 2147483647}])]))
out('kelo_json', 'huge_buffers', kelo_json([], numBuffers=2000000000))
out('kelo_json', 'size_past_capacity', kelo_json([kelo_entry('s', 2, 1, 2, [{'maxSize': 2, 'size': 500, 'mxData': list(range(40)), 'mxVarRows': [9] * 30}], varRows=True)]))

out('kelo_text', 'plain', '\n1 2 3\n4 5 6\n')
out('kelo_text', 'var_rows', '-1 3 2 1 0\n1 2\n3 4 5 6\n7\n')
out('kelo_text', 'time_tagged_labels', '-1 -1 -1 -1 1\n0 1 2 a\n10 3 4 b\n20 5 6\n')
out('kelo_text', 'huge_wrapping', '2097152 2097152 4194304 -1 -1\n1 2 3\n')
out('kelo_text', 'huge_int_max', '2147483647 2147483647 2147483647 1 1\n1 2 3\n')
out('kelo_text', 'huge_rows', '128 65536 65536 0 0\n1 2 3\n')
out('kelo_text', 'header_crlf_bom', '-1 -1 -1 -1 1\n\ufeff"time","value"\r\n\r\n0,1.5\r\n10,"2"\r\n')
out('kelo_text', 'header_row_names', '\n"x" "y"\n"1" 1.5 2.5 x\n"2" 3;4 () 5\n')
out('kelo_text', 'tabs_empty_fields', '-1 -1 -1 -1 -1\n\t1\t\t3\n4\t5\t6\t\n\t\t\n\t8\t9')


def nvt_table(entries):
    text = ''.join('%s\t%s\n' % kv for kv in entries)
    return frame('1NVT', 0.0, 0xFFFFFFFD, [text_matrix('1NVT', text)])


def kelo_file(track_entries, frames=b'', buffers=1, tracks=1):
    head = nvt_table([('KeLo.Container.Version', '1.5'), ('KeLo.Container.NumBuffers', str(buffers)),
                      ('KeLo.Container.NumTracks', str(tracks))])
    buf = nvt_table([('KeLo.Buffer.Index', '0'), ('KeLo.Buffer.Name', 'b')])
    return header + head + buf + b''.join(nvt_table(e) for e in track_entries) + frames


def track_table(rows, cols, maxSize, varRows=0, tags=1, name='v'):
    return [('KeLo.Track.Name', name), ('KeLo.Track.TimeTags', str(tags)),
            ('KeLo.Track.NonNumType', '0'), ('KeLo.Track.BufferIndex', '0'),
            ('KeLo.Track.Index', '0'), ('KeLo.Track.MxRows', str(rows)),
            ('KeLo.Track.MxVarRows', str(varRows)), ('KeLo.Track.MxCols', str(cols)),
            ('KeLo.Track.MaxSize', str(maxSize)), ('KeLo.Track.SampleRate', '1000')]


var_frames = (frame('M000', 0.0, 0, [matrix('M000', 0x0004, 1, 2, [1, 2])]) +
              frame('M000', 0.01, 0, [matrix('M000', 0x0004, 3, 2, [3, 4, 5, 6, 7, 8])]) +
              frame('M000', 0.02, 0, [matrix('M000', 0x0004, 0, 2, [])]) +
              frame('M000', 0.03, 0, [matrix('M000', 0x0004, 4, 2, [0] * 8)]))
out('kelo_sdif', 'var_rows', kelo_file([track_table(3, 2, 10, varRows=1)], var_frames))
out('kelo_sdif', 'fixed_rows_become_var', kelo_file([track_table(3, 2, 10, varRows=0)], var_frames))
out('kelo_sdif', 'huge_wrapping', kelo_file([track_table(2097152, 4194304, 2097152)], var_frames))
out('kelo_sdif', 'huge_int_max', kelo_file([track_table(2147483647, 2147483647, 2147483647)]))
out('kelo_sdif', 'huge_buffers', kelo_file([track_table(1, 1, 10)], buffers=99999, tracks=1000))

# ---- dorix maths (first byte: 0 roots, 1 polystab, 2 polystab with a table,
# 3 line spectral frequencies, 4 resampler rates; then little-endian doubles)
def doubles(selector, values):
    return bytes([selector]) + struct.pack('<%dd' % len(values), *values)


nan, inf = float('nan'), float('inf')
for name, sel, values in [('roots_quadratic', 0, [1, -3, 2]),
                          ('roots_interior_nan', 0, [1, nan, 2]),
                          ('roots_overflow', 0, [1e-300, 1e300, 1]),
                          ('polystab_unstable', 1, [1, -2.5, 1]),
                          ('polystab_inf', 1, [1, 0.5, -inf, 0.25]),
                          ('polystab_table', 2, [0.2, 0.3, 1, -1.8, 0.9]),
                          ('lsf_order4', 3, [1, -0.9, 0.64, -0.2, 0.05]),
                          ('lsf_nan', 3, [1, nan, 0.1, 0.05]),
                          ('resampler_44100_22050', 4, [44100, 22050]),
                          ('resampler_unbounded', 4, [1, 2.0 ** 30]),
                          ('resampler_nan', 4, [nan, 44100])]:
    out('dorix_maths', name, doubles(sel, values))

# ---- audio files with cue markers: sox and libsndfile write the plain files,
# Python's struct adds the chunks of cue points, labels and loops, cuts and
# damages. Eight bytes lead each input: the harness's extension and options
# (fuzz_kelo_audio.cpp).
import ctypes
import subprocess
import tempfile

EXT = {'': 0, 'wav': 1, 'aif': 2, 'aiff': 3, 'flac': 4, 'ogg': 5, 'bwf': 6, 'WAV': 7}


def options(ext, markers=True, whole=False, append=False, into=False, named=True,
            ch0=0, nch=0, f0=0, nf=0, maxsize=0):
    flags = (EXT[ext] | markers << 3 | whole << 4 | append << 5 | into << 6 | named << 7)
    return bytes([flags, ch0, nch]) + struct.pack('<HH', f0, nf) + bytes([maxsize])


def sox(ext, rate, channels, bits, seconds, *extra):
    # -R: fixed dither seed and time stamps, so that every run writes the same bytes.
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'x.' + ext)
        subprocess.run(['sox', '-R', '-V1', '-n', '-r', str(rate), '-c', str(channels), '-b', str(bits)]
                       + list(extra) + [path, 'synth', str(seconds), 'sine', '440', 'sine', '660'],
                       check=True)
        with open(path, 'rb') as f:
            return f.read()


def sndfile_rf64(rate, channels, frames):
    """An RF64 file of 16-bit samples written by libsndfile."""
    lib = ctypes.CDLL('libsndfile.so.1')

    class Info(ctypes.Structure):
        _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int),
                    ('channels', ctypes.c_int), ('format', ctypes.c_int),
                    ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
    lib.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'x.rf64').encode()
        info = Info(0, rate, channels, 0x220000 | 0x0002, 0, 0)  # SF_FORMAT_RF64 | PCM_16
        f = lib.sf_open(path, 0x20, ctypes.byref(info))  # SFM_WRITE
        assert f, 'libsndfile cannot write RF64'
        n = frames * channels
        samples = (ctypes.c_short * n)(*[(i * 997) % 20000 - 10000 for i in range(n)])
        lib.sf_write_short(f, samples, n)
        lib.sf_close(f)
        with open(path, 'rb') as g:
            return g.read()


def chunks(data, at, end, big=False):
    """The (id, body) chunks of a RIFF or IFF body from at to end."""
    fmt = '>I' if big else '<I'
    out = []
    while at + 8 <= end:
        n = struct.unpack(fmt, data[at + 4:at + 8])[0]
        out.append((data[at:at + 4], data[at + 8:at + 8 + n]))
        at += 8 + n + (n & 1)
    return out


def chunk(cid, body, big=False, length=None):
    n = len(body) if length is None else length
    return cid + struct.pack('>I' if big else '<I', n) + body + b'\0' * (len(body) & 1)


def riff(parts, form=b'RIFF'):
    body = b'WAVE' + b''.join(parts)
    return form + struct.pack('<I', len(body)) + body


def form(kind, parts):
    body = kind + b''.join(parts)
    return b'FORM' + struct.pack('>I', len(body)) + body


def wav_parts(data):
    return [chunk(i, b) for i, b in chunks(data, 12, len(data))]


def cue_chunk(offsets, count=None):
    body = struct.pack('<I', len(offsets) if count is None else count)
    for i, off in enumerate(offsets):
        body += struct.pack('<II4sIII', i + 1, off, b'data', 0, 0, off)
    return chunk(b'cue ', body)


def adtl(labels):
    body = b'adtl'
    for ident, text in labels:
        body += chunk(b'labl', struct.pack('<I', ident) + text + b'\0')
    body += chunk(b'note', struct.pack('<I', 1) + b'a note\0')
    body += chunk(b'ltxt', struct.pack('<IIIHHHH', 2, 10, 0, 0, 0, 0, 0) + b'region\0')
    return chunk(b'LIST', body)


def smpl(loops):
    body = struct.pack('<9I', 0, 0, 22676, 60, 0, 0, 0, len(loops), 0)
    for i, (start, end) in enumerate(loops):
        body += struct.pack('<6I', i, 0, start, end, 0, 0)
    return chunk(b'smpl', body)


info_list = chunk(b'LIST', b'INFO' + chunk(b'INAM', b'seed\0') + chunk(b'IART', b'tavo\0'))
acid = chunk(b'acid', struct.pack('<IHHfIHHf', 1, 60, 0, 0.0, 4, 4, 4, 120.0))


def pstring(text):
    b = bytes([len(text)]) + text
    return b + b'\0' * (len(b) & 1)


def mark_chunk(marks):
    body = struct.pack('>H', len(marks))
    for ident, pos, name in marks:
        body += struct.pack('>HI', ident, pos) + pstring(name)
    return chunk(b'MARK', body, big=True)


inst = chunk(b'INST', struct.pack('>bbbbbbhhhhhhh', 60, 0, 0, 127, 1, 127, 0, 1, 1, 2, 0, 1, 2), big=True)


def aiff_parts(data):
    return [chunk(i, b, big=True) for i, b in chunks(data, 12, len(data), big=True)]


def ext80(rate):
    """An IEEE 754 80-bit extended number of an integer rate."""
    e = rate.bit_length() - 1
    return struct.pack('>HQ', 16383 + e, rate << (63 - e))


def aifc(compression, name, channels, frames, bits, samples, rate=8000):
    comm = struct.pack('>HIH', channels, frames, bits) + ext80(rate) + compression + pstring(name)
    return form(b'AIFC', [chunk(b'FVER', struct.pack('>I', 0xA2805140), big=True),
                          chunk(b'COMM', comm, big=True),
                          chunk(b'SSND', struct.pack('>II', 0, 0) + samples, big=True)])


def audio(name, ext, data, **kw):
    out('kelo_audio', name, options(ext, **kw) + data)


def damage(data, at, new):
    return data[:at] + new + data[at + len(new):]


def find(data, tag):
    return data.index(tag)


# WAV: 16-bit stereo with cues and labels, 24-bit extensible, float, 8-bit.
w16 = sox('wav', 8000, 2, 16, 0.02)
w16cue = riff(wav_parts(w16) + [cue_chunk([0, 40, 150]), adtl([(1, b'one'), (3, b'three')]),
                                 info_list, smpl([(10, 100)]), acid])
audio('wav_cues_labels', 'wav', w16cue)
audio('wav_cues_range', 'wav', w16cue, ch0=1, nch=1, f0=10, nf=50, append=True)
audio('wav_cues_whole_appended', '', w16cue, whole=True, append=True, into=True)
audio('wav_cues_into_track', 'wav', w16cue, into=True, named=False, maxsize=4)
audio('wav24_extensible', 'wav', sox('wav', 11025, 3, 24, 0.01), ch0=1, nch=5, f0=3)
audio('wav_float', 'wav', sox('wav', 8000, 1, 32, 0.01, '-e', 'floating-point'), markers=False)
audio('wav_u8', 'WAV', sox('wav', 8000, 1, 8, 0.02), nf=7)
audio('wav_cut_fmt', 'wav', w16cue[:30])
audio('wav_cut_data', 'wav', w16cue[:len(w16) - 41])
audio('wav_cut_cue', 'wav', w16cue[:len(w16) + 30])
at = find(w16cue, b'data')
audio('wav_data_past_end', 'wav', damage(w16cue, at + 4, struct.pack('<I', 0x00100000)))
audio('wav_data_odd', 'wav', damage(w16cue, at + 4, struct.pack('<I', 159)))
fmt = find(w16cue, b'fmt ')
audio('wav_no_channels', 'wav', damage(w16cue, fmt + 10, struct.pack('<H', 0)))
audio('wav_bits_12', 'wav', damage(w16cue, fmt + 22, struct.pack('<H', 12)))
audio('wav_block_align_0', 'wav', damage(w16cue, fmt + 20, struct.pack('<H', 0)))
audio('wav_rate_0', 'wav', damage(w16cue, fmt + 12, struct.pack('<I', 0)))
audio('wav_cue_past_data', 'wav', riff(wav_parts(w16) + [cue_chunk([5, 0xFFFFFFF0])]))
audio('wav_cue_count_over', 'wav', riff(wav_parts(w16) + [cue_chunk([5, 9], count=4)]))
audio('wav_label_unknown_cue', 'wav', riff(wav_parts(w16) + [cue_chunk([5]), adtl([(7, b'none')])]))

# RF64 (libsndfile), with cues; cut; a ds64 data size past the file.
rf = sndfile_rf64(8000, 2, 60)
audio('rf64', 'wav', rf)
rfcue = rf + cue_chunk([2, 30])
audio('rf64_cues', 'wav', rfcue, ch0=1, f0=2, nf=40)
audio('rf64_cut', 'wav', rf[:len(rf) // 2])
audio('rf64_cut_ds64', 'wav', rf[:40])
ds = find(rf, b'ds64')
audio('rf64_data_past_end', 'wav', damage(rf, ds + 16, struct.pack('<Q', 1 << 40)))

# AIFF with marks and an instrument chunk; 8 and 24 bits; cut; damaged.
a16 = sox('aiff', 8000, 2, 16, 0.02)
a16m = form(b'AIFF', aiff_parts(a16) + [mark_chunk([(1, 0, b'start'), (2, 80, b'mid'), (3, 150, b'')]), inst])
audio('aiff_marks', 'aif', a16m)
audio('aiff_marks_range', '', a16m, ch0=1, f0=20, nf=30, append=True)
audio('aiff8', 'aif', sox('aiff', 8000, 1, 8, 0.01), markers=False)
audio('aiff24_three', 'aif', sox('aiff', 22050, 3, 24, 0.005), nch=2)
audio('aiff_cut_comm', 'aif', a16m[:30])
audio('aiff_cut_ssnd', 'aif', a16m[:len(a16) - 100])
comm = find(a16m, b'COMM')
audio('aiff_frames_huge', 'aif', damage(a16m, comm + 10, struct.pack('>I', 0x7FFFFFFF)))
audio('aiff_rate_nan', 'aif', damage(a16m, comm + 16, b'\x7f\xff\xc0\0\0\0\0\0\0\0'))
ssnd = find(a16m, b'SSND')
audio('aiff_ssnd_offset_huge', 'aif', damage(a16m, ssnd + 8, struct.pack('>I', 0x7FFFFF00)))
audio('aiff_mark_count_over', 'aif', damage(a16m, find(a16m, b'MARK') + 8, struct.pack('>H', 900)))

# AIFC: uncompressed (sox), little-endian and float (struct).
audio('aifc_none', 'aiff', sox('aifc', 8000, 1, 16, 0.01))
audio('aifc_sowt', 'aiff', aifc(b'sowt', b'', 2, 40, 16, struct.pack('<80h', *range(-40, 40))))
audio('aifc_fl32', 'aiff', aifc(b'fl32', b'32-bit float', 1, 20, 32,
                                struct.pack('>20f', *[i / 20 for i in range(20)])), nf=5)
audio('aifc_unknown_compression', 'aiff', aifc(b'zzzz', b'?', 1, 20, 16, bytes(40)))
audio('aifc_cut', 'aiff', aifc(b'sowt', b'', 2, 40, 16, bytes(160))[:90])

# FLAC: 16-bit stereo, 24-bit mono; cut in its metadata and in a frame; damaged.
f16 = sox('flac', 8000, 2, 16, 0.6)
audio('flac16', 'flac', f16, f0=10, nf=100, append=True)
audio('flac24_mono', 'flac', sox('flac', 8000, 1, 24, 0.02), ch0=0, nch=1)
audio('flac_cut_streaminfo', 'flac', f16[:30])
audio('flac_cut_frame', 'flac', f16[:len(f16) - 100])
audio('flac_cut_first_frame', 'flac', f16[:len(f16) // 2])
audio('flac_frame_damaged', 'flac', damage(f16, len(f16) - 60, b'\xa5\x5a\xa5\x5a'))
si = find(f16, b'fLaC') + 8
audio('flac_total_huge', 'flac', damage(f16, si + 13, bytes([f16[si + 13] | 0x0f]) + b'\xff' * 4))
audio('flac_channels_changed', '', damage(f16, si + 12, bytes([f16[si + 12] ^ 0x0e])), whole=True)

# Ogg Vorbis: stereo and mono; cut in its headers and in the audio; damaged
# (pages with their checksums made right again, so that the decoder sees them).
def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = (crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(head, segments, body):
    page = head[:22] + b'\0\0\0\0' + bytes([len(segments)]) + bytes(segments) + body
    return page[:22] + struct.pack('<I', ogg_crc(page)) + page[26:]


def ogg_last_page(data):
    at = data.rindex(b'OggS')
    n = data[at + 26]
    segments = list(data[at + 27:at + 27 + n])
    return data[:at], data[at:at + 27], segments, data[at + 27 + n:]


o2 = sox('ogg', 8000, 2, 16, 0.6)
audio('ogg_stereo', 'ogg', o2, ch0=1, f0=5, nf=200, append=True, into=True)
audio('ogg_mono', 'ogg', sox('ogg', 11025, 1, 16, 0.03))
audio('ogg_cut_headers', 'ogg', o2[:200])
audio('ogg_cut_in_page', 'ogg', o2[:len(o2) - 40])
before, head, segments, body = ogg_last_page(o2)
half = len(segments) // 2
audio('ogg_cut_packets', 'ogg', before + ogg_page(head, segments[:half], body[:sum(segments[:half])]))
audio('ogg_packets_damaged', 'ogg', before + ogg_page(head, segments, damage(body, len(body) // 2, b'\xff\x00\xff\x00')))
audio('ogg_granule_huge', 'ogg', before + ogg_page(damage(head, 6, struct.pack('<q', 1 << 40)), segments, body))
audio('ogg_granule_negative', 'ogg', before + ogg_page(damage(head, 6, struct.pack('<q', -5)), segments, body), nf=9)

# Hostile headers: frames wider than a reader's copy step, counts and lengths
# far past their chunks and the file.
def wav_fmt(channels, bits, rate=8000):
    align = channels * bits // 8
    return chunk(b'fmt ', struct.pack('<HHIIHH', 1, channels, rate, rate * align, align, bits))


audio('wav_wide_frames', 'wav', riff([wav_fmt(2881, 16), chunk(b'data', bytes(2 * 5762))]), markers=False)
audio('wav_wide_frames_read_whole', 'wav', riff([wav_fmt(2880, 16), chunk(b'data', bytes(2 * 5760))]), ch0=250, nch=3)
comm_wide = struct.pack('>HIH', 1921, 2, 24) + ext80(8000)
audio('aiff_wide_frames', 'aif', form(b'AIFF', [chunk(b'COMM', comm_wide, big=True),
                                               chunk(b'SSND', struct.pack('>II', 0, 0) + bytes(2 * 5763), big=True)]))
mono = wav_fmt(1, 16)
audio('wav_cue_count_past_chunk', 'wav',
      riff([mono, chunk(b'cue ', struct.pack('<I', 0x24000000) + bytes(24), length=0x52000000)])[:48] +
      chunk(b'data', bytes(400)))
audio('wav_list_length_past_file', 'wav',
      riff([mono, cue_chunk([1]), chunk(b'LIST', b'adtl' + bytes(8), length=0x82000024), chunk(b'data', bytes(40))]))
audio('wav_cue_length_past_file', 'wav', riff([mono, chunk(b'cue ', bytes(18), length=0xD5D50034)]))

# XML chunks of broadcast WAV files, nested and not.
ixml = b'<?xml version="1.0"?><BWFXML><IXML_VERSION>1.5</IXML_VERSION><PROJECT>seed</PROJECT></BWFXML>'
axml = b'<ebucore:ebuCoreMain xmlns:ebucore="urn:ebu"><ebucore:coreMetadata a="1"/></ebucore:ebuCoreMain>'
audio('wav_ixml_axml', 'wav', riff(wav_parts(w16) + [chunk(b'iXML', ixml), chunk(b'axml', axml)]))
audio('wav_ixml_nested', 'wav', riff(wav_parts(w16) + [chunk(b'iXML', b'<a x=">' + b'<b>' * 2000)]))

# Headers never completed: a data chunk that counts 0 frames before its
# samples, RIFF and FORM sizes of 0 (RF64: in ds64), RF64 data sizes past
# 2^63, an SSND chunk of no samples.
audio('wav_data_size_0', 'wav', damage(w16cue, find(w16cue, b'data') + 4, struct.pack('<I', 0)))
audio('wav_riff_size_0', 'wav', damage(w16cue, 4, struct.pack('<I', 0)))
audio('rf64_riff_size_0', 'wav', damage(rf, ds + 8, struct.pack('<Q', 0)))
audio('rf64_data_2_63', 'wav', damage(rf, ds + 16, struct.pack('<Q', 1 << 63)))
audio('rf64_data_all_ones', 'wav', damage(rf, ds + 16, b'\xff' * 8))
audio('aiff_form_size_0', 'aif', damage(a16m, 4, struct.pack('>I', 0)))
audio('aiff_ssnd_no_samples', 'aif', damage(a16m, find(a16m, b'SSND') + 4, struct.pack('>I', 8)))
