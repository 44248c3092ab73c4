// The public API client: builds each operation's request from its document
// (expanded with the client's fragment set) and variables, runs it, and
// returns the value of the document's top-level field.
//
// An operation is data (Operation, operations.h): its document, its variable
// names and its result field. Call runs any of them; the named operations
// below are Call with their data.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "graph/account.h"
#include "graph/billing_account.h"
#include "graph/cluster_actions.h"
#include "graph/organization_actions.h"
#include "graph/publicclient/fragments.h"
#include "graph/publicclient/graphql.h"
#include "graph/publicclient/inputs.h"
#include "graph/publicclient/operations.h"
#include "graph/publicclient/records.h"
#include "graph/server/public/cluster_action_create.h"
#include "graph/server/public/cluster_actions.h"
#include "graph/server/public/organization_actions.h"
#include "graph/server/public/project_actions.h"
#include "graph/server/public/subscription_actions.h"
#include "graph/server/public/user_actions.h"
#include "trace/tracer.h"
#include "util/objectid.h"

namespace calmora::graph::publicclient {

// Receives the elements of a list result one at a time (Client::CallEach).
template <typename E>
class ElementReceiver {
 public:
  virtual ~ElementReceiver() = default;
  // The list begins. It can begin again when an answer holds it twice; the
  // later list then replaces everything received before.
  virtual Status Begin() = 0;
  // The next element. The record is reused for the following one: keep
  // what is needed, not the reference. An error ends the call with that
  // error.
  virtual Status Element(const E& element) = 0;
  // The answer's length in bytes, when the server announces it before the
  // list arrives: a hint for sizing what the elements will fill.
  virtual void AnswerSize(std::size_t bytes) {}
  // A receiver for a part of the list: a run of its elements decoded on the
  // receiving thread while this one goes on with the elements before it
  // (DataSink::Part); null when elements cannot be taken that way. Called
  // on the receiving thread at any time during the list, so it may only
  // touch what that thread alone uses (as AnswerSize does) or what was
  // settled before the answer arrived. Until it is joined the part is that
  // thread's alone.
  virtual std::unique_ptr<ElementReceiver> Part() { return nullptr; }
  // The elements that `part` (made by this receiver's Part) received come
  // next in the list, after those received so far.
  virtual void Join(ElementReceiver& part) {}
};

// Decodes each element of a list result (the field `field`) into one
// reused record and hands it on (Client::CallEach). The list is what a
// decoded vector would hold: a second occurrence of the field replaces the
// first (Begin again), and a field that is not a list goes through the
// codec's own list decoding (null: no elements; anything else: the codec's
// error).
template <typename E>
class EachSink final : public DataSink {
 public:
  EachSink(std::string_view field, ElementReceiver<E>& each) : field_(field), each_(each) {}
  std::string_view Field() const override { return field_; }
  bool ByElement() const override { return true; }
  Status BeginList() override { return each_.Begin(); }
  // Elements are decoded from the parser's events into the reused
  // record, over the one before, which keeps the storage of its texts,
  // lists and boxed records; the ones the event decoding gives up on come
  // as trees.
  Record NextRecord() override { return {json::EventOps<E>(), &element_, &json::EmptyOf<E>()}; }
  Status ElementDecoded() override { return each_.Element(element_); }
  void AnswerSize(std::size_t bytes) override { each_.AnswerSize(bytes); }
  std::unique_ptr<DataSink> Part() override {
    std::unique_ptr<ElementReceiver<E>> receiver = each_.Part();
    if (receiver == nullptr) return nullptr;
    auto part = std::make_unique<EachSink>(field_, *receiver);
    part->owned_ = std::move(receiver);
    return part;
  }
  void Join(DataSink& part) override { each_.Join(static_cast<EachSink&>(part).each_); }
  Status Element(const boost::json::value& v) override {
    // Members the element lacks keep their value when decoding, so the
    // record starts from the empty one; assigning keeps the capacity of
    // its texts and lists.
    element_ = json::EmptyOf<E>();
    if (Status st = json::Decode(v, element_); !st) return st;
    Status st = each_.Element(element_);
    // The event decoding goes on over the empty record (NextRecord).
    element_ = json::EmptyOf<E>();
    return st;
  }
  Status Value(const boost::json::value& v) override {
    std::vector<E> list;
    if (Status st = json::Decode(v, list); !st) return st;
    if (Status st = each_.Begin(); !st) return st;
    for (E& e : list) {
      if (Status st = each_.Element(e); !st) return st;
    }
    return Ok();
  }

