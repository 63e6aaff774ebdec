"""Independent SDIF reader for the tests: decodes a file from the byte layout
alone (big-endian, 16-byte general header, 24-byte frame headers, 16-byte
matrix headers, data padded with zero bytes to 8 bytes) and prints one line
per frame and per matrix."""
import struct
import sys

FORMATS = {0x0004: 'f', 0x0008: 'd', 0x0101: 'b', 0x0102: 'h', 0x0104: 'i',
           0x0201: 'B', 0x0202: 'H', 0x0204: 'I', 0x0301: 's'}


def main(path):
    data = open(path, 'rb').read()
    sig, size, version, types = struct.unpack_from('>4sIII', data, 0)
    assert sig == b'SDIF' and size == 8, (sig, size)
    print('H %d %d' % (version, types))
    pos = 8 + size
    while pos < len(data):
        fsig, fsize, time, stream, nmat = struct.unpack_from('>4sIdII', data, pos)
        print('F %s %d %r %d %d' % (fsig.decode(), stream, time, nmat, fsize))
        start = pos + 8
        pos += 24
        for _ in range(nmat):
            msig, dtype, rows, cols = struct.unpack_from('>4sIII', data, pos)
            pos += 16
            width = dtype & 0xff
            n = rows * cols
            if dtype == 0x0301:
                values = [data[pos:pos + n].decode('latin-1')]
            else:
                values = list(struct.unpack_from('>%d%s' % (n, FORMATS[dtype]), data, pos))
            pos += n * width
            padding = (8 - (16 + n * width) % 8) % 8
            assert data[pos:pos + padding] == bytes(padding), (msig, data[pos:pos + padding])
            pos += padding
            print('M %s %04x %d %d %s' % (msig.decode(), dtype, rows, cols,
                                          ' '.join(repr(v) for v in values)))
        if fsize != 0xFFFFFFFF:
            assert pos - start == fsize, (pos - start, fsize)
    assert pos == len(data)
    print('END')


if __name__ == '__main__':
    main(sys.argv[1])
