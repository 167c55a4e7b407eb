/*
 * Runs StoreService, its stores and the store commands against real files, each test in its own
 * temporary folder, so that what counts is what lands on disk. Early tests hold a store directly
 * and follow a change from set() through a delayed or explicit save to the JSON file; later ones
 * go through a Router and check answers and error statuses. Automatic writes come at their own
 * time, so tests that expect one poll for its result. Destroying the service is part of the tested
 * behaviour: two tests close it in an inner scope and read the files afterwards.
 */
#include "platform/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.h"

namespace tradevane::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The stream's state is not checked, so a missing file reads as empty text, which readJson then
// turns into a parse exception.
std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json readJson(const fs::path& file) { return Json::parse(readText(file)); }

// Sorted because directory_iterator gives no fixed order. Only direct children are listed,
// subfolders by name alone.
std::vector<std::string> folderListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

StoreOptions autoSaveAfter(std::chrono::milliseconds delay) {
  StoreOptions options;
  options.autoSave = delay;
  return options;
}

// Waits up to `limit` for the file to satisfy `ready`.
template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = 3000ms) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return ready();
}

TEST(Store, AutoSaveWritesShortlyAfterAChange) {
  test::TempDir dir;
  StoreService service(dir.path());
  // The delay has to outlast both set() calls below, or the check that nothing is written yet
  // would race with the write.
  auto store = service.load("auth.json", autoSaveAfter(100ms));
  const fs::path file = dir / "auth.json";
  EXPECT_FALSE(fs::exists(file)) << "opening alone writes nothing";

  store->set("authToken", "t-1");
  store->set("userData", Json{{"name", "Ana"}});
  EXPECT_FALSE(fs::exists(file)) << "the write waits for the burst of changes to end";
  ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
  EXPECT_EQ(readJson(file), Json({{"authToken", "t-1"}, {"userData", {{"name", "Ana"}}}}));

  // erase() tells whether the key was there, so the same call gives true and then false.
  EXPECT_TRUE(store->erase("authToken"));
  EXPECT_FALSE(store->erase("authToken"));
  // The file already exists from the first write, so this waits for its content to change. It
  // parses the file while it may be being replaced, which works only because a write shows up
  // whole.
  ASSERT_TRUE(eventually([&] { return !readJson(file).contains("authToken"); }));
  EXPECT_EQ(readJson(file), Json({{"userData", {{"name", "Ana"}}}}));
}

TEST(Store, PendingAutoSaveLandsWhenTheProgramStops) {
  test::TempDir dir;
  {
    StoreService service(dir.path());
    // A delay of 60 s cannot run out inside this test, so the value can reach the file only
    // through the closing of the service at the end of the scope.
    service.load("auth.json", autoSaveAfter(60s))->set("authToken", "late");
  }
  EXPECT_EQ(readJson(dir / "auth.json"), Json({{"authToken", "late"}}));
}

TEST(Store, WithoutAutoSaveOnlySaveWritesAndItWritesAtOnce) {
  test::TempDir dir;
  StoreService service(dir.path());
  auto store = service.load("auth.json");
  store->set("authToken", "t");
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
  // The file is read right after this without polling: save() must have finished the write when it
  // returns.
  store->save();
  EXPECT_EQ(readJson(dir / "auth.json"), Json({{"authToken", "t"}}));
}

