// Assembles a text string from fixed program text and text strings in one pass, the way messages
// and canonical SQL are built: fixed pieces around names.
#pragma once

#include <string>
#include <string_view>

#include "foundation/TextString.h"

namespace vantor {

// Collects bytes and the encoding they share. Pieces whose encodings meet without conversion
// (ASCII with anything that is no UTF-16 code, or equal encodings) are appended as bytes; any
// other piece is joined by Concat, which converts. Finish() gives the text as a new string,
// tagged with the encoding the pieces share (kEncodingASCII when all were program text).
class TextBuilder {
 public:
  TextBuilder() = default;

  // Appends program text (ASCII).
  TextBuilder& Add(std::string_view text);
  // Appends a string, meeting its encoding.
  TextBuilder& Add(const TextString& text);
  TextBuilder& Add(char byte) { return Add(std::string_view(&byte, 1)); }

  [[nodiscard]] TextString Finish() const;

 private:
  std::string mBytes;
  uint32_t mEncoding = kEncodingASCII;
};

}  // namespace vantor
