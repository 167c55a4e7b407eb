#pragma once
// Hiding secrets in what the support tools show of pos.db (the database
// explorer and the diagnostics dump). A secret is hidden when its column says
// so by name, and also when it sits inside a value:
//   - the password of a URL's user info (https://svc:PASS@host);
//   - a query, fragment or form parameter with a secret name (?access_token=..);
//   - the credentials after "Bearer";
//   - a key with a secret name at any depth of a stored JSON text, and the
//     value of a {"name": <secret name>, "value": ..} pair inside it;
//   - the value columns of a key/value row whose name column holds a secret
//     name (a user_attributes row "api_token").
// Masking never throws on odd input: what cannot be read as JSON or a URL is
// still searched as plain text.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tradevane::admin {

// What a hidden secret shows as.
inline constexpr const char* kMasked = "••••••";

// Whether a column, key or setting name says its value is a secret: it holds
// password, passwd, passphrase, secret, token, api_key, apikey, access_key,
// private_key, authorization, credential or cookie, in any case and spelling
// (apiKey, X-Api-Key, CLIENT_SECRET), or is "pwd".
bool isSecretName(std::string_view name);

// isSecretName, and the short names a URL or JSON key uses for a secret:
// key, pass, auth, sig, signature. (A column named "key" holds names, as in
// translations, and is not a secret itself.)
bool isSecretParameter(std::string_view name);

// The text with the secrets inside it hidden (see above); the text itself
// when it holds none.
std::string maskText(std::string_view text);

// Masks the rows of one table, given its column names in order.
class SecretMask {
 public:
  explicit SecretMask(const std::vector<std::string>& columns);

  // row: column name -> value, as read. Values of secret columns and of the
  // value columns of a secret key/value row become kMasked (null stays null);
  // every other text is passed through maskText.
  void apply(nlohmann::ordered_json& row) const;

 private:
  std::vector<std::string> secret_;     // columns masked whole
  std::vector<std::string> nameCols_;   // key/value rows: the name
  std::vector<std::string> valueCols_;  // key/value rows: the value
};

}  // namespace tradevane::admin