TEST(Store, WritesAreAtomicPrivateAndLeaveNoTemporaryFiles) {
  test::TempDir dir;
  StoreService service(dir.path());
  // With a 1 ms delay automatic writes come due while the loop is still changing the store and
  // saving it.
  auto store = service.load("auth.json", autoSaveAfter(1ms));
  // Many overlapping automatic and explicit writes of a value that grows.
  for (int i = 0; i < 200; ++i) {
    store->set("n", i);
    // The text grows from 0 to 199 * 50 = 9950 bytes, so successive versions differ in length and
    // a partly written one would not parse.
    store->set("blob", std::string(static_cast<size_t>(i) * 50, 'x'));
    // Explicit saves fall on steps 0, 20, 40 and so on to 180. The one at step 0 means the file
    // exists from the first step, so every step gets to parse it.
    if (i % 20 == 0) store->save();
    if (fs::exists(dir / "auth.json")) {
      ASSERT_NO_THROW(readJson(dir / "auth.json")) << "a reader saw a torn file at step " << i;
    }
  }
  store->save();
  EXPECT_EQ(readJson(dir / "auth.json").at("n"), 199);
  // Gives an automatic write that is still due time to finish, so the listing below is of a folder
  // at rest.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"auth.json"});

  struct stat info {};
  ASSERT_EQ(::stat((dir / "auth.json").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner and nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

// A path that cannot be examined gives 0, which matches none of the expected modes, so a missing
// file or folder fails the comparison.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(Store, OpensExistingFilesAndCreatesMissingFoldersPrivate) {
  test::TempDir dir;
  {
    std::ofstream out(dir / "auth.json");
    out << R"({"authToken":"kept","offline_creds":{"u":"ana"}})";
  }
  // Even under a permissive umask, the folders made are the user's alone.
  const mode_t umaskBefore = ::umask(0);
  // Neither "new" nor "new/folder" exists yet, and the store path adds "nested", so three levels
  // have to be made before the file can be written.
  StoreService service(dir.path() / "new" / "folder");
  auto fresh = service.load("nested/s.json");
  fresh->set("a", 1);
  fresh->save();
  ::umask(umaskBefore);
  EXPECT_EQ(readJson(dir / "new/folder/nested/s.json"), Json({{"a", 1}}));
  // Each level is checked, not just the deepest, since parents made along the way could end up
  // with wider permissions. With the umask at 0 nothing but the requested mode limits them.
  for (const char* folder : {"new", "new/folder", "new/folder/nested"}) EXPECT_EQ(modeOf(dir / folder), 0700u) << folder;
  EXPECT_EQ(modeOf(dir / "new/folder/nested/s.json"), 0600u);

  StoreService existing(dir.path());
  auto store = existing.load("auth.json", autoSaveAfter(100ms));
  EXPECT_EQ(store->get("authToken"), Json("kept"));
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"authToken", "offline_creds"}));
  // Both spellings must give the same object. Two stores over one file would each hold their own
  // entries and overwrite the other's on saving.
  EXPECT_EQ(existing.load("./auth.json"), store) << "the same file is one store";
}

TEST(Store, UnreadableFilesAreReportedNotReplaced) {
  test::TempDir dir;
  // The first text breaks off in the middle of an object; the second is valid JSON but an array,
  // and a store needs an object of keys.
  for (const std::string& bad : std::vector<std::string>{"{\"authToken\":", "[1,2]"}) {
    {
      std::ofstream out(dir / "auth.json");
      out << bad;
    }
    StoreService service(dir.path());
    EXPECT_THROW(service.load("auth.json"), std::runtime_error) << bad;
    EXPECT_EQ(readText(dir / "auth.json"), bad);
  }
}

TEST(Store, PathsThatLeaveTheDataFolderAreRefused) {
  test::TempDir dir;
  StoreService service(dir.path() / "data");
  // "a/../b.json" would end up inside the folder and is refused all the same: any ".." part is
  // enough. "." and "sub/" name a folder instead of a file.
  for (const std::string& path : std::vector<std::string>{"", "/etc/passwd", "../auth.json", "a/../../auth.json", "a/../b.json", "..", ".",
                                 "sub/", "a\\..\\b.json"}) {
    EXPECT_THROW(service.load(path), CommandError) << path;
  }
  // Seen from "data", "../auth.json" and "a/../../auth.json" both point here.
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
  EXPECT_NO_THROW(service.load("sub/auth.json"));

  // An empty folder is accepted by the constructor; the error comes when a store is opened.
  StoreService nowhere{fs::path()};
  try {
    nowhere.load("auth.json");
    // Without this a load that succeeds would skip the catch block and the test would pass.
    ADD_FAILURE() << "a store without a data folder was opened";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "No App data path was found!");
  }
}

