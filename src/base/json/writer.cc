#include "base/json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/short_bytes.h"
#include "base/utf8.h"

namespace calmora::json {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// The bytes written as they are: printable ASCII but for " \ < > &.
constexpr auto kPlain = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[b] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) t[static_cast<unsigned char>(c)] = false;
  return t;
}();

bool Plain(char c) { return kPlain[static_cast<unsigned char>(c)]; }

// Word-at-a-time tests on T (32 or 64 bits) holding sizeof(T) bytes.
template <class T>
constexpr T kOnes = static_cast<T>(0x0101010101010101ULL);
template <class T>
constexpr T kHighs = static_cast<T>(0x8080808080808080ULL);

// A byte where x is zero marks the high bit of the result (after & kHighs).
// A borrow can also mark bytes above a true zero, never below one, so the
// lowest mark is exact.
template <class T>
constexpr T ZeroBytes(T x) {
  return (x - kOnes<T>)&~x;
}

// The high bit of each byte of w that is not plain, with the same promise:
// the lowest mark is the first such byte, marks above it may be spurious.
// A byte below 0x20 borrows and one from 0x80 up has its high bit already;
// " and & are the bytes that give 0x26 once bit 2 is set, < and > those that
// give 0x3e once bit 1 is set.
template <class T>
constexpr T NotPlain(T w) {
  const T below_space_or_high = (w - static_cast<T>(kOnes<T> * 0x20)) | w;
  const T quote_amp = ZeroBytes<T>((w | static_cast<T>(kOnes<T> * 0x04)) ^ (kOnes<T> * 0x26));
  const T angle = ZeroBytes<T>((w | static_cast<T>(kOnes<T> * 0x02)) ^ (kOnes<T> * 0x3e));
  const T backslash = ZeroBytes<T>(w ^ static_cast<T>(kOnes<T> * '\\'));
  return (below_space_or_high | quote_amp | angle | backslash) & kHighs<T>;
}

// The index, within the word loaded from p, of the first byte that is not
// plain, ignoring the first `skip` bytes (already known to be plain, so they
// cannot disturb the marks of the rest); sizeof(T) if there is none.
template <class T>
std::size_t FirstNotPlain(const char* p, std::size_t skip = 0) {
  T w;
  std::memcpy(&w, p, sizeof w);
  T m = NotPlain(w);
  if constexpr (std::endian::native == std::endian::little) {
    m &= static_cast<T>(~T{0} << (8 * skip));
    return m == 0 ? sizeof(T) : static_cast<std::size_t>(std::countr_zero(m) >> 3);
  } else {
    m &= static_cast<T>(~T{0} >> (8 * skip));
    return m == 0 ? sizeof(T) : static_cast<std::size_t>(std::countl_zero(m) >> 3);
  }
}

// The index of the first byte of s at or after i that is not plain, or
// s.size(). Strings are scanned a word at a time, the last (partial) word
// by reading the word that ends with the string again: every key and value
// of a long listing passes through here, and most are short.
std::size_t SkipPlain(std::string_view s, std::size_t i) {
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n - i >= 8) {
    for (; i + 8 <= n; i += 8) {
      if (const std::size_t k = FirstNotPlain<std::uint64_t>(p + i); k < 8) return i + k;
    }
    if (i == n) return n;
    return n - 8 + FirstNotPlain<std::uint64_t>(p + n - 8, 8 - (n - i));
  }
  if (n - i >= 4) {
    if (const std::size_t k = FirstNotPlain<std::uint32_t>(p + i); k < 4) return i + k;
    i += 4;
    if (i == n) return n;
    return n - 4 + FirstNotPlain<std::uint32_t>(p + n - 4, 4 - (n - i));
  }
  while (i < n && Plain(p[i])) ++i;
  return i;
}

// Copies s to d and returns its end.
char* CopyText(char* d, std::string_view s) { return bytes::Copy(d, s.data(), s.size()); }

// Appends "s" followed by `tail`, where s is known to need no escape, growing
// the string once.
void AppendQuotedPlain(std::string& out, std::string_view s, std::string_view tail) {
  const std::size_t old = out.size();
  const std::size_t total = old + s.size() + 2 + tail.size();
  out.resize_and_overwrite(total, [&](char* d, std::size_t) {
    d += old;
    *d++ = '"';
    d = CopyText(d, s);
    *d++ = '"';
    CopyText(d, tail);
    return total;
  });
}

// The rest of AppendString once the first byte needing care is found at i.
void AppendEscaped(std::string& out, std::string_view s, std::size_t i) {
  out.push_back('"');
  std::size_t start = 0;  // beginning of the pending run copied verbatim
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.append(s.data() + start, i - start);
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default: {
          const char esc[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
          out.append(esc, sizeof esc);
        }
      }
      start = ++i;
    } else {
      const DecodedRune d = DecodeRune(s.substr(i));
      if (!d.valid) {
        out.append(s.data() + start, i - start);
        out += "\\ufffd";
        start = ++i;
      } else if (d.rune == 0x2028 || d.rune == 0x2029) {
        out.append(s.data() + start, i - start);
        out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
        i += d.size;
        start = i;
      } else {
        i += d.size;  // kept as it is, part of the pending run
      }
    }
    i = SkipPlain(s, i);
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

