// Text assembly for messages and canonical SQL: bytes gathered in one buffer, converted only when
// a piece's encoding cannot meet the others' without conversion.
#include "foundation/TextBuilder.h"

#include "foundation/TextEncoding.h"

namespace vantor {

TextBuilder& TextBuilder::Add(std::string_view text) {
  if (IsUTF16Code(mEncoding)) return Add(TextString::FromText(text));
  mBytes.append(text);
  return *this;
}

TextBuilder& TextBuilder::Add(const TextString& text) {
  if (text.IsEmpty()) return *this;
  uint32_t encoding = text.Encoding();
  bool noUTF16 = !IsUTF16Code(encoding) && !IsUTF16Code(mEncoding);
  uint32_t common = CommonEncoding(mEncoding, encoding, false);
  bool unknownSide = encoding == kEncodingUnknown || mEncoding == kEncodingUnknown;
  if (mBytes.empty() || (noUTF16 && (common != kEncodingUnknown || unknownSide))) {
    mEncoding = mBytes.empty() ? encoding : (unknownSide ? kEncodingUnknown : common);
    mBytes.append(text.View());
    return *this;
  }
  TextString joined = Concat(Finish(), text);
  mBytes.assign(joined.View());
  mEncoding = joined.Encoding();
  return *this;
}

TextString TextBuilder::Finish() const {
  if (mBytes.size() > static_cast<size_t>(kMaxTextLength)) return TextString();
  TextString result = TextString::FromBytes(mBytes.data(), static_cast<int32_t>(mBytes.size()));
  result.SetEncoding(mEncoding);
  return result;
}

}  // namespace vantor
