// Rentals on a real, migrated pos.db with a fixed clock: the fleet's
// refusals, double booking, returns item by item, deleting and cancelling,
// edits, the meter checks and the report's filters and cards.
#include "core/rentals/rental_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/rentals/rental_commands.h"
#include "db/database_service.h"
#include "db/migrations.h"
#include "ipc/router.h"
#include "support/command_failure.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"

namespace tradevane::rentals {
namespace {

using ipc::Json;

// A date or time that cannot be read makes value() throw, so a mistyped fixture date ends the test
// instead of passing on as moment 0.
moment::Moment local(const char* date, const char* time) { return moment::fromLocal(date, time).value(); }

// Gives each test its own temporary directory and migrated database with four people and three
// assets, and no deals. The local zone is Karachi, five hours ahead of UTC, so times typed into
// the tests are stored five hours earlier. Tests go through the service for changes and read the
// tables directly to check what was really written.
class RentalTest : public ::testing::Test {
 protected:
  RentalTest() : zone_("Asia/Karachi"), databases_(dir_.path()) {
    // Migrations and indexes are registered before get() hands out the database, because the
    // inserts just below already need the tables.
    databases_.registerMigrations(db::kPosDb, db::posMigrations());
    databases_.registerIndexes(db::kPosDb, db::posIndexes());
    db_ = databases_.get(db::kPosDb);
    client_ = party("Omar Farooq", "omar", "35202-1111111-1");
    guarantor_ = party("Hina Baig", "hina.g", "35202-2222222-2");
    // The witness and the owner have no ID number; party() stores that as NULL.
    witness_ = party("Zaid Raza", "zaid", nullptr);
    owner_ = party("Crane Hire Co", "cranes", nullptr);
    // The crane and the drill have no costs of their own, so their supplier cost falls back to 70
    // percent of the rate: 1,000 a day costs 700. The Hilux has a cost for every basis, so the
    // tests cover both ways. The last number is the meter reading, which a check-out copies into
    // the item.
    crane_ = addAsset("Crane", "LHR-1234", 250, 1000, 20000, 0, 0, 0, 120).id;
    hilux_ = addAsset("Toyota Hilux", "LEA-777", 500, 3000, 60000, 300, 2000, 40000, 5000).id;
    drill_ = addAsset("Drill", "", 50, 300, 5000, 0, 0, 0, 0).id;
  }

  db::Database& db() { return *db_; }
  // Every call builds a new service whose clock stands still at the given local moment. A test
  // moves time by asking for another service; whatever carries over between calls is in the
  // database.
  RentalService at(const char* date, const char* time) { return RentalService(*db_, local(date, time)); }
  // The usual present of these tests, 07:00 in UTC. Open items are billed up to this moment, so
  // changing it changes many expected amounts below.
  RentalService now() { return at("2026-03-10", "12:00"); }
  // A query that yields no value gives -1, which no COUNT can return, so it cannot pass for an
  // expected zero.
  std::int64_t count(const std::string& sql, const std::vector<db::Value>& values = {}) {
    return db().queryInt(sql, values).value_or(-1);
  }
  // Keeps a NULL column apart from a missing row, so a failed comparison shows which of the two
  // happened.
  std::string text(const std::string& sql, const std::vector<db::Value>& values = {}) {
    auto st = db().prepare(sql);
    st.bindAll(values);
    return st.step() ? st.getOptText(0).value_or("(null)") : "(no row)";
  }
  // A missing row gives -1. That stays distinct from the amounts and meter readings checked here,
  // as none of them is negative.
  double number(const std::string& sql, const std::vector<db::Value>& values = {}) {
    auto st = db().prepare(sql);
    st.bindAll(values);
    return st.step() ? st.getDouble(0) : -1;
  }
  std::string status(Id asset) { return text("SELECT status FROM rental_assets WHERE id = ?1", {asset}); }

  // Writes the person straight into the table, active and with a fixed phone and address, and
  // returns the new row's id.
  Id party(const char* name, const char* username, const char* cnic) {
    return db()
        .execute("INSERT INTO users (name, username, cnic, phone, address_line1, is_active) VALUES (?1, ?2, ?3,"
                 " '0300-1234567', 'House 1, Lahore', 1)",
                 {std::string(name), std::string(username), cnic ? db::Value(std::string(cnic)) : db::Value(nullptr)})
        .lastInsertId;
  }

  // Saves through the service, so the usual checks run and an audit entry is written. That is why
  // tests that count assets or log rows first take the count as it stands after the fixture.
  Asset addAsset(const char* name, const char* reg, double hourly, double daily, double monthly, double costHourly,
                 double costDaily, double costMonthly, double meter) {
    AssetInput a;
    a.name = name;
    a.reg_number = reg;
    a.category = "vehicle";
    a.rate_hourly = hourly;
    a.rate_daily = daily;
    a.rate_monthly = monthly;
    a.cost_hourly = costHourly;
    a.cost_daily = costDaily;
    a.cost_monthly = costMonthly;
    a.current_meter = meter;
    return now().saveAsset(a);
  }

