#pragma once
// Saved layouts of the barcode label designer (barcode_templates). At most
// one is the default; making one the default is a single transaction, so a
// failure never leaves the shop with none or two.
#include <optional>
#include <string>
#include <vector>

#include "core/inventory/catalog_types.h"
#include "db/database.h"

namespace tradevane::inventory {

struct LabelTemplate {
  Id id = 0;
  std::optional<std::string> template_name;
  std::optional<std::string> config_json;  // the layout object as JSON text
  bool is_default = false;
};

struct LabelTemplateInput {
  std::optional<Id> id;  // a stored template: renamed and its layout replaced
  std::string template_name;
  std::string config_json;
};

class LabelTemplates {
 public:
  static constexpr int kListLimit = 200;
  static constexpr std::size_t kMaxLayoutBytes = 64 * 1024;

  explicit LabelTemplates(db::Database& db) : db_(db) {}

  // The default first, then the newest; at most kListLimit.
  std::vector<LabelTemplate> list();
  // Inserts or updates; the layout must be a JSON object. A name another
  // template has is refused with "Template name must be unique."; other
  // failures keep their own message. Returns the template's id.
  Id save(const LabelTemplateInput& input);
  void remove(Id id);
  // Exactly one default afterwards: this one.
  void makeDefault(Id id);

 private:
  db::Database& db_;
};

}  // namespace tradevane::inventory
