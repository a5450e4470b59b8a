// The statement generator of the differential test: schemas, rows, queries, changes and
// transactions, kept inside the dialect both engines must agree on (see README.md beside it).
#include "differential/Generator.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vantor::difftest {
namespace {

// Every intermediate integer stays below this magnitude, so 32-bit arithmetic never wraps.
constexpr int64_t kEvalLimit = int64_t{1} << 30;
// Values written into integer columns stay below this, so later arithmetic has room.
constexpr int64_t kStoreLimit = 10000;

// Binding strength of an expression's top operator, loosest first; a primary needs no brackets.
enum Level : int {
  // A larger number binds tighter, and AtLeast compares these numbers, so their order must not
  // change. With kAddLevel 5 and kMultiplyLevel 6, the sum in (c1 + c2) * 3 falls below the 6 its
  // place asks for and gets brackets.
  kOrLevel = 1,
  kAndLevel,
  kNotLevel,
  kCompareLevel,
  kAddLevel,
  kMultiplyLevel,
  kUnaryLevel,
  kPrimaryLevel
};

enum class Kind { kInt, kText, kReal };

// One expression in both spellings, its kind and a bound on the magnitude of its value (and of
// every value computed inside it).
struct Expr {
  // The spelling for this engine; s is the one for SQLite. Both must ask for the same thing, so
  // the builders draw each choice that affects the value once and write it into both.
  std::string v;
  std::string s;
  Kind kind = Kind::kInt;
  int64_t bound = 0;
  // A builder that puts an operator on top must set this. Left at the default, the expression
  // would be joined to others without brackets and could be read differently.
  int level = kPrimaryLevel;
  bool aggregate = false;
};

Expr Bracket(const Expr& e) {
  Expr w = e;
  w.v = "(" + e.v + ")";
  w.s = "(" + e.s + ")";
  w.level = kPrimaryLevel;
  return w;
}

// Brackets are added only where the text would otherwise group differently: c1 * 2 (level 6)
// passes unchanged as an operand of a sum, while c1 = 2 (level 4) becomes (c1 = 2).
Expr AtLeast(const Expr& e, int level) { return e.level >= level ? e : Bracket(e); }

// What column references and aggregates an expression may use.
enum class Mode {
  kRows,     // one row (or join tuple) at a time: any column, no aggregate
  kGrouped,  // a group of a GROUP BY query: grouping columns and aggregates
  kWhole,    // an aggregate query without GROUP BY: aggregates over a selection that may be empty
};

// The pointer leads into the Model given to Next, so a Source must not outlast that call.
struct Source {
  const ModelTable* table = nullptr;
  std::string range;  // the name qualified references use
};

struct ColumnRef {
  int source = 0;
  int column = 0;
  bool operator==(const ColumnRef& other) const {
    return source == other.source && column == other.column;
  }
};

// What an expression may refer to at the place where it is written. Callers copy it and change the
// mode to move between places, as from a grouped item to the WHERE of the same query. With no
// sources it allows constants only.
struct Ctx {
  std::vector<Source> sources;
  Mode mode = Mode::kRows;
  std::vector<ColumnRef> groupColumns;
  int64_t tuples = 1;  // a bound on the rows (join tuples) an aggregate sees
  int qualifyPercent = 0;
};

// Generated data draws from these letters. There are no capitals, because MIN, MAX, DISTINCT and
// grouping fold letter case in this engine while SQLite keeps 'a' and 'A' apart. The quote
// exercises the doubling in Quote, and the percent sign a wildcard inside data.
const char kDataLetters[] = "abcdeabcdexyz012 %'";
// For values that are only compared or searched for, where both engines tell letter case apart, so
// capitals and bytes such as ~ and { may appear.
const char kProbeLetters[] = "abcdeABCDE012 _%~{Zz'";
// SQLite's LIKE ignores the case of ASCII letters, so capitals here can still match stored
// lower-case text.
const char kPatternLetters[] = "abcdeABCDxyz01 ";

}  // namespace

// Tests the four bytes of the 32-bit value one by one. The refused ranges are 0x61 to 0x7A and
// 0x87 to 0xF5. So 96 (0x60) passes and 97 (0x61) fails; -10 has the low byte 0xF6 and passes, -11
// has 0xF5 and fails; 24832 fails for its second byte, 0x61.
bool IsGroupSafe(int64_t value) {
  auto bits = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int shift = 0; shift < 32; shift += 8) {
    unsigned byte = (bits >> shift) & 0xFFu;
    bool safe = byte <= 0x60 || (byte >= 0x7B && byte <= 0x86) || byte >= 0xF6;
    if (!safe) return false;
  }
  return true;
}

// Recomputes what follows from the rows, so it must run after they change and before the model
// goes to the generator. An empty integer column gets maxAbs 0 and groupSafe true; the values 5
// and -300 give maxAbs 300 and groupSafe false, as -300 holds the byte 0xD4.
void Model::Derive() {
  for (ModelTable& table : tables) {
    for (size_t c = 0; c < table.columns.size(); ++c) {
      ModelColumn& column = table.columns[c];
      column.maxAbs = 0;
      column.groupSafe = true;
      if (column.text) continue;
      for (const auto& row : table.rows) {
        int64_t n = row[c].number;
        column.maxAbs = std::max(column.maxAbs, n < 0 ? -n : n);
        if (!IsGroupSafe(n)) column.groupSafe = false;
      }
    }
  }
}

// Builds one statement and is then thrown away. What must outlast a statement lives in the
// Generator behind g: the random state, the tables with pending changes, the dropped names and the
// counters for new names. The helpers share one random sequence, so adding, removing or reordering
// a draw changes what a seed gives from there on.
struct Generator::Impl {
  Generator& g;
  const Model& model;
  Random& r;
  int style = 0;  // keyword spelling: 0 upper, 1 lower, 2 mixed

  Impl(Generator& generator, const Model& m) : g(generator), model(m), r(generator.mRandom) {}

  // ---- Words ----------------------------------------------------------------------------------

