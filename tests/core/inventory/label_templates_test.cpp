/*
 * Checks the stored label templates through their service: which one is the default, the order
 * they are listed in, and the message given for each refused save. The helpers reduce results to
 * plain strings, so one assertion covers names, order and default mark together.
 */
#include "core/inventory/label_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inventory_fixture.h"

namespace tradevane::inventory {
namespace {

using ::testing::ElementsAre;

class LabelTemplatesTest : public InventoryTest {
 protected:
  LabelTemplates templates() { return LabelTemplates(db()); }
  // Without an id this adds a template; with one it saves over that template. The returned id is
  // what the tests pass on to makeDefault and remove.
  Id save(const std::string& name, std::optional<Id> id = std::nullopt) {
    return templates().save({id, name, R"({"widthMm": 38, "heightMm": 28})"});
  }
  // Catches InvalidInput alone, so an exception of another type escapes and fails the test instead
  // of passing as a refusal.
  std::string refusal(const LabelTemplateInput& input) {
    try {
      templates().save(input);
    } catch (const InvalidInput& e) {
      return e.what();
    }
    return "accepted";
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const auto& t : templates().list()) out.push_back(*t.template_name + (t.is_default ? " *" : ""));
    return out;
  }
};

TEST_F(LabelTemplatesTest, MakingADefaultLeavesExactlyOneListedFirst) {
  const Id small = save("Small");
  const Id roll = save("Roll");
  const Id wide = save("Wide");
  EXPECT_THAT(listed(), ElementsAre("Wide", "Roll", "Small"));  // newest first

  templates().makeDefault(small);
  EXPECT_THAT(listed(), ElementsAre("Small *", "Wide", "Roll"));
  // Moving the default also returns Small to its place by age, behind Wide, which was added later.
  templates().makeDefault(roll);
  EXPECT_THAT(listed(), ElementsAre("Roll *", "Wide", "Small"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM barcode_templates WHERE is_default = 1"), 1);

  // An unknown template changes nothing: the shop keeps its default.
  EXPECT_THROW(templates().makeDefault(999), InvalidInput);
  EXPECT_THAT(listed(), ElementsAre("Roll *", "Wide", "Small"));

  // Wide is not the default, so removing it leaves the mark on Roll. The second removal finds no
  // such template and must throw.
  templates().remove(wide);
  EXPECT_THAT(listed(), ElementsAre("Roll *", "Small"));
  EXPECT_THROW(templates().remove(wide), InvalidInput);
}

// "Template name must be unique." is the name's message only: other failures
// say what they are.
TEST_F(LabelTemplatesTest, SavesAreRefusedWithTheirOwnReason) {
  const Id roll = save("Roll");
  save("Small");
  const std::string layout = R"({"widthMm": 50})";
  struct Case {
    const char* why;
    LabelTemplateInput input;
    const char* message;
  };
  // " Small " collides with "Small", so surrounding blanks do not make a name different, and a
  // name of blanks alone counts as missing.
  const std::vector<Case> cases = {
      {"a new template under a taken name", {std::nullopt, "Roll", layout}, "Template name must be unique."},
      {"a rename to a taken name", {roll, " Small ", layout}, "Template name must be unique."},
      {"no name", {std::nullopt, "   ", layout}, "Please enter a template name"},
      {"a layout that is not an object", {std::nullopt, "New", "[1, 2]"}, "The layout must be a JSON object."},
      {"a layout that is not JSON", {std::nullopt, "New", "{width: 5"}, "The layout must be a JSON object."},
      {"a template that is not there", {999, "New", layout}, "Template 999 not found."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.input), c.message) << c.why;
  // None of the refused saves left a row or renamed Roll.
  EXPECT_THAT(listed(), ElementsAre("Small", "Roll"));

  // Saving a loaded template under its own name updates it.
  EXPECT_EQ(templates().save({roll, "Roll", layout}), roll);
  // Roll is at index 1 because Small is newer; the update keeps its place and replaces the layout
  // that save() gave it.
  EXPECT_EQ(templates().list().at(1).config_json, layout);
}

}  // namespace
}  // namespace tradevane::inventory
