/* The string services of the example C hosts (see host_strings.h): each string is the shared
 * TextString record with its buffer, both from malloc, counted by reference. */
#include "host_strings.h"

#include <stdlib.h>
#include <string.h>

static int gLiveStrings = 0;

TextString* BuildString(const void* bytes, int length) {
  if (bytes == NULL || length <= 0) return NULL; /* null is the empty string */
  TextString* s = malloc(sizeof *s);
  unsigned char* buffer = malloc((size_t)length + 3);
  if (s == NULL || buffer == NULL) {
    free(s);
    free(buffer);
    return NULL;
  }
  buffer[0] = (unsigned char)(length < 255 ? length : 255); /* the length byte */
  memcpy(buffer + 1, bytes, (size_t)length);
  buffer[length + 1] = 0; /* one zero byte after the text, two for UTF-16 text */
  buffer[length + 2] = 0;
  s->refCount = 1;
  s->buffer = buffer;
  s->bufferSize = length + 2;
  s->length = length;
  s->encoding = VANTOR_ENCODING_UNKNOWN;
  ++gLiveStrings;
  return s;
}

void SetStringEncoding(TextString* s, uint32_t encoding) {
  if (s != NULL) s->encoding = encoding;
}

void UnlockString(TextString* s) {
  if (s == NULL || --s->refCount > 0) return;
  free(s->buffer);
  free(s);
  --gLiveStrings;
}

TextString* Text(const char* text) {
  TextString* s = BuildString(text, (int)strlen(text));
  SetStringEncoding(s, VANTOR_ENCODING_UTF8);
  return s;
}

int LiveStrings(void) { return gLiveStrings; }