  std::string K(std::string_view word) {
    std::string out(word);
    for (char& ch : out) {
      // Style 2 draws for each letter, so calling K twice for one word can give two spellings.
      // That is harmless for keywords, which both engines read in any case.
      bool lower = style == 1 || (style == 2 && r.Chance(50));
      if (lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }

  // Names are made in lower case; both engines find them in any letter case.
  std::string Id(const std::string& name) {
    // About one name in eight changes: ix3 becomes IX3 or Ix3, each half the time, and c12 becomes
    // C12 either way.
    if (!r.Chance(12)) return name;
    std::string out = name;
    bool all = r.Chance(50);
    for (size_t i = 0; i < out.size(); ++i) {
      if ((all || i == 0) && out[i] >= 'a' && out[i] <= 'z')
        out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return out;
  }

  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char ch : text) {
      out.push_back(ch);
      if (ch == '\'') out.push_back('\'');  // a quote is written twice inside a literal
    }
    return out + "'";
  }

  // A value some row of a FROM table holds, so that comparisons and patterns find matches.
  std::optional<Cell> Sample(const Ctx& c, bool text) {
    // Lists the columns of the wanted type, then picks one and a row of it. Tables without rows
    // must be left out, or the row draw would have nothing to choose from. With no column found,
    // the callers make up a value.
    std::vector<std::pair<const ModelTable*, size_t>> columns;
    for (const Source& source : c.sources) {
      if (source.table->rows.empty()) continue;
      for (size_t k = 0; k < source.table->columns.size(); ++k) {
        if (source.table->columns[k].text == text) columns.emplace_back(source.table, k);
      }
    }
    if (columns.empty()) return std::nullopt;
    auto [table, column] = columns[static_cast<size_t>(r.Below(static_cast<int>(columns.size())))];
    return table->rows[static_cast<size_t>(r.Below(static_cast<int>(table->rows.size())))][column];
  }

  std::string SampleText(const Ctx& c) {
    std::optional<Cell> cell = Sample(c, true);
    return cell ? cell->str : DataString();
  }

  int64_t SampleInt(const Ctx& c) {
    std::optional<Cell> cell = Sample(c, false);
    return cell ? cell->number : SmallInt();
  }

  std::string DataString() {
    // Now and then a long value, which the record files must split and join again.
    int length = r.Chance(8) ? 0 : r.Chance(3) ? r.Between(20, 400) : r.Between(1, 4);
    // Length 0 comes up in 8 percent of cases, 20 to 400 in 3 percent of the rest, otherwise 1 to
    // 4. The upper end matters to IntFunction, whose bound of 1000 must stay above the length of
    // stored values.
    std::string out;
    for (int i = 0; i < length; ++i) {
      // The first letters come up most often, so equal values (groups, join matches) are common.
      out.push_back(r.Chance(70) ? kDataLetters[r.Below(5)]
                                 : kDataLetters[r.Below(sizeof kDataLetters - 1)]);
    }
    return out;
  }

  std::string ProbeString() {
    if (r.Chance(50)) return DataString();
    int length = r.Between(0, 3);
    std::string out;
    for (int i = 0; i < length; ++i)
      out.push_back(kProbeLetters[r.Below(sizeof kProbeLetters - 1)]);
    return out;
  }

  // A LIKE pattern without two "%" in a row; with `escape`, "!" escapes the byte after it. Most
  // are made from a value the tables hold, some letters changed in case or into wildcards.
  std::string Pattern(const Ctx& c, bool escape) {
    // In both halves of this method lastPercent is true while the output ends in a wildcard %, and
    // each push must keep it right: '%%' does not match an empty rest in this engine but does in
    // SQLite.
    std::string out;
    if (r.Chance(65)) {
      // LIKE may take time exponential in the number of "%": a few of them, over a short base.
      std::string base = SampleText(c);
      if (base.size() > 12)
        base = r.Chance(50) ? base.substr(0, 12) : base.substr(base.size() - 12);
      int percents = 0;
      bool lastPercent = false;
      if (r.Chance(30)) {
        out.push_back('%');
        lastPercent = true;
      }
      for (char ch : base) {
        int pick = r.Below(100);
        if (pick < 12) {
          out.push_back('_');
          lastPercent = false;
        } else if (pick < 22 && percents < 3) {
          // The wildcard takes the place of a letter. If the output already ends in one, nothing
          // is written, but the letter is still dropped, since the earlier % covers it.
          if (!lastPercent) out.push_back('%');
          lastPercent = true;
          ++percents;
        } else if (!escape && (ch == '%' || ch == '_')) {
          if (ch == '_') {
            out.push_back('_');
            lastPercent = false;
          } else if (!lastPercent) {
            out.push_back('%');  // the value's own % is a wildcard here
            lastPercent = true;
            ++percents;
          }
        } else {
          // With ESCAPE '!', the sample's own %, _ and ! must be escaped to stand for themselves:
          // a%b becomes a!%b. Other lower-case letters become capitals in 30 percent of cases.
          if (escape && (ch == '%' || ch == '_' || ch == '!')) {
            out.push_back('!');
          } else if (ch >= 'a' && ch <= 'z' && r.Chance(30)) {
            ch = static_cast<char>(ch - 'a' + 'A');
          }
          out.push_back(ch);
          lastPercent = false;
        }
      }
      if (!lastPercent && r.Chance(30)) out.push_back('%');
      return out;
    }
    int pieces = r.Between(0, 5);
    bool lastPercent = false;
    for (int i = 0; i < pieces; ++i) {
      int pick = r.Below(100);
      if (pick < 25 && !lastPercent) {
        out.push_back('%');
        lastPercent = true;
        continue;
      }
      lastPercent = false;
      if (pick < 40) {
        out.push_back('_');
      } else if (escape && pick < 50) {
        out.push_back('!');
        // The escape byte is followed by %, _ or itself, and kPatternLetters does not hold it, so
        // no pattern ends in a lone escape.
        out.push_back("%_!"[r.Below(3)]);
      } else {
        out.push_back(kPatternLetters[r.Below(sizeof kPatternLetters - 1)]);
      }
    }
    return out;
  }

  // About 92 percent of the draws fall between -10 and 96, whose bytes IsGroupSafe accepts. The
  // last 8 percent reach 1000 either way and may rule a column out for grouping, as 97 and -11 do.
  int64_t SmallInt() {
    int pick = r.Below(100);
    if (pick < 55) return r.Between(0, 20);
    if (pick < 75) return r.Between(-10, -1);
    if (pick < 92) return r.Between(21, 96);
    return r.Chance(50) ? r.Between(97, 1000) : -r.Between(11, 1000);
  }

  // A negative literal has the level of a unary minus, not of a primary: -5 can stand after * as
  // it is, but Negate writes -(-5), since this engine does not read two minus signs in a row.
  static Expr IntLiteral(int64_t n) {
    Expr e;
    e.v = e.s = std::to_string(n < 0 ? -n : n);
    e.bound = n < 0 ? -n : n;
    if (n < 0) {
      e.v = e.s = "-" + e.v;
      e.level = kUnaryLevel;
    }
    return e;
  }

  static Expr TextLiteral(const std::string& text) {
    Expr e;
    e.v = e.s = Quote(text);
    e.kind = Kind::kText;
    return e;
  }

  // ---- Columns --------------------------------------------------------------------------------

  std::vector<ColumnRef> Columns(const Ctx& c, bool text) const {
    // The mode decides: nothing in kWhole, the grouping columns in kGrouped, all columns of the
    // type in kRows. Any other column in an aggregate query would have no single value per result
    // row, and the engines could pick different ones.
    std::vector<ColumnRef> out;
    if (c.mode == Mode::kWhole) return out;
    if (c.mode == Mode::kGrouped) {
      for (const ColumnRef& ref : c.groupColumns) {
        if (c.sources[ref.source].table->columns[ref.column].text == text) out.push_back(ref);
      }
      return out;
    }
    for (size_t s = 0; s < c.sources.size(); ++s) {
      const ModelTable& table = *c.sources[s].table;
      for (size_t k = 0; k < table.columns.size(); ++k) {
        if (table.columns[k].text == text)
          out.push_back({static_cast<int>(s), static_cast<int>(k)});
      }
    }
    return out;
  }

  std::string ColumnText(const Ctx& c, ColumnRef ref) {
    // A bare name is enough in a join of different tables. When a table appears twice, as in t1,
    // t1 a1, the range has to be written: t1.c2 or a1.c2.
    const Source& source = c.sources[ref.source];
    const std::string& name = source.table->columns[ref.column].name;
    bool shared = false;  // the same table twice in FROM: the name alone would be ambiguous
    for (size_t s = 0; s < c.sources.size(); ++s) {
      if (static_cast<int>(s) != ref.source && c.sources[s].table == source.table) shared = true;
    }
    if (shared || r.Chance(c.qualifyPercent)) return Id(source.range) + "." + Id(name);
    return Id(name);
  }

  Expr ColumnExpr(const Ctx& c, ColumnRef ref) {
    const ModelColumn& column = c.sources[ref.source].table->columns[ref.column];
    Expr e;
    // Drawn once for both spellings. Drawing again could qualify one and not the other, and Named
    // uses this text as the ORDER BY name for both engines.
    e.v = e.s = ColumnText(c, ref);
    e.kind = column.text ? Kind::kText : Kind::kInt;
    e.bound = column.maxAbs;
    return e;
  }

  // ---- Expressions ----------------------------------------------------------------------------

  static bool Aggregates(const Ctx& c) {
    return c.mode == Mode::kGrouped || c.mode == Mode::kWhole;
  }

  // The argument of an aggregate is evaluated for each row, so any column may be used there, but
  // not another aggregate: kRows rules out nesting such as SUM(COUNT(*)).
  static Ctx Inside(const Ctx& c) {
    Ctx inner = c;
    inner.mode = Mode::kRows;
    inner.groupColumns.clear();
    return inner;
  }

  // Joins two operands, or gives nothing when an integer result could pass kEvalLimit, 1073741824.
  // Two columns bounded by 10000 multiply to 100000000, which passes; that times 10 still passes,
  // times 11 gives 1100000000 and is refused. Callers then try something else.
  std::optional<Expr> Arith(char op, const Expr& left, const Expr& right) {
    int level = (op == '+' || op == '-') ? kAddLevel : kMultiplyLevel;
    Expr e;
    e.kind = (left.kind == Kind::kReal || right.kind == Kind::kReal) ? Kind::kReal : Kind::kInt;
    // Bounds add for - as for +, since the operands may differ in sign: 5 - (-7) is 12. Division
    // cannot grow a magnitude, because callers pass divisors that are non-zero integers.
    e.bound = op == '*'   ? left.bound * right.bound
              : op == '/' ? left.bound
                          : left.bound + right.bound;
    if (e.kind == Kind::kInt && e.bound > kEvalLimit) return std::nullopt;
    Expr l = r.Chance(8) ? Bracket(left) : AtLeast(left, level);
    // The right side must bind tighter than the operator, since operators of one level are read
    // from left to right: c1 - (c2 - 3) needs its brackets, while (c1 - c2) - 3 can lose them.
    Expr rr = r.Chance(8) ? Bracket(right) : AtLeast(right, level + 1);
    e.v = l.v + " " + op + " " + rr.v;
    e.s = l.s + " " + op + " " + rr.s;
    e.level = level;
    e.aggregate = left.aggregate || right.aggregate;
    return e;
  }

  // The operand is raised to a primary, so this minus never stands right before another; in
  // SQLite, two in a row would start a comment.
  Expr Negate(const Expr& operand) {
    Expr e = AtLeast(operand, kPrimaryLevel);
    e.v = "-" + e.v;
    e.s = "-" + e.s;
    e.level = kUnaryLevel;
    return e;
  }

  // A divisor that can never be zero: a non-zero literal, or a square plus a positive number.
  Expr NonZero(const Ctx& c, int depth) {
    if (depth > 0 && r.Chance(35)) {
      // The same base goes in twice, so the product is a square: a base of -4 with 3 added gives
      // 19, and no base can bring the sum below 1. When the square or the sum passes the limit,
      // the literal below is used.
      Expr base = IntExpr(c, depth - 1);
      if (std::optional<Expr> square = Arith('*', base, base)) {
        if (std::optional<Expr> sum = Arith('+', *square, IntLiteral(r.Between(1, 5)))) return *sum;
      }
    }
    int n = r.Between(1, 9);
    return IntLiteral(r.Chance(25) ? -n : n);
  }

  Expr IntLeaf(const Ctx& c) {
    std::vector<ColumnRef> columns = Columns(c, false);
    int pick = r.Below(100);
    if (Aggregates(c) && pick < 15) return CountStar(c);
    if (!columns.empty() && pick < 70)
      return ColumnExpr(c, columns[r.Below(static_cast<int>(columns.size()))]);
    return IntLiteral(SmallInt());
  }

  Expr CountStar(const Ctx& c) {
    Expr e;
    e.v = e.s = K("COUNT") + "(*)";
    e.bound = c.tuples;
    e.aggregate = true;
    return e;
  }

  Expr IntExpr(const Ctx& c, int depth) {
    // Depth falls by one at each level and a quarter of the calls stop early, so trees stay small.
    // A refused Arith leads to another attempt with fresh draws; after three the result is a leaf,
    // which cannot be refused.
    if (depth <= 0 || r.Chance(25)) return IntLeaf(c);
    for (int attempt = 0; attempt < 3; ++attempt) {
      int pick = r.Below(100);
      if (pick < 30) {
        static const char kOps[] = {'+', '-', '*'};
        char op = kOps[r.Below(3)];
        Expr left = IntExpr(c, depth - 1);
        Expr right =
            op == '*' && r.Chance(50) ? IntLiteral(r.Between(-9, 9)) : IntExpr(c, depth - 1);
        if (std::optional<Expr> e = Arith(op, left, right)) return *e;
      } else if (pick < 40) {
        Expr left = IntExpr(c, depth - 1);
        if (std::optional<Expr> e = Arith('/', left, NonZero(c, depth - 1))) return *e;
      } else if (pick < 45) {
        return Negate(IntExpr(c, depth - 1));
      } else if (pick < 63) {
        return Condition(c, depth - 1);
      } else if (pick < 71) {
        return IntFunction(c, depth - 1);
      } else if (pick < 90 && Aggregates(c)) {
        return Aggregate(c, depth - 1);
      } else {
        return IntLeaf(c);
      }
    }
    return IntLeaf(c);
  }

  // AVG and arithmetic over it: only where an aggregate's group is never empty.
  Expr RealExpr(const Ctx& c, int depth) {
    Expr avg = Average(c, depth);
    int pick = r.Below(100);
    if (pick < 50) return avg;
    if (pick < 85) {
      static const char kOps[] = {'+', '-', '*'};
      char op = kOps[r.Below(3)];
      Expr other = IntExpr(c, depth - 1);
      std::optional<Expr> e = r.Chance(50) ? Arith(op, avg, other) : Arith(op, other, avg);
      if (e) return *e;
      return avg;
    }
    int n = r.Between(1, 9);
    std::optional<Expr> e = Arith('/', avg, IntLiteral(r.Chance(25) ? -n : n));
    return e ? *e : avg;
  }

  Expr Average(const Ctx& c, int depth) {
    Expr inner = IntExpr(Inside(c), depth - 1);
    bool distinct = r.Chance(25);
    Expr e;
    std::string head = K("AVG") + "(" + (distinct ? K("DISTINCT") + " " : "");
    e.v = head + inner.v + ")";
    e.s = head + inner.s + ")";
    e.kind = Kind::kReal;
    e.aggregate = true;
    return e;
  }

  Expr NumExpr(const Ctx& c, int depth) {
    // Reals are limited to grouped queries, where a group has at least one row. Over an empty
    // selection AVG is NaN here and NULL in SQLite, and arithmetic or a comparison on it could go
    // separate ways.
    if (c.mode == Mode::kGrouped && r.Chance(15)) return RealExpr(c, depth);
    return IntExpr(c, depth);
  }

  // SUM, MIN and MAX of an empty selection read 0 here and NULL in SQLite, so outside GROUP BY
  // the SQLite spelling asks for 0 (or '') in that case.
  Expr Aggregate(const Ctx& c, int depth) {
    Ctx inner = Inside(c);
    int pick = r.Below(100);
    bool distinct = r.Chance(25);
    std::string distinctWord = distinct ? K("DISTINCT") + " " : "";
    Expr e;
    e.aggregate = true;
    if (pick < 12) return CountStar(c);
    if (pick < 27) {
      Expr arg = r.Chance(30) ? TextExpr(inner, depth - 1, false) : IntExpr(inner, depth - 1);
      std::string name = K("COUNT");
      e.v = name + "(" + distinctWord + arg.v + ")";
      e.s = name + "(" + distinctWord + arg.s + ")";
      e.bound = c.tuples;
      return e;
    }
    if (pick < 57) {
      Expr arg = IntExpr(inner, depth - 1);
      // A sum can reach the argument's bound times the number of tuples: 5000 over 400 tuples
      // gives 2000000, well inside the limit. If the product is too large, a plain leaf is tried,
      // then COUNT(*).
      if (arg.bound * c.tuples > kEvalLimit) arg = IntLeaf(inner);
      if (arg.bound * c.tuples > kEvalLimit) return CountStar(c);
      std::string name = K("SUM");
      e.v = name + "(" + distinctWord + arg.v + ")";
      e.s = name + "(" + distinctWord + arg.s + ")";
      e.bound = arg.bound * c.tuples;
    } else {
      std::string name = K(pick < 77 ? "MIN" : "MAX");
      Expr arg = IntExpr(inner, depth - 1);
      e.v = name + "(" + distinctWord + arg.v + ")";
      e.s = name + "(" + distinctWord + arg.s + ")";
      e.bound = arg.bound;
    }
    // COUNT has returned by now, as it reads 0 over nothing in both engines. A group holds at
    // least one row, so kGrouped needs no COALESCE.
    if (c.mode == Mode::kWhole) e.s = K("COALESCE") + "(" + e.s + ", 0)";
    return e;
  }

  // Empty when the FROM tables have no text column, so callers need another way. The argument is a
  // bare column, whose values hold no capitals, so folding letter case cannot change which one is
  // smallest or largest.
  std::optional<Expr> TextAggregate(const Ctx& c) {
    Ctx inner = Inside(c);
    std::vector<ColumnRef> columns = Columns(inner, true);
    if (columns.empty()) return std::nullopt;
    Expr arg = ColumnExpr(inner, columns[r.Below(static_cast<int>(columns.size()))]);
    std::string name = K(r.Chance(50) ? "MIN" : "MAX");
    Expr e;
    e.v = name + "(" + arg.v + ")";
    e.s = name + "(" + arg.s + ")";
    if (c.mode == Mode::kWhole) e.s = K("COALESCE") + "(" + e.s + ", '')";
    e.kind = Kind::kText;
    e.aggregate = true;
    return e;
  }

  // Text: a string column, MIN or MAX of one, or a literal. Only `probe` literals (compared, never
  // stored, grouped or folded) may hold capitals and other bytes the case folding would touch.
  Expr TextExpr(const Ctx& c, int depth, bool probe, bool storable = false) {
    if (depth > 0 && r.Chance(20)) return TextFunction(c, depth - 1, storable);
    std::vector<ColumnRef> columns = Columns(c, true);
    int pick = r.Below(100);
    if (!columns.empty() && pick < 70)
      return ColumnExpr(c, columns[r.Below(static_cast<int>(columns.size()))]);
    if (Aggregates(c) && pick < 75) {
      if (std::optional<Expr> e = TextAggregate(c)) return *e;
    }
    if (probe && r.Chance(50)) return TextLiteral(SampleText(c));
    return TextLiteral(probe ? ProbeString() : DataString());
  }

  // A one-byte trim text: a letter the values hold, or a blank.
  std::string TrimText() { return std::string(1, " abcde"[r.Below(6)]); }

  // The string functions whose meaning both engines share on ASCII text. A bare column name right
  // after TRIM( must be LEADING, TRAILING or BOTH here, so the argument gets brackets.
  // With `storable`, never UPPER: stored strings hold no capitals.
  Expr TextFunction(const Ctx& c, int depth, bool storable = false) {
    // storable is passed down, so no UPPER hides in an inner call: SUBSTRING(UPPER(c2) FROM 1)
    // stored in a column would bring in capitals.
    Expr arg = TextExpr(c, depth, false, storable);
    Expr e;
    e.kind = Kind::kText;
    e.aggregate = arg.aggregate;
    int pick = r.Below(100);
    if (pick < 30) {
      std::string name = K(r.Chance(50) && !storable ? "UPPER" : "LOWER");
      e.v = name + "(" + arg.v + ")";
      e.s = name + "(" + arg.s + ")";
    } else if (pick < 60) {
      // Starts begin at 1, since SQLite's substr counts a negative start from the end of the text.
      // A start of 2 and a length of 3 give SUBSTRING(c2 FROM 2 FOR 3) and substr(c2, 2, 3).
      int start = r.Between(1, 5);
      e.v = K("SUBSTRING") + "(" + arg.v + " " + K("FROM") + " " + std::to_string(start);
      e.s = "substr(" + arg.s + ", " + std::to_string(start);
      if (r.Chance(70)) {
        int length = r.Between(0, 5);
        e.v += " " + K("FOR") + " " + std::to_string(length);
        e.s += ", " + std::to_string(length);
      }
      e.v += ")";
      e.s += ")";
    } else {
      // Literals and bracketed text stay as they are; a column or a function call gets brackets,
      // which turns TRIM(c2) into TRIM((c2)). The SQLite spelling keeps the plain argument.
      Expr inner =
          arg.level == kPrimaryLevel && !arg.v.empty() && arg.v[0] != '\'' && arg.v[0] != '('
              ? Bracket(arg)
              : arg;
      int form = r.Below(5);
      if (form == 0) {
        e.v = K("TRIM") + "(" + inner.v + ")";
        e.s = "trim(" + arg.s + ")";
      } else {
        // form picks the same entry in both tables: 1 gives TRIM(LEADING 'a' FROM c2) and
        // ltrim(c2, 'a'), 4 names no side and pairs with plain trim. SQLite trims any character of
        // its second argument, so the trim text must be a single byte for both to mean the same.
        static const char* const kSides[] = {"", "LEADING", "TRAILING", "BOTH", ""};
        static const char* const kSqlite[] = {"trim", "ltrim", "rtrim", "trim", "trim"};
        std::string text = TrimText();
        std::string side = kSides[form][0] != '\0' ? K(kSides[form]) + " " : "";
        e.v = K("TRIM") + "(" + side + Quote(text) + " " + K("FROM") + " " + arg.v + ")";
        e.s = std::string(kSqlite[form]) + "(" + arg.s + ", " + Quote(text) + ")";
      }
    }
    return e;
  }

  // CHAR_LENGTH and OCTET_LENGTH (SQLite's length on ASCII text) and POSITION (SQLite's instr).
  Expr IntFunction(const Ctx& c, int depth) {
    Expr e;
    // Above any length or position that can occur: data strings are at most 400 bytes, and the
    // text functions used on them keep or shorten the length.
    e.bound = 1000;
    if (r.Chance(60)) {
      Expr arg = TextExpr(c, depth, false);
      std::string name = K(r.Chance(70) ? "CHAR_LENGTH" : "OCTET_LENGTH");
      e.v = name + "(" + arg.v + ")";
      e.s = "length(" + arg.s + ")";
      e.aggregate = arg.aggregate;
      return e;
    }
    Expr needle = TextExpr(c, depth, true);
    Expr haystack = TextExpr(c, depth, false);
    // A non-empty literal may be replaced by the first two bytes of a stored value. The size test
    // counts the quotes, so '' with size 2 is left alone.
    if (r.Chance(50) && needle.v.size() > 2 && needle.v[0] == '\'') {
      needle = TextLiteral(SampleText(c).substr(0, 2));  // short needles are found more often
    }
    e.v = K("POSITION") + "(" + needle.v + " " + K("IN") + " " + haystack.v + ")";
    // instr takes the text first and the needle second, the reverse of POSITION.
    e.s = "instr(" + haystack.s + ", " + needle.s + ")";
    e.aggregate = needle.aggregate || haystack.aggregate;
    return e;
  }

  Expr Compare(const Ctx& c, int depth) {
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    std::string op = kOps[r.Below(6)];
    Expr left;
    Expr right;
    // Both sides are numbers or both are text. The engines disagree on mixed pairs, such as 10 =
    // '10', which is true here and false in SQLite.
    if (r.Chance(65)) {
      left = NumExpr(c, depth);
      if (r.Chance(40)) {
        int pick = r.Below(100);
        // Sixty percent come from the tables, so that = finds rows. The large literals have nine
        // digits, because ten make a double in this engine, and 999999999 stays under kEvalLimit.
        right = IntLiteral(pick < 60   ? SampleInt(c)
                           : pick < 95 ? SmallInt()
                                       : (r.Chance(50) ? 1 : -1) * r.Between(100000000, 999999999));
      } else {
        right = NumExpr(c, depth);
      }
    } else {
      left = TextExpr(c, depth, false);
      right = TextExpr(c, depth, true);
    }
    if (r.Chance(50)) std::swap(left, right);
    // Comparisons are not chained: an operand that is itself a comparison, NOT, AND or OR gets
    // brackets. The swap above changes what is compared, but in both spellings alike.
    left = AtLeast(left, kAddLevel);
    right = AtLeast(right, kAddLevel);
    Expr e;
    e.v = left.v + " " + op + " " + right.v;
    e.s = left.s + " " + op + " " + right.s;
    e.bound = 1;
    e.level = kCompareLevel;
    e.aggregate = left.aggregate || right.aggregate;
    return e;
  }

  Expr Like(const Ctx& c, int depth) {
    // One pattern, quoted once in tail, serves both spellings; drawing it twice would ask two
    // different questions. The subject may also be an integer expression.
    Expr subject = r.Chance(75) ? TextExpr(c, depth, false) : IntExpr(c, depth);
    subject = AtLeast(subject, kAddLevel);
    bool escape = r.Chance(25);
    std::string tail = " " + (r.Chance(25) ? K("NOT") + " " : std::string()) + K("LIKE") + " " +
                       Quote(Pattern(c, escape)) +
                       (escape ? " " + K("ESCAPE") + " '!'" : std::string());
    Expr e;
    e.v = subject.v + tail;
    e.s = subject.s + tail;
    e.bound = 1;
    e.level = kCompareLevel;
    e.aggregate = subject.aggregate;
    return e;
  }

  // At depth 0 or below only a comparison is made, which ends the recursion. Otherwise 45 percent
  // are comparisons, 15 LIKE, 15 AND, 13 OR, 8 NOT and 4 a plain integer expression.
  Expr Condition(const Ctx& c, int depth) {
    int pick = r.Below(100);
    if (depth <= 0 || pick < 45) return Compare(c, depth - 1);
    if (pick < 60) return Like(c, depth - 1);
    if (pick < 88) {
      bool conjunction = pick < 75;
      int count = r.Between(2, 3);
      Expr e;
      e.bound = 1;
      e.level = conjunction ? kAndLevel : kOrLevel;
      std::string word = " " + K(conjunction ? "AND" : "OR") + " ";
      for (int i = 0; i < count; ++i) {
        // Parts of an AND must be at least NOT level, so an OR or another AND inside gets
        // brackets. Parts of an OR may be a bare AND, as in c1 = 1 OR c1 = 2 AND c3 = 3.
        Expr part = AtLeast(Condition(c, depth - 1), conjunction ? kNotLevel : kAndLevel);
        e.v += (i > 0 ? word : std::string()) + part.v;
        e.s += (i > 0 ? word : std::string()) + part.s;
        e.aggregate = e.aggregate || part.aggregate;
      }
      return e;
    }
    if (pick < 96) {
      Expr operand = AtLeast(Condition(c, depth - 1), kCompareLevel);
      Expr e = operand;
      e.v = K("NOT") + " " + operand.v;
      e.s = K("NOT") + " " + operand.s;
      e.bound = 1;
      e.level = kNotLevel;
      return e;
    }
    return IntExpr(c, depth - 1);  // any integer is a truth value
  }

  // ---- FROM -----------------------------------------------------------------------------------

  struct From {
    Ctx ctx;
    std::string text;
  };

  // Up to `count` tables, fewer when the join would pass the tuple budget.
  From MakeFrom(int count) {
    // The model must hold a table, which Choose has made sure of. The first table is taken
    // whatever its size, later ones while the product of the row counts fits the limit: 30 and 40
    // rows make 1200 tuples.
    From from;
    int alias = 1;
    for (int i = 0; i < count; ++i) {
      const ModelTable& table =
          model.tables[static_cast<size_t>(r.Below(static_cast<int>(model.tables.size())))];
      // An empty table counts as one row, or it would bring the product to 0 and hide the size of
      // the tables after it.
      int64_t tuples =
          from.ctx.tuples * std::max<int64_t>(1, static_cast<int64_t>(table.rows.size()));
      if (i > 0 && tuples > g.mLimits.maxTuples) break;
      bool repeated = false;
      for (const Source& s : from.ctx.sources) repeated = repeated || s.table == &table;
      std::string written = Id(table.name);
      Source source{&table, written};
      std::string item = written;
      // A table that is already in the list needs an alias, or its columns could not be told
      // apart. source.range then holds the alias, because the table's own name no longer serves as
      // a qualifier.
      if (repeated || r.Chance(35)) {
        source.range = "a" + std::to_string(alias++);
        item += (r.Chance(50) ? " " + K("AS") + " " : std::string(" ")) + source.range;
      }
      from.text += (from.ctx.sources.empty() ? "" : ", ") + item;
      from.ctx.sources.push_back(source);
      from.ctx.tuples *= std::max<int64_t>(1, static_cast<int64_t>(table.rows.size()));
    }
    from.ctx.qualifyPercent = from.ctx.sources.size() > 1 ? 50 : 15;
    return from;
  }

  int JoinSize() {
    int pick = r.Below(100);
    int n = pick < 50 ? 1 : pick < 85 ? 2 : 3;
    return std::min(n, g.mLimits.maxJoin);
  }

  // ---- Queries --------------------------------------------------------------------------------

  // A select item; `name` is what ORDER BY may call it (empty when it has no usable name).
  struct Item {
    Expr expr;
    std::string name;
  };

  std::string ItemList(const std::vector<Item>& items, bool sqlite) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      out += (i > 0 ? ", " : "") + (sqlite ? item.expr.s : item.expr.v);
      bool aliased = !item.name.empty() && item.name != item.expr.v;
      if (aliased) out += (r.Chance(80) ? " " + K("AS") + " " : std::string(" ")) + item.name;
    }
    return out;
  }

  // Names an item: an alias, or for a bare column sometimes the column as written.
  Item Named(Expr e, int position, bool bareColumn) {
    // Names such as r0 and r1 cannot clash with columns, whose names begin with c or k. An item
    // left without a name cannot be used by OrderBy.
    Item item{std::move(e), {}};
    if (bareColumn && r.Chance(50)) {
      item.name = item.expr.v;
    } else if (r.Chance(85)) {
      item.name = "r" + std::to_string(position);
    }
    return item;
  }

  std::string OrderBy(const std::vector<Item>& items, Statement* statement) {
    // Only named items can be sort keys, since this engine ignores an ORDER BY name that is no
    // result column. With no named item there is no clause at all. The text returned is shared by
    // both engines.
    std::vector<int> named;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].name.empty()) named.push_back(static_cast<int>(i));
    }
    if (named.empty()) return "";
    int keys = r.Between(1, std::min<int>(2, static_cast<int>(named.size())));
    std::string out = " " + K("ORDER") + " " + K("BY") + " ";
    for (int k = 0; k < keys; ++k) {
      int at = r.Below(static_cast<int>(named.size()));
      int position = named[static_cast<size_t>(at)];
      named.erase(named.begin() + at);
      out += (k > 0 ? ", " : "") + items[static_cast<size_t>(position)].name;
      int direction = r.Below(3);
      if (direction == 1) out += " " + K("ASC");
      if (direction == 2) out += " " + K("DESC");
      // Records, in key order, which result columns the rows are sorted by; rows equal in these
      // have no fixed order between the engines.
      statement->orderColumns.push_back(position);
    }
    return out;
  }

  Statement Finish(StatementKind kind, std::string v, std::string s) {
    Statement statement;
    statement.kind = kind;
    statement.vantor = std::move(v);
    statement.sqlite = std::move(s);
    return statement;
  }

  // SELECT [DISTINCT] items FROM tables [WHERE] [ORDER BY], one row per tuple.
  Statement RowSelect() {
    From from = MakeFrom(JoinSize());
    const Ctx& c = from.ctx;
    std::vector<Item> items;
    int count = r.Between(1, 4);
    for (int i = 0; i < count; ++i) {
      int pick = r.Below(100);
      std::vector<ColumnRef> all = Columns(c, false);
      std::vector<ColumnRef> texts = Columns(c, true);
      all.insert(all.end(), texts.begin(), texts.end());
      if (pick < 35 && !all.empty()) {
        items.push_back(
            Named(ColumnExpr(c, all[static_cast<size_t>(r.Below(static_cast<int>(all.size())))]), i,
                  true));
      } else if (pick < 80) {
        items.push_back(Named(IntExpr(c, 3), i, false));
      } else if (pick < 92) {
        items.push_back(Named(TextExpr(c, 1, false), i, false));
      } else {
        items.push_back(Named(Condition(c, 2), i, false));
      }
    }
    Statement statement;
    bool distinct = r.Chance(20);
    std::string head = K("SELECT") + " " + (distinct ? K("DISTINCT") + " " : "");
    std::string tail = " " + K("FROM") + " " + from.text;
    std::string where;
    std::string whereS;
    if (r.Chance(70)) {
      Expr condition = Condition(c, 3);
      where = " " + K("WHERE") + " " + condition.v;
      whereS = " " + K("WHERE") + " " + condition.s;
    }
    std::string list = ItemList(items, false);
    std::string listS = ItemList(items, true);
    std::string order = r.Chance(40) ? OrderBy(items, &statement) : "";
    statement.kind = StatementKind::kQuery;
    statement.vantor = head + list + tail + where + order;
    statement.sqlite = head + listS + tail + whereS + order;
    return statement;
  }

  // Picks one or two grouping columns whose keys compare exactly (at most one string: two would
  // run together in one key); the GROUP BY clause, or empty when there is none to pick.
  std::string ChooseGroups(Ctx* c) {
    // Integer columns qualify when all their present values pass IsGroupSafe; text columns qualify
    // because their bytes hold no capitals.
    std::vector<ColumnRef> candidates;
    for (size_t s = 0; s < c->sources.size(); ++s) {
      const ModelTable& table = *c->sources[s].table;
      for (size_t k = 0; k < table.columns.size(); ++k) {
        if (table.columns[k].text || table.columns[k].groupSafe) {
          candidates.push_back({static_cast<int>(s), static_cast<int>(k)});
        }
      }
    }
    if (candidates.empty()) return "";
    int wanted = r.Between(1, 2);
    bool haveText = false;
    // Draws may repeat a column or hit a second text column and are then wasted, so six tries for
    // two columns may end with one. The first draw is always accepted, so the clause cannot come
    // out empty.
    for (int i = 0; i < wanted * 3 && static_cast<int>(c->groupColumns.size()) < wanted; ++i) {
      ColumnRef ref = candidates[static_cast<size_t>(r.Below(static_cast<int>(candidates.size())))];
      bool text = c->sources[ref.source].table->columns[ref.column].text;
      if (text && haveText) continue;
      if (std::find(c->groupColumns.begin(), c->groupColumns.end(), ref) != c->groupColumns.end())
        continue;
      haveText = haveText || text;
      c->groupColumns.push_back(ref);
    }
    std::string groupBy = " " + K("GROUP") + " " + K("BY") + " ";
    for (size_t i = 0; i < c->groupColumns.size(); ++i) {
      groupBy += (i > 0 ? ", " : "") + ColumnText(*c, c->groupColumns[i]);
    }
    return groupBy;
  }

  // SELECT with GROUP BY over grouping columns whose keys compare exactly, at least one
  // aggregate among the items, [HAVING], [DISTINCT], [ORDER BY].
  Statement GroupSelect() {
    From from = MakeFrom(JoinSize());
    Ctx& c = from.ctx;
    std::string groupBy = ChooseGroups(&c);
    // With no column to group by, a RowSelect with a FROM of its own takes over. Otherwise the
    // mode set next limits the items to grouping columns and aggregates.
    if (groupBy.empty()) return RowSelect();
    c.mode = Mode::kGrouped;
    std::vector<Item> items;
    int count = r.Between(1, 4);
    bool aggregate = false;
    for (int i = 0; i < count; ++i) {
      int pick = r.Below(100);
      if (pick < 30) {
        items.push_back(Named(ColumnExpr(c, c.groupColumns[static_cast<size_t>(
                                                r.Below(static_cast<int>(c.groupColumns.size())))]),
                              i, true));
      } else if (pick < 88) {
        items.push_back(Named(NumExpr(c, 3), i, false));
      } else {
        items.push_back(Named(TextExpr(c, 1, false), i, false));
      }
      aggregate = aggregate || items.back().expr.aggregate;
    }
    if (!aggregate) {
      // Without an aggregate among the items the engine does not group at all.
      Expr e = Aggregate(c, 2);
      items.push_back(Named(e, count, false));
    }
    Statement statement;
    bool distinct = r.Chance(12);
    std::string head = K("SELECT") + " " + (distinct ? K("DISTINCT") + " " : "");
    std::string tail = " " + K("FROM") + " " + from.text;
    std::string where;
    std::string whereS;
    if (r.Chance(50)) {
      // WHERE runs on single rows before grouping, so the copy goes back to kRows: all columns, no
      // aggregates. HAVING below uses the grouped context itself.
      Ctx rows = c;
      rows.mode = Mode::kRows;
      Expr condition = Condition(rows, 3);
      where = " " + K("WHERE") + " " + condition.v;
      whereS = " " + K("WHERE") + " " + condition.s;
    }
    std::string having;
    std::string havingS;
    if (r.Chance(40)) {
      Expr condition = Condition(c, 2);
      having = " " + K("HAVING") + " " + condition.v;
      havingS = " " + K("HAVING") + " " + condition.s;
    }
    std::string list = ItemList(items, false);
    std::string listS = ItemList(items, true);
    std::string order = r.Chance(40) ? OrderBy(items, &statement) : "";
    statement.kind = StatementKind::kQuery;
    statement.vantor = head + list + tail + where + groupBy + having + order;
    statement.sqlite = head + listS + tail + whereS + groupBy + havingS + order;
    return statement;
  }

  // An aggregate query without GROUP BY: one row, even over an empty selection.
  Statement WholeSelect() {
    From from = MakeFrom(JoinSize());
    Ctx& c = from.ctx;
    // In this mode Columns offers nothing, so a column can appear only inside an aggregate. There
    // is no HAVING, which this engine does not apply without GROUP BY, and no ORDER BY, as one row
    // needs none.
    c.mode = Mode::kWhole;
    std::vector<Item> items;
    int count = r.Between(1, 3);
    bool aggregate = false;
    for (int i = 0; i < count; ++i) {
      int pick = r.Below(100);
      if (pick < 20) {
        items.push_back(Named(Average(c, 2), i, false));  // AVG only bare: an empty AVG is NaN here
      } else if (pick < 90) {
        items.push_back(Named(IntExpr(c, 3), i, false));
      } else {
        items.push_back(Named(TextExpr(c, 1, false), i, false));
      }
      aggregate = aggregate || items.back().expr.aggregate;
    }
    // Without an aggregate, items that are all literals would give one row per tuple instead of
    // one row.
    if (!aggregate) items.push_back(Named(Aggregate(c, 2), count, false));
    std::string head = K("SELECT") + " ";
    std::string tail = " " + K("FROM") + " " + from.text;
    std::string where;
    std::string whereS;
    if (r.Chance(70)) {
      Ctx rows = c;
      rows.mode = Mode::kRows;
      Expr condition = Condition(rows, 3);
      where = " " + K("WHERE") + " " + condition.v;
      whereS = " " + K("WHERE") + " " + condition.s;
    }
    std::string list = ItemList(items, false);
    std::string listS = ItemList(items, true);
    return Finish(StatementKind::kQuery, head + list + tail + where, head + listS + tail + whereS);
  }

  // SELECT without FROM: one row of constant expressions.
  Statement ConstantSelect() {
    // The context stays empty, so Columns and Sample find nothing and expressions are built from
    // literals, operators and functions alone.
    Ctx c;
    std::vector<Item> items;
    int count = r.Between(1, 3);
    for (int i = 0; i < count; ++i) {
      int pick = r.Below(100);
      if (pick < 60) {
        items.push_back(Named(IntExpr(c, 4), i, false));
      } else if (pick < 90) {
        items.push_back(Named(Condition(c, 3), i, false));
      } else {
        items.push_back(Named(TextExpr(c, 0, false), i, false));
      }
    }
    std::string head = K("SELECT") + " ";
    return Finish(StatementKind::kQuery, head + ItemList(items, false),
                  head + ItemList(items, true));
  }

  // ---- Changes --------------------------------------------------------------------------------

  const ModelTable* TableWithRoom() {
    std::vector<const ModelTable*> open;
    for (const ModelTable& table : model.tables) {
      if (static_cast<int>(table.rows.size()) < g.mLimits.maxRowsPerTable) open.push_back(&table);
    }
    if (open.empty()) return nullptr;
    return open[static_cast<size_t>(r.Below(static_cast<int>(open.size())))];
  }

  const ModelTable& AnyTable() {
    return model.tables[static_cast<size_t>(r.Below(static_cast<int>(model.tables.size())))];
  }

  // A value for a column: mostly a small literal, sometimes a constant expression.
  Expr StoredValue(const ModelColumn& column, const Ctx& c, bool constantOnly) {
    if (column.text) {
      // Text comes from columns, storable functions or DataString, none of which can bring
      // capitals into a table.
      std::vector<ColumnRef> texts = Columns(c, true);
      if (!constantOnly && !texts.empty() && r.Chance(40)) {
        return ColumnExpr(c, texts[static_cast<size_t>(r.Below(static_cast<int>(texts.size())))]);
      }
      if (!constantOnly && r.Chance(20)) return TextFunction(c, 1, true);
      return TextLiteral(DataString());
    }
    int chance = constantOnly ? 25 : 70;
    if (r.Chance(chance)) {
      // Up to four tries for an expression bounded by kStoreLimit, then a literal. With column
      // values up to 90, c1 * c1 has bound 8100 and is kept; up to 200 it has 40000 and is
      // refused. Otherwise repeated updates could grow values until Arith refused most work on
      // them.
      for (int attempt = 0; attempt < 4; ++attempt) {
        Expr e = IntExpr(c, 2);
        if (e.bound <= kStoreLimit) return e;
      }
    }
    return IntLiteral(SmallInt());
  }

  Statement Insert() {
    const ModelTable* table = TableWithRoom();
    if (table == nullptr) return Delete();
    // Marks the table so that QuietTable leaves it alone until the transaction ends.
    g.mPending.insert(table->name);
    std::string head = K("INSERT") + " " + K("INTO") + " " + Id(table->name);
    int pick = r.Below(100);
    if (pick < 8) {
      std::string text = head + " " + K("DEFAULT") + " " + K("VALUES");
      return Finish(StatementKind::kChange, text, text);
    }
    std::vector<int> order;
    // Without a list the values follow the table's column order, so both engines must hold the
    // columns in the same order; RenameColumn takes care to keep that.
    for (size_t k = 0; k < table->columns.size(); ++k) order.push_back(static_cast<int>(k));
    std::string list;
    if (pick >= 50) {
      // A column list: some of the columns, in any order; the others take their defaults.
      for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[static_cast<size_t>(r.Below(static_cast<int>(i)))]);
      order.resize(static_cast<size_t>(r.Between(1, static_cast<int>(order.size()))));
      list = " (";
      for (size_t i = 0; i < order.size(); ++i)
        list += (i > 0 ? ", " : "") + Id(table->columns[static_cast<size_t>(order[i])].name);
      list += ")";
    }
    Ctx none;
    std::string values;
    std::string valuesS;
    for (size_t i = 0; i < order.size(); ++i) {
      Expr e = StoredValue(table->columns[static_cast<size_t>(order[i])], none, true);
      values += (i > 0 ? ", " : "") + e.v;
      valuesS += (i > 0 ? ", " : "") + e.s;
    }
    std::string mid = " " + K("VALUES") + " (";
    return Finish(StatementKind::kChange, head + list + mid + values + ")",
                  head + list + mid + valuesS + ")");
  }

  Statement InsertSelect() {
    const ModelTable* target = TableWithRoom();
    if (target == nullptr) return Delete();
    int room = g.mLimits.maxRowsPerTable - static_cast<int>(target->rows.size());
    for (int attempt = 0; attempt < 6; ++attempt) {
      From from = MakeFrom(r.Chance(75) ? 1 : 2);
      // tuples bounds the rows the SELECT can return, so a join of 5 and 8 rows is refused when
      // only 30 are free. After six refusals a plain Insert is made.
      if (from.ctx.tuples > room) continue;
      g.mPending.insert(target->name);
      Ctx& c = from.ctx;
      std::vector<int> columns;
      for (size_t k = 0; k < target->columns.size(); ++k) columns.push_back(static_cast<int>(k));
      for (size_t i = columns.size(); i > 1; --i)
        std::swap(columns[i - 1], columns[static_cast<size_t>(r.Below(static_cast<int>(i)))]);
      columns.resize(
          static_cast<size_t>(r.Between(1, std::min<int>(3, static_cast<int>(columns.size())))));
      // A third of them group: every value then comes from the grouping columns and aggregates.
      std::string groupBy = r.Chance(35) ? ChooseGroups(&c) : "";
      if (!groupBy.empty()) c.mode = Mode::kGrouped;
      std::string list;
      std::vector<Item> items;
      bool aggregate = false;
      for (size_t i = 0; i < columns.size(); ++i) {
        const ModelColumn& column = target->columns[static_cast<size_t>(columns[i])];
        list += (i > 0 ? ", " : "") + Id(column.name);
        items.push_back(
            Item{StoredValue(column, c, false), r.Chance(30) ? "r" + std::to_string(i) : ""});
        aggregate = aggregate || items.back().expr.aggregate;
      }
      for (size_t i = 0; !groupBy.empty() && !aggregate && i < columns.size(); ++i) {
        // Without an aggregate the engine would not group: make one of the values an aggregate.
        if (target->columns[static_cast<size_t>(columns[i])].text) {
          if (std::optional<Expr> e = TextAggregate(c)) {
            items[i].expr = *e;
            aggregate = true;
          }
        } else {
          Expr e = Aggregate(c, 1);
          // The new value may be too large to store, as with a SUM over many tuples; a count is no
          // larger than the number of free rows.
          if (e.bound > kStoreLimit) e = CountStar(c);
          items[i].expr = e;
          aggregate = true;
        }
      }
      // Also reached from a grouping when the targets are text and the FROM tables have no text
      // column to aggregate. The grouping is dropped; the values already drawn stay valid, as
      // grouping columns are ordinary columns of a row.
      if (!aggregate) {
        groupBy.clear();
        c.mode = Mode::kRows;
      }
      Statement statement;
      std::string head = K("INSERT") + " " + K("INTO") + " " + Id(target->name) + " (" + list +
                         ") " + K("SELECT") + " " + (r.Chance(15) ? K("DISTINCT") + " " : "");
      std::string tail = " " + K("FROM") + " " + from.text;
      std::string where;
      std::string whereS;
      if (r.Chance(60)) {
        Ctx rows = c;
        rows.mode = Mode::kRows;
        Expr condition = Condition(rows, 2);
        where = " " + K("WHERE") + " " + condition.v;
        whereS = " " + K("WHERE") + " " + condition.s;
      }
      std::string having;
      std::string havingS;
      // HAVING goes only with a grouping, because this engine does not apply it alone.
      if (!groupBy.empty() && r.Chance(30)) {
        Expr condition = Condition(c, 2);
        having = " " + K("HAVING") + " " + condition.v;
        havingS = " " + K("HAVING") + " " + condition.s;
      }
      std::string itemList = ItemList(items, false);
      std::string itemListS = ItemList(items, true);
      std::string order = r.Chance(20) ? OrderBy(items, &statement) : "";
      return Finish(StatementKind::kChange,
                    head + itemList + tail + where + groupBy + having + order,
                    head + itemListS + tail + whereS + groupBy + havingS + order);
    }
    return Insert();
  }

  Statement Update() {
    const ModelTable& table = AnyTable();
    g.mPending.insert(table.name);
    // The same spelling serves as table name and as qualifier in column references, so it is drawn
    // once.
    std::string written = Id(table.name);
    Ctx c;
    c.sources.push_back({&table, written});
    c.tuples = std::max<int64_t>(1, static_cast<int64_t>(table.rows.size()));
    c.qualifyPercent = 15;
    std::vector<int> columns;
    for (size_t k = 0; k < table.columns.size(); ++k) columns.push_back(static_cast<int>(k));
    for (size_t i = columns.size(); i > 1; --i)
      std::swap(columns[i - 1], columns[static_cast<size_t>(r.Below(static_cast<int>(i)))]);
    columns.resize(
        static_cast<size_t>(r.Between(1, std::min<int>(2, static_cast<int>(columns.size())))));
    std::string sets;
    std::string setsS;
    for (size_t i = 0; i < columns.size(); ++i) {
      const ModelColumn& column = table.columns[static_cast<size_t>(columns[i])];
      Expr e = StoredValue(column, c, false);
      std::string lhs = (i > 0 ? ", " : "") + Id(column.name) + " = ";
      sets += lhs + e.v;
      setsS += lhs + e.s;
    }
    std::string head = K("UPDATE") + " " + written + " " + K("SET") + " ";
    std::string where;
    std::string whereS;
    if (r.Chance(75)) {
      Expr condition = Condition(c, 3);
      where = " " + K("WHERE") + " " + condition.v;
      whereS = " " + K("WHERE") + " " + condition.s;
    }
    return Finish(StatementKind::kChange, head + sets + where, head + setsS + whereS);
  }

  Statement Delete() {
    const ModelTable& table = AnyTable();
    g.mPending.insert(table.name);
    std::string written = Id(table.name);
    Ctx c;
    c.sources.push_back({&table, written});
    c.qualifyPercent = 15;
    std::string head = K("DELETE") + " " + K("FROM") + " " + written;
    // One delete in ten has no WHERE and empties the table, so later statements also meet tables
    // without rows.
    if (r.Chance(10)) return Finish(StatementKind::kChange, head, head);
    Expr condition = Condition(c, 3);
    std::string where = " " + K("WHERE") + " ";
    return Finish(StatementKind::kChange, head + where + condition.v, head + where + condition.s);
  }

  // ---- Data definition ------------------------------------------------------------------------

  // Columns get names never used before, so a name alone finds one column in any join of
  // different tables.
  std::string NewColumnName() { return "c" + std::to_string(g.mNextColumn++); }

  // Returns this engine's spelling first, SQLite's second. The SQLite type is fixed as TEXT or
  // INTEGER because ReadModel tells text columns by exactly that word.
  std::pair<std::string, std::string> ColumnDefinition(const std::string& name, bool text) {
    static const char* const kTextTypes[] = {"varchar", "text", "string", "VARCHAR", "Text"};
    static const char* const kIntTypes[] = {"integer", "INTEGER", "Integer"};
    std::string v = name + " " + (text ? kTextTypes[r.Below(5)] : kIntTypes[r.Below(3)]);
    if (r.Chance(15)) v += " " + K("NOT") + " " + K("NULL");
    // SQLite columns get the defaults this engine's columns have, so rows that leave a column
    // out read the same value on both sides.
    std::string s = name + (text ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0");
    return {v, s};
  }

  bool Exists(const std::string& name) const {
    for (const ModelTable& table : model.tables) {
      if (table.name == name) return true;
    }
    return false;
  }

  Statement CreateTable() {
    std::string name;
    // Now and then a name that was dropped (or rolled back) earlier comes back.
    if (g.mNextTable > 1 && r.Chance(30)) {
      std::string old = "t" + std::to_string(r.Between(1, g.mNextTable - 1));
      // A name dropped in the open transaction is refused, because this engine removes the files
      // at COMMIT and rejects the name until then. When the old name cannot be used, a new number
      // is taken.
      if (!Exists(old) && g.mDropped.count(old) == 0) name = old;
    }
    if (name.empty()) name = "t" + std::to_string(g.mNextTable++);
    int count = r.Between(1, 4);
    std::string v = K("CREATE") + " " + K("TABLE") + " " + name + " (";
    std::string s = "CREATE TABLE " + name + " (";
    for (int i = 0; i < count; ++i) {
      bool text = i > 0 && r.Chance(40);
      auto [dv, ds] = ColumnDefinition(NewColumnName(), text);
      v += (i > 0 ? ", " : "") + dv;
      s += (i > 0 ? ", " : "") + ds;
    }
    return Finish(StatementKind::kDefinition, v + ")", s + ")");
  }

  // A table without pending changes (this engine refuses to alter or drop one that has them).
  const ModelTable* QuietTable() {
    // The pending set is the generator's own record, filled by changes and index statements and
    // emptied when a transaction ends. The result is null when no table is free of changes.
    std::vector<const ModelTable*> quiet;
    for (const ModelTable& table : model.tables) {
      if (g.mPending.count(table.name) == 0) quiet.push_back(&table);
    }
    if (quiet.empty()) return nullptr;
    return quiet[static_cast<size_t>(r.Below(static_cast<int>(quiet.size())))];
  }

  static bool Indexed(const ModelTable& table, const std::string& column) {
    for (const ModelIndex& index : table.indexes) {
      for (const std::string& name : index.columns) {
        if (name == column) return true;
      }
    }
    return false;
  }

  std::optional<Statement> DropTable() {
    // The last table is kept, so later statements have something to work on.
    if (model.tables.size() < 2) return std::nullopt;
    const ModelTable* table = QuietTable();
    if (table == nullptr) return std::nullopt;
    g.mDropped.insert(table->name);
    std::string v = K("DROP") + " " + K("TABLE") + " " + Id(table->name);
    // Copied before the suffix is added, as SQLite's DROP TABLE knows neither RESTRICT nor
    // CASCADE.
    std::string s = v;
    int pick = r.Below(3);
    if (pick == 1) v += " " + K("RESTRICT");
    if (pick == 2) v += " " + K("CASCADE");
    return Finish(StatementKind::kDefinition, v, s);
  }

  std::optional<Statement> AlterAdd() {
    const ModelTable* table = QuietTable();
    if (table == nullptr || static_cast<int>(table->columns.size()) >= g.mLimits.maxColumns)
      return std::nullopt;
    std::string column = NewColumnName();
    auto [dv, ds] = ColumnDefinition(column, r.Chance(40));
    std::string head = K("ALTER") + " " + K("TABLE") + " " + Id(table->name) + " " + K("ADD") + " ";
    return Finish(StatementKind::kDefinition, head + (r.Chance(50) ? K("COLUMN") + " " : "") + dv,
                  head + "COLUMN " + ds);
  }

  std::optional<Statement> AlterDrop() {
    const ModelTable* table = QuietTable();
    if (table == nullptr || table->columns.size() < 2) return std::nullopt;
    const ModelColumn& column =
        table->columns[static_cast<size_t>(r.Below(static_cast<int>(table->columns.size())))];
    if (Indexed(*table, column.name)) return std::nullopt;  // SQLite keeps indexed columns
    std::string head =
        K("ALTER") + " " + K("TABLE") + " " + Id(table->name) + " " + K("DROP") + " ";
    // This engine requires RESTRICT or CASCADE after the name, while SQLite accepts neither.
    std::string v = head + (r.Chance(50) ? K("COLUMN") + " " : "") + Id(column.name) + " " +
                    K(r.Chance(50) ? "RESTRICT" : "CASCADE");
    return Finish(StatementKind::kDefinition, v, head + "COLUMN " + Id(column.name));
  }

  std::optional<Statement> RenameColumn() {
    const ModelTable* table = QuietTable();
    if (table == nullptr) return std::nullopt;
    const ModelColumn& column =
        table->columns[static_cast<size_t>(r.Below(static_cast<int>(table->columns.size())))];
    std::string head =
        K("ALTER") + " " + K("TABLE") + " " + Id(table->name) + " " + K("RENAME") + " ";
    // The new name is no longer than the old (c14 and k14 take turns): a longer name would move
    // the column's schema record, and with it the column, to the end of the table's columns.
    std::string renamed = (column.name[0] == 'c' ? "k" : "c") + column.name.substr(1);
    // The number is unique among columns, so swapping the letter cannot meet an existing name: c14
    // becomes k14, and k14 becomes c14 again.
    std::string tail = Id(column.name) + " " + K("TO") + " " + renamed;
    return Finish(StatementKind::kDefinition, head + (r.Chance(50) ? K("COLUMN") + " " : "") + tail,
                  head + "COLUMN " + tail);
  }

  std::optional<Statement> CreateIndex() {
    const ModelTable& table = AnyTable();
    if (table.indexes.size() >= 3) return std::nullopt;
    g.mPending.insert(table.name);  // a new index is pending until COMMIT
    std::vector<int> columns;
    for (size_t k = 0; k < table.columns.size(); ++k) columns.push_back(static_cast<int>(k));
    for (size_t i = columns.size(); i > 1; --i)
      std::swap(columns[i - 1], columns[static_cast<size_t>(r.Below(static_cast<int>(i)))]);
    columns.resize(
        static_cast<size_t>(r.Between(1, std::min<int>(2, static_cast<int>(columns.size())))));
    // The counter gives each index a name of its own, which SQLite needs because index names there
    // belong to the database.
    std::string text = K("CREATE") + " " + K("INDEX") + " ix" + std::to_string(g.mNextIndex++) +
                       " " + K("ON") + " " + Id(table.name) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
      text += (i > 0 ? ", " : "") + Id(table.columns[static_cast<size_t>(columns[i])].name);
    text += ")";
    return Finish(StatementKind::kDefinition, text, text);
  }

  std::optional<Statement> DropIndex() {
    const ModelTable& table = AnyTable();
    if (table.indexes.empty()) return std::nullopt;
    g.mPending.insert(table.name);
    const ModelIndex& index =
        table.indexes[static_cast<size_t>(r.Below(static_cast<int>(table.indexes.size())))];
    // Index names belong to their table here (TABLE.INDEX) and to the database in SQLite.
    return Finish(StatementKind::kDefinition,
                  K("DROP") + " " + K("INDEX") + " " + Id(table.name) + "." + Id(index.name),
                  "DROP INDEX " + index.name);
  }

  // ---- Choice ---------------------------------------------------------------------------------

  Statement Choose() {
    int pick = r.Below(1000);
    // By the last digit of pick, one statement in ten is written in lower case and one in ten in
    // mixed case.
    style = pick % 10 == 0 ? 1 : pick % 10 == 1 ? 2 : 0;
    // With no table the result is a CREATE TABLE, which the other builders count on, since they
    // draw from model.tables unchecked. With one table a second is made half the time.
    if (model.tables.empty() || (static_cast<int>(model.tables.size()) < 2 && r.Chance(50)))
      return CreateTable();
    size_t rows = 0;
    for (const ModelTable& table : model.tables) rows += table.rows.size();
    if (rows < 4 && r.Chance(60)) return Insert();
    // Tables are kept about a third full, so that larger tables (and their files) are exercised.
    if (static_cast<int64_t>(rows) * 3 <
            static_cast<int64_t>(model.tables.size()) * g.mLimits.maxRowsPerTable &&
        r.Chance(25)) {
      // Two tables with a limit of 30 rows come here up to 19 rows in all, as 19 * 3 is less than
      // 60 and 20 * 3 is not.
      return r.Chance(50) ? InsertSelect() : Insert();
    }
    // A second draw, in thousandths: 47 percent queries, 35 percent changes, 9 percent transaction
    // ends and reopenings, and 9 percent definitions, which may turn into queries.
    pick = r.Below(1000);
    if (pick < 280) return RowSelect();
    if (pick < 390) return GroupSelect();
    if (pick < 440) return WholeSelect();
    if (pick < 470) return ConstantSelect();
    if (pick < 630) return Insert();
    if (pick < 670) return InsertSelect();
    if (pick < 760) return Update();
    if (pick < 820) return Delete();
    if (pick < 870) {
      // The statement ends the transaction, so nothing is pending any more and dropped names are
      // free again. The rollback and reopen cases clear the same two sets for the same reason.
      g.mPending.clear();
      g.mDropped.clear();
      return Finish(StatementKind::kCommit, K("COMMIT"), "COMMIT");
    }
    if (pick < 900) {
      g.mPending.clear();
      g.mDropped.clear();
      return Finish(StatementKind::kRollback, K("ROLLBACK"), "ROLLBACK");
    }
    if (pick < 910) {
      g.mPending.clear();
      g.mDropped.clear();
      // No text: reopening is a call on the engine, not a statement, so the kind alone says what
      // to do.
      return Finish(StatementKind::kReopen, "", "");
    }
    // Stays empty when the limits are reached or the builder finds no suitable table, column or
    // index; the last line then makes a query, so there is a statement to return in any case.
    std::optional<Statement> definition;
    if (pick < 930) {
      if (static_cast<int>(model.tables.size()) < g.mLimits.maxTables) definition = CreateTable();
    } else if (pick < 942) {
      definition = DropTable();
    } else if (pick < 962) {
      definition = AlterAdd();
    } else if (pick < 968) {
      definition = AlterDrop();
    } else if (pick < 974) {
      definition = RenameColumn();
    } else if (pick < 990) {
      definition = CreateIndex();
    } else {
      definition = DropIndex();
    }
    return definition ? *definition : RowSelect();
  }
};

Generator::Generator(uint64_t seed, GeneratorLimits limits) : mRandom(seed), mLimits(limits) {}

// Reads the model and changes only the generator's own state, so the caller must run the statement
// and pass an up-to-date model next time. Pending and dropped names are noted when a statement is
// made, not when it has run.
Statement Generator::Next(const Model& model) {
  Impl impl(*this, model);
  return impl.Choose();
}

}  // namespace vantor::difftest
