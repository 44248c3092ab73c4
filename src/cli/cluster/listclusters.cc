#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/json/buffer.h"
#include "cli/cluster/cluster.h"
#include "cli/cluster/commands.h"
#include "cli/pflag/objectid.h"
#include "cli/util/description.h"

namespace calmora::cli::cluster {

namespace {

struct listClustersOptions {
  bool IncludeTerminated = false;
  pflag::ObjectID* ClusterID = nullptr;  // owned by the command's flag set
};

// `clusters` is always written: no clusters print as [].
struct listClustersOutput {
  std::vector<Cluster> Clusters;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusters", &listClustersOutput::Clusters));
};

std::string ListClustersHelp() {
  return util::Description()
      .Title("The `calmora list-clusters` command lists Managed Service clusters.")
      .Paragraph(
          "By default, only non-terminated clusters are listed. Use the `--include-terminated` "
          "flag to include terminated clusters. Use the `--cluster-id` flag to view information "
          "about a specific cluster.")
      .Paragraph(
          "The command outputs `name`, `clusterID`, `region`, `size`, `state`, `version`, "
          "`firewallRanges`, `createdAt`, `expiresAt`, and `terminatedAt` values of each "
          "cluster.")
      .Paragraph(
          "`name` is the name of the cluster specified in the `calmora create-cluster "
          "--cluster-name` command.")
      .Paragraph(
          "`clusterID` is the ID of the cluster. It may be used as input to the commands "
          "`calmora suspend-cluster`, `calmora resume-cluster`, `calmora terminate-cluster`, and "
          "`calmora list-clusters` (this command) under the `--cluster-id` flag.")
      .Paragraph(
          "`region` is the region where the cluster is located. Run `calmora list-regions "
          "--help` for more information.")
      .Paragraph(
          "`size` is the size of the cluster in decimals, the value of which is specified in the "
          "`calmora create-cluster --size` command.")
      .Paragraph(
          "`state` is the state of the cluster, which can have the following values: `Active`, "
          "`Terminated`, `Suspending`, `Suspended`, and `Resuming`.")
      .Paragraph(
          "`version` is the Calmora DB version in Semantic Versioning (SemVer) format, e.g., "
          "7.5.8.")
      .Paragraph(
          "`firewallRanges` lists IPs in CIDR notation from where the cluster may be reached, "
          "e.g., 203.0.113.38/32. If no value is returned, it indicates that a cluster can be "
          "reached from any IP address.")
      .Paragraph("`createdAt` indicates the creation timestamp in UTC.")
      .Paragraph(
          "`expiresAt` indicates the expiration timestamp in UTC. The cluster never expires if a "
          "value is not specified for this option.")
      .Paragraph(
          "`terminatedAt` indicates the termination timestamp in UTC. The cluster is not "
          "terminated if a value is not specified for this option.")
      .Example("calmora list-clusters", "lists non-terminated clusters")
      .Example("calmora list-clusters --include-terminated",
               "lists all clusters including terminated clusters")
      .Example("calmora list-clusters --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19",
               "lists information about a single cluster in any state")
      .String();
}

// Writes each cluster of the list, as it arrives, as an element of the
// envelope's data.clusters: only the output text grows with the list.
//
// On a long list printing costs about half as much as decoding, and the
// thread that decodes sets the pace; so past the first clusters they are printed on
// a thread of their own, from batches of records the decoding fills in turn
// (Room) and the printing empties again. Begin, Element and Room are called
// on the decoding side, one call at a time; WhileReceiving on the receiving
// thread; Finish once the list has been decoded.
class listWriter final : public graph::publicclient::ElementReceiver<graph::publicclient::Cluster> {
  using Record = graph::publicclient::Cluster;

 public:
  explicit listWriter(json::Writer& w) : w_(w), start_(w.Here()) {}
  listWriter(const listWriter&) = delete;
  listWriter& operator=(const listWriter&) = delete;

  // A list that failed is not printed further: the printing thread stops
  // where it is.
  ~listWriter() {
    if (!printer_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      closed_ = abandoned_ = true;
    }
    printer_cv_.notify_one();
    printer_.join();
  }