  // Without an id the item is new. With one it stands for an item the deal already has, which an
  // edit then keeps instead of replacing.
  static DealItemInput item(Id asset, const char* basis, const char* date, const char* time,
                            std::optional<Id> id = std::nullopt) {
    DealItemInput i;
    i.id = id;
    i.asset_id = asset;
    i.rent_basis = basis;
    i.checkout_date = date;
    i.checkout_time = time;
    return i;
  }
  // Fills in all three parties, so a test has to reset the ones it wants missing. The deal id is
  // left unset, which makes saveDeal create a deal; a test sets it to edit one.
  DealInput dealOf(std::vector<DealItemInput> items, const char* name = "Site Work") {
    DealInput d;
    d.deal_name = name;
    d.client_id = client_;
    d.guarantor_id = guarantor_;
    d.witness_id = witness_;
    d.items = std::move(items);
    return d;
  }
  static ReturnRequest back(Id deal, const char* date, const char* time, std::vector<ReturnItemInput> items) {
    return ReturnRequest{deal, date, time, std::move(items)};
  }
  // Returns the message of whatever standard exception the call throws. A call that goes through
  // gives "(accepted)", so a refusal that fails to come shows up as a plain text difference.
  template <class F>
  static std::string refusal(F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(accepted)";
  }
  // Catches just CommandError and returns its status, or 0 when the call goes through. Another
  // kind of exception leaves the helper and fails the test, so a crash is not mistaken for a
  // refusal.
  template <class F>
  static int statusOf(F&& call) {
    try {
      call();
    } catch (const ipc::CommandError& e) {
      return e.status();
    }
    return 0;
  }

