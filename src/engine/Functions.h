// The scalar SQL functions and the LIKE pattern matcher that evaluation calls while a statement
// runs. The aggregates are computed by the evaluation nodes, not here.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"
#include "foundation/Value.h"

namespace vantor {

class VantorCatalog;
struct VantorSession;

// The type code a function yields: integers for the lengths, POSITION and LAST_ROWID, strings
// for the rest (the date and time functions yield strings, not date values); kTypeNone for the
// aggregates and unknown codes.
[[nodiscard]] uint8_t FunctionResultType(int32_t code);

// Evaluates scalar function `code` over the values `a`, `b` and `c` (each may be null: absent).
// LAST_ROWID looks its table up in `catalog`; the clock functions read `session`'s clock texts.
// Returns false when it cannot be evaluated: a required argument absent, no catalog or session
// where the function needs one, an aggregate or unknown code. On success `*answer` (when given)
// receives the result, which starts as an untyped NULL.
[[nodiscard]] bool VantorFuncEval(int32_t code, const VantorCatalog* catalog,
                                  const VantorSession* session, const VantorValue* a,
                                  const VantorValue* b, const VantorValue* c, VantorValue* answer);

// LIKE: "%" matches any run of bytes (also none), "_" exactly one byte, every other pattern byte
// matches itself without regard to letter case (the folding table, whatever the encoding); a
// byte after the escape character `escape` (0 for none) is taken literally, and an escape
// character ending the pattern is dropped. A text used up matches only when the rest of the
// pattern is empty or exactly "%": the empty text matches only "" and "%", and "a" does not
// match "a%%". The stack depth is constant; the time linear in the two lengths, except that
// literals parted by "_" between two "%" runs cost up to the text's length each (see
// WildcardMatch in Functions.cpp).
[[nodiscard]] bool WildcardMatch(const TextString& text, const TextString& pattern,
                                 unsigned char escape);

}  // namespace vantor
