// sync.*: this till and the shop's head office.
//
// The model (the README's "Many tills, one head office" says the same at length):
//   - Every till keeps its own pos.db and sells offline; a pass runs on the
//     sync service's own thread with its own read connection, and the counter
//     never waits for the network.
//   - A till has a UUID made at its first start and a name (settings.json), and
//     a number the head office gives it at its first connection. Every row a
//     till makes is known at the head office as gid = till number × 2^40 +
//     local id; references travel as gids; rows from elsewhere get a local id
//     and a sync_map entry.
//   - Up: branches, parties, the catalogue, invoices (lines, payments), stock
//     rows and access-log rows not yet sent, table by table (references first),
//     in write order, in batches. A batch is one PostgreSQL transaction that
//     also records the till's high-water mark for the table; a batch the mark
//     already covers stores nothing, so a batch sent twice is stored once.
//   - Down: branches, parties and the catalogue changed since the till's last
//     pass, and the other tills' stock rows (on-hand per branch is the sum of
//     every till's rows), applied in the head office's commit order.
//   - A row changed in two places is the last change the head office
//     committed. A till sends before it receives and keeps a row it changed
//     again meanwhile (its change goes next and wins). A new row whose code
//     another till's row already holds becomes that row (the first keeps its
//     values).
//   - Invoice numbers: branch code + zero-padded id on till 1 (a single-till
//     shop keeps its numbers), branch code + "-T<n>-" + id on till n.
//
//   Settings = {configured, url, hasPassword, tillId, tillName, afterSale, tillNo: number | null}
//              (url never carries a password; tillNo once the head office numbered this till)
//   PassEvent = {table, label, direction: "up" | "down", ended, rows}
//   Outcome   = {passNo, outcome: "ok" | "offline" | "lost" | "failed" | "unconfigured", error, endedAt,
//                batches, sent, received, conflicts}
//   Status    = {configured, running, passNo, batchesDone, batchesTotal, progress (0..100), stage,
//                events: [PassEvent], last: Outcome | null}
//
//   sync.settings        {} -> Settings
//   sync.saveSettings    {url ("" forgets the head office), password?: text | null (null or absent keeps the
//                         stored one for the same address; "" forgets it), tillName, afterSale?}
//                        -> Settings   (400: not a postgresql:// URL, or a remote one without
//                                       sslmode=verify-full, or a name over 100 characters)
//   sync.testConnection  {url?: text (absent: the stored one), password?: text} -> {message, schemaVersion,
//                         tills, tillNo: number | null}
//                        (the stored password goes only to the stored address; errors: 400 address,
//                         401 user or password, 409 schema missing/older/newer, 502 certificate or refused,
//                         503 unreachable or too slow; the texts never carry a password)
//   sync.pass            {} -> Status   (starts a pass unless one runs; answers at once)
//   sync.status          {} -> Status
#include "core/sync/sync_commands.h"

#include "core/sync/sync_service.h"
#include "ipc/record.h"
#include "ipc/router.h"

namespace tradevane::sync {

TV_RECORD(SyncSettings, configured, url, hasPassword, tillId, tillName, afterSale, tillNo)
TV_RECORD(SettingsInput, url, password, tillName, afterSale)
TV_RECORD(ConnectionInput, url, password)
TV_RECORD(ConnectionReport, message, schemaVersion, tills, tillNo)
TV_RECORD(PassEvent, table, label, direction, ended, rows)
TV_RECORD(PassOutcome, passNo, outcome, error, endedAt, batches, sent, received, conflicts)
TV_RECORD(SyncStatus, configured, running, passNo, batchesDone, batchesTotal, progress, stage, events, last)

void registerSyncCommands(ipc::Router& router, SyncService& service) {
  using ipc::Json;
  router.add("sync.settings", [&service](const Json&) -> Json { return Json(service.settings()); });

  router.add("sync.saveSettings", [&service](const Json& args) -> Json {
    SettingsInput input;
    ipc::readArgs(args, input, {"url"});
    return Json(service.saveSettings(input));
  });

  router.add("sync.testConnection", [&service](const Json& args) -> Json {
    ConnectionInput input;
    if (!args.is_null()) ipc::readArgs(args, input);
    return Json(service.testConnection(input));
  });

  router.add("sync.pass", [&service](const Json&) -> Json { return Json(service.startPass()); });
  router.add("sync.status", [&service](const Json&) -> Json { return Json(service.status()); });
}

}  // namespace tradevane::sync