  // The order of these members matters. The zone is set before the constructor body converts local
  // times, and dir_ must exist before databases_ is built from its path. Destruction runs the
  // other way round, so the database objects go before the directory they live in.
  test::LocalZone zone_;
  test::TempDir dir_;
  db::DatabaseService databases_;
  std::shared_ptr<db::Database> db_;
  Id client_ = 0, guarantor_ = 0, witness_ = 0, owner_ = 0;
  Id crane_ = 0, hilux_ = 0, drill_ = 0;
};

// ---- the fleet -------------------------------------------------------------------

TEST_F(RentalTest, AssetSaveRefusesBadInputAndWritesNothing) {
  // Taken after the fixture has saved its three assets, so the checks at the end look at the
  // difference and not at fixed totals.
  const std::int64_t assets = count("SELECT COUNT(*) FROM rental_assets");
  const std::int64_t logs = count("SELECT COUNT(*) FROM audit_logs");
  AssetInput good;
  good.name = "Generator";
  good.identifier = "GEN-1";
  now().saveAsset(good);

  // Each case spoils one field of an otherwise acceptable asset, so the message can come from that
  // field alone. The used serial is typed with blanks around it and must still match the stored
  // GEN-1, which shows that it is trimmed before the comparison.
  const struct {
    const char* what;
    std::function<void(AssetInput&)> change;
    const char* message;
  } cases[] = {
      {"no name", [](AssetInput& a) { a.name = "  "; }, "Asset Name is required."},
      {"negative rate", [](AssetInput& a) { a.rate_daily = -1; }, "Daily Customer Rate cannot be negative."},
      {"negative deposit", [](AssetInput& a) { a.security_deposit = -0.01; }, "Security Deposit cannot be negative."},
      {"category", [](AssetInput& a) { a.category = "boat"; }, "Category must be Machine, Vehicle or Gadget / Tool."},
      {"used serial", [](AssetInput& a) { a.identifier = " GEN-1 "; }, "Serial / ID GEN-1 is already used"},
      {"unknown owner", [](AssetInput& a) { a.supplier_id = 9999; }, "Supplier #9999 does not exist."},
      {"unknown asset", [](AssetInput& a) { a.id = 9999; }, "Asset #9999 does not exist."},
  };
  for (const auto& c : cases) {
    AssetInput a;
    a.name = "Welder";
    c.change(a);
    EXPECT_EQ(refusal([&] { now().saveAsset(a); }), c.message) << c.what;
  }
  // The one extra asset and the one extra log row belong to the Generator. The refused saves must
  // add neither.
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_assets"), assets + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), logs + 1);

  // Any number of assets without a serial; the empty one is stored as NULL.
  AssetInput noSerial;
  noSerial.name = "Ladder";
  noSerial.identifier = "";
  // The input has no asset id, so saving it twice makes two ladders. Were the empty serial stored
  // as text, the second save would meet the refusal for a used serial.
  EXPECT_FALSE(now().saveAsset(noSerial).identifier);
  EXPECT_FALSE(now().saveAsset(noSerial).identifier);
}

TEST_F(RentalTest, AssetCommandRefusesRatesTypedAsTextInTheDialogsWords) {
  ipc::Router router;
  registerRentalCommands(router, databases_);
  // Goes through the router, not the service, because AssetInput holds numbers: text in a rate
  // field can only be met while the JSON is read.
  const auto failure = test::failureOf(router, "rentals.saveAsset",
                                       Json{{"asset", {{"name", "Welder"}, {"rate_hourly", "twelve"}}}});
  EXPECT_EQ(failure, std::make_pair(400, std::string("Hourly Customer Rate must be a number")));
  // Typed decimals are read exactly and kept to the cent.
  const Json saved = router.call("rentals.saveAsset", Json{{"asset", {{"name", "Welder"}, {"rate_daily", "1234.565"},
                                                                       {"security_deposit", ""}, {"supplier_id", owner_}}}});
  // Half a cent goes up, so 1234.565 becomes 1234.57. An empty deposit field counts as 0 and is
  // not refused as a non-number.
  EXPECT_EQ(saved["rate_daily"], 1234.57);
  EXPECT_EQ(saved["security_deposit"], 0.0);
  EXPECT_EQ(saved["supplier_name"], "Crane Hire Co");
  EXPECT_EQ(saved["status"], "available");
}

TEST_F(RentalTest, AnAssetEditNeverTouchesItsRentedStatusAndItemsKeepTheirRate) {
  // Check-out copies the crane's daily rate and meter reading into the item. The edit below
  // changes both on the asset, and the bill must not follow.
  const Deal deal = now().saveDeal(dealOf({item(crane_, "day", "2026-03-10", "09:00")}));
  AssetInput edit;
  edit.id = crane_;
  edit.name = "Crane XL";
  edit.category = "machine";
  edit.rate_daily = 2000;
  edit.current_meter = 50;  // a corrected reading
  const Asset saved = now().saveAsset(edit);
  // The input carries no status, so the one set by the open deal has to survive the save.
  EXPECT_EQ(saved.status, "rented");
  EXPECT_EQ(saved.color, "");
  // The item was hired at 1,000 a day and from a meter of 120.
  EXPECT_EQ(number("SELECT price_at_time FROM rental_deal_items WHERE deal_id = ?1", {deal.id}), 1000);
  EXPECT_EQ(number("SELECT meter_out FROM rental_deal_items WHERE deal_id = ?1", {deal.id}), 120);
}

TEST_F(RentalTest, FleetSearchAndChoices) {
  // The search also looks at the plate, ignoring case: "lhr" finds LHR-1234.
  const auto byPlate = now().assets("lhr", 0, 50);
  ASSERT_EQ(byPlate.total, 1);
  EXPECT_EQ(byPlate.rows[0].name, "Crane");
  EXPECT_EQ(now().assets("drill", 0, 50).total, 1);
  // The arguments after the search text are the page, counted from 0, and its size: two of the
  // three assets fit on the first page.
  EXPECT_EQ(now().assets("", 0, 2).rows.size(), 2u);
  EXPECT_EQ(now().assets("", 0, 50).rows[0].name, "Crane");  // by name

  const Deal deal = now().saveDeal(dealOf({item(crane_, "day", "2026-03-10", "09:00")}));
  const auto names = [](const std::vector<Asset>& assets) {
    std::vector<std::string> out;
    for (const Asset& a : assets) out.push_back(a.name);
    return out;
  };
  // The crane is out, so a new deal is not offered it. Without the exception for the deal being
  // edited, below, that deal's form could not list its own asset.
  EXPECT_EQ(names(now().assetChoices("", std::nullopt, 20)), (std::vector<std::string>{"Drill", "Toyota Hilux"}));
  // The deal that has it out may take it back into its form.
  EXPECT_EQ(names(now().assetChoices("", deal.id, 20)), (std::vector<std::string>{"Crane", "Drill", "Toyota Hilux"}));
  EXPECT_EQ(now().utilisation().rented, 1);
  EXPECT_EQ(now().utilisation().total, 3);
}

// ---- deals --------------------------------------------------------------------------

TEST_F(RentalTest, DoubleBookingIsRefusedAndNothingOfTheSaveRemains) {
  // The counts that follow are taken with this deal in place, so they are the state the refused
  // save must leave behind.
  const Deal first = now().saveDeal(dealOf({item(crane_, "day", "2026-03-10", "09:00")}));
  const std::int64_t deals = count("SELECT COUNT(*) FROM rental_deals");
  const std::int64_t items = count("SELECT COUNT(*) FROM rental_deal_items");
  const std::int64_t logs = count("SELECT COUNT(*) FROM audit_logs");

  // The free Hilux comes first in the form: its status must not stick.
  const auto second = dealOf({item(hilux_, "day", "2026-03-10", "10:00"), item(crane_, "hour", "2026-03-10", "10:00")});
  // The refusal is caused by the second item, when the deal and its first item may already have
  // been handled. The save must be all or nothing: no deal row, no items, no log entry, and the
  // Hilux still free.
  EXPECT_EQ(refusal([&] { now().saveDeal(second); }), "Asset Crane is already rented");
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deals"), deals);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deal_items"), items);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), logs);
  EXPECT_EQ(status(hilux_), "available");

  // Back from the first deal, the crane may go out again.
  now().returnItems(back(first.id, "2026-03-10", "11:00", {{first.items[0].id, 130}}));
  // The very same input is accepted now, so it was the crane's status that stood in the way and
  // nothing else in the form.
  EXPECT_EQ(now().saveDeal(second).items.size(), 2u);
  EXPECT_EQ(status(crane_), "rented");
  EXPECT_EQ(status(hilux_), "rented");
}

