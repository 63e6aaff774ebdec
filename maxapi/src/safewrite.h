// The layer's own files (WAV sinks, PNG paintings) written through part files
// beside their destination (safefile): a failed write keeps the old file.
#pragma once

#include <cairo.h>
#include <cerrno>
#include <sndfile.h>
#include <string>
#include <unistd.h>

#include "safefile/safefile.h"

namespace maxapi {

// A float WAV file: open(), write() the frames, finish().
class Part_wav {
public:
  ~Part_wav()
  {
    if (sf_)
      sf_close(sf_);
  }
  bool open(const std::string &path, int samplerate, int channels)
  {
    if (!file_.open(path))
      return false;
    SF_INFO info{};
    info.samplerate = samplerate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // libsndfile closes the descriptor it is given when the open fails, even
    // when told not to: it gets a duplicate of its own.
    errno = 0;
    const int fd = dup(file_.fd());
    if (fd < 0) {
      fail(nullptr);
      return false;
    }
    sf_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!sf_) {
      fail(nullptr);
      return false;
    }
    sf_command(sf_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
  }
  bool write(const float *frames, sf_count_t count)
  {
    if (!sf_ || file_.failed())
      return false;
    errno = 0;
    if (sf_writef_float(sf_, frames, count) != count) {
      fail(sf_);
      return false;
    }
    return true;
  }
  // Completes the header and moves the file over the destination.
  bool finish()
  {
    if (sf_) {
      errno = 0;
      if (sf_close(sf_) != 0)
        fail(nullptr);
      sf_ = nullptr;
    }
    return file_.commit();
  }
  std::string message() const { return file_.message(); }

private:
  void fail(SNDFILE *sf)
  {
    if (errno)
      file_.fail(errno);
    else
      file_.fail(std::string(sf_strerror(sf)));
  }
  safefile::File file_;
  SNDFILE *sf_ = nullptr;
};

// A painted surface as a PNG file: true, or false with *why set.
inline bool write_png(cairo_surface_t *surface, const std::string &path, std::string *why)
{
  safefile::File file;
  if (file.open(path)) {
    auto put = [](void *f, const unsigned char *data, unsigned int size) {
      return static_cast<safefile::File *>(f)->write(data, size) ? CAIRO_STATUS_SUCCESS
                                                                 : CAIRO_STATUS_WRITE_ERROR;
    };
    const cairo_status_t s = cairo_surface_write_to_png_stream(surface, put, &file);
    if (s != CAIRO_STATUS_SUCCESS)
      file.fail(std::string(cairo_status_to_string(s)));
    if (file.commit())
      return true;
  }
  if (why)
    *why = file.message();
  return false;
}

} // namespace maxapi
