// Standard MIDI file reading with every callback, a track selector and a
// channel filter from the first byte, read twice (the second time after a
// rewind) to the same events.
#include <string>

#include "fuzz_common.h"
#include "kelocore/midifile.h"

namespace {

// userData carries the address of a std::string as an integer, so it must be set before
// midiFile_read, and the string must outlive that read.
std::string &log(MidiFile *f)
{
  return *reinterpret_cast<std::string *>(f->userData);
}

void onHeader(MidiFile *f, int format, int tracks)
{
  log(f) += "H" + std::to_string(format) + "," + std::to_string(tracks);
}
void onTrackStart(MidiFile *f, int t)
{
  log(f) += "T" + std::to_string(t);
}
void onTrackEnd(MidiFile *f, int t)
{
  log(f) += "E" + std::to_string(t);
}
// Of these callbacks only this one logs f->time, so a shift in timing between the two reads shows
// up through channel events.
void onChannel(MidiFile *f, int kind, int channel, int a, int b)
{
  log(f) += "c" + std::to_string(kind) + "," + std::to_string(channel) + "," + std::to_string(a) +
            "," + std::to_string(b) + "@" + std::to_string(f->time);
}
void onSequence(MidiFile *f, int n)
{
  log(f) += "s" + std::to_string(n);
}
// The six fields go into one sum: 1, 2, 3, 4, 5, 6 logs p21.
void onSmpte(MidiFile *f, int r, int h, int m, int s, int fr, int ff)
{
  log(f) += "p" + std::to_string(r + h + m + s + fr + ff);
}
void onTempo(MidiFile *f, int t)
{
  log(f) += "t" + std::to_string(t);
}
void onTimeSignature(MidiFile *f, int n, int d, int c, int q)
{
  log(f) += "g" + std::to_string(n + d + c + q);
}
void onKey(MidiFile *f, int sf, int mm)
{
  log(f) += "k" + std::to_string(sf) + std::to_string(mm);
}
void onData(MidiFile *f, int type, int length, const unsigned char *bytes)
{
  log(f) += "d" + std::to_string(type) + "," + std::to_string(length);
  // The bytes are appended by length, so zero bytes among them are kept. A negative length would
  // become a huge size_t without this test.
  if (length > 0)
    log(f) += std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
}

// The initialisers are positional: their order must match the fields of MidiFileCallbacks.
const MidiFileCallbacks kCallbacks = {onHeader,   onTrackStart, onTrackEnd, onChannel,
                                      onSequence, onSmpte,      onTempo,    onTimeSignature,
                                      onKey,      onData};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  // A low nibble of 0x0F gives -1; otherwise bit 3 is dropped, so 0x0A selects 2 and 0x07 selects
  // 7.
  const int selector = (data[0] & 0x0F) == 0x0F ? -1 : data[0] & 0x07;
  // The shift binds before the mask: 0x9F gives channel 9.
  const int channel = data[0] >> 4 & 0x0F;
  const std::string &path = tavofuzz::inputFile().write(data + 1, size - 1);
  MidiFile *f = midiFile_openForRead(path.c_str());
  if (!f)
    return 0;
  std::string first, second;
  f->callbacks = &kCallbacks;
  f->trackSelector = selector;
  f->channelFilter = channel;
  f->userData = reinterpret_cast<intptr_t>(&first);
  const int n = midiFile_read(f);
  // Taken before the rewind and the second read; later only whether it is null is compared, not
  // its text.
  const char *error = f->error;
  midiFile_rewind(f); // back to the defaults: the selector and filter again
  f->trackSelector = selector;
  f->channelFilter = channel;
  // A separate string keeps the first read's log intact for the comparison.
  f->userData = reinterpret_cast<intptr_t>(&second);
  TAVOFUZZ_CHECK(midiFile_read(f) == n);
  TAVOFUZZ_CHECK(first == second);
  TAVOFUZZ_CHECK((error == nullptr) == (f->error == nullptr));
  midiFile_close(f);
  return 0;
}
