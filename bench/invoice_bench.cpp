// The counter on a shop of demo size: 100,000 SKUs in 5 branches, about two
// million ledger rows, 20,000 customers and 100,000 invoices, built once per
// run by the demo-shop generator in a temporary folder removed at exit. Every
// figure goes through the invoice commands as the page calls them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/demo_bench_shop.h"

namespace {

using tradevane::ipc::Json;

// demo comes first because router is bound to it while the members are initialised in order.
// skuIds is read once, so drawing SKUs for a cart costs no query.
struct Shop {
  tradevane::bench::DemoBenchShop demo{"invoice-bench", tradevane::demo::ShopSize{}};
  tradevane::ipc::Router& router = demo.router();
  std::vector<std::int64_t> skuIds;
  std::string description;

  Shop() {
    const auto& shop = demo.summary();
    description = std::to_string(shop.skus / 1000) + "k SKUs, " + std::to_string(shop.ledgerRows / 1000) +
                  "k ledger rows, " + std::to_string(shop.invoices / 1000) + "k invoices";
    // The fixed order, together with the fixed seeds below, draws the same SKUs in each run on the
    // same shop.
    auto st = demo.databases().get()->prepare("SELECT id FROM product_skus ORDER BY id");
    while (st.step()) skuIds.push_back(st.getInt(0));
  }
};

Shop& shop() {
  // One shop for the whole program: invoices saved by one benchmark are still there for the next.
  static Shop s;
  return s;
}

// Draws each SKU on its own, so one may occur twice in a cart, and prices from 100 to 999. The
// generator is taken by reference so that it moves on from cart to cart. skuIds must not be empty,
// since its size is the divisor.
Json cartOf(const Shop& s, std::mt19937_64& rng, int lines) {
  Json cart = Json::array();
  for (int i = 0; i < lines; ++i) {
    const std::int64_t sku = s.skuIds[rng() % s.skuIds.size()];
    cart.push_back({{"productId", nullptr}, {"skuId", sku}, {"name", "Line " + std::to_string(i + 1)},
                    {"qty", 1}, {"price", 100 + static_cast<int>(rng() % 900)}, {"tax", 0}, {"discount", 0},
                    {"isReturn", false}, {"isReplace", false}});
  }
  return cart;
}

// The arguments of a new sale: no invoice being edited, no customer, no discount. The cart is
// taken by value and moved on, which spares a second copy.
Json saveArgs(Json cart) {
  return {{"cart", std::move(cart)}, {"customerId", nullptr}, {"branchId", 1}, {"editingInvoiceId", nullptr},
          {"returnStage", "normal"}, {"label", "PAID"}, {"payment", 0}, {"discount", 0}, {"discountType", "%"},
          {"finalTax", 0}, {"billDate", ""}, {"isDelivery", false}, {"deliveryDate", ""}};
}

void BM_SaveInvoice20Lines(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(7);
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    Json args = saveArgs(cartOf(s, rng, 20));
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.router.call("invoice.save", args));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  // Of the 200 times this puts the 101st smallest at index 100 and leaves the rest unsorted. A few
  // slow saves hardly move this median, while they would raise the mean that the library reports.
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.SetLabel("`invoice.save`, a new paid invoice of 20 lines (goal: median ≤ 5 ms) | " + s.description);
}
BENCHMARK(BM_SaveInvoice20Lines)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OpenInvoice(benchmark::State& state) {
  Shop& s = shop();
  std::mt19937_64 rng(11);
  const auto numbers = s.demo.databases().get()->queryInt("SELECT MAX(id) FROM invoices").value_or(1);
  for (auto _ : state) {
    // The remainder is 0 to numbers - 1, so adding 1 gives ids from 1 up to the highest. The key
    // is sent as text.
    const Json key = std::to_string(1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(numbers)));
    benchmark::DoNotOptimize(s.router.call("invoice.open", {{"key", key}}));
  }
  state.SetLabel("`invoice.open`, an invoice into the cart by id | " + s.description);
}
BENCHMARK(BM_OpenInvoice)->Unit(benchmark::kMillisecond);

void BM_ListInvoicesFiltered(benchmark::State& state) {
  Shop& s = shop();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        s.router.call("invoice.list", {{"status", "paid"}, {"number", "LH0"}, {"page", 0}, {"pageSize", 50}}));
  }
  state.SetLabel("`invoice.list`, one page of 50 with a status and number filter | " + s.description);
}
BENCHMARK(BM_ListInvoicesFiltered)->Unit(benchmark::kMillisecond);

void BM_CustomerSearch(benchmark::State& state) {
  Shop& s = shop();
  const char* searches[] = {"Khan", "Ayesha", "0310000", "Ra"};
  std::size_t i = 0;
  for (auto _ : state) {
    // Takes the four texts in turn, so the figure is a mean over them; the 4 has to follow the
    // length of the array.
    benchmark::DoNotOptimize(s.router.call("invoice.customers", {{"search", searches[i++ % 4]}}));
  }
  state.SetLabel("`invoice.customers`, the first ten matches of a search | " + s.description);
}
BENCHMARK(BM_CustomerSearch)->Unit(benchmark::kMillisecond);

// What a person types into the history's search: part of a customer's name,
// the start of an invoice number, a surname shared by many, and "walk" for the
// walk-in sales (two in five of the demo's invoices).
constexpr const char* kHistorySearches[] = {"omar", "PE001", "Khan", "walk"};

void BM_HistoryPageTextFilter(benchmark::State& state) {
  Shop& s = shop();
  // The benchmark's argument is an index into kHistorySearches. DenseRange(0, 3) runs one
  // benchmark for each entry, so a text added to the array needs a higher end there.
  const char* search = kHistorySearches[state.range(0)];
  // Declared outside the loop because the total of the last answer is read after it.
  Json page;
  for (auto _ : state) {
    page = s.router.call("invoice.list", {{"search", search}, {"page", 0}, {"pageSize", 50}});
  }
  state.counters["matches"] = page["total"].get<double>();
  state.SetLabel(std::string("`invoice.list`, history page of 50 with the text filter \"") + search +
                 "\" (goal: <= 50 ms) | " + s.description);
}
BENCHMARK(BM_HistoryPageTextFilter)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);

void BM_HistoryCardsTextFilter(benchmark::State& state) {
  Shop& s = shop();
  // The same texts as for the history page, so the two commands can be compared search by search.
  const char* search = kHistorySearches[state.range(0)];
  Json cards;
  for (auto _ : state) cards = s.router.call("invoice.summary", {{"search", search}});
  state.counters["matches"] = cards["count"].get<double>();
  state.SetLabel(std::string("`invoice.summary`, the four cards over every match of \"") + search +
                 "\" (goal: <= 100 ms) | " + s.description);
}
BENCHMARK(BM_HistoryCardsTextFilter)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);

void BM_HistoryCardsAll(benchmark::State& state) {
  Shop& s = shop();
  // An empty object sets no filter, so these figures show the cards' cost when no search narrows
  // the invoices.
  for (auto _ : state) benchmark::DoNotOptimize(s.router.call("invoice.summary", Json::object()));
  state.SetLabel("`invoice.summary`, the four cards over every invoice | " + s.description);
}
BENCHMARK(BM_HistoryCardsAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
