#include "core/admin/secret_mask.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tradevane::admin {
namespace {

using Json = nlohmann::ordered_json;

// Parts of a name that make it a secret's, once the name is in snake case.
constexpr std::array kSecretWords{"password",    "passwd",        "passphrase", "secret",     "token",  "api_key",
                                  "apikey",      "access_key",    "private_key", "authorization", "credential", "cookie"};
// Whole names that are a secret's in a URL or a JSON document.
constexpr std::array kSecretParameters{"key", "pass", "auth", "sig"};

// Names that hold the name, and the value, of a key/value pair: in a row of
// a table (user_attributes: attribute_name, value) and in a JSON object
// ({"name": "Authorization", "value": "Bearer .."}).
constexpr std::array kPairNames{"name",         "key",          "attribute",   "attribute_name", "attribute_key",
                                "setting",      "setting_name", "setting_key", "meta_key",       "option_name",
                                "config_key",   "param",        "parameter",   "param_name",     "parameter_name",
                                "field",        "field_name",   "property",    "property_name",  "header",
                                "variable",     "variable_name"};
constexpr std::array kPairValues{"value",        "val",          "attribute_value", "setting_value",  "meta_value",
                                 "option_value", "config_value", "param_value",     "parameter_value", "field_value",
                                 "property_value", "header_value", "variable_value"};

// Deepest JSON document read as JSON; a deeper one is searched as text.
constexpr int kMaxJsonDepth = 64;

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLower(c) || isUpper(c) || isDigit(c); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// snake case: "X-Api-Key" -> "x_api_key", "clientSecret" -> "client_secret".
std::string snakeName(std::string_view name) {
  std::string out;
  char previous = 0;
  for (char c : name) {
    if (isAlnum(c)) {
      if (isUpper(c) && (isLower(previous) || isDigit(previous)) && !out.empty()) out += '_';
      out += isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
    previous = c;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

template <std::size_t N>
bool isOneOf(const std::string& name, const std::array<const char*, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool secretSnake(const std::string& snake) {
  return std::any_of(kSecretWords.begin(), kSecretWords.end(),
                     [&](const char* word) { return snake.find(word) != std::string::npos; }) ||
         snake == "pwd";
}

bool secretParameterSnake(const std::string& snake) {
  return secretSnake(snake) || isOneOf(snake, kSecretParameters) || snake.find("signature") != std::string::npos;
}

// ---- plain text --------------------------------------------------------------

// The password of each URL's user info: scheme://user:PASSWORD@host.
std::string maskUrlPasswords(const std::string& in) {
  const auto endsAuthority = [](char c) {
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
           c == '`' || isSpace(c);
  };
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  std::size_t marker;
  while ((marker = in.find("://", from)) != std::string::npos) {
    const std::size_t start = marker + 3;
    std::size_t end = start;
    while (end < in.size() && !endsAuthority(in[end])) ++end;
    const std::size_t at = in.rfind('@', end == start ? start : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
      const std::size_t colon = in.find(':', start);
      if (colon != std::string::npos && colon + 1 < at) {
        out.append(in, copied, colon + 1 - copied);
        out += kMasked;
        copied = at;
      }
    }
    from = end;
  }
  if (copied == 0) return in;
  out.append(in, copied);
  return out;
}

bool isNameChar(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.' || c == '[' || c == ']'; }

// name=value and name: value where the name is a secret's: query, fragment
// and form parameters (?access_token=..&), settings written as text
// (password: ..), and the pairs of JSON too broken or deep to parse.
std::string maskAssignments(const std::string& in) {
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    if (!isNameChar(in[i]) || (i > 0 && (isNameChar(in[i - 1]) || in[i - 1] == '/' || in[i - 1] == ':'))) {
      ++i;
      continue;
    }
    const std::size_t nameStart = i;
    while (i < n && isNameChar(in[i])) ++i;
    const std::size_t nameEnd = i;
    std::size_t j = i;
    const bool quoted = j < n && (in[j] == '"' || in[j] == '\'') && nameStart > 0 && in[nameStart - 1] == in[j];
    if (quoted) ++j;  // "name": as in JSON
    while (j < n && (in[j] == ' ' || in[j] == '\t')) ++j;
    if (j >= n || (in[j] != '=' && in[j] != ':')) continue;
    const bool equals = in[j] == '=';
    // The short names (key, pass, ..) only as parameters or quoted keys: in
    // prose "Spare key: blue" names no secret.
    const std::string name = snakeName(std::string_view(in).substr(nameStart, nameEnd - nameStart));
    if (!(equals || quoted ? secretParameterSnake(name) : secretSnake(name))) continue;
    ++j;
    while (j < n && (in[j] == ' ' || in[j] == '\t')) ++j;
    std::size_t valueStart = j;
    std::size_t valueEnd = j;
    if (j < n && (in[j] == '"' || in[j] == '\'')) {
      const char quote = in[j];
      valueStart = j + 1;
      valueEnd = valueStart;
      while (valueEnd < n && in[valueEnd] != quote) valueEnd += in[valueEnd] == '\\' && valueEnd + 1 < n ? 2 : 1;
      valueEnd = std::min(valueEnd, n);
    } else if (equals) {
      // A parameter's value ends where the URL or the form field does.
      while (valueEnd < n && !isSpace(in[valueEnd]) &&
             std::string_view("&#;,})\"'<>").find(in[valueEnd]) == std::string_view::npos) {
        ++valueEnd;
      }
    } else {
      // "password: my secret phrase" runs to the end of its line or item.
      while (valueEnd < n && std::string_view("\r\n,;}").find(in[valueEnd]) == std::string_view::npos) ++valueEnd;
      while (valueEnd > valueStart && isSpace(in[valueEnd - 1])) --valueEnd;
    }
    if (valueEnd > valueStart) {
      out.append(in, copied, valueStart - copied);
      out += kMasked;
      copied = valueEnd;
    }
    i = std::max(valueEnd, j);
  }
  if (copied == 0) return in;
  out.append(in, copied);
  return out;
}

// The credentials after the HTTP scheme word "Bearer".
std::string maskBearer(const std::string& in) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 6 < in.size(); ++i) {
    if ((in[i] | 0x20) != 'b' || (i > 0 && isAlnum(in[i - 1]))) continue;
    std::string word = in.substr(i, 6);
    for (char& c : word) c = static_cast<char>(c | 0x20);
    if (word != "bearer") continue;
    std::size_t j = i + 6;
    if (j >= in.size() || (in[j] != ' ' && in[j] != '\t')) continue;
    while (j < in.size() && (in[j] == ' ' || in[j] == '\t')) ++j;
    std::size_t end = j;
    while (end < in.size() && (isAlnum(in[end]) || std::string_view("-._~+/=").find(in[end]) != std::string_view::npos)) {
      ++end;
    }
    if (end == j) continue;
    out.append(in, copied, j - copied);
    out += kMasked;
    copied = end;
    i = end;
  }
  if (copied == 0) return in;
  out.append(in, copied);
  return out;
}

// Bearer first: "Authorization: Bearer abc" must not lose only the word
// "Bearer" to the assignment rule.
std::string maskPlainText(std::string text) {
  text = maskBearer(text);
  if (text.find("://") != std::string::npos) text = maskUrlPasswords(text);
  if (text.find_first_of("=:") != std::string::npos) text = maskAssignments(text);
  return text;
}

// ---- JSON --------------------------------------------------------------------

bool maskJsonValue(Json& value);

// {"name": "api_token", "value": "..."}: the value is the secret.
bool maskJsonPair(Json& object) {
  bool secretPair = false;
  for (auto it = object.begin(); it != object.end() && !secretPair; ++it) {
    secretPair = it.value().is_string() && isOneOf(snakeName(it.key()), kPairNames) &&
                 isSecretParameter(it.value().get_ref<const std::string&>());
  }
  if (!secretPair) return false;
  bool changed = false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (isOneOf(snakeName(it.key()), kPairValues) && !it.value().is_null() && it.value() != kMasked) {
      it.value() = kMasked;
      changed = true;
    }
  }
  return changed;
}

bool maskJsonValue(Json& value) {
  bool changed = false;
  if (value.is_object()) {
    changed = maskJsonPair(value);
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isSecretParameter(it.key())) {
        if (!it.value().is_null() && it.value() != kMasked) {
          it.value() = kMasked;
          changed = true;
        }
      } else {
        changed = maskJsonValue(it.value()) || changed;
      }
    }
  } else if (value.is_array()) {
    for (Json& item : value) changed = maskJsonValue(item) || changed;
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::string masked = maskText(text);
    if (masked != text) {
      value = std::move(masked);
      changed = true;
    }
  }
  return changed;
}