  Status Begin() override {
    // A list that comes again replaces what was written of the first.
    Drain(/*print_held=*/false);
    w_.Rewind(start_);
    return Ok();
  }
  void AnswerSize(std::size_t bytes) override {
    // The printed list runs a little longer than the answer (indentation
    // against the members left out). Room that is never written costs
    // address space only, while growing later copies the whole text into
    // fresh pages: so the room is made once, generously. It is only a
    // hint: an announced length too large to reserve changes nothing.
    try {
      json::ReserveMore(w_.out(), bytes + bytes / 2 + (64 << 10));
    } catch (const std::exception&) {
      return;
    }
    room_ = w_.out().data();
    room_end_ = room_ + w_.out().capacity();
    prefaulted_ = room_ + w_.out().size();
  }
  Record* Room() override {
    if (filling_ == nullptr) return nullptr;
    // A record is emptied when it is handed out, where it is filled: what
    // it held was allocated on this thread, and freeing all of a batch at
    // once (or on the printing thread) costs the allocator far more than
    // freeing one and allocating the next.
    Record& r = (*filling_)[filled_];
    if (filled_ < dirty_) r = Empty();
    return &r;
  }
  Status Element(Record& c) override {
    if (filling_ == nullptr) {
      Print(c);
      if (++printed_here_ == kPrintHereFirst) StartPrinter();
      return Ok();
    }
    Record& slot = (*filling_)[filled_];
    if (&c != &slot) slot = std::move(c);
    if (++filled_ == kBatch) Hand();
    return Ok();
  }
  // Prints what is still held and waits for the printing to end; the text
  // is then complete. An exception the printing thread met is thrown here.
  void Finish() { Drain(/*print_held=*/true); }

  void WhileReceiving() override {
    // The pages of the text are cleared by the kernel when first touched,
    // which costs about a fifth of printing a long list. The receiving
    // thread mostly waits for the parsing one, so it touches them first,
    // a little ahead of the text and never beyond it by much more.
    if (room_ == nullptr || cannot_prefault_ || left_room_.load(std::memory_order_relaxed)) {
      return;
    }
    const char* want =
        std::min(room_end_, room_ + written_.load(std::memory_order_relaxed) + kAhead);
    if (want <= prefaulted_) return;
    if (!json::Prefault(prefaulted_, static_cast<std::size_t>(want - prefaulted_))) {
      cannot_prefault_ = true;
      return;
    }
    prefaulted_ = want;
  }

 private:
  static constexpr std::size_t kAhead = std::size_t{4} << 20;
  // Short lists are printed as they are decoded; a thread pays off only
  // once there are many.
  static constexpr std::size_t kPrintHereFirst = 1024;
  static constexpr std::size_t kBatch = 256;
  static constexpr std::size_t kBatches = 4;
  using Batch = std::vector<Record>;

  // Prints one cluster; on the printing thread once there is one.
  void Print(const Record& c) {
    // Most clusters print in well under this; a longer one just makes the
    // text grow by itself.
    json::ReserveMore(w_.out(), 4096);
    // Printed from the record in place: moving a record this large costs
    // more than printing its short texts.
    WriteCluster(w_, c);
    if (w_.out().data() != room_) {
      left_room_.store(true, std::memory_order_relaxed);
    } else {
      written_.store(w_.out().size(), std::memory_order_relaxed);
    }
  }

  void StartPrinter() {
    try {
      batches_.resize(kBatches);
      for (Batch& b : batches_) b.resize(kBatch);
      printer_ = std::thread([this] { PrintLoop(); });
    } catch (const std::exception&) {
      return;  // printed here to the end
    }
    for (std::size_t i = 1; i < kBatches; ++i) printed_.push_back(&batches_[i]);
    filling_ = &batches_[0];
    filled_ = 0;
  }

