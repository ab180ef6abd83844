/*
 * Checks JSON text in one forward pass with a cursor, p_, that the scanning methods share: each
 * takes over where the last one stopped and leaves p_ just past what it accepted. On a fault p_
 * stays at the offending byte and Bad records the context, so Run can build the message from both.
 * A top-level object goes through TopObject, which records its members; nested values are checked
 * without being recorded. The functions after the scanner decode strings, measure arrays and word
 * type errors; decoding and measuring rely on text that was scanned before.
 */
#include "base/json_scan.h"

#include <cstdint>
#include <cstring>

#include "base/format.h"
#include "base/json_bytes.h"

namespace vellumix {
namespace {

// Also the size of stack_, so the depth test in Container keeps both the nesting limit and the
// array bound.
constexpr size_t kMaxDepth = 10000;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Index of the first byte in the 8 at p that is not an ASCII digit, or 8.
inline size_t DigitRun8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  // Per byte: below '0' by the borrow test, above '9' by adding 0x46 to the
  // low seven bits; any non-ASCII byte is a non-digit too. Only the lowest
  // flagged byte is used, so a borrow into higher bytes does no harm.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // Examples: ',' (0x2C) minus 0x30 borrows and sets its high bit; '9' plus 0x46 is 0x7F and stays
  // clear, while ':' gives 0x80. Masking the high bits first keeps the sums from carrying into the
  // next byte.
  uint64_t below = (w - kOnes * '0') & ~w & kHigh;          // byte < '0' (for ASCII)
  uint64_t above = ((w & ~kHigh) + kOnes * (0x7F - '9')) & kHigh;  // byte > '9'
  uint64_t non_digit = below | above | (w & kHigh);
  if (non_digit == 0) return 8;
  // This counts on a little-endian load, where the first byte in memory is the lowest. In
  // "123,4567" the comma flags bit 31, and 31 / 8 = 3 digits.
  return static_cast<size_t>(__builtin_ctzll(non_digit)) / 8;
}

// The scanner returns false at the first fault and records where and in
// which context it happened; the error text is built once, at the end.
class Scanner {
 public:
  explicit Scanner(std::string_view t) : s_(t), p_(t.data()), end_(t.data() + t.size()) {}

  Result<JsonTop> Run() {
    JsonTop top;
    SkipSpace();
    if (p_ == end_) return Fail(Error("unexpected end of JSON input"));
    top.kind = KindAt(*p_);
    bool ok = top.kind == JsonKind::kObject ? TopObject(top.members) : Value();
    if (!ok) return Fail(MakeError());
    SkipSpace();
    if (p_ != end_) {
      context_ = "after top-level value";
      return Fail(MakeError());
    }
    return top;
  }

 private:
  static JsonKind KindAt(char c) {
    switch (c) {
      case '{': return JsonKind::kObject;
      case '[': return JsonKind::kArray;
      case '"': return JsonKind::kString;
      case 't': case 'f': return JsonKind::kBool;
      case 'n': return JsonKind::kNull;
      // Any other first byte counts as a number for now; Number then refuses it when it is not
      // one, so a wrong guess is not returned.
      default: return JsonKind::kNumber;
    }
  }

