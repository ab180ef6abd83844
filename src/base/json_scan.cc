#include "base/json_scan.h"

#include <cstdint>
#include <cstring>

#include "base/format.h"

namespace vellumix {
namespace {

constexpr size_t kMaxDepth = 10000;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Word-at-a-time test: does any byte need the slow path inside a string
// ('"', '\\', a control character or a non-ASCII byte)?
bool NeedsSlowPath(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [&](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  uint64_t quote = has_zero(w ^ (kOnes * '"'));
  uint64_t slash = has_zero(w ^ (kOnes * '\\'));
  uint64_t ctrl = (w - kOnes * 0x20) & ~w & kHigh;  // some byte < 0x20
  uint64_t high = w & kHigh;
  return (quote | slash | ctrl | high) != 0;
}

class Scanner {
 public:
  explicit Scanner(std::string_view t) : s_(t), n_(t.size()) {}

  Result<JsonTop> Run() {
    SkipSpace();
    JsonTop top;
    if (i_ == n_) return Fail(Error("unexpected end of JSON input"));
    top.kind = KindAt(i_);
    if (top.kind == JsonKind::kObject) {
      if (auto st = TopObject(top.members); !st) return Fail(st.error());
    } else if (auto st = Value(); !st) {
      return Fail(st.error());
    }
    SkipSpace();
    if (i_ != n_) return Fail(Invalid("after top-level value"));
    return top;
  }

 private:
  JsonKind KindAt(size_t i) const {
    switch (s_[i]) {
      case '{': return JsonKind::kObject;
      case '[': return JsonKind::kArray;
      case '"': return JsonKind::kString;
      case 't': case 'f': return JsonKind::kBool;
      case 'n': return JsonKind::kNull;
      default: return JsonKind::kNumber;
    }
  }

  void SkipSpace() {
    while (i_ < n_ && IsSpace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }

  // The offending byte shown as the character of that number ('ï' for 0xEF).
  Error Invalid(std::string_view context) const {
    if (i_ >= n_) return Error("unexpected end of JSON input");
    unsigned char c = static_cast<unsigned char>(s_[i_]);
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
    return Errorf("invalid character '%s' %s", shown, context);
  }

  Status TopObject(std::vector<JsonMember>& members) {
    ++i_;  // '{'
    depth_ = 1;
    SkipSpace();
    if (i_ < n_ && s_[i_] == '}') {
      ++i_;
      return Ok();
    }
    for (;;) {
      if (i_ >= n_ || s_[i_] != '"') return Fail(Invalid("looking for beginning of object key string"));
      size_t key_start = i_;
      if (auto st = String(); !st) return st;
      std::string key = DecodeJsonString(s_.substr(key_start, i_ - key_start));
      SkipSpace();
      if (i_ >= n_ || s_[i_] != ':') return Fail(Invalid("after object key"));
      ++i_;
      SkipSpace();
      if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
      size_t value_start = i_;
      JsonKind kind = KindAt(i_);
      if (auto st = Value(); !st) return st;
      members.push_back({std::move(key), kind, s_.substr(value_start, i_ - value_start)});
      SkipSpace();
      if (i_ < n_ && s_[i_] == ',') {
        ++i_;
        SkipSpace();
        continue;
      }
      if (i_ < n_ && s_[i_] == '}') {
        ++i_;
        return Ok();
      }
      return Fail(Invalid("after object key:value pair"));
    }
  }

  // One value of any kind at i_ (no leading white space).
  Status Value() {
    if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
    switch (s_[i_]) {
      case '{': return Container('}');
      case '[': return Container(']');
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default:
        if (s_[i_] == '-' || IsDigit(static_cast<unsigned char>(s_[i_]))) return Number();
        return Fail(Invalid("looking for beginning of value"));
    }
  }

  // Objects and arrays, nested iteratively with an explicit stack of the
  // closing brackets still expected.
  Status Container(char close) {
    enum State { kOpened, kAfterComma, kAfterValue };
    std::string stack(1, close);
    ++i_;
    State state = kOpened;
    for (;;) {
      SkipSpace();
      const char want = stack.back();
      const char c = i_ < n_ ? s_[i_] : '\0';
      if (state == kAfterValue && c == ',') {
        ++i_;
        state = kAfterComma;
        continue;
      }
      if ((state == kAfterValue || state == kOpened) && i_ < n_ && c == want) {
        ++i_;
        stack.pop_back();
        if (stack.empty()) return Ok();
        state = kAfterValue;
        continue;
      }
      if (state == kAfterValue) {
        return Fail(Invalid(want == '}' ? "after object key:value pair" : "after array element"));
      }
      if (want == '}') {
        if (i_ >= n_ || s_[i_] != '"') return Fail(Invalid("looking for beginning of object key string"));
        if (auto st = String(); !st) return st;
        SkipSpace();
        if (i_ >= n_ || s_[i_] != ':') return Fail(Invalid("after object key"));
        ++i_;
        SkipSpace();
      }
      if (i_ < n_ && (s_[i_] == '{' || s_[i_] == '[')) {
        if (depth_ + stack.size() >= kMaxDepth) return Fail(Error("exceeded max depth"));
        stack.push_back(s_[i_] == '{' ? '}' : ']');
        ++i_;
        state = kOpened;
        continue;
      }
      if (auto st = Value(); !st) return st;
      state = kAfterValue;
    }
  }

  Status Literal(std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k, ++i_) {
      if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
      if (s_[i_] != word[k]) {
        return Fail(Invalid(Sprintf("in literal %s (expecting '%c')", word, word[k])));
      }
    }
    return Ok();
  }

  Status Number() {
    const char* p = s_.data() + i_;
    const char* end = s_.data() + n_;
    auto digit = [&] { return p < end && IsDigit(static_cast<unsigned char>(*p)); };
    auto fail = [&](std::string_view context) {
      i_ = static_cast<size_t>(p - s_.data());
      return Fail(Invalid(context));
    };
    if (*p == '-') ++p;
    if (p < end && *p == '0') {
      ++p;
    } else if (digit()) {
      while (digit()) ++p;
    } else {
      return fail("in numeric literal");
    }
    if (p < end && *p == '.') {
      ++p;
      if (!digit()) return fail("after decimal point in numeric literal");
      while (digit()) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digit()) return fail("in exponent of numeric literal");
      while (digit()) ++p;
    }
    i_ = static_cast<size_t>(p - s_.data());
    return Ok();
  }

  Status String() {
    ++i_;  // opening quote
    for (;;) {
      while (i_ + 8 <= n_) {
        uint64_t w;
        std::memcpy(&w, s_.data() + i_, 8);
        if (NeedsSlowPath(w)) break;
        i_ += 8;
      }
      if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return Ok();
      }
      if (c == '\\') {
        ++i_;
        if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
        switch (s_[i_]) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++i_;
            continue;
          case 'u':
            ++i_;
            for (int k = 0; k < 4; ++k, ++i_) {
              if (i_ >= n_) return Fail(Error("unexpected end of JSON input"));
              if (!IsHex(static_cast<unsigned char>(s_[i_]))) {
                return Fail(Invalid("in \\u hexadecimal character escape"));
              }
            }
            continue;
          default:
            return Fail(Invalid("in string escape code"));
        }
      }
      if (c < 0x20) return Fail(Invalid("in string literal"));
      if (c >= 0x80) {
        size_t len;
        DecodeUtf8(s_, i_, len);
        if (len == 0) return Fail(Error("invalid UTF-8 in string literal"));
        i_ += len;
        continue;
      }
      ++i_;
    }
  }

  std::string_view s_;
  size_t n_;
  size_t i_ = 0;
  size_t depth_ = 0;
};

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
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

Error JsonTypeError(JsonKind got, std::string_view member, std::string_view want) {
  if (member.empty()) {
    return Errorf("json: cannot unmarshal %s into value of type %s", JsonKindName(got), want);
  }
  return Errorf("json: cannot unmarshal %s into field %q of type %s", JsonKindName(got), member, want);
}

}  // namespace vellumix