TEST(Store, LongPathsAreRefusedAndNoErrorShowsTheDataFolder) {
  test::TempDir dir;
  StoreService service(dir.path());
  Router router;
  registerStoreCommands(router, service);
  {
    std::ofstream out(dir / "plain.txt");
    out << "not a store";
  }
  // A folder under a store's name: the path exists but cannot be read as a file.
  fs::create_directory(dir / "folder.json");
  const std::string folder = dir.path().string();

  // A status of 0 means that both the load and the command succeed. The first three rows sit
  // around the limit of 200 bytes: 1 << 20 = 1048576 and 201 are refused, exactly 200 can be
  // loaded and saved.
  const struct {
    std::string path;
    const char* command;  // after store.load (when that succeeds)
    int status;
    std::string text;  // the start of the error text; empty: any
  } cases[] = {
      {std::string(1 << 20, 'a'), "store.load", 400, "store path is too long: at most 200 bytes (it has 1048576)"},
      {std::string(201, 'a'), "store.get_store", 400, "store path is too long: at most 200 bytes (it has 201)"},
      {std::string(200, 'a'), "store.save", 0, ""},
      {"plain.txt", "store.load", 500, "store plain.txt is not valid JSON"},
      {"plain.txt/inner.json", "store.save", 500, "cannot create folder plain.txt"},
      {"folder.json", "store.load", 500, "cannot read store folder.json: not a file"},
  };
  for (const auto& c : cases) {
    // One set of arguments serves every command in the table, so it carries a key and a value even
    // where they are not needed.
    const Json args = {{"path", c.path}, {"key", "k"}, {"value", 1}};
    int status = 0;
    std::string text;
    try {
      router.call("store.load", args);
      router.call(c.command, args);
    } catch (const CommandError& e) {
      status = e.status();
      text = e.what();
    } catch (const std::exception& e) {
      // An exception that is not a CommandError counts as status 500.
      status = 500;
      text = e.what();
    }
    // Cut to 40 characters so that a failure on the path of a million bytes stays readable.
    const std::string label = c.path.substr(0, 40) + " (" + std::to_string(c.path.size()) + " bytes)";
    EXPECT_EQ(status, c.status) << label << ": " << text;
    // rfind with position 0 tests for a prefix, and an empty expected text matches any message.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << label << ": " << text;
    EXPECT_EQ(text.find(folder), std::string::npos) << label << ": " << text;
    // This bound would be broken by a message that repeats the overlong path.
    EXPECT_LE(text.size(), 400u) << label;
  }
}

TEST(Store, AChecksRefusalChangesNothing) {
  test::TempDir dir;
  StoreService service(dir.path());
  // A toy rule: "n", when present, is a number.
  service.setCheck("checked.json", [](const Json& entries) {
    // The check gets the entries as a whole and refuses by throwing. Entries without "n" pass,
    // which is why the delete further down is allowed.
    if (entries.contains("n") && !entries["n"].is_number()) throw CommandError(400, "n must be a number");
  });
  Router router;
  registerStoreCommands(router, service);
  const Json at = {{"path", "checked.json"}};
  const auto with = [&](const Json& extra) {
    Json args = at;
    args.update(extra);
    return args;
  };
  // Gives 0 for success. Only a CommandError becomes a status; any other exception leaves the
  // helper and fails the test.
  const auto statusOf = [&](const char* command, const Json& args) {
    try {
      router.call(command, args);
    } catch (const CommandError& e) {
      return e.status();
    }
    return 0;
  };

  // The refused load must not leave its defaults behind: the next load gives n = 0, and the reset
  // at the end has to return to that 0, not to "x".
  EXPECT_EQ(statusOf("store.load", with({{"options", {{"defaults", {{"n", "x"}}}}}})), 400) << "defaults are content too";
  EXPECT_EQ(statusOf("store.load", with({{"options", {{"defaults", {{"n", 0}}}}}})), 0);
  EXPECT_EQ(statusOf("store.set", with({{"key", "n"}, {"value", 7}})), 0);
  EXPECT_EQ(statusOf("store.save", at), 0);
  // The refused value must not stay in memory either: the later get still finds 7, and the save in
  // between writes 7.
  EXPECT_EQ(statusOf("store.set", with({{"key", "n"}, {"value", "seven"}})), 400);
  EXPECT_EQ(statusOf("store.set", with({{"key", "other"}, {"value", "any"}})), 0) << "only the rule counts";
  EXPECT_EQ(statusOf("store.save", at), 0);
  EXPECT_EQ(router.call("store.get", with({{"key", "n"}})), 7);
  EXPECT_EQ(readJson(dir / "checked.json"), Json({{"n", 7}, {"other", "any"}}));
  EXPECT_EQ(statusOf("store.delete", with({{"key", "n"}})), 0);
  EXPECT_EQ(statusOf("store.reset", at), 0);
  EXPECT_EQ(router.call("store.entries", at), Json::parse(R"([["n", 0]])"));
}