TEST_F(RentalTest, SaveRefusesWhatCannotBeADeal) {
  // Each case changes one thing in a deal that would otherwise be accepted. The fixture makes far
  // fewer rows than 9999, so that id stands for something that does not exist.
  const struct {
    const char* what;
    std::function<void(DealInput&)> change;
    const char* message;
  } cases[] = {
      {"no client", [](DealInput& d) { d.client_id.reset(); }, "Select Client & Assets."},
      {"no items", [](DealInput& d) { d.items.clear(); }, "Select Client & Assets."},
      {"unknown client", [](DealInput& d) { d.client_id = 9999; }, "Client #9999 does not exist."},
      {"unknown witness", [](DealInput& d) { d.witness_id = 9999; }, "Witness #9999 does not exist."},
      {"unknown asset", [](DealInput& d) { d.items[0].asset_id = 9999; }, "Asset #9999 does not exist."},
      {"twice", [this](DealInput& d) { d.items.push_back(item(crane_, "hour", "2026-03-10", "09:00")); },
       "Asset Crane is listed twice."},
      {"basis", [](DealInput& d) { d.items[0].rent_basis = "week"; }, "Basis of Crane must be hour, day or month."},
      {"date", [](DealInput& d) { d.items[0].checkout_date = "2026-02-30"; },
       "Check-out of Crane must be a real date (YYYY-MM-DD) and time (HH:MM)."},
      {"item of another deal", [](DealInput& d) { d.items[0].id = 9999; }, "Item #9999 is not an item of this deal."},
  };
  for (const auto& c : cases) {
    DealInput d = dealOf({item(crane_, "day", "2026-03-10", "09:00")});
    c.change(d);
    EXPECT_EQ(refusal([&] { now().saveDeal(d); }), c.message) << c.what;
  }
  // The fixture makes no deals, so zero is exact here. A crane left as rented by one refused save
  // would also make the following cases fail with the wrong message.
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deals"), 0);
  EXPECT_EQ(status(crane_), "available");

  // An empty reference is stored as "Rental"; check-out is stored in UTC.
  const Deal deal = now().saveDeal(dealOf({item(crane_, "hour", "2026-03-10", "09:00")}, "  "));
  EXPECT_EQ(deal.deal_name, "Rental");
  // The deal's date is the service's clock, 12:00 local or 07:00 UTC, and not the check-out time
  // of an item.
  EXPECT_EQ(deal.deal_date, "2026-03-10T07:00:00.000Z");
  // Date and time sit in two columns but form one UTC moment: 09:00 in Karachi is 04:00. Near
  // midnight the stored date can therefore differ from the one typed.
  EXPECT_EQ(text("SELECT checkout_date || ' ' || checkout_time FROM rental_deal_items"), "2026-03-10 04:00");
  EXPECT_EQ(deal.items[0].time_out, "2026-03-10T04:00:00.000Z");
  EXPECT_EQ(deal.items[0].qty, 3);  // 09:00 to 12:00 local
  // An open deal is billed up to the clock: 3 hours at 250 make 750.
  EXPECT_EQ(deal.total_amount, 750);
}

TEST_F(RentalTest, ItemsAreReturnedOneByOneAndTheDealClosesWithTheirSum) {
  const Deal deal = at("2026-03-07", "09:00").saveDeal(
      dealOf({item(crane_, "day", "2026-03-07", "09:00"), item(hilux_, "hour", "2026-03-07", "09:00")}));
  // Saved items come back in the order of the form, so index 0 is the crane and index 1 the Hilux.
  const Id craneItem = deal.items[0].id, hiluxItem = deal.items[1].id;

  // The crane comes back first, after two days and a minute: three days.
  const ReturnResult first = now().returnItems(back(deal.id, "2026-03-09", "09:01", {{craneItem, 180.5}}));
  // The deal stays open while an item is still out. The result lists the items of this return and
  // not the whole deal.
  EXPECT_EQ(first.status, "open");
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_EQ(first.items[0].qty, 3);
  // Three days at 1,000 make 3,000, and three at the fallback cost of 700 make 2,100.
  EXPECT_EQ(first.items[0].amount, 3000);
  EXPECT_EQ(first.items[0].cost, 2100);  // no daily cost: 70 % of the rate
  EXPECT_EQ(status(crane_), "available");
  EXPECT_EQ(status(hilux_), "rented");
  // The reading typed at the return also becomes the asset's current meter, from which its next
  // check-out will start.
  EXPECT_EQ(number("SELECT current_meter FROM rental_assets WHERE id = ?1", {crane_}), 180.5);
  EXPECT_EQ(text("SELECT status FROM rental_deals WHERE id = ?1", {deal.id}), "open");
  EXPECT_EQ(refusal([&] { now().returnItems(back(deal.id, "2026-03-09", "10:00", {{craneItem, 200}})); }),
            "Crane is back already.");

  // The open deal's figures: the crane as returned, the Hilux counted to now
  // (09:00 on the 7th to 12:00 on the 10th: 75 hours).
  const Deal open = now().deal(deal.id);
  EXPECT_EQ(open.items[1].qty, 75);
  // 3,000 for the crane and 75 hours at 500 make 40,500. The supplier's side is 2,100 and 75 hours
  // at 300, together 24,600.
  EXPECT_EQ(open.total_amount, 3000 + 75 * 500);
  EXPECT_EQ(open.supplier_cost, 2100 + 75 * 300);

  // The Hilux comes back 50 hours and a minute after check-out: 51 hours.
  const ReturnResult last = now().returnItems(back(deal.id, "2026-03-09", "11:01", {{hiluxItem, std::nullopt}}));
  EXPECT_EQ(last.status, "closed");
  // Returning the last item closes the deal, and the totals take in the crane returned earlier:
  // 3,000 and 25,500 make 28,500, with costs of 2,100 and 15,300 making 17,400. From here on the
  // sums are read from the deal's own row.
  EXPECT_EQ(last.total_amount, 3000 + 51 * 500);
  EXPECT_EQ(last.supplier_cost, 2100 + 51 * 300);
  EXPECT_EQ(last.items[0].meter_in, 5000);  // no reading typed: the asset's own
  EXPECT_EQ(text("SELECT status FROM rental_deals WHERE id = ?1", {deal.id}), "closed");
  EXPECT_EQ(number("SELECT total_amount FROM rental_deals WHERE id = ?1", {deal.id}), 28500);
  EXPECT_EQ(number("SELECT supplier_cost FROM rental_deals WHERE id = ?1", {deal.id}), 17400);
  EXPECT_EQ(text("SELECT checkin_date || ' ' || checkin_time FROM rental_deal_items WHERE id = ?1", {hiluxItem}),
            "2026-03-09 06:01");
  EXPECT_EQ(status(hilux_), "available");
  // A closed deal returns nothing more and is not edited.
  EXPECT_EQ(statusOf([&] { now().returnItems(back(deal.id, "2026-03-10", "10:00", {{hiluxItem, 1}})); }), 409);
  DealInput edit = dealOf({item(crane_, "day", "2026-03-07", "09:00", craneItem)});
  edit.id = deal.id;
  EXPECT_EQ(refusal([&] { now().saveDeal(edit); }), "A closed deal cannot be edited.");
}

