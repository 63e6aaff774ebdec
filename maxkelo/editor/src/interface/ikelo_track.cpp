/*
 * Bounds the texts that go into caller buffers and finds the table and name of a track's curves. A
 * curve takes its name from the container's column, or else from its kind and number.
 */
#include "ikelo_track.h"

#include <stdio.h>
#include <string.h>

#include "keloeditor/interface/ikelo_registry.h"

void ikelo::copyText(char **text, const char *s)
{
  if (!text || !*text || !s)
    return;
  size_t n = strnlen(s, IKELO_TEXT_BUFFER_SIZE - 1);
  // A cut text ends before a UTF-8 character that would not fit whole.
  if (s[n] != '\0')
    while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80)
      --n;
  memcpy(*text, s, n);
  (*text)[n] = '\0';
}

int ikelo::curveTable(void *object, void *data, int c, const char *kind, void **outObject,
                      _drel_guiInterface **outTable, char **outName)
{
  *outObject = object;
  *outTable = ikelo_get_interface_by_name(object, data, kind);
  if (!outName || !*outName)
    return 0;
  return snprintf(*outName, IKELO_TEXT_BUFFER_SIZE, "%s %d", kind, c);
}

const char *ikelo::curveName(void *object, void *data, int c, const char *kind)
{
  if (t_symbol *name = columnName(track(object), data, c))
    return name->s_name;
  char text[64];
  snprintf(text, sizeof text, "%s %d", kind, c);
  // Interning gives the text a lasting copy, as the local buffer ends with this call.
  return gensym(text)->s_name;
}