// The text read as a JSON document and masked; none when it is not one (or
// is too deep to walk).
std::optional<std::string> maskJsonText(std::string_view text) {
  int deepest = 0;
  Json doc = Json::parse(
      text.begin(), text.end(),
      [&deepest](int depth, Json::parse_event_t, Json&) {
        deepest = std::max(deepest, depth);
        return depth <= kMaxJsonDepth;  // deeper parts are dropped, not built
      },
      false);
  if (doc.is_discarded() || deepest > kMaxJsonDepth) return std::nullopt;
  if (!maskJsonValue(doc)) return std::string(text);
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool isSecretName(std::string_view name) { return secretSnake(snakeName(name)); }

bool isSecretParameter(std::string_view name) { return secretParameterSnake(snakeName(name)); }

std::string maskText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
    if (auto masked = maskJsonText(text)) return *masked;
  }
  return maskPlainText(std::string(text));
}

SecretMask::SecretMask(const std::vector<std::string>& columns) {
  for (const std::string& column : columns) {
    const std::string snake = snakeName(column);
    if (secretSnake(snake)) {
      secret_.push_back(column);
    } else if (isOneOf(snake, kPairNames)) {
      nameCols_.push_back(column);
    } else if (isOneOf(snake, kPairValues)) {
      valueCols_.push_back(column);
    }
  }
  if (valueCols_.empty()) nameCols_.clear();  // names without values are no pairs
}

void SecretMask::apply(Json& row) const {
  const auto mask = [&row](const std::string& column) {
    auto it = row.find(column);
    if (it != row.end() && !it->is_null()) *it = kMasked;
  };
  bool secretPair = false;
  for (const std::string& column : nameCols_) {
    auto it = row.find(column);
    secretPair = secretPair ||
                 (it != row.end() && it->is_string() && isSecretParameter(it->get_ref<const std::string&>()));
  }
  for (const std::string& column : secret_) mask(column);
  if (secretPair) {
    for (const std::string& column : valueCols_) mask(column);
  }
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (!it->is_string() || *it == kMasked) continue;
    const std::string& text = it->get_ref<const std::string&>();
    std::string masked = maskText(text);
    if (masked != text) *it = std::move(masked);
  }
}

}  // namespace tradevane::admin
