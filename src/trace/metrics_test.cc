/*
 * Pins down the text a metrics registry produces, the errors it gives for bad collectors, and how
 * numbers are spelled. The first test sends samples through registered families and compares the
 * whole text at once, so ordering, escaping and bucket counts are checked together. The others run
 * tables of inputs through registration and FormatValue, and one expects the process to stop.
 */
#include "trace/metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace calmora::trace {
namespace {

TEST(MetricsTest, RegistryTextInExpositionFormat) {
  Registry r;
  auto requests = std::make_shared<CounterVec>("app_requests_total", "Requests \\ by\ncode.",
                                               std::vector<std::string>{"code", "path"});
  auto latency = std::make_shared<HistogramVec>("app_latency_seconds", "Latency.",
                                                std::vector<std::string>{"op"},
                                                std::vector<double>{0.5, 1, 1e6});
  // Registered but given no sample, so the expected text holds no line for it, not even HELP or
  // TYPE.
  auto idle = std::make_shared<CounterVec>("app_idle", "Never used.", std::vector<std::string>{});
  ASSERT_TRUE(r.Register(requests));
  ASSERT_TRUE(r.Register(latency));
  ASSERT_TRUE(r.Register(idle));

  // The 500 series is made before the 200 one, and requests is registered before latency, yet both
  // pairs come out the other way round: output order does not follow insertion order.
  requests->WithLabelValues({"500", "/x"}).Inc();
  requests->WithLabelValues({"200", "a\"b\\c\nd"}).Add(2.5);
  requests->WithLabelValues({"200", "a\"b\\c\nd"}).Add(-1);  // ignored
  Histogram& h = latency->WithLabelValues({"get"});
  // Bounds are inclusive and counts cumulative: 0.5 lands in le="0.5" (1), 0.7 brings le="1" to 2,
  // 3.0 brings le="1e+06" to 3, and 5e6 shows only in +Inf (4). The sum is 5000004.2.
  for (double v : {0.5, 0.7, 3.0, 5e6}) h.Observe(v);

  EXPECT_EQ(r.Text(),
            "# HELP app_latency_seconds Latency.\n"
            "# TYPE app_latency_seconds histogram\n"
            "app_latency_seconds_bucket{op=\"get\",le=\"0.5\"} 1\n"
            "app_latency_seconds_bucket{op=\"get\",le=\"1\"} 2\n"
            "app_latency_seconds_bucket{op=\"get\",le=\"1e+06\"} 3\n"
            "app_latency_seconds_bucket{op=\"get\",le=\"+Inf\"} 4\n"
            "app_latency_seconds_sum{op=\"get\"} 5.0000042e+06\n"
            "app_latency_seconds_count{op=\"get\"} 4\n"
            "# HELP app_requests_total Requests \\\\ by\\ncode.\n"
            "# TYPE app_requests_total counter\n"
            "app_requests_total{code=\"200\",path=\"a\\\"b\\\\c\\nd\"} 2.5\n"
            "app_requests_total{code=\"500\",path=\"/x\"} 1\n");
}

TEST(MetricsTest, RegistrationErrors) {
  Registry r;
  ASSERT_TRUE(r.Register(std::make_shared<CounterVec>("a", "h", std::vector<std::string>{})));
  struct Case {
    std::string name;
    std::vector<std::string> labels;
    std::string error;
  };
  const Case cases[] = {
      {"a", {}, "a collector named a is already registered"},
      {"1a", {}, "\"1a\" is not a valid metric name"},
      {"a-b", {}, "\"a-b\" is not a valid metric name"},
      {"b", {"ok", "bad:label"}, "\"bad:label\" is not a valid label name (metric b)"},
      {"b", {"le"}, "\"le\" is not a valid label name (metric b)"},
  };
  for (const Case& c : cases) {
    auto st = r.Register(std::make_shared<CounterVec>(c.name, "h", c.labels));
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Text(), c.error);
  }
}

TEST(MetricsDeathTest, WrongNumberOfLabelValuesStops) {
  CounterVec c("x", "h", {"a", "b"});
  EXPECT_DEATH(c.WithLabelValues({"only"}), "metric x has 2 labels, given 1 values");
}

TEST(MetricsTest, FormatValue) {
  // Exponent form starts somewhere above 123456 and below 0.0001; 1234567 keeps all its digits
  // either way.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {1, "1"},
      {0.25, "0.25"},
      {86400, "86400"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(FormatValue(v), want) << v;
}

}  // namespace
}  // namespace calmora::trace
