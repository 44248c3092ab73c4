// Printing a list result element by element, as the answer arrives, into a
// JSON text (ListPrinter): only the printed text grows with the list. The
// caller says how an element prints and opens the list in its writer; the
// parts of the list decoded on the receiving thread (parse_ahead.h) are
// printed apart and spliced in here, so the caller holds no thread rule.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/json/buffer.h"
#include "base/json/writer.h"
#include "graph/publicclient/client.h"

namespace calmora::graph::publicclient {

template <typename E>
class ListPrinter final : public ElementReceiver<E> {
 public:
  // Prints one element with the writer.
  using Print = void (*)(json::Writer& w, const E& element);

  // The elements are printed with `w` as the values of the container open
  // in it now.
  ListPrinter(json::Writer& w, Print print)
      : w_(w), print_(print), start_(w.Here()), part_layout_(w.Continuation(unused_)) {}

  Status Begin() override {
    // A list that comes again replaces what was printed of the first.
    w_.Rewind(start_);
    return Ok();
  }

  void AnswerSize(std::size_t bytes) override {
    // The printed list runs about as long as the answer, give or take the
    // layout (folded line breaks, members left out). Room that is never
    // written costs address space only, while growing later copies the
    // whole text into fresh pages: so the room is made once, generously. It
    // is only a hint: an announced length too large to reserve changes
    // nothing. The parts print into a text of their own, which takes a
    // part of the list.
    try {
      json::ReserveMore(w_.out(), bytes + bytes / 2 + (64 << 10));
      json::ReserveMore(*PartsText(), bytes + (64 << 10));
    } catch (const std::exception&) {
    }
  }

  Status Element(const E& e) override {
    // Most elements print in well under this; a longer one just makes the
    // text grow by itself.
    json::ReserveMore(w_.out(), 4096);
    // Printed from the client's record in place: moving a record this large
    // costs more than printing its short texts.
    print_(w_, e);
    return Ok();
  }

  std::unique_ptr<ElementReceiver<E>> Part() override {
    return std::make_unique<PartPrinter>(part_layout_, print_, PartsText());
  }
  void Join(ElementReceiver<E>& part) override {
    auto& p = static_cast<PartPrinter&>(part);
    w_.Splice(p.text_, p.begin_, p.end_ - p.begin_);
  }

 private:
  // A part of the list printed on the receiving thread, to the end of the
  // text that all parts share (only that thread writes it, and only the
  // parsing thread reads its spliced places once the whole answer is in).
  class PartPrinter final : public ElementReceiver<E> {
   public:
    PartPrinter(const json::Writer& layout, Print print, std::shared_ptr<std::string> text)
        : text_(std::move(text)),
          w_(layout.Continuation(*text_)),
          print_(print),
          begin_(text_->size()),
          end_(begin_) {}
    Status Begin() override {
      // Whatever a failed part left is never spliced.
      begin_ = end_ = text_->size();
      return Ok();
    }
    Status Element(const E& e) override {
      json::ReserveMore(*text_, 4096);
      print_(w_, e);
      if (w_.error()) return Fail(*w_.error());
      end_ = text_->size();
      return Ok();
    }

   private:
    friend class ListPrinter;
    std::shared_ptr<std::string> text_;
    json::Writer w_;
    Print print_;
    std::size_t begin_, end_;  // what it printed in the text
  };

  // The text the parts share, made when first wanted (on the receiving
  // thread: AnswerSize and Part are called there).
  const std::shared_ptr<std::string>& PartsText() {
    if (parts_text_ == nullptr) parts_text_ = std::make_shared<std::string>();
    return parts_text_;
  }

  json::Writer& w_;
  const Print print_;
  const json::Writer::Mark start_;
  // How a part is laid out: as the list's elements after the first. Made
  // before the answer arrives and only read afterwards.
  std::string unused_;
  const json::Writer part_layout_;
  std::shared_ptr<std::string> parts_text_;  // the receiving thread's
};

}  // namespace calmora::graph::publicclient