TEST(Store, AutoSavesOfManyStoresShareOneThread) {
  // Linux lists one entry in this folder for each thread of the process.
  const auto threads = [] {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  test::TempDir dir;
  // Counted before the service exists, because the test process may already have threads of its
  // own.
  const size_t before = threads();
  {
    StoreService service(dir.path());
    for (int i = 0; i < 50; ++i) service.load("s" + std::to_string(i) + ".json", autoSaveAfter(20ms))->set("n", i);
    EXPECT_LE(threads(), before + 1) << "a thread per store";
    // Every store's write still lands, each with its own value.
    for (int i = 0; i < 50; ++i) {
      const fs::path file = dir / ("s" + std::to_string(i) + ".json");
      // Waiting for the file to exist is enough here: each store has had one change so far, and a
      // file appears complete.
      ASSERT_TRUE(eventually([&] { return fs::exists(file); })) << file;
      EXPECT_EQ(readJson(file), Json({{"n", i}}));
    }
    // Writes still pending when the stores close land then.
    for (int i = 0; i < 50; ++i) service.load("s" + std::to_string(i) + ".json")->set("n", -i);
  }
  // Read after the service is gone. From i = 1 on, the negative value tells the second write from
  // the first.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(readJson(dir / ("s" + std::to_string(i) + ".json")), Json({{"n", -i}})) << i;
}

TEST(Store, CommandsCannotReachAReservedStore) {
  test::TempDir dir;
  StoreService service(dir.path());
  service.reserve("auth.json");
  // One call covers the database and its -wal, -shm and -journal companions, as the table below
  // expects.
  service.reserveDatabase("pos.db");
  Router router;
  registerStoreCommands(router, service);
  auto owned = service.load("auth.json");
  owned->set("authToken", "secret");
  // Puts the file on disk before the links are made, so that they lead to something real.
  owned->save();
  fs::create_directory(dir / "sub");
  fs::create_symlink("auth.json", dir / "link.json");
  // The link points at its own folder, so "here/here/./auth.json" is again the reserved file
  // however often "here" is repeated.
  fs::create_directory_symlink(".", dir / "here");

  // The test itself creates no pos.db, so those refusals have to go by the name and not by finding
  // a file.
  const struct {
    const char* path;
    int status;  // 0: open to commands
  } cases[] = {
      {"auth.json", 403},
      {"./auth.json", 403},
      {".//auth.json", 403},
      {"sub/./../auth.json", 400},  // refused before anything for its ".."
      {"link.json", 403},           // a link to it
      {"here/auth.json", 403},      // through a linked folder
      {"here/here/./auth.json", 403},
      // The program's database and every file SQLite keeps beside it.
      {"pos.db", 403},
      {"pos.db-wal", 403},
      {"pos.db-shm", 403},
      {"pos.db-journal", 403},
      {"./pos.db-wal", 403},
      {"here/pos.db-journal", 403},
      // Other names are other files on Linux.
      {"AUTH.JSON", 0},
      {"auth.json.bak", 0},
      {"sub/auth.json", 0},
      {"pos.db.json", 0},
  };
  for (const auto& c : cases) {
    for (const char* command : {"store.load", "store.get_store", "store.get", "store.set", "store.clear", "store.save"}) {
      const Json args = {{"path", c.path}, {"key", "authToken"}, {"value", "planted"}};
      try {
        // The other commands work on a loaded store, so an open path is loaded first. For a
        // refused path this load already throws.
        if (std::string(command) != "store.load" && std::string(command) != "store.get_store") {
          router.call("store.load", {{"path", c.path}});
        }
        router.call(command, args);
        // Reached only when nothing was thrown, which is right for the open paths alone.
        EXPECT_EQ(c.status, 0) << c.path << " " << command << " was allowed";
      } catch (const CommandError& e) {
        EXPECT_EQ(e.status(), c.status) << c.path << " " << command << ": " << e.what();
        if (c.status == 403) {
          // The message repeats the path as the caller wrote it, so for "link.json" it does not
          // tell where the link leads.
          EXPECT_EQ(std::string(e.what()), std::string("store ") + c.path + " is not open to commands");
        }
      }
    }
  }
  // Checks the file first and the owner's store next: "planted" must have reached neither.
  EXPECT_EQ(readJson(dir / "auth.json"), Json({{"authToken", "secret"}}));
  EXPECT_EQ(service.load("auth.json")->get("authToken"), Json("secret")) << "the owner still reads it";
}

TEST(Store, CommandsOverTheRouter) {
  test::TempDir dir;
  StoreService service(dir.path());
  Router router;
  registerStoreCommands(router, service);
  const Json at = {{"path", "settings.json"}};
  auto with = [&](Json extra) {
    Json args = at;
    args.update(extra);
    return args;
  };

  // Asking for a store that was never loaded answers null, while reading from one is an error.
  EXPECT_EQ(router.call("store.get_store", at), nullptr);
  try {
    router.call("store.get", with({{"key", "x"}}));
    ADD_FAILURE() << "read from a store that was never loaded";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "store settings.json is not loaded");
  }

  EXPECT_EQ(router.call("store.load", with({{"options", {{"autoSave", true}, {"defaults", {{"theme", "dark"}}}}}})),
            "settings.json");
  EXPECT_EQ(router.call("store.get_store", at), "settings.json");
  EXPECT_EQ(router.call("store.get", with({{"key", "theme"}})), "dark");
  EXPECT_EQ(router.call("store.set", with({{"key", "authToken"}, {"value", "tok"}})), nullptr);
  EXPECT_EQ(router.call("store.set", with({{"key", "userData"}, {"value", {{"id", 7}}}})), nullptr);
  EXPECT_EQ(router.call("store.get", with({{"key", "userData"}})), Json({{"id", 7}}));
  // A missing key also reads as null; store.has is what tells it from a stored null.
  EXPECT_EQ(router.call("store.get", with({{"key", "missing"}})), nullptr);
  EXPECT_EQ(router.call("store.has", with({{"key", "authToken"}})), true);
  EXPECT_EQ(router.call("store.length", at), 3);
  // Keys keep the order in which they were added, with the default "theme" first, and are not
  // sorted by name.
  EXPECT_EQ(router.call("store.keys", at), Json({"theme", "authToken", "userData"}));
  EXPECT_EQ(router.call("store.values", at), Json({"dark", "tok", {{"id", 7}}}));
  EXPECT_EQ(router.call("store.entries", at),
            Json::array({Json::array({"theme", "dark"}), Json::array({"authToken", "tok"}),
                         Json::array({"userData", {{"id", 7}}})}));
  EXPECT_EQ(router.call("store.delete", with({{"key", "authToken"}})), true);
  EXPECT_EQ(router.call("store.delete", with({{"key", "authToken"}})), false);
  EXPECT_EQ(router.call("store.save", at), nullptr);
  EXPECT_EQ(readJson(dir / "settings.json"), Json({{"theme", "dark"}, {"userData", {{"id", 7}}}}));

  // reload drops what was not saved; clear empties; reset returns to defaults.
  router.call("store.set", with({{"key", "unsaved"}, {"value", 1}}));
  // The store saves by itself, so the reload has to come before the automatic write of "unsaved";
  // after it the key would be on disk and survive.
  router.call("store.reload", at);
  EXPECT_EQ(router.call("store.has", with({{"key", "unsaved"}})), false);
  router.call("store.clear", at);
  // Clearing removes the defaults too; only the reset below brings "theme" back.
  EXPECT_EQ(router.call("store.length", at), 0);
  router.call("store.reset", at);
  EXPECT_EQ(router.call("store.entries", at), Json::array({Json::array({"theme", "dark"})}));

  // In turn: a path that leaves the folder, a path that is not a string, no path at all, and an
  // autoSave value of the wrong kind.
  for (const Json& bad : {Json{{"path", "../x.json"}}, Json{{"path", 5}}, Json::object(),
                          Json{{"path", "a.json"}, {"options", {{"autoSave", "soon"}}}}}) {
    EXPECT_THROW(router.call("store.load", bad), CommandError) << bad.dump();
  }
  // The store is loaded at this point, so the refusal is about the missing value, which is not
  // taken as null.
  EXPECT_THROW(router.call("store.set", with({{"key", "k"}})), CommandError) << "a set without a value";
}

}  // namespace
}  // namespace tradevane::platform
