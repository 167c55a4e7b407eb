/*
 * Lists, saves, deletes and chooses the default among the rows of barcode_templates. Input checks
 * come before the transaction opens. Each write commits as its last step, so a throw on the way
 * skips the commit.
 */
#include "core/inventory/label_templates.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "core/inventory/catalog_service.h"

namespace tradevane::inventory {
namespace {

// An UPDATE or DELETE that matches no row succeeds in SQLite, so a missing id has to be caught
// here. Callers run this inside their own transaction, together with the write it guards.
void requireTemplate(db::Database& db, Id id) {
  if (!db.queryInt("SELECT 1 FROM barcode_templates WHERE id = ?1", {id})) {
    throw InvalidInput("Template " + std::to_string(id) + " not found.");
  }
}

}  // namespace

std::vector<LabelTemplate> LabelTemplates::list() {
  std::vector<LabelTemplate> out;
  // Sorting on the flag first keeps the default inside the limit, however old its id is.
  auto st = db_.prepare(
      "SELECT id, template_name, config_json, is_default FROM barcode_templates "
      "ORDER BY is_default DESC, id DESC LIMIT ?1");
  st.bindValues(static_cast<std::int64_t>(kListLimit));
  while (st.step()) out.push_back({st.getInt(0), st.getOptText(1), st.getOptText(2), st.getFlag(3)});
  return out;
}

Id LabelTemplates::save(const LabelTemplateInput& input) {
  const std::string name = text::trim(input.template_name);
  if (name.empty()) throw InvalidInput("Please enter a template name");
  if (input.config_json.size() > kMaxLayoutBytes) throw InvalidInput("The layout is too large.");
  // With exceptions off, malformed text comes back as a discarded value, so it gets the same
  // message as valid JSON of another kind, such as [1].
  const auto layout = nlohmann::json::parse(input.config_json, nullptr, false);
  if (layout.is_discarded() || !layout.is_object()) throw InvalidInput("The layout must be a JSON object.");

  db::Transaction tx(db_);
  Id id = 0;
  try {
    // Neither statement names is_default, so renaming or replacing the default template keeps it
    // the default.
    if (input.id) {
      requireTemplate(db_, *input.id);
      db_.execute("UPDATE barcode_templates SET template_name = ?1, config_json = ?2 WHERE id = ?3",
                  {name, input.config_json, *input.id});
      id = *input.id;
    } else {
      id = db_.execute("INSERT INTO barcode_templates (template_name, config_json) VALUES (?1, ?2)",
                       {name, input.config_json})
               .lastInsertId;
    }
  } catch (const db::DbError& e) {
    // Only the name's unique key earns the name's message; anything else is
    // shown as it is.
    if (e.code() == SQLITE_CONSTRAINT_UNIQUE) throw InvalidInput("Template name must be unique.");
    throw;
  }
  tx.commit();
  return id;
}

void LabelTemplates::remove(Id id) {
  db::Transaction tx(db_);
  requireTemplate(db_, id);
  db_.execute("DELETE FROM barcode_templates WHERE id = ?1", {id});
  tx.commit();
}

void LabelTemplates::makeDefault(Id id) {
  db::Transaction tx(db_);
  // Checked first: clearing every default for an id that is not there would
  // leave the shop with none.
  requireTemplate(db_, id);
  // With 3 as the default, makeDefault(5) clears 3 and then sets 5; the transaction spans the
  // moment with no default.
  db_.execute("UPDATE barcode_templates SET is_default = 0 WHERE is_default <> 0 AND id <> ?1", {id});
  db_.execute("UPDATE barcode_templates SET is_default = 1 WHERE id = ?1", {id});
  tx.commit();
}

}  // namespace tradevane::inventory