TEST_F(RentalTest, AllItemsReturnedTogetherAreEachBilled) {
  // A check-out may lie before the day the deal is entered: the crane has been out since 1 January
  // on a deal made on 1 March.
  const Deal deal = at("2026-03-01", "08:00").saveDeal(
      dealOf({item(crane_, "month", "2026-01-01", "10:00"), item(drill_, "day", "2026-03-01", "08:00")}));
  const ReturnResult result = now().returnItems(
      back(deal.id, "2026-03-01", "10:00", {{deal.items[0].id, 500}, {deal.items[1].id, std::nullopt}}));
  EXPECT_EQ(result.status, "closed");
  EXPECT_EQ(result.items[0].qty, 2);  // two calendar months to the minute
  EXPECT_EQ(result.items[1].qty, 1);
  // Two months at 20,000 and one day at 300 make 40,300. Neither asset has its own costs, so the
  // supplier gets 70 percent of each: 28,000 and 210.
  EXPECT_EQ(result.total_amount, 2 * 20000 + 300);
  EXPECT_EQ(result.supplier_cost, 2 * 14000 + 210);
}

TEST_F(RentalTest, AReturnBeforeCheckOutOrBelowTheCheckOutMeterIsRefused) {
  const Deal deal = now().saveDeal(dealOf({item(hilux_, "day", "2026-03-10", "09:00")}));
  const Id itemId = deal.items[0].id;
  EXPECT_EQ(deal.items[0].meter_out, 5000);
  // The meter is corrected on the asset after check-out: the return still
  // measures from the reading of that moment.
  AssetInput edit;
  edit.id = hilux_;
  edit.name = "Toyota Hilux";
  edit.current_meter = 4000;
  now().saveAsset(edit);

  // The case without a reading falls back to the asset's own meter, now 4,000 after the
  // correction, and is refused just like a typed one below 5,000. The first case is one minute
  // before the check-out.
  const struct {
    const char* date;
    const char* time;
    std::optional<double> meter;
    const char* message;
  } cases[] = {
      {"2026-03-10", "08:59", 5100, "The return is before the check-out of Toyota Hilux."},
      {"2026-03-11", "09:00", 4999.5, "Meter reading 4999.5 of Toyota Hilux is below its check-out reading 5000."},
      {"2026-03-11", "09:00", std::nullopt, "Meter reading 4000 of Toyota Hilux is below its check-out reading 5000."},
      {"2026-03-11", "09:00", -1, "Meter reading must be 0 or more."},
      {"2026-03-11", "25:00", 5100, "Return date and time must be a real date (YYYY-MM-DD) and time (HH:MM)."},
  };
  // All cases run against the same open deal. That works because a refused return changes nothing;
  // one accepted by mistake would close the deal and upset the cases after it.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal([&] { now().returnItems(back(deal.id, c.date, c.time, {{itemId, c.meter}})); }), c.message)
        << c.date << " " << c.time;
  }
  EXPECT_EQ(refusal([&] { now().returnItems(back(deal.id, "2026-03-11", "09:00", {})); }),
            "Choose the items to return.");
  EXPECT_EQ(status(hilux_), "rented");
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deal_items WHERE checkin_date IS NOT NULL"), 0);

  // Exactly at check-out bills one day; the preview writes nothing.
  const ReturnResult preview = now().returnItems(back(deal.id, "2026-03-10", "09:00", {{itemId, 5000}}), false);
  EXPECT_EQ(preview.items[0].qty, 1);
  // The preview names the status the deal would get. The item is the last one out, so that is
  // "closed", while the stored deal stays open.
  EXPECT_EQ(preview.status, "closed");
  EXPECT_EQ(text("SELECT status FROM rental_deals WHERE id = ?1", {deal.id}), "open");
  EXPECT_EQ(status(hilux_), "rented");
}