 private:
  std::string_view field_;
  ElementReceiver<E>& each_;
  std::unique_ptr<ElementReceiver<E>> owned_;  // a part's receiver
  E element_{};
};

class Client {
 public:
  Client(std::shared_ptr<Runner> runner, std::shared_ptr<trace::Iface> tracer)
      : runner_(std::move(runner)), tracer_(std::move(tracer)) {}

  // A request holding the document of `op` expanded with the custom
  // fragment set if one is installed, else with the default set, and
  // marked as a query when `op` is one; no variables yet.
  GraphQLRequest gqlRequest(const Operation& op) const;

  // From now on documents are expanded with `expander` alone.
  void SetCustomFragmentExpander(std::shared_ptr<const FragmentExpander> expander) {
    custom_fragment_expander_ = std::move(expander);
  }

  // Sends `req` and decodes the answer's data into `result`, which keeps
  // what was decoded even when an error comes back.
  template <typename T>
  Status Run(const Context& ctx, const GraphQLRequest& req, T& result) const {
    return runner_->Run(ctx, req, result);
  }

  // Runs `op` with `vars` bound to its variable names in order, and leaves
  // the value of its result field in `out` (untouched when the answer has
  // none), also when an error comes back.
  template <typename T, typename... Vars>
  Status CallInto(const Context& ctx, const Operation& op, T& out, const Vars&... vars) const {
    return Send<FieldSink<T>>(ctx, op, out, vars...);
  }

  // Runs `op`, whose result is a list, and hands each element to `each` as
  // the answer arrives instead of collecting them: one element is decoded at
  // a time, always into the same record, so memory does not grow with the
  // list. The result is success only if the whole answer was; a failure may
  // come after elements were handed over, and then they are worthless.
  template <typename E, typename... Vars>
  Status CallEach(const Context& ctx, const Operation& op, ElementReceiver<E>& each,
                  const Vars&... vars) const {
    return Send<EachSink<E>>(ctx, op, each, vars...);
  }

  // CallInto for callers that want the value or the error.
  template <typename T, typename... Vars>
  Result<T> Call(const Context& ctx, const Operation& op, const Vars&... vars) const {
    T out{};
    if (Status st = CallInto(ctx, op, out, vars...); !st) return Fail(st.error());
    return out;
  }

  Result<std::vector<publicclient::Organization>> Organizations(const Context& ctx) const;
  // A null `params` is sent as null.
  Result<std::vector<publicclient::Cluster>> Clusters(const Context& ctx,
                                                      const ClustersParams* params) const;
  // The clusters one by one, as the answer arrives (CallEach).
  Status ClustersEach(const Context& ctx, const ClustersParams* params,
                      ElementReceiver<publicclient::Cluster>& each) const;
  Result<publicclient::Cluster> Cluster(const Context& ctx, const util::ObjectID& id) const;
  Result<publicclient::Cluster> ClusterCreate(
      const Context& ctx, const server::publicapi::ClusterActionCreate& action) const;
  Result<publicclient::Cluster> ClusterTerminate(const Context& ctx,
                                                 const ClusterActionTerminate& action) const;
  Result<bool> ClusterPause(const Context& ctx, const ClusterPauseInput& input) const;
  Result<bool> ClusterResume(const Context& ctx, const ClusterResumeInput& input) const;

