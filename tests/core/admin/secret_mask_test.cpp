// Secrets inside values: what the database tool and the diagnostics dump
// hide, and what they must leave readable.
#include "core/admin/secret_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace tradevane::admin {
namespace {

using Json = nlohmann::ordered_json;

TEST(SecretMask, TextsShowNoSecretAndKeepEverythingElse) {
  const std::string deepOpen(100, '['), deepClose(100, ']');
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      // URL user info: the password goes, the user and host stay.
      {"url password", "https://svc:PASS@api.example/v1", "https://svc:••••••@api.example/v1"},
      {"url password, no user", "redis://:s3cr3t@cache:6379/0", "redis://:••••••@cache:6379/0"},
      {"url in prose", "see ftp://bob:pw@files.example and call", "see ftp://bob:••••••@files.example and call"},
      {"url user only", "https://svc@api.example/", "https://svc@api.example/"},
      {"@ after the host", "https://api.example/p?to=a:b@c.example", "https://api.example/p?to=a:b@c.example"},
      // Query, fragment and form parameters, by name in any case and spelling.
      {"query", "https://h/cb?a=1&access_token=XYZ&b=2", "https://h/cb?a=1&access_token=••••••&b=2"},
      {"fragment", "https://h/#ACCESS_TOKEN=abc&state=ok", "https://h/#ACCESS_TOKEN=••••••&state=ok"},
      {"short names", "https://maps.example/?key=AIza1&q=lahore&sig=Zm9v",
       "https://maps.example/?key=••••••&q=lahore&sig=••••••"},
      {"spelled apart", "https://h/?Api-Key=k1&clientSecret=s2&X-Amz-Signature=ab",
       "https://h/?Api-Key=••••••&clientSecret=••••••&X-Amz-Signature=••••••"},
      {"names that only contain key", "https://h/?keyword=shoes&monkey=1", "https://h/?keyword=shoes&monkey=1"},
      {"form body", "grant_type=password&password=hunter2&client_id=pos",
       "grant_type=password&password=••••••&client_id=pos"},
      {"both in one url", "https://svc:PASS@h/?token=t&page=2", "https://svc:••••••@h/?token=••••••&page=2"},
      // Credentials after Bearer, and settings written as text.
      {"header line", "Authorization: Bearer eyJhbGciOi.J9.x-y", "Authorization: ••••••"},
      {"bearer in prose", "sent with bearer abc123== today", "sent with bearer •••••• today"},
      {"setting line", "password: my secret phrase\nuser: bob", "password: ••••••\nuser: bob"},
      // JSON: secret keys at any depth, key/value pairs, and texts inside it.
      {"json keys", R"({"name":"fbr","config":{"api_key":"k-123","hooks":[{"client_secret":"s","id":7}]}})",
       R"({"name":"fbr","config":{"api_key":"••••••","hooks":[{"client_secret":"••••••","id":7}]}})"},
      {"json number and object", R"({"pin":1234,"token":{"a":1},"password":null})",
       R"({"pin":1234,"token":"••••••","password":null})"},
      {"json header pair", R"([{"name":"Authorization","value":"Bearer abc"},{"name":"Accept","value":"json"}])",
       R"([{"name":"Authorization","value":"••••••"},{"name":"Accept","value":"json"}])"},
      {"json url", R"({"webhook":"https://svc:PASS@h/?access_token=t"})",
       R"({"webhook":"https://svc:••••••@h/?access_token=••••••"})"},
      {"json inside json", R"({"payload":"{\"apiKey\":\"x1\"}"})", R"({"payload":"{\"apiKey\":\"••••••\"}"})"},
      {"json without secrets keeps its spacing", "{ \"total\": 1.50,\n  \"items\": [] }",
       "{ \"total\": 1.50,\n  \"items\": [] }"},
      {"broken json", R"({"api_key": "abc", "note": "x)", R"({"api_key": "••••••", "note": "x)"},
      {"json too deep to walk", deepOpen + R"({"password":"x"})" + deepClose,
       deepOpen + R"({"password":"••••••"})" + deepClose},
      // Ordinary texts are left alone.
      {"address", "Shop 1, Mall Road: Lahore", "Shop 1, Mall Road: Lahore"},
      {"product", "Token Ring Adapter (secret blue)", "Token Ring Adapter (secret blue)"},
      {"ratio", "ratio=3:4 & size=XL", "ratio=3:4 & size=XL"},
      {"short name in prose", "Spare key: blue, auth: none", "Spare key: blue, auth: none"},
      {"short name quoted", R"({"key": "AIza9", "q": 1)", R"({"key": "••••••", "q": 1)"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskText(c.text), c.shown) << c.what;
  }
}

TEST(SecretMask, NamesAreReadInAnySpelling) {
  const struct {
    const char* name;
    bool column;     // a column or setting name
    bool parameter;  // a URL parameter or JSON key
  } cases[] = {
      {"password", true, true},        {"Password_Hash", true, true},  {"apiKey", true, true},
      {"X-Api-Key", true, true},       {"CLIENT_SECRET", true, true},  {"refresh_token", true, true},
      {"pwd", true, true},             {"key", false, true},           {"Key", false, true},
      {"X-Amz-Signature", false, true}, {"keyword", false, false},     {"monkey", false, false},
      {"name", false, false},          {"attribute_name", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSecretName(c.name), c.column) << c.name;
    EXPECT_EQ(isSecretParameter(c.name), c.parameter) << c.name;
  }
}

TEST(SecretMask, RowsMaskSecretColumnsAndSecretKeyValuePairs) {
  const SecretMask attributes({"id", "attribute_name", "value", "attribute_type"});
  const struct {
    const char* what;
    Json row;
    Json shown;
  } cases[] = {
      {"secret pair", {{"id", 1}, {"attribute_name", "api_token"}, {"value", "tok-1"}, {"attribute_type", "string"}},
       {{"id", 1}, {"attribute_name", "api_token"}, {"value", "••••••"}, {"attribute_type", "string"}}},
      {"name in words", {{"id", 2}, {"attribute_name", "Stripe Secret Key"}, {"value", 42}, {"attribute_type", "int"}},
       {{"id", 2}, {"attribute_name", "Stripe Secret Key"}, {"value", "••••••"}, {"attribute_type", "int"}}},
      {"ordinary pair", {{"id", 3}, {"attribute_name", "favourite_colour"}, {"value", "blue"}, {"attribute_type", "s"}},
       {{"id", 3}, {"attribute_name", "favourite_colour"}, {"value", "blue"}, {"attribute_type", "s"}}},
      {"null value", {{"id", 4}, {"attribute_name", "password"}, {"value", nullptr}, {"attribute_type", "s"}},
       {{"id", 4}, {"attribute_name", "password"}, {"value", nullptr}, {"attribute_type", "s"}}},
      {"secret inside an ordinary value",
       {{"id", 5}, {"attribute_name", "webhook"}, {"value", "https://u:p@h/"}, {"attribute_type", "url"}},
       {{"id", 5}, {"attribute_name", "webhook"}, {"value", "https://u:••••••@h/"}, {"attribute_type", "url"}}},
  };
  for (const auto& c : cases) {
    Json row = c.row;
    attributes.apply(row);
    EXPECT_EQ(row, c.shown) << c.what;
  }

  // Secret columns go whole whatever they hold; a name column without a
  // value column is no pair.
  const SecretMask settings({"name", "api_key", "client_secret", "api_base_url"});
  Json row{{"name", "token"}, {"api_key", 12345}, {"client_secret", ""}, {"api_base_url", "https://fbr.example"}};
  settings.apply(row);
  EXPECT_EQ(row, (Json{{"name", "token"}, {"api_key", "••••••"}, {"client_secret", "••••••"},
                       {"api_base_url", "https://fbr.example"}}));
}

}  // namespace
}  // namespace tradevane::admin