// Appends s as a JSON string literal followed by `tail`.
void AppendStringThen(std::string& out, std::string_view s, std::string_view tail) {
  // Most texts (names, identifiers, times) need no escape at all.
  const std::size_t i = SkipPlain(s, 0);
  if (i == s.size()) {
    AppendQuotedPlain(out, s, tail);
    return;
  }
  AppendEscaped(out, s, i);
  out.append(tail);
}

}  // namespace

void AppendString(std::string& out, std::string_view s) { AppendStringThen(out, s, {}); }

void AppendDouble(std::string& out, double v, bool bits32) {
  char buf[64];
  const double a = std::fabs(v);
  const bool exp_form = a != 0 && (bits32 ? (a < 1e-6f || a >= 1e21f) : (a < 1e-6 || a >= 1e21));
  const auto fmt = exp_form ? std::chars_format::scientific : std::chars_format::fixed;
  std::to_chars_result r = bits32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), fmt)
                                  : std::to_chars(buf, buf + sizeof buf, v, fmt);
  std::size_t n = r.ptr - buf;
  if (exp_form && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    // e-07 -> e-7
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

std::string_view Writer::DeepFoldedBreak(std::size_t depth, bool comma) {
  const std::size_t pad = (depth - kFoldedDepths) * static_cast<std::size_t>(indent_);
  if (break_and_pad_.size() != pad + 2 || break_and_pad_[1] != kFoldedBreaks.back()[1]) {
    break_and_pad_.assign(kFoldedBreaks.back().data(), 2);
    break_and_pad_.append(pad, ' ');
  }
  return std::string_view(break_and_pad_).substr(!comma);
}

void Writer::Newline(std::size_t depth, bool comma) {
  const std::string_view text = LineBreak(depth, comma);
  out_.append(text.data(), text.size());
}

std::string_view Writer::Separator() {
  if (after_key_) {
    after_key_ = false;
    return {};
  }
  if (stack_.empty()) return {};
  const bool comma = stack_.back().count++ > 0;
  if (indent_ > 0) return LineBreak(stack_.size(), comma);
  return comma ? std::string_view(",") : std::string_view();
}

void Writer::BeforeValue() {
  const std::string_view text = Separator();
  if (!text.empty()) out_.append(text.data(), text.size());
}

Writer::Mark Writer::Here() const {
  return {out_.size(), stack_.size(), stack_.empty() ? 0 : stack_.back().count, after_key_,
          spliced_.size()};
}

void Writer::Rewind(const Mark& m) {
  out_.resize(m.size);
  spliced_.resize(m.spliced);
  stack_.resize(m.depth);
  if (!stack_.empty()) stack_.back().count = m.count;
  after_key_ = m.after_key;
}

Writer Writer::Continuation(std::string& out) const {
  Writer w(out, indent_, folded_ ? Breaks::kFolded : Breaks::kSpelled);
  w.stack_ = stack_;
  w.break_and_pad_ = break_and_pad_;
  w.AfterValue();
  return w;
}

void Writer::Splice(std::shared_ptr<const std::string> text, std::size_t from, std::size_t size) {
  if (size == 0) return;
  AfterValue();
  spliced_.push_back({out_.size(), std::move(text), from, size});
}

std::vector<std::string_view> Writer::Pieces() const {
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * spliced_.size() + 1);
  const std::string_view all(out_);
  std::size_t at = 0;
  for (const Spliced& s : spliced_) {
    if (s.at > at) pieces.push_back(all.substr(at, s.at - at));
    pieces.push_back(std::string_view(*s.text).substr(s.from, s.size));
    at = s.at;
  }
  if (at < all.size() || pieces.empty()) pieces.push_back(all.substr(at));
  return pieces;
}

void Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  stack_.push_back({true, 0});
}

void Writer::EndObject() {
  const bool had = !stack_.empty() && stack_.back().count > 0;
  if (!stack_.empty()) stack_.pop_back();
  if (had && indent_ > 0) Newline(stack_.size());
  out_.push_back('}');
}

void Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  stack_.push_back({false, 0});
}

void Writer::EndArray() {
  const bool had = !stack_.empty() && stack_.back().count > 0;
  if (!stack_.empty()) stack_.pop_back();
  if (had && indent_ > 0) Newline(stack_.size());
  out_.push_back(']');
}

void Writer::Key(std::string_view key) {
  BeforeValue();
  AppendStringThen(out_, key, std::string_view(": ", indent_ > 0 ? 2 : 1));
  after_key_ = true;
}

bool Writer::IsPlain(std::string_view s) { return SkipPlain(s, 0) == s.size(); }