  // The operations that the commands do not use (operations_other.h). An
  // optional argument that is absent (nullptr, std::nullopt) is sent as null.
  Result<std::string> APIKeyCreate(const Context& ctx, const uuid::Project& projectID,
                                   std::string_view name,
                                   const std::optional<Timestamp>& expiresAt) const;
  Result<std::vector<graph::APIKey>> APIKeys(const Context& ctx, const uuid::Project& projectID,
                                             std::optional<bool> expired) const;
  // Absent when the service answers null.
  Result<std::optional<graph::APIKey>> APIKey(const Context& ctx, const uuid::APIKey& id) const;
  Result<bool> APIKeyExpire(const Context& ctx, const uuid::APIKey& id) const;
  Result<std::vector<graph::Cell>> Cells(const Context& ctx) const;
  Result<bool> UpdateUserAttributes(const Context& ctx,
                                    const server::publicapi::UpdateAttributesInput& input) const;
  Result<graph::ClusterReport> ClusterReport(const Context& ctx,
                                             const graph::ClusterReportInput& input) const;
  Result<std::vector<graph::BookInvoiceLineItem>> BookInvoicePreview(
      const Context& ctx, const util::ObjectID& projectID,
      const std::optional<Timestamp>& endBefore) const;
  Result<graph::Invoice> InvoicePreview(const Context& ctx, const util::ObjectID& projectID,
                                        const std::optional<Timestamp>& endBefore) const;
  // Absent when the service answers null.
  Result<std::optional<graph::Subscription>> SubscriptionUpgrade(
      const Context& ctx, const server::publicapi::SubscriptionUpgradeInput& input) const;
  Result<bool> ProjectEditionUpdate(
      const Context& ctx, const server::publicapi::ProjectEditionUpdateInput& input) const;
  Result<publicclient::Cluster> ClusterWithCertificates(const Context& ctx,
                                                        const util::ObjectID& id) const;
  // The shared cluster record with its maintenance windows after the given
  // date; absent when the service answers null.
  Result<std::optional<graph::Cluster>> ClusterGetWithMaintenanceWindows(
      const Context& ctx, const util::ObjectID& id,
      const graph::MaintenanceWindowsAfterDateParams* input) const;
  Result<publicclient::Cluster> ClusterScale(
      const Context& ctx, const server::publicapi::ClusterActionScale& action) const;
  Result<publicclient::Cluster> ClusterPassword(const Context& ctx,
                                                const graph::ClusterActionPassword& action) const;
  Result<publicclient::Cluster> ClusterMetadata(const Context& ctx,
                                                const graph::ClusterActionMetadata& action) const;
  Result<publicclient::Cluster> ClusterExpiration(
      const Context& ctx, const graph::ClusterActionExpiration& action) const;
  Result<publicclient::Cluster> ClusterUpgrade(const Context& ctx,
                                               const ClusterActionUpgrade& action) const;
  Result<publicclient::Cluster> ClusterFirewall(const Context& ctx,
                                                const graph::ClusterActionFirewall& action) const;
  Result<publicclient::Cluster> ClusterConvert(const Context& ctx,
                                               const ClusterActionConvert& action) const;
  Result<bool> ClusterAddCertificate(const Context& ctx, const ClusterActionAddCert& action) const;
  Result<bool> ClusterDeleteCertificate(const Context& ctx,
                                        const graph::ClusterActionDeleteCert& action) const;
  Result<std::vector<graph::UserInvitation>> Invitations(
      const Context& ctx, std::optional<invitationstate::InvitationState> state) const;
  Result<graph::Invitation> InvitationCreate(const Context& ctx,
                                             const InvitationActionCreate& action) const;
  Result<bool> InvitationAccept(const Context& ctx, const util::ObjectID& id) const;
  Result<bool> InvitationRefuse(const Context& ctx, const util::ObjectID& id) const;
  Result<bool> InvitationRevoke(const Context& ctx, const util::ObjectID& id) const;
  Result<publicclient::Organization> Organization(const Context& ctx,
                                                  const util::ObjectID& id) const;
  Result<std::vector<graph::FeatureFlag>> FeatureFlags(const Context& ctx) const;
  Result<publicclient::Organization> OrganizationWithBilling(const Context& ctx,
                                                             const util::ObjectID& id) const;
  // A null action asks for the caller's default organization.
  Result<publicclient::Organization> OrganizationCreate(
      const Context& ctx, const server::publicapi::OrganizationActionCreate* action) const;
  Result<bool> OrganizationRemoveUser(const Context& ctx,
                                      const graph::OrganizationActionRemoveUser& action) const;
  Result<bool> OrganizationDetailsUpdate(const Context& ctx,
                                         const graph::OrganizationDetailsUpdateInput& input) const;
  Result<graph::BillingAccount> OrganizationCreateBillingAccount(
      const Context& ctx,
      const server::publicapi::OrganizationActionCreateBillingAccount& action) const;
  Result<graph::BillingAccount> OrganizationCreateBillingAccountOnly(
      const Context& ctx,
      const server::publicapi::OrganizationActionCreateBillingAccount& action) const;
  Result<bool> OrganizationDeleteInstrument(
      const Context& ctx,
      const server::publicapi::OrganizationActionDeleteInstrument& action) const;
  Result<bool> OrganizationSetDefaultInstrument(
      const Context& ctx,
      const server::publicapi::OrganizationActionSetDefaultInstrument& action) const;
  Result<bool> FeatureFlagEnable(const Context& ctx, const util::ObjectID& organizationID,
                                 const graph::FeatureFlagID& flag) const;
  Result<bool> FeatureFlagDisable(const Context& ctx, const util::ObjectID& organizationID,
                                  const graph::FeatureFlagID& flag) const;
  Result<std::vector<graph::Subscription>> Subscriptions(const Context& ctx) const;
  Result<graph::Subscription> Subscription(const Context& ctx, const util::ObjectID& id) const;
  Result<graph::Version> DevVersion(const Context& ctx) const;

