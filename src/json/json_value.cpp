/*
 * Finds an object's member by comparing keys one by one.
 */
#include "json/json_value.h"

namespace json {

const JSONValue* JSONValue::get(std::string_view key) const {
  const JSONObject* members = asObject();
  if (!members) return nullptr;
  // Backwards, so a repeated key's last value wins: a:1, a:2 gives 2.
  for (auto it = members->rbegin(); it != members->rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

}  // namespace json