TEST_F(RentalTest, DeletingFreesOnlyItemsNotYetBackAndAClosedDealIsCancelledInstead) {
  // Two items are needed here: with one of them back and one out, the deal is still open and may
  // be deleted.
  const Deal first = now().saveDeal(dealOf({item(crane_, "day", "2026-03-09", "09:00"), item(drill_, "day", "2026-03-09", "09:00")}));
  now().returnItems(back(first.id, "2026-03-10", "09:00", {{first.items[0].id, 130}}));
  // The crane is out again, on another deal.
  const Deal second = now().saveDeal(dealOf({item(crane_, "hour", "2026-03-10", "10:00")}));

  // The call returns the assets it freed. The crane also has an item on this deal, but that item
  // is back and the crane belongs to the second deal now; freeing it would open the way to a
  // double booking.
  EXPECT_EQ(now().deleteDeal(first.id), std::vector<Id>{drill_});
  EXPECT_EQ(status(crane_), "rented");
  EXPECT_EQ(status(drill_), "available");
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deals WHERE id = ?1", {first.id}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deal_items WHERE deal_id = ?1", {first.id}), 0);

  // This was the second deal's only item, so the return closes it and deleting is no longer
  // allowed.
  now().returnItems(back(second.id, "2026-03-10", "11:00", {{second.items[0].id, 131}}));
  EXPECT_EQ(refusal([&] { now().deleteDeal(second.id); }), "A closed deal is not deleted: cancel it instead.");
  // Everything on a closed deal is back already, so cancelling frees nothing. The row stays,
  // marked as cancelled.
  EXPECT_EQ(now().cancelDeal(second.id), std::vector<Id>{});
  EXPECT_EQ(text("SELECT status FROM rental_deals WHERE id = ?1", {second.id}), "cancelled");
  // A cancelled deal is final: deleting it or cancelling it again is a conflict.
  EXPECT_EQ(statusOf([&] { now().deleteDeal(second.id); }), 409);
  EXPECT_EQ(statusOf([&] { now().cancelDeal(second.id); }), 409);
  // The next deal never takes the cancelled deal's number.
  EXPECT_GT(now().saveDeal(dealOf({item(crane_, "hour", "2026-03-10", "12:00")})).id, second.id);

  // An open deal cancelled frees what is out.
  const Deal third = now().saveDeal(dealOf({item(hilux_, "hour", "2026-03-10", "12:00")}));
  EXPECT_EQ(now().cancelDeal(third.id), std::vector<Id>{hilux_});
  EXPECT_EQ(status(hilux_), "available");
  EXPECT_EQ(statusOf([&] { now().deal(12345); }), 404);
}

TEST_F(RentalTest, EditingAnOpenDealKeepsItsItemsAndFreesRemovedAssets) {
  const Deal deal = at("2026-03-08", "09:00").saveDeal(
      dealOf({item(crane_, "day", "2026-03-08", "09:00"), item(drill_, "day", "2026-03-08", "09:00")}));
  // The drill went out at a meter of 0, so a reading of 0 is not below its check-out and is
  // accepted.
  now().returnItems(back(deal.id, "2026-03-09", "09:00", {{deal.items[1].id, 0}}));
  // The crane's rates change later; the drill, back already, is not in the form.
  AssetInput rates;
  rates.id = crane_;
  rates.name = "Crane";
  rates.rate_daily = 1500;
  rates.rate_hourly = 400;
  now().saveAsset(rates);

  // The crane's item is sent with its id, so it stays the same row. The drill is left out on
  // purpose: a form without a returned item must not remove it.
  DealInput edit = dealOf({item(crane_, "day", "2026-03-08", "09:00", deal.items[0].id)}, "Site Work 2");
  edit.id = deal.id;
  edit.guarantor_id.reset();
  Deal saved = now().saveDeal(edit);
  ASSERT_EQ(saved.items.size(), 2u);
  EXPECT_EQ(saved.items[0].id, deal.items[0].id);
  // The crane now costs 1,500 a day, but the customer was promised 1,000. Saving the form again
  // must not raise the price of a hire that is running.
  EXPECT_EQ(saved.items[0].price_at_time, 1000);  // kept while its basis stays
  EXPECT_TRUE(saved.items[1].returned);           // a returned item stays with its bill
  EXPECT_FALSE(saved.guarantor);
  EXPECT_EQ(saved.deal_name, "Site Work 2");
  // An edit keeps the date the deal was made, though this save runs two days later.
  EXPECT_EQ(saved.deal_date, deal.deal_date);

  // Another basis takes the asset's rate for it; the Hilux replaces the crane.
  edit.items = {item(crane_, "hour", "2026-03-10", "09:00", deal.items[0].id)};
  saved = now().saveDeal(edit);
  // The item had no hourly price to keep, so it takes the asset's present one, 400, and not the
  // 250 of the day it was hired.
  EXPECT_EQ(saved.items[0].price_at_time, 400);
  // No item id, so the Hilux is a new item. The crane's item is still out and missing from the
  // form, which removes it and frees the crane.
  edit.items = {item(hilux_, "day", "2026-03-10", "09:00")};
  saved = now().saveDeal(edit);
  EXPECT_EQ(status(crane_), "available");
  EXPECT_EQ(status(hilux_), "rented");
  // The returned drill and the Hilux remain; the crane's item row is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM rental_deal_items WHERE deal_id = ?1", {deal.id}), 2);
}