  const std::shared_ptr<trace::Iface>& tracer() const { return tracer_; }

 private:
  template <typename T>
  struct IsList : std::false_type {};
  template <typename E, typename A>
  struct IsList<std::vector<E, A>> : std::true_type {};

  // Decodes the operation's result field into `out`; a list is decoded one
  // element at a time as the answer arrives.
  template <typename T>
  class FieldSink final : public DataSink {
   public:
    FieldSink(std::string_view field, T& out) : field_(field), out_(out) {}
    std::string_view Field() const override { return field_; }
    bool ByElement() const override { return IsList<T>::value; }
    Status BeginList() override {
      if constexpr (IsList<T>::value) out_.clear();
      return Ok();
    }
    Status Element(const boost::json::value& v) override {
      if constexpr (std::is_same_v<T, std::vector<bool>>) {
        bool b = false;
        Status st = json::Decode(v, b);
        out_.push_back(b);
        return st;
      } else if constexpr (IsList<T>::value) {
        return json::Decode(v, out_.emplace_back());
      } else {
        return Ok();
      }
    }
    Status Value(const boost::json::value& v) override { return json::Decode(v, out_); }

   private:
    std::string_view field_;
    T& out_;
  };

  // Stops the program when an operation is called with the wrong number of
  // values: the call site is wrong.
  static void CheckArity(const Operation& op, std::size_t given);

  // Runs `op` with `vars` bound to its variable names in order, its answer
  // going to a `Sink` made over `target`. Building the request allocates as
  // well: its failure is the call's, as one in the runner is.
  template <typename Sink, typename Target, typename... Vars>
  Status Send(const Context& ctx, const Operation& op, Target& target, const Vars&... vars) const {
    CheckArity(op, sizeof...(Vars));
    return Catching([&] {
      GraphQLRequest req = gqlRequest(op);
      std::size_t i = 0;
      (req.Var(std::string(op.variables.at(i++)), vars), ...);
      Sink sink(op.result, target);
      return runner_->Run(ctx, req, sink);
    });
  }

  std::shared_ptr<Runner> runner_;
  std::shared_ptr<trace::Iface> tracer_;  // held for the stack; this layer records nothing
  std::shared_ptr<const FragmentExpander> custom_fragment_expander_;
};

}  // namespace calmora::graph::publicclient
