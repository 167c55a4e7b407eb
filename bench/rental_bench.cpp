// The rental report and deal screen on a fleet of demo size: 1,000 assets,
// 100,000 hire deals among 20,000 customers, built once per run by the
// demo-shop generator (without its catalogue and invoices, which rentals do
// not read) in a temporary folder removed at exit, or a copy of the pos.db
// named by TRADEVANE_BENCH_SHOP. Every figure goes through the rentals.*
// commands as the page calls them.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/demo_bench_shop.h"
#include "common/moment.h"

namespace {

using tradevane::ipc::Json;

tradevane::demo::ShopSize rentalShop() {
  tradevane::demo::ShopSize size;
  size.branches = 1;
  size.skus = 4;
  size.invoices = 0;
  size.restocks = 0;
  return size;  // the default customers, assets and deals
}

struct Shop {
  tradevane::bench::DemoBenchShop demo{"rental-bench", rentalShop()};
  tradevane::ipc::Router& router = demo.router();
  std::string description;
  std::int64_t client = 0;
  std::string lastMonth;

  Shop() {
    auto& db = *demo.databases().get();
    description = std::to_string(db.queryInt("SELECT COUNT(*) FROM rental_assets").value_or(0)) + " assets, " +
                  std::to_string(db.queryInt("SELECT COUNT(*) FROM rental_deals").value_or(0) / 1000) +
                  "k deals, " + std::to_string(db.queryInt("SELECT COUNT(*) FROM users").value_or(0) / 1000) +
                  "k parties";
    // The client with the most deals.
    client = db.queryInt("SELECT client_id FROM rental_deals GROUP BY client_id ORDER BY COUNT(*) DESC LIMIT 1")
                 .value_or(1);
    const auto civil = tradevane::moment::localCivil(tradevane::moment::now() - 30 * 86400);
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", civil.year, civil.month, civil.day);
    lastMonth = day;
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

// The report's filters: none, a party's name, a plate prefix (the deals'
// own assets), the last 30 days, one client.
Json filterOf(const Shop& s, int which) {
  switch (which) {
    case 1:
      return {{"search", "khan"}};
    case 2:
      return {{"search", "LEA-1"}};
    case 3:
      return {{"from", s.lastMonth}};
    case 4:
      return {{"clientId", s.client}};
    default:
      return Json::object();
  }
}

const char* filterName(int which) {
  static const char* names[] = {"no filter", "the text \"khan\" (party names)", "the text \"LEA-1\" (plates)",
                                "the last 30 days", "one client"};
  return names[which];
}

void BM_ReportPage(benchmark::State& state) {
  Shop& s = shop();
  Json args = filterOf(s, static_cast<int>(state.range(0)));
  args["pageSize"] = 50;
  Json page;
  for (auto _ : state) page = s.router.call("rentals.deals", args);
  state.counters["matches"] = page["total"].get<double>();
  state.SetLabel(std::string("Rentals: `rentals.deals`, a page of 50, ") + filterName(state.range(0)) +
                 " (goal: <= 100 ms) | " + s.description);
}
BENCHMARK(BM_ReportPage)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);

void BM_ReportCards(benchmark::State& state) {
  Shop& s = shop();
  const Json args = filterOf(s, static_cast<int>(state.range(0)));
  Json cards;
  for (auto _ : state) cards = s.router.call("rentals.summary", args);
  state.counters["matches"] = cards["count"].get<double>();
  state.SetLabel(std::string("Rentals: `rentals.summary`, the three cards, ") + filterName(state.range(0)) +
                 " (goal: <= 100 ms) | " + s.description);
}
BENCHMARK(BM_ReportCards)->Unit(benchmark::kMillisecond)->DenseRange(0, 4);

void BM_DeepPage(benchmark::State& state) {
  Shop& s = shop();
  for (auto _ : state) benchmark::DoNotOptimize(s.router.call("rentals.deals", {{"page", 1000}, {"pageSize", 50}}));
  state.SetLabel("Rentals: `rentals.deals`, page 1,001 of the unfiltered list | " + s.description);
}
BENCHMARK(BM_DeepPage)->Unit(benchmark::kMillisecond);

// A hire and its return: two transactions with their access-log rows.
void BM_HireAndReturn(benchmark::State& state) {
  Shop& s = shop();
  const Json free = s.router.call("rentals.assetChoices", {{"limit", 1}});
  const std::int64_t asset = free.at(0).at("id").get<std::int64_t>();
  const auto civil = tradevane::moment::localCivil(tradevane::moment::now() - 3600);
  char date[16], clock[8];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", civil.year, civil.month, civil.day);
  std::snprintf(clock, sizeof clock, "%02d:%02d", civil.hour, civil.minute);
  const Json deal = {{"deal", {{"deal_name", "Bench"}, {"client_id", s.client}, {"items", Json::array({{{"asset_id", asset},
                                                                                                         {"rent_basis", "hour"},
                                                                                                         {"checkout_date", date},
                                                                                                         {"checkout_time", clock}}})}}}};
  const auto back = tradevane::moment::localCivil(tradevane::moment::now());
  char backDate[16], backClock[8];
  std::snprintf(backDate, sizeof backDate, "%04d-%02d-%02d", back.year, back.month, back.day);
  std::snprintf(backClock, sizeof backClock, "%02d:%02d", back.hour, back.minute);
  for (auto _ : state) {
    const Json saved = s.router.call("rentals.saveDeal", deal);
    s.router.call("rentals.returnItems", {{"deal_id", saved["id"]},
                                          {"return_date", backDate},
                                          {"return_time", backClock},
                                          {"items", Json::array({{{"id", saved["items"][0]["id"]}, {"meter_in", nullptr}}})}});
  }
  state.SetLabel("Rentals: `rentals.saveDeal` of one item, then `rentals.returnItems` | " + s.description);
}
BENCHMARK(BM_HireAndReturn)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
