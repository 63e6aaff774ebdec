// sysmem_* and the bounded string helpers. Every block carries its size in a
// header so that sysmem_ptrsize and resizes work.
#include "core.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Puts a 16-byte header before each malloc block and hands out the address just past it, so
// sysmem_newptr(100) takes 116 bytes and returns raw + 16, still aligned to 16. Resizing, size
// queries and freeing step back to that header, so they accept only pointers made here. Handles
// and the getbytes calls are built on the same blocks. The string helpers stand apart and work on
// the caller's buffers, whose sizes include the final zero.
struct alignas(16) Block_header {
  t_ptr_size size;
};

Block_header *header_of(void *p)
{
  return reinterpret_cast<Block_header *>(static_cast<char *>(p) - sizeof(Block_header));
}

} // namespace

extern "C" {

t_ptr sysmem_newptr(t_ptr_size size)
{
  void *raw = std::malloc(sizeof(Block_header) + size);
  if (!raw)
    return nullptr;
  Block_header *h = static_cast<Block_header *>(raw);
  h->size = size;
  return reinterpret_cast<t_ptr>(h + 1);
}

t_ptr sysmem_newptrclear(t_ptr_size size)
{
  t_ptr p = sysmem_newptr(size);
  if (p)
    std::memset(p, 0, size);
  return p;
}

// A null ptr makes a new block. On failure the old block stays valid with its old size, as realloc
// leaves it, and still belongs to the caller.
t_ptr sysmem_resizeptr(void *ptr, t_ptr_size newsize)
{
  if (!ptr)
    return sysmem_newptr(newsize);
  void *raw = std::realloc(header_of(ptr), sizeof(Block_header) + newsize);
  if (!raw)
    return nullptr;
  Block_header *h = static_cast<Block_header *>(raw);
  h->size = newsize;
  return reinterpret_cast<t_ptr>(h + 1);
}

t_ptr sysmem_resizeptrclear(void *ptr, t_ptr_size newsize)
{
  // Read before the resize, which overwrites the size in the header. Growing from 10 to 25 then
  // clears bytes 10 to 24; shrinking clears nothing.
  t_ptr_size old = ptr ? sysmem_ptrsize(ptr) : 0;
  t_ptr p = sysmem_resizeptr(ptr, newsize);
  if (p && newsize > old)
    std::memset(p + old, 0, newsize - old);
  return p;
}

t_ptr_size sysmem_ptrsize(void *ptr)
{
  return ptr ? header_of(ptr)->size : 0;
}

void sysmem_freeptr(void *ptr)
{
  if (ptr)
    std::free(header_of(ptr));
}

void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes)
{
  // memmove, so the two ranges may overlap.
  std::memmove(dst, src, bytes);
}

// A handle is a block holding the pointer to its data block.
t_handle sysmem_newhandle(t_ptr_size size)
{
  char **h = reinterpret_cast<char **>(sysmem_newptr(sizeof(char *)));
  if (!h)
    return nullptr;
  *h = sysmem_newptr(size);
  if (!*h) {
    // The outer block goes too, so a caller never gets a handle without data.
    sysmem_freeptr(h);
    return nullptr;
  }
  return reinterpret_cast<t_handle>(h);
}

t_handle sysmem_newhandleclear(t_ptr_size size)
{
  t_handle h = sysmem_newhandle(size);
  if (h)
    std::memset(*reinterpret_cast<char **>(h), 0, size);
  return h;
}

// The data block may move, but the handle itself keeps its address, so holders of it stay valid.
// On failure the old data is kept.
t_max_err sysmem_resizehandle(t_handle handle, t_ptr_size newsize)
{
  if (!handle)
    return MAX_ERR_INVALID_PTR;
  char **h = reinterpret_cast<char **>(handle);
  char *p = sysmem_resizeptr(*h, newsize);
  if (!p)
    return MAX_ERR_OUT_OF_MEM;
  *h = p;
  return MAX_ERR_NONE;
}

t_ptr_size sysmem_handlesize(t_handle handle)
{
  return handle ? sysmem_ptrsize(*reinterpret_cast<char **>(handle)) : 0;
}

void sysmem_freehandle(t_handle handle)
{
  if (!handle)
    return;
  char **h = reinterpret_cast<char **>(handle);
  // Data first: its address is stored in the outer block.
  sysmem_freeptr(*h);
  sysmem_freeptr(h);
}

// Appends: 4 bytes put on a handle of 6 make 10, copied in at offset 6. A null handle counts as
// size 0 and is refused by the resize, before the copy.
t_max_err sysmem_ptrandhand(void *p, t_handle h, t_ptr_size size)
{
  t_ptr_size old = sysmem_handlesize(h);
  t_max_err err = sysmem_resizehandle(h, old + size);
  if (err)
    return err;
  std::memcpy(*reinterpret_cast<char **>(h) + old, p, size);
  return MAX_ERR_NONE;
}

char *getbytes(t_getbytes_size size)
{
  return sysmem_newptr(size);
}

// The size argument is ignored, as the header knows it.
void freebytes(void *b, t_getbytes_size)
{
  sysmem_freeptr(b);
}

char *getbytes16(t_getbytes_size size)
{
  return sysmem_newptr(size);
}

void freebytes16(char *mem, t_getbytes_size)
{
  sysmem_freeptr(mem);
}

// At most size - 1 characters are copied, then a zero: "hello" with size 4 gives "hel". A null src
// counts as empty text.
char *strncpy_zero(char *dst, const char *src, long size)
{
  if (!dst || size <= 0)
    return dst;
  if (!src)
    src = "";
  long n = (long)std::strlen(src);
  if (n > size - 1)
    n = size - 1;
  std::memcpy(dst, src, (size_t)n);
  dst[n] = 0;
  return dst;
}

// Here size is that of the whole buffer, not the room left: "ab" plus "cdef" with size 5 gives
// "abcd".
char *strncat_zero(char *dst, const char *src, long size)
{
  if (!dst || size <= 0)
    return dst;
  long used = (long)strnlen(dst, (size_t)size);
  // No zero within size: the text is cut at the last byte and nothing is appended.
  if (used >= size) {
    dst[size - 1] = 0;
    return dst;
  }
  strncpy_zero(dst + used, src, size - used);
  return dst;
}

// Returns what vsnprintf does: the full length wanted, so a result of count or more means the text
// was cut, and a negative one an error.
int snprintf_zero(char *buffer, size_t count, const char *format, ...)
{
  if (!buffer || !count)
    return 0;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, count, format, ap);
  va_end(ap);
  buffer[count - 1] = 0;
  return n;
}

} // extern "C"
