/* The string services of the example C hosts: host strings in the shared TextString record, as
 * the plug-in makes, reads and gives them back, with a count of the strings still alive.
 *
 * The three services are offered to the plug-in under the names ZEPHBuildString,
 * ZEPHSetStringEncoding and ZEPHUnlockString; the host uses them for its own strings too. */
#ifndef VANTOR_EXAMPLES_HOST_STRINGS_H
#define VANTOR_EXAMPLES_HOST_STRINGS_H

#include "vantor/plugin_abi.h"

/* A new string holding a copy of `length` bytes, tagged VANTOR_ENCODING_UNKNOWN, with one
 * reference for the caller. Null (the empty string) for no bytes, and when memory runs out. */
TextString* BuildString(const void* bytes, int length);

/* Tags the string's bytes with `encoding`. A null string is left alone. */
void SetStringEncoding(TextString* s, uint32_t encoding);

/* Gives back one reference; the last frees the string. A null string is left alone. */
void UnlockString(TextString* s);

/* A string of UTF-8 text, as a host hands SQL and values to the plug-in; the caller unlocks it. */
TextString* Text(const char* text);

/* The strings made and not yet freed: 0 at the end of a host that got every string back. */
int LiveStrings(void);

#endif