// ---- the deal list and the report --------------------------------------------------

class RentalReportTest : public RentalTest {
 protected:
  // Sets up one closed, one open and one cancelled deal, saved in that order. The cancelled one is
  // dated 5 March but saved after the one of 9 March, so sorting by number and sorting by date
  // give different lists.
  RentalReportTest() {
    other_ = party("Bilal Khan", "bilal", "35202-3333333-3");
    // Closed: the crane for Omar, 1 to 3 March (2 days), with Hina as
    // guarantor; made at 02:00 local, still 28 February in UTC.
    closedDeal_ = at("2026-03-01", "02:00").saveDeal(dealOf({item(crane_, "day", "2026-03-01", "02:00")}, "Bridge"));
    // The service's clock is a week later, but the bill runs to the return time given: 48 hours,
    // two days.
    now().returnItems(back(closedDeal_.id, "2026-03-03", "02:00", {{closedDeal_.items[0].id, 150}}));
    // Open: the Hilux for Bilal since 9 March 12:00, hourly (24 hours to now), no guarantor.
    DealInput bilal = dealOf({item(hilux_, "hour", "2026-03-09", "12:00")}, "Wedding");
    bilal.client_id = other_;
    bilal.guarantor_id.reset();
    openDeal_ = at("2026-03-09", "12:00").saveDeal(bilal);
    // Cancelled: the drill for Omar.
    cancelled_ = at("2026-03-05", "10:00").saveDeal(dealOf({item(drill_, "day", "2026-03-05", "10:00")}, "Drilling"));
    now().cancelDeal(cancelled_.id);
  }

  // Keeps the order of the list, so comparing these ids checks the sorting along with the filter.
  std::vector<Id> ids(const DealFilter& filter) {
    std::vector<Id> out;
    for (const DealRow& r : now().deals(filter).rows) out.push_back(r.id);
    return out;
  }
  static DealFilter searchFor(const char* text) {
    DealFilter f;
    f.search = text;
    return f;
  }

  Id other_ = 0;
  Deal closedDeal_, openDeal_, cancelled_;
};

TEST_F(RentalReportTest, FiltersRunInSqlOverPartiesOwnAssetsDatesAndClient) {
  // Highest deal number first, whatever the dates: the cancelled deal was saved last and leads.
  const std::vector<Id> all{cancelled_.id, openDeal_.id, closedDeal_.id};
  EXPECT_EQ(ids({}), all);
  // In SQL's LIKE an underscore stands for any one character, so an unescaped "hina_g" would match
  // "hina.g". The empty result shows that it is escaped.
  const struct {
    const char* search;
    std::vector<Id> ids;
  } searches[] = {
      {"hina.g", {cancelled_.id, closedDeal_.id}},  // the guarantor's username
      {"ZAID", {cancelled_.id, openDeal_.id, closedDeal_.id}},  // the witness, ignoring case
      {"3333333", {openDeal_.id}},                 // the client's ID number
      {"wedd", {openDeal_.id}},                    // the deal's reference
      {"lea-7", {openDeal_.id}},                   // the deal's own asset's plate, not every asset's
      {"crane", {closedDeal_.id}},
      {"no such thing", {}},
      {"hina_g", {}},                              // wildcards are taken as typed
  };
  for (const auto& s : searches) EXPECT_EQ(ids(searchFor(s.search)), s.ids) << s.search;
  // A number sign with a number finds the deal of that number.
  EXPECT_EQ(ids(searchFor(("#" + std::to_string(openDeal_.id)).c_str())), std::vector<Id>{openDeal_.id});

  DealFilter client;
  client.clientId = client_;
  EXPECT_EQ(ids(client), (std::vector<Id>{cancelled_.id, closedDeal_.id}));

  // Local days: the deal made at 02:00 on 1 March (21:00 UTC the day before) is on the 1st.
  const struct {
    // Both ends are included, and an empty text here means the bound is left unset. The case up to
    // 28 February finds nothing although the closed deal's UTC date is that day, which shows that
    // the filter goes by local days.
    const char* from;
    const char* to;
    std::vector<Id> ids;
  } days[] = {
      {"2026-03-01", "2026-03-01", {closedDeal_.id}},
      {"2026-03-02", "", {cancelled_.id, openDeal_.id}},
      {"", "2026-03-05", {cancelled_.id, closedDeal_.id}},
      {"2026-03-06", "2026-03-08", {}},
      {"", "2026-02-28", {}},
  };
  for (const auto& d : days) {
    DealFilter f;
    if (*d.from) f.from = d.from;
    if (*d.to) f.to = d.to;
    EXPECT_EQ(ids(f), d.ids) << d.from << " to " << d.to;
  }
  DealFilter bad;
  // There is no month 13. The filter is refused with a message instead of quietly finding no
  // deals.
  bad.from = "2026-13-01";
  EXPECT_EQ(refusal([&] { now().deals(bad); }), "From date must be a date (YYYY-MM-DD).");
  DealFilter open;
  open.status = "open";
  EXPECT_EQ(ids(open), std::vector<Id>{openDeal_.id});

  DealFilter paged;
  // Pages count from 0, so page 1 with two rows a page holds just the third deal. The total still
  // counts every match.
  paged.pageSize = 2;
  paged.page = 1;
  const auto page = now().deals(paged);
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].id, closedDeal_.id);
}