  // Queues the batch being filled and takes a printed one, waiting for the
  // printing to finish one if need be.
  void Hand() {
    std::unique_lock lock(mu_);
    if (failure_) std::rethrow_exception(failure_);
    full_.push_back({filling_, filled_});
    printer_cv_.notify_one();
    decoder_cv_.wait(lock, [&] { return !printed_.empty() || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    filling_ = printed_.front();
    printed_.pop_front();
    filled_ = 0;
    dirty_ = kBatch;
  }

  // Waits until every queued batch has been printed. With `print_held` the
  // batch being filled is printed too and the printing thread ends; without,
  // that batch is emptied and filled again from its start.
  void Drain(bool print_held) {
    if (filling_ == nullptr) return;
    if (!print_held) {
      dirty_ = std::max(dirty_, filled_);
      filled_ = 0;
    }
    std::unique_lock lock(mu_);
    if (print_held) {
      if (filled_ > 0) full_.push_back({filling_, filled_});
      closed_ = true;
    }
    printer_cv_.notify_one();
    decoder_cv_.wait(lock, [&] { return (full_.empty() && !printing_) || failure_; });
    const std::exception_ptr failure = failure_;
    lock.unlock();
    if (print_held) {
      printer_.join();
      filling_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
  }

  void PrintLoop() {
    try {
      for (;;) {
        std::pair<Batch*, std::size_t> batch;
        {
          std::unique_lock lock(mu_);
          printing_ = false;
          decoder_cv_.notify_one();
          printer_cv_.wait(lock, [&] { return !full_.empty() || closed_; });
          if (abandoned_ || full_.empty()) return;
          batch = full_.front();
          full_.pop_front();
          printing_ = true;
        }
        for (std::size_t i = 0; i < batch.second; ++i) Print((*batch.first)[i]);
        std::lock_guard lock(mu_);
        printed_.push_back(batch.first);
      }
    } catch (...) {
      std::lock_guard lock(mu_);
      failure_ = std::current_exception();
      printing_ = false;
      decoder_cv_.notify_one();
    }
  }

  static const Record& Empty() {
    static const Record empty{};
    return empty;
  }

  json::Writer& w_;
  const json::Writer::Mark start_;
  // The room reserved from the answer's length, and how far its pages were
  // touched ahead of the text (WhileReceiving). The room is set before the
  // answer's body is parsed and only read after that; prefaulted_ and
  // cannot_prefault_ are the receiving thread's.
  const char* room_ = nullptr;
  const char* room_end_ = nullptr;
  const char* prefaulted_ = nullptr;
  bool cannot_prefault_ = false;
  // Written by the printing side: how long the text is, and whether it
  // outgrew the room (which then no longer holds it).
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> left_room_{false};

  // The decoding side's: clusters printed before the thread started, the
  // batch being filled (null while printing here), how many it holds, and
  // which of its records are not empty yet.
  std::size_t printed_here_ = 0;
  Batch* filling_ = nullptr;
  std::size_t filled_ = 0;
  std::size_t dirty_ = 0;  // records of the batch that still hold an earlier one

  std::vector<Batch> batches_;
  std::thread printer_;
  std::mutex mu_;
  std::condition_variable printer_cv_, decoder_cv_;
  // Guarded by mu_: batches waiting to be printed (with their counts), and
  // printed ones waiting to be filled again.
  std::deque<std::pair<Batch*, std::size_t>> full_;
  std::deque<Batch*> printed_;
  bool printing_ = false;   // a batch is being printed
  bool closed_ = false;     // nothing more will be queued
  bool abandoned_ = false;  // nor printed
  std::exception_ptr failure_;
};

Status Run(config::Env& env, const listClustersOptions& options, const cmdline::Flag& id_flag) {
  if (id_flag.changed) {
    Result<graph::publicclient::Cluster> c = env.Cluster(env.BackgroundCtx, *options.ClusterID);
    // Whatever the service says, the user only learns that the identifier
    // names no cluster they can see.
    if (!c) return env.Fail(Errorf("no cluster with the id ({})", options.ClusterID->String()));
    listClustersOutput out;
    out.Clusters.push_back(Cluster{std::move(*c)});
    return env.Success(std::move(out));
  }
  // The list can be far larger than anything else the program handles: it
  // is never held as records, only as the envelope's text, and a failure
  // anywhere in the answer still prints nothing of it.
  return env.SuccessFrom([&](json::Writer& w) -> Status {
    w.BeginObject();
    w.Key("clusters");
    w.BeginArray();
    listWriter each(w);
    if (Status st = env.ListClustersEach(env.BackgroundCtx, options.IncludeTerminated, each); !st) {
      return st;
    }
    each.Finish();
    w.EndArray();
    w.EndObject();
    return Ok();
  });
}

}  // namespace

std::unique_ptr<cmdline::Command> CmdList(config::Env& env) {
  auto options = std::make_shared<listClustersOptions>();
  auto cmd = std::make_unique<cmdline::Command>("list-clusters", "List Managed Service clusters",
                                                ListClustersHelp());
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;

  cmdline::FlagSet& flags = cmd->Flags();
  flags.Bool(&options->IncludeTerminated, "include-terminated", "", false,
             "Include terminated clusters");
  auto id = std::make_unique<pflag::ObjectID>();
  options->ClusterID = id.get();
  const cmdline::Flag& id_flag =
      flags.Var(std::move(id), "cluster-id", "", "ID of the cluster to list");

  cmd->run = [&env, options, &id_flag](cmdline::Command&, std::span<const std::string>) {
    return Run(env, *options, id_flag);
  };
  return cmd;
}

}  // namespace calmora::cli::cluster