  void SkipSpace() {
    while (p_ < end_ && IsSpace(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool Bad(const char* context) {
    // Keeps the pointer, not a copy, so context must outlive the scan; the callers pass string
    // literals or nullptr.
    context_ = context;
    return false;
  }

  // The offending byte is shown as the character of that number ('ï' for 0xEF).
  Error MakeError() const {
    // The end of the text outranks the recorded context, which lets callers pass one context for
    // both a wrong byte and no byte at all.
    if (context_ == nullptr || p_ >= end_) return Error("unexpected end of JSON input");
    if (std::strcmp(context_, "exceeded max depth") == 0) return Error(context_);
    if (std::strcmp(context_, "invalid UTF-8") == 0) return Error("invalid UTF-8 in string literal");
    unsigned char c = static_cast<unsigned char>(*p_);
    std::string shown;
    if (c == '\'') {
      shown = "\\'";
    } else if (c == '"') {
      shown = "\"";
    } else if (c >= 0x80) {
      AppendUtf8(shown, c);
    } else {
      std::string q = Quote(std::string(1, static_cast<char>(c)));
      shown = q.substr(1, q.size() - 2);
    }
    return Errorf("invalid character '%s' %s", shown, context_);
  }

  bool TopObject(std::vector<JsonMember>& members) {
    ++p_;  // '{'
    // The outer object counts as one level but does not write stack_[0]; a Container below it
    // starts at slot 1 and returns when depth_ is 1 again.
    depth_ = 1;
    SkipSpace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      // Also reached after a comma, so {"a":1,} fails here on the '}'.
      if (p_ >= end_ || *p_ != '"') return Bad("looking for beginning of object key string");
      const char* key_start = p_;
      if (!String()) return false;
      std::string key = DecodeJsonString(std::string_view(key_start, static_cast<size_t>(p_ - key_start)));
      SkipSpace();
      if (p_ >= end_ || *p_ != ':') return Bad("after object key");
      ++p_;
      SkipSpace();
      if (p_ >= end_) return Bad(nullptr);
      const char* value_start = p_;
      JsonKind kind = KindAt(*p_);
      if (!Value()) return false;
      members.push_back({std::move(key), kind,
                         std::string_view(value_start, static_cast<size_t>(p_ - value_start))});
      SkipSpace();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        SkipSpace();
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        return true;
      }
      return Bad("after object key:value pair");
    }
  }

  // One value of any kind at p_ (no leading white space).
  bool Value() {
    if (p_ >= end_) return Bad(nullptr);
    switch (*p_) {
      case '{': return Container('}');
      case '[': return Container(']');
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }

  // Objects and arrays, nested iteratively with an explicit stack of the
  // closing brackets still expected.
  bool Container(char close) {
    // State says what came last in the innermost container. For [1,{}] it goes kOpened,
    // kAfterValue, kAfterComma, then kOpened for the inner object and kAfterValue when '}' pops
    // it; the last ']' brings depth_ back to base.
    enum State { kOpened, kAfterComma, kAfterValue };
    size_t base = depth_;
    // Needs no depth test: Container is entered with depth_ 0 from Run or 1 from TopObject, since
    // deeper brackets are pushed in the loop below and do not come back through Value.
    stack_[depth_++] = close;
    ++p_;
    State state = kOpened;
    for (;;) {
      SkipSpace();
      const char want = stack_[depth_ - 1];
      const char c = p_ < end_ ? *p_ : '\0';
      if (state == kAfterValue && c == ',') {
        ++p_;
        state = kAfterComma;
        continue;
      }
      // A close is accepted after an opening bracket or a value, not after a comma: in [1,] the
      // ']' falls through to Value and fails as the beginning of a value.
      if (state != kAfterComma && p_ < end_ && c == want) {
        ++p_;
        if (--depth_ == base) return true;
        state = kAfterValue;
        continue;
      }
      if (state == kAfterValue) {
        return Bad(want == '}' ? "after object key:value pair" : "after array element");
      }
      if (want == '}') {
        if (c != '"' || p_ >= end_) return Bad("looking for beginning of object key string");
        if (!String()) return false;
        SkipSpace();
        if (p_ >= end_ || *p_ != ':') return Bad("after object key");
        ++p_;
        SkipSpace();
      }
      if (p_ < end_ && (*p_ == '{' || *p_ == '[')) {
        // Tested before the push, so depth_ can reach kMaxDepth but no write goes past stack_.
        if (depth_ >= kMaxDepth) return Bad("exceeded max depth");
        stack_[depth_++] = *p_ == '{' ? '}' : ']';
        ++p_;
        state = kOpened;
        continue;
      }
      if (p_ < end_ && (*p_ == '-' || IsDigit(static_cast<unsigned char>(*p_)))) {
        if (!Number()) return false;
      } else if (!Value()) {
        return false;
      }
      state = kAfterValue;
    }
  }

  bool Literal(std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k, ++p_) {
      if (p_ >= end_) return Bad(nullptr);
      if (*p_ != word[k]) {
        static const char* const kContexts[] = {
            "in literal true (expecting 'r')",  "in literal true (expecting 'u')",
            "in literal true (expecting 'e')",  "in literal false (expecting 'a')",
            "in literal false (expecting 'l')", "in literal false (expecting 's')",
            "in literal false (expecting 'e')", "in literal null (expecting 'u')",
            "in literal null (expecting 'l')",  "in literal null (expecting 'l')",
        };
        // Start of each word's group in kContexts, which has no entry for the first letter. For
        // "nulx" k is 3, so 7 + 3 - 1 = 9, the second 'l' of null.
        size_t first = word[0] == 't' ? 0 : word[0] == 'f' ? 3 : 7;
        return Bad(k == 0 ? "looking for beginning of value" : kContexts[first + k - 1]);
      }
    }
    return true;
  }

  // Skips a run of digits, eight bytes at a time where the text allows.
  void Digits() {
    while (end_ - p_ >= 8) {
      size_t n = DigitRun8(p_);
      p_ += n;
      if (n < 8) return;
    }
    while (p_ < end_ && IsDigit(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool Number() {
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    // A leading zero stands alone: "01" ends here after the '0', and the caller then refuses the
    // '1'.
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (p_ < end_ && IsDigit(static_cast<unsigned char>(*p_))) {
      Digits();
    } else {
      return Bad(negative ? "in numeric literal" : "looking for beginning of value");
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ >= end_ || !IsDigit(static_cast<unsigned char>(*p_))) {
        return Bad("after decimal point in numeric literal");
      }
      Digits();
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || !IsDigit(static_cast<unsigned char>(*p_))) {
        return Bad("in exponent of numeric literal");
      }
      Digits();
    }
    return true;
  }

  bool String() {
    ++p_;  // opening quote
    for (;;) {
      p_ = json_bytes::SkipPlain(p_, end_);
      if (p_ >= end_) return Bad(nullptr);
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        ++p_;
        if (p_ >= end_) return Bad(nullptr);
        switch (*p_) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++p_;
            continue;
          case 'u':
            ++p_;
            for (int k = 0; k < 4; ++k, ++p_) {
              if (p_ >= end_) return Bad(nullptr);
              if (!IsHex(static_cast<unsigned char>(*p_))) return Bad("in \\u hexadecimal character escape");
            }
            continue;
          default:
            return Bad("in string escape code");
        }
      }
      if (c < 0x20) return Bad("in string literal");
      if (c >= 0x80) {
        size_t len;
        DecodeUtf8(s_, static_cast<size_t>(p_ - s_.data()), len);
        if (len == 0) return Bad("invalid UTF-8");
        p_ += len;
        continue;
      }
      // SkipPlain stops at the start of a word, so plain bytes ahead of the special one, and the
      // last few bytes of the text, are stepped over one at a time.
      ++p_;
    }
  }

