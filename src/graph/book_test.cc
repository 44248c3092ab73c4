// Amounts, book and invoice records: conversions, text forms and zero tests.
#include "graph/book.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "graph/general_format.h"
#include "graph/models.h"

namespace calmora::graph {
namespace {

namespace umk = usagemetrickind;

// The parse result is unwrapped unchecked, so pass only well-formed identifiers.
util::ObjectID ID(std::string_view s) { return util::ObjectIDFromString(s).value(); }

// Normalize turns ClusterMilliUnits into ComputeMicroHour by multiplying the delta by 1000: 5
// gives 5000 and -2 gives -2000. The storage kinds, ComputeMicroHour and even the unnamed kind 9
// come back unchanged, while CustomerClusterMilliUnits is refused with an error.
TEST(BookAmountTest, NormalizeAndText) {
  // kMax / 1000 is 9223372036854775, the largest delta whose thousandfold still fits. One more
  // would give 9223372036854776000, above the maximum of 9223372036854775807, and its negative
  // falls below the minimum in the same way.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    BookAmount in;
    const char* text;
    const char* normalized;  // text of the result, or the error
  } cases[] = {
      {{5, umk::ClusterMilliUnits}, "5 ClusterMilliUnits", "5000 ComputeMicroHour"},
      {{-2, umk::ClusterMilliUnits}, "-2 ClusterMilliUnits", "-2000 ComputeMicroHour"},
      {{7, umk::StorageBytes}, "7 StorageBytes", "7 StorageBytes"},
      {{1000, umk::ComputeMicroHour}, "1000 ComputeMicroHour", "1000 ComputeMicroHour"},
      {{3, umk::StorageMegabyteHour}, "3 StorageMegabyteHour", "3 StorageMegabyteHour"},
      {{3, umk::CustomerClusterMilliUnits},
       "3 CustomerClusterMilliUnits",
       "unsupported metric (3 CustomerClusterMilliUnits)"},
      {{4, umk::Enum(9)}, "4 Enum(9)", "4 Enum(9)"},
      // The product would not fit: refused, not wrapped around.
      {{kMax / 1000 + 1, umk::ClusterMilliUnits},
       "9223372036854776 ClusterMilliUnits",
       "amount out of range (9223372036854776 ClusterMilliUnits)"},
      {{-(kMax / 1000) - 1, umk::ClusterMilliUnits},
       "-9223372036854776 ClusterMilliUnits",
       "amount out of range (-9223372036854776 ClusterMilliUnits)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in.String(), c.text);
    Result<BookAmount> n = c.in.Normalize();
    // An error text ends with the amount as it came in, not a converted one; c.text names the
    // failing row.
    EXPECT_EQ(n ? n->String() : n.error().Text(), c.normalized) << c.text;
  }
}

// A null pointer counts as zero, and Amount turns it into 0 ClusterMilliUnits, so the caller gets
// a usable value of a fixed kind. A present amount is judged by its delta.
TEST(BookAmountTest, AbsentAmounts) {
  EXPECT_TRUE(IsZero(nullptr));
  EXPECT_EQ(Amount(nullptr), (BookAmount{0, umk::ClusterMilliUnits}));
  const BookAmount zero{0, umk::StorageBytes};
  const BookAmount one{1, umk::StorageBytes};
  EXPECT_TRUE(IsZero(&zero));
  EXPECT_FALSE(IsZero(&one));
  EXPECT_EQ(Amount(&one), one);
}

// The fraction drops its trailing zeros and vanishes when it is zero: 718000000 ns prints as .718,
// 1 ns as .000000001. Offsets are given in seconds and the clock fields are local to them; -(5 *
// 3600 + 30 * 60) is -19800, printed as -0530. A zero offset is named UTC, the others repeat the
// number in place of a name. A default Timestamp is the start of year 1.
TEST(GeneralTimeTest, Format) {
  const struct {
    Timestamp t;
    const char* want;
  } cases[] = {
      {Timestamp::Date(2021, 8, 5, 16, 28, 19, 718000000), "2021-08-05 16:28:19.718 +0000 UTC"},
      {Timestamp::Date(2021, 8, 5, 16, 28, 19), "2021-08-05 16:28:19 +0000 UTC"},
      {Timestamp::Date(2021, 8, 5, 16, 28, 19, 1), "2021-08-05 16:28:19.000000001 +0000 UTC"},
      {Timestamp::Date(2024, 2, 29, 1, 2, 3, 0, 2 * 3600), "2024-02-29 01:02:03 +0200 +0200"},
      {Timestamp::Date(2024, 1, 1, 0, 0, 0, 500000000, -(5 * 3600 + 30 * 60)),
       "2024-01-01 00:00:00.5 -0530 -0530"},
      {Timestamp(), "0001-01-01 00:00:00 +0000 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneralTime(c.t), c.want);
}

TEST(BookEntryTest, TextAndSorted) {
  BookEntry e;
  e.EntryID = uuid::BookEntry(ID("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
  e.EffectiveAt = Timestamp::Date(2021, 8, 5, 16, 28, 19, 718000000);
  // The quotes and the line break must come out escaped, which keeps the text on one line.
  e.Description = "usage \"march\"\n";
  EXPECT_EQ(e.String(),
            "book entry 6ba7b810-9dad-11d1-80b4-00c04fd430c8 at 2021-08-05 16:28:19.718 +0000 UTC, "
            "\"usage \\\"march\\\"\\n\"");

  // Delta doubles as a tag: it shows the order after sorting even between splits with equal
  // identifiers.
  auto split = [](std::string_view id, std::int64_t delta) {
    BookSplit s;
    s.SplitID = uuid::BookSplit(ID(id));
    s.Delta = delta;
    return s;
  };
  // In the last row the first bytes are 80, 7f, 80 and 00, so the tags come out as 4, 2, 1, 3.
  // Comparing signed bytes would put 80 first and give 1, 3, 4, 2; an unstable sort could swap 1
  // and 3.
  const struct {
    std::vector<BookSplit> in;
    std::vector<std::int64_t> want;  // deltas in the resulting order
  } cases[] = {
      {{}, {}},
      {{split("00000000-0000-0000-0000-000000000001", 1),
        split("00000000-0000-0000-0000-000000000002", 2)},
       {1, 2}},
      // Bytewise: 0x80 sorts after 0x7f, and equal identifiers keep their order.
      {{split("80000000-0000-0000-0000-000000000000", 1),
        split("7fffffff-ffff-ffff-ffff-ffffffffffff", 2),
        split("80000000-0000-0000-0000-000000000000", 3),
        split("00000000-0000-0000-0000-000000000000", 4)},
       {4, 2, 1, 3}},
  };
  for (const auto& c : cases) {
    BookEntry entry;
    entry.Splits = c.in;
    BookEntry& sorted = entry.Sorted();
    // Sorted works in place and returns the entry itself, so the order is read from entry
    // afterwards.
    EXPECT_EQ(&sorted, &entry);
    std::vector<std::int64_t> got;
    // Splits was assigned above, so even the empty row holds a list and may be dereferenced.
    for (const BookSplit& s : *entry.Splits) got.push_back(s.Delta);
    EXPECT_EQ(got, c.want);
  }
  // An absent list stays absent; sorting must not turn it into an empty one.
  BookEntry no_splits;
  EXPECT_FALSE(no_splits.Sorted().Splits.has_value());

  BookSplit s = split("00000000-0000-0000-0000-000000000001", 9);
  s.Metric = umk::StorageBytes;
  EXPECT_EQ(s.Amount(), (BookAmount{9, umk::StorageBytes}));
}

// The name is quoted and escaped like an entry's description, and the numeric owner type 4 comes
// out as Project.
TEST(BookAccountTest, Text) {
  BookAccount a;
  a.BookAccountID = uuid::BookAccount(ID("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  a.Name = "tier \"1\"";
  a.BookAccountType = BookAccountType(BookAccountTypeUsage);
  a.OwnerType = entitytype::EntityType(4);
  a.OwnerID = ID("6ba7b812-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(
      a.String(),
      "book account \"tier \\\"1\\\"\", USAGE of Project 6ba7b812-9dad-11d1-80b4-00c04fd430c8");
  // Setting the cell group is what adds the last part of the text; the account above, without one,
  // ends at its owner.
  a.CellGroupID = ID("6ba7b813-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(
      a.String(),
      "book account \"tier \\\"1\\\"\", USAGE of Project 6ba7b812-9dad-11d1-80b4-00c04fd430c8, "
      "cell group 6ba7b813-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(a.AccountID(), a.BookAccountID);
}

// Lists that are absent or empty are left out, and when none remains the text says "no amounts".
// The remaining ones are printed in alphabetical order of their names, CreditConsumed first and
// UsageBillable last, whatever the order of the fields.
TEST(InvoiceTextTest, LineItemAndUsageAmount) {
  using List = std::optional<std::vector<BookAmount>>;
  const BookAmount actual{1000, umk::ComputeMicroHour};
  const BookAmount storage{5, umk::StorageBytes};
  const struct {
    const char* group;  // nullptr: no cell group
    List actual, billable, remaining, consumed;
    const char* want;
  } cases[] = {
      {"tier 1", {}, List(std::vector<BookAmount>{}), {}, {}, R"("tier 1": no amounts)"},
      {nullptr, {}, {}, {}, {}, R"("": no amounts)"},
      {"tier 1",
       List({actual}),
       {},
       {},
       {},
       R"("tier 1": map[UsageActual:[1000 ComputeMicroHour]])"},
      {"a\tb", List({actual, storage}), List({storage}), List({actual}), List({storage}),
       R"("a\tb": map[CreditConsumed:[5 StorageBytes] CreditRemaining:[1000 ComputeMicroHour] )"
       R"(UsageActual:[1000 ComputeMicroHour 5 StorageBytes] UsageBillable:[5 StorageBytes]])"},
  };
  for (const auto& c : cases) {
    BookInvoiceLineItem item;
    // With a null group the item keeps no CellGroup at all, and its name prints as an empty quoted
    // string.
    if (c.group) item.CellGroup.emplace().Name = c.group;
    item.UsageActual = c.actual;
    item.UsageBillable = c.billable;
    item.CreditRemaining = c.remaining;
    item.CreditConsumed = c.consumed;
    EXPECT_EQ(item.String(), c.want);
  }

  // Each half is printed on its own: an absent one shows as <nil>, so the text keeps its shape
  // while the halves are filled in one by one.
  InvoiceUsageAmount u;
  EXPECT_EQ(u.String(), "<nil> compute, <nil> storage");
  u.Compute = BookAmount{12, umk::ComputeMicroHour};
  EXPECT_EQ(u.String(), "12 ComputeMicroHour compute, <nil> storage");
  u.Storage = storage;
  EXPECT_EQ(u.String(), "12 ComputeMicroHour compute, 5 StorageBytes storage");
}

// The zero tests follow a chain of optional links down to a delta. A break at any link tested
// here, from a null record to a missing amount, counts as zero, so callers need not check the
// links first.
TEST(InvoiceZeroTest, EveryLinkMayBeAbsent) {
  const BookAmount zero{0, umk::ComputeMicroHour};
  const BookAmount some{3, umk::ComputeMicroHour};
  // Present, but without a compute amount: a different break in the chain from an absent credit.
  const InvoiceCreditAmount credit_none;
  const InvoiceCreditAmount credit_zero{zero};
  const InvoiceCreditAmount credit_some{some};

  const struct {
    std::optional<InvoiceCreditAmount> credit;
    bool zero;
  } credits[] = {
      {std::nullopt, true}, {credit_none, true}, {credit_zero, true}, {credit_some, false}};
  for (const auto& c : credits) {
    InvoiceBalance b;
    b.Consumed = c.credit;
    b.Remaining = c.credit;
    // Purchased itself is present in each row; only the credit inside it varies. The bundle size
    // must not make a purchase count as non-zero.
    b.Purchased = InvoiceBundleAmount{InvoiceBundleSize(InvoiceBundleSizeSmall), c.credit};
    EXPECT_EQ(ConsumedComputeIsZero(&b), c.zero);
    EXPECT_EQ(RemainingComputeIsZero(&b), c.zero);
    EXPECT_EQ(PurchasedIsZero(&b), c.zero);
    // Only the named path counts.
    b.Expired = credit_some;
    // Remaining now has to read as zero although Expired holds 3 units, while Consumed keeps the
    // answer of its row.
    b.Remaining.reset();
    EXPECT_EQ(ConsumedComputeIsZero(&b), c.zero);
    EXPECT_TRUE(RemainingComputeIsZero(&b));
  }
  EXPECT_TRUE(ConsumedComputeIsZero(nullptr));
  EXPECT_TRUE(RemainingComputeIsZero(nullptr));
  EXPECT_TRUE(PurchasedIsZero(nullptr));
  // Here Purchased itself is absent, the link that the rows above fill in.
  const InvoiceBalance empty;
  EXPECT_TRUE(PurchasedIsZero(&empty));

  Invoice inv;
  EXPECT_TRUE(BillableComputeIsZero(nullptr));
  EXPECT_TRUE(BillableComputeIsZero(&inv));
  // Storage of 3 units must not count as billable compute: the answer stays zero until Compute
  // itself holds a non-zero delta.
  inv.Billable.emplace().Storage = some;
  EXPECT_TRUE(BillableComputeIsZero(&inv));
  inv.Billable->Compute = zero;
  EXPECT_TRUE(BillableComputeIsZero(&inv));
  inv.Billable->Compute = some;
  EXPECT_FALSE(BillableComputeIsZero(&inv));

  InvoiceUsage usage;
  EXPECT_TRUE(StorageIsZero(nullptr));
  EXPECT_TRUE(StorageIsZero(&usage));
  // The mirror case: compute usage alone leaves storage at zero.
  usage.Usage.emplace().Compute = some;
  EXPECT_TRUE(StorageIsZero(&usage));
  usage.Usage->Storage = some;
  EXPECT_FALSE(StorageIsZero(&usage));
}

// Decodes nested records, then runs the zero tests and text forms on the result, so that a member
// bound to the wrong JSON name shows up as a wrong answer.
TEST(InvoiceJSONTest, DecodesAPreview) {
  Invoice inv;
  ASSERT_TRUE(json::DecodeText(R"({
      "startAt": "2024-03-01T00:00:00Z", "endBefore": "2024-04-01T00:00:00Z",
      "billable": {"compute": {"delta": 7, "metric": "ComputeMicroHour"}, "storage": null},
      "balance": [{"cellGroup": {"cellGroupID": "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
                                 "name": "tier 1", "tier": 1},
                   "purchased": {"size": "Small",
                                 "amount": {"compute": {"delta": 9, "metric": "ComputeMicroHour"}}}}],
      "usage": [{"cluster": {"clusterID": "6ba7b811-9dad-11d1-80b4-00c04fd430c8", "name": "c1"},
                 "usage": {"storage": {"delta": 2, "metric": "StorageMegabyteHour"}}}]})",
                               inv));
  EXPECT_EQ(inv.EndBefore.FormatRFC3339(), "2024-04-01T00:00:00Z");
  EXPECT_FALSE(BillableComputeIsZero(&inv));
  // A JSON null for storage leaves the amount absent, not a zero of some kind.
  EXPECT_EQ(inv.Billable->String(), "7 ComputeMicroHour compute, <nil> storage");
  // The size is asserted, not merely expected, because the lines after it index element 0.
  ASSERT_EQ(inv.Balance->size(), 1u);
  EXPECT_EQ((*inv.Balance)[0].CellGroup->Tier, 1);
  EXPECT_FALSE(PurchasedIsZero(&(*inv.Balance)[0]));
  // The balance has no "consumed" member in the input, and a missing member reads as zero.
  EXPECT_TRUE(ConsumedComputeIsZero(&(*inv.Balance)[0]));
  ASSERT_EQ(inv.Usage->size(), 1u);
  EXPECT_EQ((*inv.Usage)[0].Cluster->Name, "c1");
  EXPECT_FALSE(StorageIsZero(&(*inv.Usage)[0]));

  // "Bytes" names no metric, and this one bad value deep inside fails the decoding as a whole.
  Invoice bad;
  EXPECT_FALSE(json::DecodeText(R"({"billable": {"compute": {"metric": "Bytes"}}})", bad));
}

}  // namespace
}  // namespace calmora::graph