TEST_F(RentalReportTest, CardsSumEveryMatchWithOpenDealsCountedToNowByTheSameBill) {
  const DealSummary all = now().summary({});
  // The cancelled deal is counted here but adds nothing to the money below.
  EXPECT_EQ(all.count, 3);
  // Closed: 2 days at 1,000 (cost 700 a day); open: 24 hours at 500 (cost 300); cancelled: nothing.
  EXPECT_EQ(all.revenue, 2000 + 12000);
  EXPECT_EQ(all.cost, 1400 + 7200);
  // 14,000 less 8,600 leaves 5,400.
  EXPECT_EQ(all.profit, 14000 - 8600);

  // The rows show the same figures; the open deal is live.
  const auto rows = now().deals({}).rows;
  // In the order of the list: row 0 is the cancelled deal, row 1 the open one and row 2 the closed
  // one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].total_amount, 12000);
  EXPECT_EQ(rows[1].units, "24 hour");
  EXPECT_EQ(rows[1].client_name, "Bilal Khan");
  EXPECT_EQ(rows[1].out_count, 1);
  // Nothing has come back yet, so there is no last return to show.
  EXPECT_FALSE(rows[1].last_in);
  EXPECT_EQ(rows[2].units, "2 day");
  EXPECT_EQ(rows[2].profit, 600);
  // Returned at 02:00 local on 3 March, which is still 2 March in UTC.
  EXPECT_EQ(rows[2].last_in, "2026-03-02T21:00:00.000Z");
  double revenue = 0;
  // Cancelled rows are skipped, as the cards leave them out of the revenue too.
  for (const DealRow& r : rows) revenue += r.status == "cancelled" ? 0 : r.total_amount;
  EXPECT_EQ(revenue, all.revenue);
  // The quote of the open deal's form and its return now bill what the report counts.
  DealInput form = dealOf({item(hilux_, "hour", "2026-03-09", "12:00", openDeal_.items[0].id)});
  form.id = openDeal_.id;
  // The quote, the preview of a return at this moment and the report all reach 24 hours at 500, or
  // 12,000. A form that showed another figure than the final bill would mislead the customer.
  EXPECT_EQ(now().quote(form).total, 12000);
  EXPECT_EQ(now().returnItems(back(openDeal_.id, "2026-03-10", "12:00", {{openDeal_.items[0].id, 5000}}), false)
                .total_amount,
            12000);

  // A deal whose supplier cost is above its bill lowers the profit.
  AssetInput costly;
  costly.name = "Excavator";
  costly.rate_daily = 1000;
  costly.cost_daily = 1500;
  const Id excavator = now().saveAsset(costly).id;
  // Out since 09:00, so by 12:00 one day is billed: 1,000 in revenue against 1,500 in cost, a loss
  // of 500.
  now().saveDeal(dealOf({item(excavator, "day", "2026-03-10", "09:00")}));
  DealFilter omar;
  omar.clientId = client_;
  const DealSummary forOmar = now().summary(omar);
  // Omar's closed deal, his cancelled one and the excavator; the open Hilux deal is another
  // client's.
  EXPECT_EQ(forOmar.count, 3);
  EXPECT_EQ(forOmar.revenue, 2000 + 1000);
  // The loss is taken off the other deal's profit and not cut to zero, leaving 100.
  EXPECT_EQ(forOmar.profit, 600 - 500);
  EXPECT_EQ(now().summary(searchFor("wedding")).revenue, 12000);
}

TEST_F(RentalReportTest, AnInactivePartyIsStillShownByName) {
  // Both are made inactive after their deals were saved. Old deals must still name them, so
  // reading a deal cannot be limited to active people.
  db().execute("UPDATE users SET is_active = 0 WHERE id IN (?1, ?2)", {client_, guarantor_});
  const auto rows = now().deals({}).rows;
  // The closed deal has the lowest number and so comes last; its client is Omar.
  EXPECT_EQ(rows.back().client_name, "Omar Farooq");
  const Deal deal = now().deal(closedDeal_.id);
  ASSERT_TRUE(deal.client);
  EXPECT_EQ(deal.client->cnic, "35202-1111111-1");
  EXPECT_FALSE(deal.client->is_active);
  ASSERT_TRUE(deal.guarantor);
  EXPECT_EQ(deal.guarantor->name, "Hina Baig");
  // Only active parties are offered for new deals.
  for (const PartyCard& p : now().parties("", 50)) EXPECT_NE(p.id, client_);
}

}  // namespace
}  // namespace tradevane::rentals
