// Conversions of text strings between encodings: the common encoding of two strings, conversion
// through Windows code pages (on this system, the platform's code-page services), UTF-8 and UTF-16.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"

namespace vantor {

// The encoding two texts meet in: equal codes stay; ASCII and UTF-8 meet in UTF-8; ASCII and a
// code that is no UTF-16 code meet in that code; with Unicode allowed anything else meets in UTF-8
// (UTF-16 when one side is kEncodingUTF16 and neither is UTF-8); otherwise kEncodingUnknown.
[[nodiscard]] uint32_t CommonEncoding(uint32_t e1, uint32_t e2, bool allowUnicode);

// The Windows code page that holds text of `encoding`, or 0 when it has none or the system
// cannot convert it. EUC-JP and ISO-2022-JP answer 932: their text is converted through it.
[[nodiscard]] uint32_t CodePageForEncoding(uint32_t encoding);

// `s` converted to `target`. Unchanged when the target is kEncodingUnknown, `s` is empty, `s` is
// kEncodingUnknown or already in the target; ASCII text going to an encoding that is no UTF-16
// code keeps its bytes and only changes its tag. Otherwise the text goes through UTF-16; the empty
// string when either side has no code page. The last conversion is remembered: converting the
// same string to the same target again gives the remembered result.
[[nodiscard]] TextString ConvertEncoding(const TextString& s, uint32_t target);

// `s` in UTF-8 (empty stays empty).
[[nodiscard]] TextString ToUTF8(const TextString& s);
// `s` in UTF-16; text of kEncodingUnknown is read as if it were in the system encoding.
[[nodiscard]] TextString ToUTF16(const TextString& s);

// The encoding of byte text on this system, from the user's default language: Chinese 1059,
// Japanese 2561, any other 1280. Computed once.
[[nodiscard]] uint32_t SystemEncoding();
[[nodiscard]] TextString ToSystemEncoding(const TextString& s);

// Brings `a` and `b` to one encoding for joining or comparing; returns the encoding they share,
// kEncodingUnknown when either is of unknown encoding or a conversion failed (the strings are
// then left as they are). An empty side takes the other's encoding.
uint32_t BringToCommonEncoding(TextString* a, TextString* b);

// Drops the remembered last conversion (with the references it holds).
void ForgetLastConversion();

}  // namespace vantor
