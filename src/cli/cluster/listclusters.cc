#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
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
class listWriter final : public graph::publicclient::ElementReceiver<graph::publicclient::Cluster> {
 public:
  explicit listWriter(json::Writer& w)
      : w_(w), start_(w.Here()), stretch_layout_(w.Continuation(unused_)) {}

  Status Begin() override {
    // A list that comes again replaces what was written of the first.
    w_.Rewind(start_);
    return Ok();
  }
  void AnswerSize(std::size_t bytes) override {
    // The printed list runs about as long as the answer, give or take the
    // layout (folded line breaks, members left out). Room that is never written costs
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
    // The stretches decoded apart (Stretch) take a part of the list.
    try {
      json::ReserveMore(*Stretches(), bytes + (64 << 10));
    } catch (const std::exception&) {
    }
  }
  Status Element(const graph::publicclient::Cluster& c) override {
    // Most clusters print in well under this; a longer one just makes the
    // text grow by itself.
    json::ReserveMore(w_.out(), 4096);
    // Printed from the client's record in place: moving a record this large
    // costs more than printing its short texts.
    WriteCluster(w_, c);
    if (w_.out().data() != room_) {
      left_room_.store(true, std::memory_order_relaxed);
    } else {
      written_.store(w_.out().size(), std::memory_order_relaxed);
    }
    return Ok();
  }
  // A stretch of the list printed apart, on the receiving thread, to the
  // end of the text that all stretches share; it is spliced into the
  // envelope where it belongs by its place in that text, which only the
  // receiving thread touches until the envelope is written.
  class stretchWriter final : public ElementReceiver<graph::publicclient::Cluster> {
   public:
    stretchWriter(const json::Writer& layout, std::shared_ptr<std::string> text)
        : text_(std::move(text)),
          w_(layout.Continuation(*text_)),
          begin_(text_->size()),
          end_(begin_) {}
    Status Begin() override {
      // Whatever a failed stretch left is never spliced.
      begin_ = end_ = text_->size();
      return Ok();
    }
    Status Element(const graph::publicclient::Cluster& c) override {
      json::ReserveMore(*text_, 4096);
      WriteCluster(w_, c);
      if (w_.error()) return Fail(*w_.error());
      end_ = text_->size();
      return Ok();
    }

   private:
    friend class listWriter;
    std::shared_ptr<std::string> text_;
    json::Writer w_;
    std::size_t begin_, end_;  // what it wrote in the text
  };
  std::unique_ptr<ElementReceiver> Stretch() override {
    return std::make_unique<stretchWriter>(stretch_layout_, Stretches());
  }
  void Join(ElementReceiver& stretch) override {
    auto& part = static_cast<stretchWriter&>(stretch);
    w_.Splice(part.text_, part.begin_, part.end_ - part.begin_);
  }

  // The text the stretches share, made when first wanted.
  const std::shared_ptr<std::string>& Stretches() {
    if (stretches_ == nullptr) stretches_ = std::make_shared<std::string>();
    return stretches_;
  }

  void WhileReceiving() override {
    // The pages of the text are cleared by the kernel when first touched,
    // which costs a fifth of printing a long list or more. The receiving
    // thread is here when it has time for it, so it touches them first, a
    // little ahead of the text and never beyond it by much more; pages it
    // did not get to are cleared as the parsing thread writes to them.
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
  static constexpr std::size_t kAhead = std::size_t{1} << 20;

  json::Writer& w_;
  const json::Writer::Mark start_;
  // How a stretch of the list is laid out: as the list's elements after
  // the first. Made before the answer arrives and only read afterwards.
  std::string unused_;
  const json::Writer stretch_layout_;
  // Where the stretches print: the receiving thread's alone until the
  // envelope is written.
  std::shared_ptr<std::string> stretches_;
  // The room reserved from the answer's length, and how far its pages were
  // touched ahead of the text (WhileReceiving). The room is set before the
  // answer's body is parsed and only read after that, by both threads;
  // prefaulted_ and cannot_prefault_ are the receiving thread's.
  const char* room_ = nullptr;
  const char* room_end_ = nullptr;
  const char* prefaulted_ = nullptr;
  bool cannot_prefault_ = false;
  // Written by the parsing thread: how long the text is, and whether it
  // outgrew the room (which then no longer holds it).
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> left_room_{false};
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