void Writer::PlainKey(std::string_view key) {
  assert(SkipPlain(key, 0) == key.size());
  // What comes before the key, the key and what follows it, in one append.
  const std::string_view lead = Separator();
  const std::size_t old = out_.size();
  const std::size_t total = old + lead.size() + key.size() + (indent_ > 0 ? 4 : 3);
  out_.resize_and_overwrite(total, [&](char* d, std::size_t) {
    d += old;
    d = CopyText(d, lead);
    *d++ = '"';
    d = CopyText(d, key);
    *d++ = '"';
    *d++ = ':';
    if (indent_ > 0) *d = ' ';
    return total;
  });
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendString(out_, s);
}

void Writer::PlainString(std::string_view s) {
  assert(SkipPlain(s, 0) == s.size());
  BeforeValue();
  AppendQuotedPlain(out_, s, {});
}

void Writer::Int(std::int64_t v) {
  BeforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr - buf);
}

void Writer::Uint(std::uint64_t v) {
  BeforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr - buf);
}

void Writer::Double(double v, bool bits32) {
  BeforeValue();
  if (!std::isfinite(v)) {
    std::string text = std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf");
    SetError(Error("json: unsupported value: " + text));
    out_ += "null";
    return;
  }
  AppendDouble(out_, v, bits32);
}

void Writer::Bool(bool v) {
  BeforeValue();
  out_ += v ? "true" : "false";
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}

void Writer::Raw(std::string_view json) {
  BeforeValue();
  // Re-lay the tokens of an already valid JSON value: drop insignificant
  // white space and, when indenting, break lines as this writer does.
  std::size_t depth = stack_.size();
  bool in_string = false;
  bool escaped = false;
  std::size_t i = 0;
  auto next_significant = [&](std::size_t from) {
    while (from < json.size() &&
           (json[from] == ' ' || json[from] == '\n' || json[from] == '\r' || json[from] == '\t')) {
      ++from;
    }
    return from;
  };
  for (; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      out_.push_back(c);
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case ' ':
      case '\n':
      case '\r':
      case '\t':
        break;
      case '"':
        in_string = true;
        out_.push_back(c);
        break;
      case '{':
      case '[': {
        out_.push_back(c);
        ++depth;
        const std::size_t j = next_significant(i + 1);
        if (j < json.size() && (json[j] == '}' || json[j] == ']')) {
          out_.push_back(json[j]);
          --depth;
          i = j;
        } else if (indent_ > 0) {
          Newline(depth);
        }
        break;
      }
      case '}':
      case ']':
        --depth;
        if (indent_ > 0) Newline(depth);
        out_.push_back(c);
        break;
      case ',':
        out_.push_back(c);
        if (indent_ > 0) Newline(depth);
        break;
      case ':':
        out_.push_back(c);
        if (indent_ > 0) out_.push_back(' ');
        break;
      default:
        out_.push_back(c);
    }
  }
}

Unfolder::Unfolder(const Writer& w, Out out)
    : indent_(static_cast<std::size_t>(w.indent())), out_(std::move(out)) {
  // A line break and the deepest folded indentation; it is always copied
  // whole, in a multiple of 16 bytes, and the part wanted kept.
  const std::size_t longest = 1 + Writer::kFoldedDepths * indent_;
  pad_.assign((longest + 15) / 16 * 16, ' ');
  pad_[0] = '\n';
  buffer_.reset(new char[kChunk + pad_.size() + 16]);
}

void Unfolder::Flush() {
  if (used_ > 0) out_(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

char* Unfolder::Break(char* o, unsigned char c) const {
  // A zero byte (which no writer holds) is kept as it is.
  if (c == 0) {
    *o = '\0';
    return o + 1;
  }
  for (std::size_t i = 0; i < pad_.size(); i += 16) std::memcpy(o + i, pad_.data() + i, 16);
  return o + 1 + (c - 1u) * indent_;
}

char* Unfolder::Some(const char*& p, const char* end, char* o, const char* full) const {
#ifdef __SSE2__
  // Sixteen bytes at a time: stored as they are, then kept up to the first
  // byte below 0x20 (if any), which is unfolded in their place.
  const __m128i top = _mm_set1_epi8(0x1f);
  while (end - p >= 16 && o < full) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    const auto below =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
    if (below == 0) {
      p += 16;
      o += 16;
      continue;
    }
    const int k = std::countr_zero(below);
    p += k;
    o = Break(o + k, static_cast<unsigned char>(*p++));
  }
#endif
  while (p < end && o < full) {
    const auto c = static_cast<unsigned char>(*p++);
    if (c >= 0x20) {
      *o++ = static_cast<char>(c);
    } else {
      o = Break(o, c);
    }
  }
  return o;
}

void Unfolder::Add(std::string_view folded) {
  const char* p = folded.data();
  const char* const end = p + folded.size();
  char* const begin = buffer_.get();
  for (;;) {
    used_ = static_cast<std::size_t>(Some(p, end, begin + used_, begin + kChunk) - begin);
    if (p == end) return;
    Flush();
  }
}

void WriteUnfolded(const Writer& w, const Unfolder::Out& out) {
  Unfolder unfolder(w, out);
  for (std::string_view piece : w.Pieces()) unfolder.Add(piece);
  unfolder.Flush();
}

}  // namespace calmora::json
