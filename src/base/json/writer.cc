#include "base/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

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

// A line break and the indentation of most lines, appended in one piece.
constexpr std::size_t kMaxPad = 64;
constexpr std::string_view kBreakAndPad =
    "\n                                                                ";
static_assert(kBreakAndPad.size() == kMaxPad + 1);
}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t i = 0;
  // Most texts (names, identifiers, times) need no escape at all.
  while (i < s.size() && Plain(s[i])) ++i;
  if (i == s.size()) {
    out.append(s);
    out.push_back('"');
    return;
  }
  std::size_t start = 0;  // beginning of the pending run copied verbatim
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (!d.valid) {
      out.append(s.data() + start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s.data() + start, i - start);
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += d.size;
      start = i;
      continue;
    }
    i += d.size;
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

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

void Writer::Newline(std::size_t depth) {
  const std::size_t pad = depth * static_cast<std::size_t>(indent_);
  if (pad <= kMaxPad) {
    out_.append(kBreakAndPad.substr(0, pad + 1));
    return;
  }
  out_.push_back('\n');
  out_.append(pad, ' ');
}

void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (top.count++ > 0) out_.push_back(',');
  if (indent_ > 0) Newline(stack_.size());
}

Writer::Mark Writer::Here() const {
  return {out_.size(), stack_.size(), stack_.empty() ? 0 : stack_.back().count, after_key_};
}

void Writer::Rewind(const Mark& m) {
  out_.resize(m.size);
  stack_.resize(m.depth);
  if (!stack_.empty()) stack_.back().count = m.count;
  after_key_ = m.after_key;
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
  AppendString(out_, key);
  out_.append(":  ", indent_ > 0 ? 2 : 1);
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendString(out_, s);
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
    while (from < json.size() && (json[from] == ' ' || json[from] == '\n' || json[from] == '\r' ||
                                  json[from] == '\t')) {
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
      case ' ': case '\n': case '\r': case '\t':
        break;
      case '"':
        in_string = true;
        out_.push_back(c);
        break;
      case '{': case '[': {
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
      case '}': case ']':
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

}  // namespace calmora::json