  std::string_view s_;
  const char* p_;
  const char* end_;
  const char* context_ = nullptr;  // nullptr: the text ended too early
  size_t depth_ = 0;
  // Left uninitialized: a slot has meaning once Container has pushed a bracket there and while it
  // lies below depth_.
  char stack_[kMaxDepth];
};

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  // Anything else is taken for 'A' to 'F', so callers must pass a hex digit.
  return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace

const char* JsonKindName(JsonKind k) {
  switch (k) {
    case JsonKind::kObject: return "object";
    case JsonKind::kArray: return "array";
    case JsonKind::kString: return "string";
    case JsonKind::kNumber: return "number";
    case JsonKind::kBool: return "bool";
    case JsonKind::kNull: return "null";
  }
  return "value";
}

// The raw spans in the result point into text, so its bytes must outlive them.
Result<JsonTop> ScanJson(std::string_view text) { return Scanner(text).Run(); }

std::string DecodeJsonString(std::string_view raw) {
  std::string out;
  if (raw.size() < 2) return out;
  raw = raw.substr(1, raw.size() - 2);
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    char e = raw[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (i + 4 >= raw.size()) break;  // cannot happen in scanned text
        char32_t cp = 0;
        for (int k = 1; k <= 4; ++k) cp = cp * 16 + HexValue(raw[i + k]);
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '\\' &&
            raw[i + 2] == 'u') {
          char32_t lo = 0;
          for (int k = 3; k <= 6; ++k) lo = lo * 16 + HexValue(raw[i + k]);
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          }
        }
        // A lone surrogate has no character of its own.
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
        AppendUtf8(out, cp);
        break;
      }
      default: out += e; break;  // '"', '\\', '/'
    }
  }
  return out;
}

std::string_view JsonTextAsParsed(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.substr(0, text.find('\0'));
}

JsonArrayShape ScanArrayShape(std::string_view raw) {
  JsonArrayShape shape;
  auto space = [](char c) { return IsSpace(static_cast<unsigned char>(c)); };
  // Elements are counted by the commas at depth 1 outside strings. In ["a,b", [1,2]] the comma in
  // the string and the one at depth 2 are ignored, so count is 2 and first is "a,b" with its
  // quotes.
  size_t depth = 0;
  size_t first_start = std::string_view::npos;
  bool in_string = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    // Must come before the switch: when the first element is itself an array or object, its
    // bracket raises depth to 2. Excluding ']' leaves an empty array at count 0.
    if (depth == 1 && first_start == std::string_view::npos && !space(c) && c != ']') {
      first_start = i;  // the first element begins
      shape.count = 1;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        // An array of one element has no comma to end first, so the closing bracket does.
        if (--depth == 0 && shape.first.empty() && first_start != std::string_view::npos) {
          shape.first = raw.substr(first_start, i - first_start);
        }
        break;
      case ',':
        if (depth == 1) {
          if (shape.count == 1 && shape.first.empty()) shape.first = raw.substr(first_start, i - first_start);
          ++shape.count;
        }
        break;
      default:
        break;
    }
  }
  // The first element's text ends before the white space that follows it.
  while (!shape.first.empty() && space(shape.first.back())) shape.first.remove_suffix(1);
  return shape;
}

JsonKind JsonKindOf(const Json& v) {
  if (v.is_object()) return JsonKind::kObject;
  if (v.is_array()) return JsonKind::kArray;
  if (v.is_string()) return JsonKind::kString;
  if (v.is_boolean()) return JsonKind::kBool;
  if (v.is_null()) return JsonKind::kNull;
  return JsonKind::kNumber;
}

Error JsonTypeError(JsonKind got, std::string_view member, std::string_view want) {
  if (member.empty()) {
    return Errorf("json: cannot unmarshal %s into value of type %s", JsonKindName(got), want);
  }
  return Errorf("json: cannot unmarshal %s into field %q of type %s", JsonKindName(got), member, want);
}

}  // namespace vellumix
