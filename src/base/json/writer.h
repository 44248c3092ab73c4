// A small streaming JSON writer with exactly the output forms the program
// promises: compact or indented by a fixed number of spaces, empty objects
// and lists as {} and [], strings escaped with \u003c \u003e \u0026 for
// < > &, \u2028 and \u2029, \u00XX for control characters other than
// \n \r \t, and \ufffd for each byte that is not valid UTF-8. Numbers are
// written in their shortest round-trip form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace calmora::json {

// Appends s as a JSON string literal, quotes included.
void AppendString(std::string& out, std::string_view s);

// Appends the shortest round-trip form of a finite double (fixed notation for
// magnitudes in [1e-6, 1e21), exponent notation otherwise, "e-7" not "e-07").
// `bits32` formats as a 32-bit float would be.
void AppendDouble(std::string& out, double v, bool bits32 = false);

// How an indenting writer holds its line breaks. kFolded holds each line
// break with the indentation after it as one byte below 0x20, which the
// JSON text cannot otherwise hold (strings escape those bytes): a long
// indented list is held in over a quarter less room, and Unfolder writes
// it out as kSpelled would have written it.
enum class Breaks { kSpelled, kFolded };

class Writer {
 public:
  // indent == 0 writes compact JSON; otherwise every member and element
  // stands on its own line, indented by `indent` spaces per level.
  explicit Writer(std::string& out, int indent = 0, Breaks breaks = Breaks::kSpelled)
      : out_(out), indent_(indent), folded_(breaks == Breaks::kFolded) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  // A key made only of bytes written as they are (see PlainString), such as
  // a member name spelled out in the program: copied without a scan.
  void PlainKey(std::string_view key);
  // Whether `s` is made only of bytes written as they are, so that
  // PlainKey and PlainString may take it.
  static bool IsPlain(std::string_view s);

  void String(std::string_view s);
  // A string made only of bytes that are written as they are (printable
  // ASCII other than " \ < > &), such as a formatted number or time; it is
  // copied without looking for escapes. Any other byte in s is a fault of
  // the caller and would make the output wrong.
  void PlainString(std::string_view s);
  void Int(std::int64_t v);
  void Uint(std::uint64_t v);
  // A non-finite value records the error "json: unsupported value: <v>".
  void Double(double v, bool bits32 = false);
  void Bool(bool v);
  void Null();
  // A value already encoded as valid JSON; re-laid out to match this writer.
  void Raw(std::string_view json);
  // Ends the text with a line break (held as the writer holds its breaks).
  void EndLine() { Newline(0); }

  // A writer for text that is written apart and joined to this one later
  // (Splice) after at least one more value of the container open now: the
  // same layout and depth, its first value preceded by a separator. Open
  // containers are this writer's to close.
  Writer Continuation(std::string& out) const;
  // The `size` bytes of `text` from `from`, written by a continuation of
  // this writer, come here. They are referred to rather than copied in:
  // `text` may go on growing (elsewhere) until the whole text is taken,
  // which is then the pieces that Pieces() gives, in order.
  void Splice(std::shared_ptr<const std::string> text, std::size_t from, std::size_t size);
  // The whole text: what was written here, with the spliced texts at their
  // places (the written text alone when nothing was spliced).
  std::vector<std::string_view> Pieces() const;

  // A place in the text to come back to with Rewind.
  struct Mark {
    std::size_t size;
    std::size_t depth;
    std::size_t count;
    bool after_key;
    std::size_t spliced;
  };
  Mark Here() const;
  // Drops everything written since `m` was taken, as if it had never been
  // written. The container open when `m` was taken must still be open.
  void Rewind(const Mark& m);

  // The first error recorded while writing, if any; the text is then
  // incomplete and must not be used.
  const std::optional<Error>& error() const { return error_; }
  void SetError(Error e) {
    if (!error_) error_ = std::move(e);
  }

  std::string& out() { return out_; }
  int indent() const { return indent_; }

 private:
  void BeforeValue();
  // The open container holds a value now (written elsewhere): the next one
  // is preceded by a separator.
  void AfterValue() {
    if (!stack_.empty() && stack_.back().count == 0) stack_.back().count = 1;
  }
  // What goes before the next value or key (nothing after a key or outside
  // any container; else a comma and line break as the layout wants), which
  // is counted in its container.
  std::string_view Separator();
  // A line break (after a comma if `comma`) and the indentation of `depth`:
  // appended, or as a text that stays valid until the next call.
  void Newline(std::size_t depth, bool comma = false);
  std::string_view LineBreak(std::size_t depth, bool comma) {
    if (folded_) {
      if (depth <= kFoldedDepths) return {kFoldedBreaks[depth].data() + !comma, 1u + comma};
      return DeepFoldedBreak(depth, comma);
    }
    const std::size_t pad = depth * static_cast<std::size_t>(indent_);
    if (break_and_pad_.size() < pad + 2) break_and_pad_.resize(pad + 2, ' ');
    return std::string_view(break_and_pad_.data() + (comma ? 0 : 1), pad + 1 + comma);
  }

  // Folded line breaks as the text holds them: after a comma or not, the
  // byte 0x01 + depth up to kFoldedDepths, then spaces for any deeper level.
  static constexpr std::size_t kFoldedDepths = 30;
  static constexpr auto kFoldedBreaks = [] {
    std::array<std::array<char, 2>, kFoldedDepths + 1> t{};
    for (std::size_t d = 0; d <= kFoldedDepths; ++d) t[d] = {',', static_cast<char>(1 + d)};
    return t;
  }();
  std::string_view DeepFoldedBreak(std::size_t depth, bool comma);
  friend class Unfolder;

  struct Level {
    bool object;
    std::size_t count;
  };
  struct Spliced {
    std::size_t at;  // where in out_ it goes
    std::shared_ptr<const std::string> text;
    std::size_t from, size;
  };
  std::string& out_;
  int indent_;
  bool folded_;
  std::vector<Spliced> spliced_;
  std::vector<Level> stack_;
  bool after_key_ = false;
  // A comma, a line break and the deepest indentation met so far: every
  // line break is one append of a prefix or an inner part of it.
  std::string break_and_pad_ = ",\n";
  std::optional<Error> error_;
};

// Writes out the text of a writer with folded line breaks (Breaks::kFolded)
// as it would have been written with them spelled out: through a buffer of
// its own, handed to `out` whenever it fills and by Flush.
class Unfolder {
 public:
  using Out = std::function<void(std::string_view)>;
  Unfolder(const Writer& w, Out out);
  Unfolder(const Unfolder&) = delete;
  Unfolder& operator=(const Unfolder&) = delete;

  // Text of the writer, in order (its pieces may come one at a time).
  void Add(std::string_view folded);
  void Flush();

 private:
  static constexpr std::size_t kChunk = std::size_t{128} << 10;
  // Unfolds from p on, while o stays below `full`, at most `Slack()` past
  // it; where the text went on.
  char* Some(const char*& p, const char* end, char* o, const char* full) const;
  // Unfolds the byte c at o; where the text goes on.
  char* Break(char* o, unsigned char c) const;
  std::size_t Slack() const { return pad_.size() + 16; }

  std::size_t indent_;
  std::string pad_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  Out out_;
};

// The whole text of a writer with folded line breaks, as Unfolder writes
// it out.
void WriteUnfolded(const Writer& w, const Unfolder::Out& out);

}  // namespace calmora::json
