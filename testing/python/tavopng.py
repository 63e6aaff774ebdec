"""PNG files read with zlib and numpy only: 8-bit grey, grey+alpha, RGB,
RGBA and palette images, not interlaced, row filters 0 to 4. read(path)
gives a uint8 array of shape (height, width, 4) in RGBA.

As a program: prints "W H" and then one line per argument pixel "x,y"
with its four channels."""
import struct
import sys
import zlib

import numpy as np

_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, height, stride, bpp):
    out = np.zeros((height, stride), dtype=np.uint8)
    prev = np.zeros(stride, dtype=np.int32)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=pos + 1).astype(np.int32)
        pos += 1 + stride
        cur = np.zeros(stride, dtype=np.int32)
        if kind == 0:
            cur = line
        elif kind == 2:
            cur = (line + prev) & 0xFF
        elif kind in (1, 3, 4):
            for i in range(stride):
                left = cur[i - bpp] if i >= bpp else 0
                if kind == 1:
                    pred = left
                elif kind == 3:
                    pred = (left + prev[i]) >> 1
                else:
                    pred = _paeth(left, prev[i], prev[i - bpp] if i >= bpp else 0)
                cur[i] = (line[i] + pred) & 0xFF
        else:
            raise ValueError('unknown row filter %d' % kind)
        out[y] = cur
        prev = cur
    return out


def read(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    pos, idat, palette, trns = 8, b'', None, None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = np.frombuffer(body, dtype=np.uint8).reshape(-1, 3)
        elif kind == b'tRNS':
            trns = np.frombuffer(body, dtype=np.uint8)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    if depth != 8 or interlace != 0 or ctype not in _CHANNELS:
        raise ValueError('only 8-bit non-interlaced images')
    n = _CHANNELS[ctype]
    if width == 0 or height == 0 or width * height > 64 * 1024 * 1024:
        raise ValueError('image too large')
    raw = zlib.decompress(idat)
    if len(raw) != height * (1 + width * n):
        raise ValueError('image data of the wrong size')
    px = _unfilter(raw, height, width * n, n).reshape(height, width, n)
    rgba = np.full((height, width, 4), 255, dtype=np.uint8)
    if ctype == 0:
        rgba[..., :3] = px
    elif ctype == 4:
        rgba[..., :3] = px[..., :1]
        rgba[..., 3] = px[..., 1]
    elif ctype == 2:
        rgba[..., :3] = px
    elif ctype == 6:
        rgba[...] = px
    else:
        idx = px[..., 0]
        rgba[..., :3] = palette[idx]
        if trns is not None:
            alpha = np.full(256, 255, dtype=np.uint8)
            alpha[:len(trns)] = trns
            rgba[..., 3] = alpha[idx]
    return rgba


if __name__ == '__main__':
    img = read(sys.argv[1])
    print(img.shape[1], img.shape[0])
    for arg in sys.argv[2:]:
        x, y = (int(v) for v in arg.split(','))
        print(*img[y, x])
